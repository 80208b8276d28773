// The favorites dialogs on both sample printers, opened from the paper page
// of the spooler's Printing Preferences sheet and driven as a person would:
// names typed, buttons clicked, files picked in the file dialogs; what the
// favorites store holds afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "favorites-dialogs.h"
#include "favorites-list.h"
#include "kemaro/base-config.h"
#include "kemaro/comdlg-responder.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/favorites-store.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/ui/ui-session.h"
#include "paper-page.h"
#include "page-test-support.h"
#include "paper-test-support.h"

using namespace ui_testing;
using namespace paper_testing;
using page_testing::ComboEntries;
using page_testing::ListEntries;
using page_testing::WindowText;
namespace kp = kemaro::platform;

namespace {

// A click as a person makes it: the dialog has done what it does before
// the next one.
bool Click(HWND control) {
  const bool clicked = kp::click(control);
  kp::pump_until_idle();
  return clicked;
}

// Types `text` into the control in place of what it holds.
void TypeInto(HWND control, const std::u16string& text) {
  SetFocus(control);
  kp::pump_until_idle();
  HWND edit = GetFocus();
  SendMessageW(edit ? edit : control, EM_SETSEL, 0, -1);
  kp::press_key(VK_DELETE);
  kp::type_text(text);
  kp::pump_until_idle();
}

void SelectRow(HWND dialog, LONG row) {
  HWND rows = GetDlgItem(dialog, FAVORITE_ID_ROWS);
  SendMessageW(rows, LB_SETCURSEL, row, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(FAVORITE_ID_ROWS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(rows));
  kp::pump_until_idle();
}

LONG RowOf(HWND dialog, const std::u16string& name) {
  const std::vector<std::u16string> rows = ListEntries(GetDlgItem(dialog, FAVORITE_ID_ROWS));
  const auto at = std::find(rows.begin(), rows.end(), name);
  return at == rows.end() ? -1 : static_cast<LONG>(at - rows.begin());
}

// The lines of a tree view, each with its depth ("  " per level) and a
// "+" for an expanded item.
std::vector<std::string> TreeLines(HWND tree) {
  std::vector<std::string> lines;
  std::function<void(LRESULT, int)> walk = [&](LRESULT item, int depth) {
    for (; item; item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, item)) {
      WCHAR text[256] = {};
      TVITEMW info{};
      info.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
      info.hItem = reinterpret_cast<HTREEITEM>(item);
      info.pszText = text;
      info.cchTextMax = 256;
      info.stateMask = TVIS_EXPANDED;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
      std::string line(depth * 2, ' ');
      for (const WCHAR* c = text; *c; ++c) line.push_back(*c < 128 ? static_cast<char>(*c) : '?');
      if (info.state & TVIS_EXPANDED) line += " +";
      lines.push_back(line);
      walk(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, item), depth + 1);
    }
  };
  walk(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), 0);
  return lines;
}

// The first item of the tree whose text is `text` (depth first), or 0.
LRESULT FindTreeItem(HWND tree, const std::u16string& text) {
  std::function<LRESULT(LRESULT)> walk = [&](LRESULT item) -> LRESULT {
    for (; item; item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, item)) {
      WCHAR line[256] = {};
      TVITEMW info{};
      info.mask = TVIF_TEXT | TVIF_HANDLE;
      info.hItem = reinterpret_cast<HTREEITEM>(item);
      info.pszText = line;
      info.cchTextMax = 256;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
      if (text == line) return item;
      if (LRESULT found = walk(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, item))) return found;
    }
    return 0;
  };
  return walk(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

class FavoritesDialogTest : public PaperModelTest {
 protected:
  std::u16string Title() const { return std::u16string(GetParam().printer) + u" Printing Preferences"; }

  LONG Sheet(std::vector<BYTE>& out, kp::ModalStep step) {
    kp::on_modal_idle(Title(), step);
    HANDLE printer = OpenModel();
    std::u16string name(GetParam().printer);
    out.assign(1532, 0);
    return DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  }

  static HWND PaperPage(HWND sheet) {
    PropSheet_SetCurSel(sheet, nullptr, 0);
    kp::pump_until_idle();
    return PropSheet_GetCurrentPageHwnd(sheet);
  }

  // Opens dialog 35 or 36 from the page's button and runs `step` in it.
  void OpenDialog(HWND page, LONG button, const char16_t* title, kp::ModalStep step) {
    kp::on_modal_idle(title, step);
    ASSERT_TRUE(Click(GetDlgItem(page, button)));
    kp::pump_until_idle();
    EXPECT_EQ(kp::pending_modal_steps(), 0u) << "the dialog opened";
  }

  // Saves a favorite through dialog 35 on an open paper page.
  void SaveFavorite(HWND page, const std::u16string& name, const std::u16string& comment) {
    OpenDialog(page, PAPER_ID_SAVE_FAVORITE, u"Save Favorite", [&](HWND dialog) {
      TypeInto(GetDlgItem(dialog, FAVORITE_ID_NAME_COMBO), name);
      TypeInto(GetDlgItem(dialog, FAVORITE_ID_COMMENT), comment);
      ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_OK)));
    });
  }

  struct Stored {
    std::u16string name, comment;
    DWORD flag = 0;
    WORD slot = 0;
  };
  // The favorites of the store in their order.
  std::vector<Stored> Store() {
    HANDLE printer = OpenModel();
    std::vector<WORD> order(64, 0);
    ReadFavoriteIndex(printer, order.data(), 32);
    std::vector<Stored> stored;
    for (WORD slot : order) {
      if (!slot) break;
      Stored s;
      WCHAR n[FAVORITE_NAME_CHARS] = {}, c[FAVORITE_COMMENT_CHARS] = {};
      ReadFavorite(printer, nullptr, nullptr, slot, nullptr, n, c, &s.flag, 32);
      s.name = n;
      s.comment = c;
      s.slot = slot;
      stored.push_back(s);
    }
    return stored;
  }

  std::vector<std::u16string> StoredNames() {
    std::vector<std::u16string> names;
    for (const Stored& s : Store()) names.push_back(s.name);
    return names;
  }

  bool Colour() const { return std::string(GetParam().stem) != "VK4200DN"; }

  std::vector<std::u16string> Presets() const {
    if (Colour()) return {u"Driver Defaults", u"Last Used Settings", u"Two-sided Booklet"};
    return {u"Driver Defaults", u"Last Used Settings"};
  }

  std::u16string TempPath(const char16_t* name) {
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::u16string(temp) + name;
  }
};

// A favorite saved with its name and comment is first in the store and in
// the combo, selected, and is what OK hands back; saving again under the
// same name replaces it.
TEST_P(FavoritesDialogTest, ASavedFavoriteIsFirstAndSelected) {
  std::vector<BYTE> out;
  std::vector<std::u16string> combo;
  std::u16string shown;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    ASSERT_TRUE(page);
    SaveFavorite(page, u"Office", u"For the office\rsecond line");
    combo = ComboEntries(GetDlgItem(page, PAPER_ID_FAVORITES));
    shown = ComboEntries(GetDlgItem(page, PAPER_ID_FAVORITES)).empty()
                ? u""
                : WindowText(GetDlgItem(page, PAPER_ID_FAVORITES));
    MaybeScreenshot(sheet, Shot("favorite-saved"));
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDOK)));
  });
  ASSERT_FALSE(combo.empty());
  EXPECT_EQ(combo.front(), u"Office");
  EXPECT_EQ(Setting(out, FAVORITE_POSITION_SETTING, SETTING_TYPE_BYTE), 0u) << "the new favorite is selected";
  std::vector<Stored> store = Store();
  ASSERT_FALSE(store.empty());
  EXPECT_EQ(store[0].name, u"Office");
  EXPECT_EQ(store[0].comment, u"For the office\r\nsecond line");
  EXPECT_EQ(store[0].flag, 1u);
  const WORD first = store[0].slot;
  EXPECT_EQ(store.size(), Presets().size() + 1);

  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    SaveFavorite(page, u"Office", u"again");
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDOK)));
  });
  store = Store();
  ASSERT_EQ(store.size(), Presets().size() + 1) << "the favorite of the same name was replaced";
  EXPECT_EQ(store[0].comment, u"again");
  EXPECT_EQ(store[0].slot, first) << "in the lowest free slot, which its old one became";
}

// Names the dialog refuses: each keeps the dialog open with its message;
// a name too long is cut to 32 bytes as it is typed.
TEST_P(FavoritesDialogTest, TheSaveDialogChecksTheName) {
  struct Case {
    const char* name;
    std::u16string typed;
    const char16_t* message;  // part of the message shown, null none
    std::u16string kept;      // the name the edit holds after the check
  } const cases[] = {
      {"a preset's name", u"Driver Defaults", u"already taken", u""},
      {"a character names do not take", u"Office-2", u"enter from 1 to 32", u""},
      {"an empty name", u"", u"enter from 1 to 32", u""},
      {"a name too long", std::u16string(40, u'n'), nullptr, std::u16string(32, u'n')},
  };
  std::vector<BYTE> out;
  const std::vector<std::u16string> before = Presets();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kp::reset_message_boxes();
    bool open = false;
    std::u16string kept;
    Sheet(out, [&](HWND sheet) {
      HWND page = PaperPage(sheet);
      OpenDialog(page, PAPER_ID_SAVE_FAVORITE, u"Save Favorite", [&](HWND dialog) {
        TypeInto(GetDlgItem(dialog, FAVORITE_ID_NAME_COMBO), c.typed);
        kept = WindowText(GetDlgItem(dialog, FAVORITE_ID_NAME_COMBO));
        if (!c.message) return;  // Escape below closes it
        ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_OK)));
        open = IsWindow(dialog) && IsWindowVisible(dialog);
        if (c.name == std::string("a preset's name")) MaybeScreenshot(dialog, Shot("save-favorite"));
        ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_CANCEL)));
      });
      ASSERT_TRUE(Click(GetDlgItem(sheet, IDCANCEL)));
    });
    if (c.message) {
      EXPECT_TRUE(open) << "the dialog stays";
      bool shownMessage = false;
      for (const auto& box : kp::message_box_history())
        shownMessage = shownMessage || box.text.find(c.message) != std::u16string::npos;
      EXPECT_TRUE(shownMessage);
    } else {
      EXPECT_EQ(kept, c.kept);
    }
    EXPECT_EQ(StoredNames(), before) << "nothing stored";
  }
}

// The manage dialog: rename and move a favorite, the presets' rows can be
// neither renamed nor deleted, Cancel keeps the store and OK stores the
// rows as they are.
TEST_P(FavoritesDialogTest, TheManageDialogRenamesMovesAndDeletes) {
  std::vector<BYTE> out;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    SaveFavorite(page, u"First", u"");
    SaveFavorite(page, u"Second", u"");
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDOK)));
  });
  std::vector<std::u16string> start = StoredNames();
  ASSERT_GE(start.size(), 3u);
  EXPECT_EQ(start[0], u"Second");
  EXPECT_EQ(start[1], u"First");

  for (int button : {FAVORITE_ID_CANCEL, FAVORITE_ID_OK}) {
    SCOPED_TRACE(button == FAVORITE_ID_OK ? "OK" : "Cancel");
    bool presetLocked = false, upAtTop = true, downAtBottom = true;
    Sheet(out, [&](HWND sheet) {
      HWND page = PaperPage(sheet);
      OpenDialog(page, PAPER_ID_MANAGE_FAVORITES, u"Manage Favorites", [&](HWND dialog) {
        // A preset: no rename, no delete.
        SelectRow(dialog, RowOf(dialog, u"Driver Defaults"));
        presetLocked = !IsWindowEnabled(GetDlgItem(dialog, FAVORITE_ID_RENAME)) &&
                       !IsWindowEnabled(GetDlgItem(dialog, FAVORITE_ID_DELETE));
        // The top row cannot move up, the bottom one not down.
        SelectRow(dialog, 0);
        upAtTop = IsWindowEnabled(GetDlgItem(dialog, FAVORITE_ID_UP)) != FALSE;
        SelectRow(dialog, RowOf(dialog, ListEntries(GetDlgItem(dialog, FAVORITE_ID_ROWS)).back()));
        downAtBottom = IsWindowEnabled(GetDlgItem(dialog, FAVORITE_ID_DOWN)) != FALSE;
        // "First" renamed and moved to the top; "Second" deleted.
        SelectRow(dialog, RowOf(dialog, u"First"));
        TypeInto(GetDlgItem(dialog, FAVORITE_ID_RENAME), u"Renamed");
        ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_UP)));
        SelectRow(dialog, RowOf(dialog, u"Second"));
        ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_DELETE)));
        MaybeScreenshot(dialog, Shot("manage-favorites"));
        ASSERT_TRUE(Click(GetDlgItem(dialog, button)));
      });
      ASSERT_TRUE(Click(GetDlgItem(sheet, IDOK)));
    });
    EXPECT_TRUE(presetLocked);
    EXPECT_FALSE(upAtTop);
    EXPECT_FALSE(downAtBottom);
    std::vector<std::u16string> names = StoredNames();
    if (button == FAVORITE_ID_CANCEL) {
      EXPECT_EQ(names, start);
      continue;
    }
    std::vector<std::u16string> expected = start;
    expected.erase(expected.begin());  // "Second"
    expected[0] = u"Renamed";
    EXPECT_EQ(names, expected);
    for (const std::u16string& preset : Presets())
      EXPECT_NE(std::find(names.begin(), names.end(), preset), names.end()) << "the presets stay";
  }
}

// A favorite exported from the manage dialog and imported again comes back
// as a new row of the same name, which the dialog asks to rename; a file
// that is no favorite adds nothing and says so. The export makes the
// model's favorites folder.
TEST_P(FavoritesDialogTest, ExportThenImportAddsTheFavoriteAgain) {
  std::vector<BYTE> out;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    SaveFavorite(page, u"Travel", u"light");
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDOK)));
  });
  const std::u16string path = TempPath(u"travel.ini"), bad = TempPath(u"broken.ini");
  DeleteFileW(path.c_str());
  {
    HANDLE file = CreateFileW(bad.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const char text[] = "[Header]\r\nModel Name=Another Printer\r\n";
    DWORD written = 0;
    WriteFile(file, text, sizeof text - 1, &written, nullptr);
    CloseHandle(file);
  }
  kp::reset_common_dialogs();
  kp::script_common_dialog_answers({kp::CommonDialogAnswer::file(path), kp::CommonDialogAnswer::file(path),
                                    kp::CommonDialogAnswer::file(bad)});
  kp::reset_message_boxes();
  LONG rowsBefore = 0, rowsAfter = 0, rowsAfterBad = 0;
  LONG focus = 0;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    OpenDialog(page, PAPER_ID_MANAGE_FAVORITES, u"Manage Favorites", [&](HWND dialog) {
      SelectRow(dialog, RowOf(dialog, u"Travel"));
      ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_EXPORT)));
      rowsBefore = static_cast<LONG>(SendDlgItemMessageW(dialog, FAVORITE_ID_ROWS, LB_GETCOUNT, 0, 0));
      ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_IMPORT)));
      rowsAfter = static_cast<LONG>(SendDlgItemMessageW(dialog, FAVORITE_ID_ROWS, LB_GETCOUNT, 0, 0));
      focus = GetDlgCtrlID(GetFocus());
      TypeInto(GetDlgItem(dialog, FAVORITE_ID_RENAME), u"Travel again");
      ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_IMPORT)));
      rowsAfterBad = static_cast<LONG>(SendDlgItemMessageW(dialog, FAVORITE_ID_ROWS, LB_GETCOUNT, 0, 0));
      ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_OK)));
    });
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDOK)));
  });
  const auto dialogs = kp::common_dialog_history();
  ASSERT_GE(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].kind, kp::CommonDialogRecord::Kind::save);
  EXPECT_EQ(dialogs[0].title, u"Export Favorite");
  EXPECT_EQ(dialogs[1].kind, kp::CommonDialogRecord::Kind::open);
  // Both file dialogs start in the model's favorites folder.
  for (size_t i = 0; i < 2; ++i)
    EXPECT_NE(dialogs[i].initial_directory.find(u"Favorites"), std::u16string::npos)
        << "dialog " << i;
  // The export made the model's favorites folder.
  const DWORD folder = GetFileAttributesW(u"C:\\Kemaro\\Favorites");
  EXPECT_TRUE(folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(rowsAfter, rowsBefore + 1) << "the imported favorite's row";
  EXPECT_EQ(focus, FAVORITE_ID_RENAME) << "a duplicate name is to be renamed";
  EXPECT_EQ(rowsAfterBad, rowsAfter) << "the broken file adds nothing";
  bool duplicateSaid = false, brokenSaid = false;
  for (const auto& box : kp::message_box_history()) {
    duplicateSaid = duplicateSaid || box.text.find(u"\"Travel\" is already taken") != std::u16string::npos;
    brokenSaid = brokenSaid || box.text.find(bad) != std::u16string::npos;
  }
  EXPECT_TRUE(duplicateSaid);
  EXPECT_TRUE(brokenSaid);
  const std::vector<Stored> store = Store();
  std::vector<std::u16string> names;
  for (const Stored& s : store) names.push_back(s.name);
  EXPECT_NE(std::find(names.begin(), names.end(), u"Travel"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), u"Travel again"), names.end());
  DeleteFileW(path.c_str());
  DeleteFileW(bad.c_str());
}

// The summary tree shows the favorite's changes with "*" and opens the
// items above them; the driver's defaults show no "*" and nothing open.
TEST_P(FavoritesDialogTest, TheSummaryTreeMarksWhatTheFavoriteChanges) {
  std::vector<BYTE> out;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    HWND landscape = GetDlgItem(page, PAPER_ID_LANDSCAPE);
    ASSERT_TRUE(Click(landscape));
    kp::pump_until_idle();
    SaveFavorite(page, u"Sideways", u"");
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDOK)));
  });
  std::vector<std::string> defaults, sideways;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    OpenDialog(page, PAPER_ID_MANAGE_FAVORITES, u"Manage Favorites", [&](HWND dialog) {
      SelectRow(dialog, RowOf(dialog, u"Driver Defaults"));
      defaults = TreeLines(GetDlgItem(dialog, FAVORITE_ID_SUMMARY));
      SelectRow(dialog, RowOf(dialog, u"Sideways"));
      sideways = TreeLines(GetDlgItem(dialog, FAVORITE_ID_SUMMARY));
      MaybeScreenshot(dialog, Shot("favorite-summary"));
      ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_CANCEL)));
    });
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDCANCEL)));
  });
  ASSERT_FALSE(defaults.empty());
  const std::string all = Joined(defaults);
  EXPECT_EQ(all.find('*'), std::string::npos) << all;
  EXPECT_EQ(all.find(" +"), std::string::npos) << all;
  const std::string changed = Joined(sideways);
  EXPECT_NE(changed.find("Paper +\n"), std::string::npos) << changed;
  EXPECT_NE(changed.find("  *Orientation : Landscape\n"), std::string::npos) << changed;
  size_t marks = 0;
  for (const std::string& line : sideways) marks += line.find('*') != std::string::npos;
  EXPECT_EQ(marks, 1u) << "only the orientation differs\n" << changed;
}

// Choosing a favorite with the mouse in the paper page's combo changes the
// sheet's settings, so Apply is enabled, as for any other change (also
// after an Apply); OK then hands back the favorite's settings.
TEST_P(FavoritesDialogTest, ChoosingAFavoriteEnablesApply) {
  constexpr LONG kApply = 12321;
  std::vector<BYTE> out;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    HWND landscape = GetDlgItem(page, PAPER_ID_LANDSCAPE);
    ASSERT_TRUE(Click(landscape));
    SaveFavorite(page, u"Sideways", u"");
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDOK)));
  });
  bool before = true, after = false;
  std::u16string shownBefore;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    HWND combo = GetDlgItem(page, PAPER_ID_FAVORITES);
    // The driver's defaults chosen and applied: Apply is disabled again.
    const LRESULT defaults = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(u"Driver Defaults"));
    SendMessageW(combo, CB_SETCURSEL, defaults, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(PAPER_ID_FAVORITES, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    kp::pump_until_idle();
    PropSheet_Apply(sheet);
    kp::pump_until_idle();
    before = IsWindowEnabled(GetDlgItem(sheet, kApply)) != FALSE;
    shownBefore = WindowText(combo);
    const LRESULT at =
        SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Sideways"));
    ASSERT_GE(at, 0);
    // The list opened with a click and the entry clicked in it.
    ASSERT_TRUE(Click(combo));
    // The shown list (every combo box of the page has one).
    HWND dropped = nullptr;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
          WCHAR name[32] = {};
          GetClassNameW(window, name, 32);
          if (std::u16string(name) != u"ComboLBox" || !IsWindowVisible(window)) return TRUE;
          *reinterpret_cast<HWND*>(found) = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&dropped));
    ASSERT_TRUE(dropped) << kp::window_tree(sheet);
    RECT list{};
    GetClientRect(dropped, &list);
    const LONG height = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(height, 0);
    ASSERT_TRUE(kp::click_at(dropped, POINT{list.right / 2, static_cast<LONG>(at) * height + height / 2}));
    kp::pump_until_idle();
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), at);
    after = IsWindowEnabled(GetDlgItem(sheet, kApply)) != FALSE;
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDOK)));
  });
  EXPECT_FALSE(before) << "nothing changed yet";
  EXPECT_EQ(shownBefore, u"Driver Defaults");
  EXPECT_TRUE(after) << "the favorite changed the settings";
  EXPECT_EQ(Dm(out)->dmOrientation, 2) << "the favorite's orientation";
}

// A sheet closed with OK leaves its settings in favorite slot 2, the
// model's "Last Used Settings" (its name and flag stay); Cancel leaves the
// slot alone, and a favorite the user saved is never in slot 2, so OK never
// overwrites one.
TEST_P(FavoritesDialogTest, OkLeavesTheLastUsedSettingsInSlotTwo) {
  std::vector<BYTE> out;
  auto slotOrientation = [&](WORD slot) {
    std::vector<BYTE> settings(FULL_SETTINGS_BUFFER_BYTES, 0);
    const bool read = ReadFavorite(OpenModel(), nullptr, nullptr, slot, Dm(settings), nullptr, nullptr, nullptr, 32);
    return read ? static_cast<int>(Dm(settings)->dmOrientation) : 0;
  };
  Sheet(out, [&](HWND sheet) {
    SaveFavorite(PaperPage(sheet), u"Mine", u"");
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDCANCEL)));
  });
  std::vector<Stored> store = Store();
  ASSERT_FALSE(store.empty());
  ASSERT_EQ(store[0].name, u"Mine");
  const WORD mine = store[0].slot;
  EXPECT_GT(mine, Presets().size()) << "a user's favorite takes a slot after the model's";
  const int mineBefore = slotOrientation(mine);
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    Sheet(out, [&](HWND sheet) {
      HWND page = PaperPage(sheet);
      ASSERT_TRUE(Click(GetDlgItem(page, PAPER_ID_LANDSCAPE)));
      ASSERT_TRUE(Click(GetDlgItem(sheet, button)));
    });
    EXPECT_EQ(slotOrientation(FAVORITE_LAST_USED_SLOT), button == IDOK ? 2 : 1);
    EXPECT_EQ(slotOrientation(mine), mineBefore) << "the user's favorite is untouched";
  }
  for (const Stored& s : Store()) {
    if (s.slot != FAVORITE_LAST_USED_SLOT) continue;
    EXPECT_EQ(s.name, u"Last Used Settings");
    EXPECT_EQ(s.flag, 0u) << "still the model's own favorite";
  }
  EXPECT_EQ(StoredNames().size(), Presets().size() + 1);
}

// The last-used settings carry a paper of the model: settings that name a
// spooler form of the user's by its number leave, in slot 2, the model's
// paper of the form's name; the sheet's own settings keep the form.
TEST_P(FavoritesDialogTest, TheLastUsedPaperIsAPaperOfTheModel) {
  if (!Colour()) GTEST_SKIP() << "the monochrome model has no postcard";
  {
    // The administrator adds the form.
    const bool admin = kp::is_administrator();
    kp::set_administrator(true);
    HANDLE full = OpenModel(PRINTER_ALL_ACCESS);
    WCHAR formName[] = u"Postcard";
    FORM_INFO_1W form{0, formName, {100000, 148000}, {0, 0, 100000, 148000}};
    const BOOL added = AddFormW(full, 1, reinterpret_cast<LPBYTE>(&form));
    kp::set_administrator(admin);
    ASSERT_TRUE(added) << GetLastError();
  }
  DWORD needed = 0, forms = 0;
  EnumFormsW(OpenModel(), 1, nullptr, 0, &needed, &forms);
  std::vector<BYTE> list(needed);
  ASSERT_TRUE(EnumFormsW(OpenModel(), 1, list.data(), needed, &needed, &forms));
  const short userForm = static_cast<short>(forms);  // the user's form comes last
  constexpr short kPostcard = 43;                     // the model's paper of that name
  ASSERT_NE(userForm, kPostcard);
  std::vector<BYTE> out;
  // The first sheet stores the model's favorites.
  Sheet(out, [&](HWND sheet) { ASSERT_TRUE(Click(GetDlgItem(sheet, IDCANCEL))); });
  auto lastUsedPaper = [&]() {
    std::vector<BYTE> settings(FULL_SETTINGS_BUFFER_BYTES, 0);
    EXPECT_TRUE(ReadFavorite(OpenModel(), nullptr, nullptr, FAVORITE_LAST_USED_SLOT, Dm(settings), nullptr, nullptr,
                             nullptr, 32));
    return Dm(settings)->dmPaperSize;
  };
  const short before = lastUsedPaper();
  for (BOOL applied : {FALSE, TRUE}) {
    SCOPED_TRACE(applied ? "OK" : "Cancel");
    SheetSession* main = CreateUiSession(OpenModel(), nullptr, 0);
    ASSERT_TRUE(main);
    if (!main->ui->model) main->ui->model = ModelOpen(main->ui->printer);
    ASSERT_TRUE(main->ui->model);
    auto* working = reinterpret_cast<PDEVMODEW>(main->working->settings);
    ASSERT_EQ(SetSettingAs(working, nullptr, 8, SETTING_TYPE_SHORT, userForm), 0);
    SaveLastUsedSettings(main->ui, main->working->settings, main->working->printerData, applied);
    EXPECT_EQ(working->dmPaperSize, userForm) << "the sheet's settings are left as they are";
    FreeUiSession(main);
    EXPECT_EQ(lastUsedPaper(), applied ? kPostcard : before);
  }
}

// Whether the rectangle of the capture holds the colour.
bool HasColour(const kp::WindowCapture& picture, RECT box, uint32_t colour) {
  for (int y = std::max<LONG>(box.top, 0); y < std::min<LONG>(box.bottom, picture.height); ++y)
    for (int x = std::max<LONG>(box.left, 0); x < std::min<LONG>(box.right, picture.width); ++x)
      if (picture.at(x, y) == colour) return true;
  return false;
}

// Each entry shows its icon: the presets their own (the driver's defaults
// a blue-lined sheet), the user's favorites the star of the last option,
// in the rows of the manage dialog and in the paper page's combo.
TEST_P(FavoritesDialogTest, EntriesShowTheirIcons) {
  constexpr uint32_t kDefaultsBlue = 0x2060C0, kUserYellow = 0xF0C000;
  std::vector<BYTE> out;
  bool comboIcon = false, defaultsRow = false, userRow = false, userRowHasDefaults = true;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    SaveFavorite(page, u"Mine", u"");
    // The combo's edit field shows the selected entry, the new favorite.
    comboIcon = HasColour(kp::capture_window(GetDlgItem(page, PAPER_ID_FAVORITES)),
                          RECT{0, 0, 10000, 10000}, kUserYellow);
    OpenDialog(page, PAPER_ID_MANAGE_FAVORITES, u"Manage Favorites", [&](HWND dialog) {
      HWND rows = GetDlgItem(dialog, FAVORITE_ID_ROWS);
      SelectRow(dialog, -1);
      const kp::WindowCapture picture = kp::capture_window(rows);
      RECT mine{}, defaults{};
      SendMessageW(rows, LB_GETITEMRECT, RowOf(dialog, u"Mine"), reinterpret_cast<LPARAM>(&mine));
      SendMessageW(rows, LB_GETITEMRECT, RowOf(dialog, u"Driver Defaults"), reinterpret_cast<LPARAM>(&defaults));
      // The capture is of the whole window, the item rectangles of its client area.
      RECT window{}, client{};
      GetWindowRect(rows, &window);
      POINT origin{0, 0};
      ClientToScreen(rows, &origin);
      const LONG dx = origin.x - window.left, dy = origin.y - window.top;
      OffsetRect(&mine, dx, dy);
      OffsetRect(&defaults, dx, dy);
      (void)client;
      userRow = HasColour(picture, mine, kUserYellow);
      userRowHasDefaults = HasColour(picture, mine, kDefaultsBlue);
      defaultsRow = HasColour(picture, defaults, kDefaultsBlue);
      ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_CANCEL)));
    });
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDCANCEL)));
  });
  EXPECT_TRUE(comboIcon);
  EXPECT_TRUE(userRow);
  EXPECT_FALSE(userRowHasDefaults);
  EXPECT_TRUE(defaultsRow);
}

INSTANTIATE_TEST_SUITE_P(Models, FavoritesDialogTest, ::testing::ValuesIn(kPaperModels), PaperModelName);

// The summary tree's model (made by the tests' build from the colour sample
// model): the tree's groups, the stamp's name and colour, the output size,
// and the measurement system of the user's locale.
constexpr PaperModel kSummaryModel{"VK4800SU", u"Vosk Summary"};

void InstallSummaryPrinter() {
  InstallLocalPrinter(kSummaryModel.printer, u"Kemaro VK4800SU", "VK4800SU.DDD",
                      {"VK4800SU.DPF", "VK4800QX.cfg", "VK4800QX.kce"});
}

class SummaryTreeTest : public FavoritesDialogTest {
 protected:
  void SetUp() override {
    FavoritesDialogTest::SetUp();
    InstallSummaryPrinter();
  }
  void TearDown() override {
    kp::reset_user_locale();
    FavoritesDialogTest::TearDown();
  }

  // Stores a favorite of the given settings (over the driver's defaults)
  // with A4's margins of its own, last in the order list; its slot.
  WORD StoreFavorite(const std::function<void(PDEVMODEW)>& change, const LONG a4Margins[4]) {
    HANDLE printer = OpenModel();
    ModelHandle* model = ModelOpen(printer);
    EXPECT_TRUE(model);
    std::vector<BYTE> settings(FULL_SETTINGS_BUFFER_BYTES, 0);
    std::u16string name(GetParam().printer);
    EXPECT_TRUE(InitDefaultSettings(model, Dm(settings), nullptr, name.c_str()));
    ModelClose(model);
    change(Dm(settings));
    std::vector<WORD> order(40, 0);
    EXPECT_TRUE(ReadFavoriteIndex(printer, order.data(), 26));
    const auto end = std::find(order.begin(), order.end(), 0);
    constexpr WORD kSlot = 10;
    *end = kSlot;
    const DWORD flag = 1;
    EXPECT_TRUE(WriteFavorite(printer, kSlot, Dm(settings), u"Summary", u"", &flag));
    EXPECT_TRUE(WriteFavoriteIndex(printer, order.data(), 26));
    DeleteFavoriteMargins(printer, kSlot);
    if (a4Margins) {
      EXPECT_TRUE(WriteFavoriteMargin(printer, kSlot, MARGIN_ORDER_1, u"9", a4Margins));
      EXPECT_TRUE(WriteFavoriteMarginCount(printer, kSlot, 1));
    }
    return kSlot;
  }

  // The summary of the favorite "Summary" as the manage dialog shows it.
  std::vector<std::string> Summary(kp::ModalStep extra = nullptr) {
    std::vector<std::string> lines;
    std::vector<BYTE> out;
    Sheet(out, [&](HWND sheet) {
      HWND page = PaperPage(sheet);
      OpenDialog(page, PAPER_ID_MANAGE_FAVORITES, u"Manage Favorites", [&](HWND dialog) {
        SelectRow(dialog, RowOf(dialog, u"Summary"));
        lines = TreeLines(GetDlgItem(dialog, FAVORITE_ID_SUMMARY));
        if (extra) extra(dialog);
        ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_CANCEL)));
      });
      ASSERT_TRUE(Click(GetDlgItem(sheet, IDCANCEL)));
    });
    return lines;
  }
};

// The lines of a favorite that changes a little of everything, in the
// units of a metric and of a U.S. locale: the user paper's name and size,
// lengths with their decimals, the colour balance as the exponent the
// edits show, the stamp colour's components, the profiles named by their
// switches, the scale as the model's while scaling is off, and the
// favorite's own paper margins under "Paper Margins".
TEST_P(SummaryTreeTest, LinesShowTheFavoritesValuesInTheUsersUnits) {
  std::vector<BYTE> out;
  Sheet(out, [&](HWND sheet) { ASSERT_TRUE(Click(GetDlgItem(sheet, IDCANCEL))); });
  const LONG a4[4] = {100, 200, 300, 400};  // left, top, right, bottom as the margin sheet has them
  StoreFavorite(
      [](PDEVMODEW dm) {
        auto set = [&](WORD id, WORD type, auto value) {
          EXPECT_EQ(SetSettingAs(dm, nullptr, id, type, value), 0) << id;
        };
        set(387, SETTING_TYPE_BYTE, 1);
        set(8, SETTING_TYPE_SHORT, UserPaperCode(0));
        set(297, SETTING_TYPE_TEXT, u"Draft");
        set(301, SETTING_TYPE_DWORD, 0x000080FF);
        set(460, SETTING_TYPE_SHORT, 1250);
        set(392, SETTING_TYPE_DWORD, 64);
        set(1303, SETTING_TYPE_LONG, 1);
        set(1832, SETTING_TYPE_TEXT, u"office.icc");
        set(1324, SETTING_TYPE_LONG, 0);
        set(11, SETTING_TYPE_SHORT, 150);
      },
      a4);
  struct Case {
    const char* what;
    LCID locale;
    std::vector<std::string> lines;  // each in the tree, with its depth
  } const cases[] = {
      {"metric",
       0x0809,
       {"Paper +", "  *Paper Size : User Paper 1 210 x 297 mm", "      *Output Width : 125.0",
        "      Output Length : 297.0", "      *Custom Margins : On", "      Paper Margins +", "        A4 +",
        "          *Left Margin : 10.0", "          *Right Margin : 30.0", "          *Top Margin : 20.0",
        "          *Bottom Margin : 40.0", "        Letter", "          Left Margin : 4.6"}},
      {"U.S.",
       0x0409,
       {"Paper +", "  *Paper Size : User Paper 1 8.2 x 11.6 in", "      *Output Width : 4.92",
        "      Output Length : 11.69", "      *Custom Margins : On", "      Paper Margins +", "        A4 +",
        "          *Left Margin : 0.39", "          *Right Margin : 1.18", "          *Top Margin : 0.79",
        "          *Bottom Margin : 1.57", "        Letter", "          Left Margin : 0.18"}},
  };
  // What no unit changes.
  const std::vector<std::string> everywhere = {
      "Colour +",          "  Colour Balance +",        "    Cyan +",          "      *Cyan Highlights : 3",
      "      Cyan Midtones : 0", "  Colour Matching +", "    *Source Profile : office.icc",
      "    Printer Profile : (None)", "Stamps +",         "  Stamp +",           "    *Stamp Name : Draft",
      "    Stamp Colour +", "      R : 255",             "      *G : 128",      "      B : 0",
      "    Scaling : Off", "    Scale : 100",           "  Layout",            "Paper Source"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kp::set_user_locale(c.locale);
    const std::vector<std::string> tree = Summary([&](HWND dialog) {
      if (c.locale != 0x0809) return;
      MaybeScreenshot(dialog, Shot("summary-tree"));
      // The margins, the colour and the stamps further down, each scrolled to the top.
      HWND summary = GetDlgItem(dialog, FAVORITE_ID_SUMMARY);
      for (const auto& [text, name] : {std::pair{u"Paper Margins", "summary-tree-margins"},
                                       std::pair{u"Colour", "summary-tree-colour"},
                                       std::pair{u"Stamps", "summary-tree-stamps"}}) {
        if (LRESULT item = FindTreeItem(summary, text)) {
          SendMessageW(summary, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, item);
          MaybeScreenshot(dialog, Shot(name));
        }
      }
    });
    const std::string all = Joined(tree);
    for (const std::string& line : c.lines) EXPECT_NE(("\n" + all).find("\n" + line + "\n"), std::string::npos) << line;
    for (const std::string& line : everywhere) EXPECT_NE(("\n" + all).find("\n" + line + "\n"), std::string::npos) << line;
    // A4's margins follow its line, in the order left, right, top, bottom.
    const auto a4Line = std::find_if(tree.begin(), tree.end(), [](const std::string& l) { return l == "        A4 +"; });
    ASSERT_NE(a4Line, tree.end()) << all;
    ASSERT_GE(tree.end() - a4Line, 5);
    EXPECT_EQ(a4Line[1], c.lines[7]);
    EXPECT_EQ(a4Line[2], c.lines[8]);
    EXPECT_EQ(a4Line[3], c.lines[9]);
    EXPECT_EQ(a4Line[4], c.lines[10]);
  }
}

// The driver's defaults (slot 1) have no margins of their own: no
// "Paper Margins" heading, no "*" and nothing expanded.
TEST_P(SummaryTreeTest, TheDriversDefaultsChangeNothing) {
  std::vector<std::string> lines;
  std::vector<BYTE> out;
  Sheet(out, [&](HWND sheet) {
    OpenDialog(PaperPage(sheet), PAPER_ID_MANAGE_FAVORITES, u"Manage Favorites", [&](HWND dialog) {
      SelectRow(dialog, RowOf(dialog, u"Driver Defaults"));
      lines = TreeLines(GetDlgItem(dialog, FAVORITE_ID_SUMMARY));
      ASSERT_TRUE(Click(GetDlgItem(dialog, FAVORITE_ID_CANCEL)));
    });
    ASSERT_TRUE(Click(GetDlgItem(sheet, IDCANCEL)));
  });
  const std::string all = Joined(lines);
  ASSERT_NE(all.find("      Custom Margins : Off\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("Paper Margins"), std::string::npos) << all;
  EXPECT_EQ(all.find('*'), std::string::npos) << all;
  EXPECT_EQ(all.find(" +"), std::string::npos) << all;
  EXPECT_EQ(all.find("Stamp Colour"), std::string::npos) << "no stamp named: " << all;
}

TEST(SummaryNumberList, ZerosBeforeTheFirstValueArePassedOverTheFirstZeroAfterEnds) {
  struct Case {
    std::vector<WORD> numbers;
    std::u16string list;
  } const cases[] = {
      {{0, 0, 3, 12, 0, 7}, u"3,12"}, {{5}, u"5"}, {{0, 0, 0}, u""}, {{1, 2, 3}, u"1,2,3"}, {{65535, 0}, u"65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumberList(c.numbers.data(), c.numbers.size()), c.list);
}

INSTANTIATE_TEST_SUITE_P(Summary, SummaryTreeTest, ::testing::Values(kSummaryModel), PaperModelName);

}  // namespace
