// A dialog holding every standard control kind, from its resource script,
// driven as a person would: typing, clicking, picking from lists, tabbing
// between controls, Enter and Escape. Each action's notifications must
// arrive at the dialog procedure in Windows' order with Windows' arguments
// (WM_COMMAND with the control's id, the code in the high word and the
// control as lParam; WM_HSCROLL with the code, and the bar as lParam), and
// a screenshot of the dialog shows every control legibly.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/utf.h"
#include "kemaro/clock.h"
#include "kemaro/ui-driver.h"
#include "windows.h"

using kemaro::platform::click;
using kemaro::platform::click_at;
using kemaro::platform::double_click_at;
using kemaro::platform::kAlt;
using kemaro::platform::kShift;
using kemaro::platform::press_key;
using kemaro::platform::type_text;

namespace {

// One template id ties the pieces together: run() opens it with DialogBoxParamW and queues its
// steps under the title "#200", so the two must change together. During the modal loop
// settings_proc adds a line to told() for each notification, and the next idle step compares the
// lines with the action's list and clears them.
const LPCWSTR kSettings = MAKEINTRESOURCEW(200);

// What the dialog procedure was told, one line each: "1104 EN_CHANGE",
// "1108 WM_HSCROLL SB_LINEDOWN". A WM_COMMAND whose lParam is not the
// control with that id is marked "(wrong control)".
std::vector<std::string>& told() {
  // The log is static because settings_proc is a plain callback and is given no object to write
  // to. It outlives a single test, which is why SetUp clears it.
  static std::vector<std::string> t;
  return t;
}

// Notification codes mean something only together with the control's class, so the class is read
// first. Code 4, for example, is CBN_KILLFOCUS from a combo box but LBN_SETFOCUS from a list box.
std::string code_name(HWND control, WORD code) {
  wchar_t cls[32] = {};
  GetClassNameW(control, reinterpret_cast<LPWSTR>(cls), 32);
  const std::u16string kind(reinterpret_cast<const char16_t*>(cls));
  if (kind == u"Edit") {
    switch (code) {
      case EN_SETFOCUS: return "EN_SETFOCUS";
      case EN_KILLFOCUS: return "EN_KILLFOCUS";
      case EN_CHANGE: return "EN_CHANGE";
      case EN_UPDATE: return "EN_UPDATE";
      case EN_MAXTEXT: return "EN_MAXTEXT";
      // A code not listed leaves the switch and is reported by number at the end, so an unexpected
      // notification still shows up in the comparison instead of vanishing.
      default: break;
    }
  } else if (kind == u"ComboBox") {
    switch (code) {
      case CBN_SELCHANGE: return "CBN_SELCHANGE";
      case CBN_DBLCLK: return "CBN_DBLCLK";
      case CBN_SETFOCUS: return "CBN_SETFOCUS";
      case CBN_KILLFOCUS: return "CBN_KILLFOCUS";
      case CBN_EDITCHANGE: return "CBN_EDITCHANGE";
      case CBN_EDITUPDATE: return "CBN_EDITUPDATE";
      case CBN_DROPDOWN: return "CBN_DROPDOWN";
      case CBN_CLOSEUP: return "CBN_CLOSEUP";
      case CBN_SELENDOK: return "CBN_SELENDOK";
      case CBN_SELENDCANCEL: return "CBN_SELENDCANCEL";
      default: break;
    }
  } else if (kind == u"ListBox") {
    switch (code) {
      case LBN_SELCHANGE: return "LBN_SELCHANGE";
      case LBN_DBLCLK: return "LBN_DBLCLK";
      case LBN_SETFOCUS: return "LBN_SETFOCUS";
      case LBN_KILLFOCUS: return "LBN_KILLFOCUS";
      default: break;
    }
  } else if (kind == u"Button") {
    // BN_CLICKED is 0; another button code such as BN_SETFOCUS comes out as "code 6".
    if (code == BN_CLICKED) return "BN_CLICKED";
  }
  return "code " + std::to_string(code);
}

// The horizontal codes share their values with the vertical ones (SB_LINERIGHT equals
// SB_LINEDOWN), so a Right arrow on the bar is logged as SB_LINEDOWN.
std::string scroll_name(WORD code) {
  switch (code) {
    case SB_LINEUP: return "SB_LINEUP";
    case SB_LINEDOWN: return "SB_LINEDOWN";
    case SB_PAGEUP: return "SB_PAGEUP";
    case SB_PAGEDOWN: return "SB_PAGEDOWN";
    case SB_THUMBPOSITION: return "SB_THUMBPOSITION";
    case SB_THUMBTRACK: return "SB_THUMBTRACK";
    case SB_TOP: return "SB_TOP";
    case SB_BOTTOM: return "SB_BOTTOM";
    case SB_ENDSCROLL: return "SB_ENDSCROLL";
    default: return "code " + std::to_string(code);
  }
}

INT_PTR CALLBACK settings_proc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG: {
      // The tests pick rows by number in this order: Bond is row 1 and Glossy row 2, as Tray 2 is
      // row 2 of the combo box below. An entry put in front would shift the rows they click.
      for (const char16_t* s : {u"Plain", u"Bond", u"Glossy", u"Labels"})
        SendDlgItemMessageW(dlg, 1107, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      for (const char16_t* s : {u"Automatic", u"Tray 1", u"Tray 2"})
        SendDlgItemMessageW(dlg, 1105, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      // Starting at index 0 lets the later Down key be checked as a move to index 1.
      SendDlgItemMessageW(dlg, 1105, CB_SETCURSEL, 0, 0);
      for (const char16_t* s : {u"Alice", u"Bob"})
        SendDlgItemMessageW(dlg, 1106, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      CheckRadioButton(dlg, 1101, 1102, 1101);
      // One character of text, so that "all selected" is the range 0 to 1 when the test tabs into
      // the edit.
      SetDlgItemInt(dlg, 1104, 1, FALSE);
      HWND bar = GetDlgItem(dlg, 1108);
      SetScrollRange(bar, SB_CTL, 0, 10, FALSE);
      // WM_HSCROLL below never sets a position, so the bar must still stand at 3 after the arrow
      // key.
      SetScrollPos(bar, SB_CTL, 3, TRUE);
      SetDlgItemTextW(dlg, 1109, u"Ready to print.\r\nThe printer is idle.");
      // Filling the controls can itself send notifications, such as the edit's change of text, so
      // the log is emptied last.
      told().clear();
      // TRUE leaves the first focus to the dialog manager, which the first action relies on when
      // it expects the focus on 1101.
      return TRUE;
    }
    case WM_COMMAND: {
      HWND control = reinterpret_cast<HWND>(l);
      const WORD id = LOWORD(w);
      std::string line = std::to_string(id) + " " + code_name(control, HIWORD(w));
      // The control is looked up again by its id, so a notification with the right id but a wrong
      // lParam gets a different line and fails the comparison.
      if (control != GetDlgItem(dlg, id)) line += " (wrong control)";
      told().push_back(line);
      // The line is logged before EndDialog, so run() can still read the last action's
      // notification once the loop has ended.
      if (id == IDOK || id == IDCANCEL) EndDialog(dlg, id);
      return TRUE;
    }
    case WM_HSCROLL: {
      HWND bar = reinterpret_cast<HWND>(l);
      std::string line = std::to_string(GetDlgCtrlID(bar)) + " WM_HSCROLL " + scroll_name(LOWORD(w));
      // The high word holds a position only for the two thumb codes, so it is left out of the
      // other lines.
      if (LOWORD(w) == SB_THUMBPOSITION || LOWORD(w) == SB_THUMBTRACK) line += " " + std::to_string(HIWORD(w));
      told().push_back(line);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// One action of a person and what the dialog must be told about it.
struct Action {
  const char* what;
  // Called inside the idle callback; what it sets off is judged at the next idle point, not when
  // it returns.
  std::function<void(HWND)> act;
  // Compared whole and in order: an extra line fails as much as a missing one, and an empty list
  // means nothing may be told.
  std::vector<std::string> expected;
  std::function<void(HWND)> check;  // the state afterwards, when it matters
};

// Finds the open list among the thread's top-level windows, because a combo box's list is not a
// child of the dialog. The answer is null when no list is open.
HWND dropped_list() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM out) {
        wchar_t cls[32] = {};
        GetClassNameW(h, reinterpret_cast<LPWSTR>(cls), 32);
        // A closed combo box keeps its list window hidden, so the class name alone is not enough.
        if (std::u16string(reinterpret_cast<const char16_t*>(cls)) == u"ComboLBox" && IsWindowVisible(h))
          *reinterpret_cast<HWND*>(out) = h;
        // The search goes on after a match, so with several visible lists the last one enumerated
        // would be returned.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The middle of row `index` of a list box.
POINT row_point(HWND list, int index) {
  const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  // In the list's client coordinates, allowing for scrolling. With rows 16 high and row 1 at the
  // top, row 2 gives (2 - 1) * 16 + 8 = 24. A row above the top one gives a negative y, since
  // nothing is scrolled into view.
  return POINT{10, (index - top) * height + height / 2};
}

// The middle of row `index` of a combo box's dropped list.
POINT dropped_row_point(HWND combo, int index) {
  // The sizes are asked of the combo box, yet the point is relative to the list window that
  // dropped_list() returns. Item 0 gives the height of a list row; -1 would give that of the
  // selection field.
  const int height = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  const int top = static_cast<int>(SendMessageW(combo, CB_GETTOPINDEX, 0, 0));
  return POINT{10, (index - top) * height + height / 2};
}

// Holds up to 63 characters and the terminator; longer text is cut.
std::u16string text_of(HWND dlg, int id) {
  wchar_t buffer[64] = {};
  GetDlgItemTextW(dlg, id, reinterpret_cast<LPWSTR>(buffer), 64);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

// Gives each test a clean driver, a held clock, the resource module and an owner window, and
// offers run() to play a table of actions against the dialog.
class EveryControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    told().clear();
    // Steps or stalls left by an earlier test in the same process would otherwise count in this
    // one.
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(true);
    module_ = LoadLibraryExW(u"kmcontrols.xrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A failed ASSERT leaves SetUp with main_ still null. TearDown runs all the same, hence its
    // null checks.
    ASSERT_TRUE(module_);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    // A class brush may be a system colour's index plus one, so that index 0 is not mistaken for
    // no brush.
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    c.lpszClassName = u"SettingsMain";
    RegisterClassExW(&c);
    main_ = CreateWindowExW(0, u"SettingsMain", u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                            nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (main_) DestroyWindow(main_);
    if (module_) FreeLibrary(module_);
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(false);
  }

  // Runs the actions, one per idle point of the dialog's modal loop; each
  // action's notifications are compared at the next idle point. The last
  // action ends the dialog; DialogBox's answer is returned.
  INT_PTR run(std::vector<Action>& actions) {
    // How many actions have been compared so far, which tells the code after the loop how far the
    // dialog got.
    size_t checked = 0;
    // There is one step more than there are actions, since step i compares action i - 1 and then
    // performs action i. With three actions, step 2 sets checked to 2 and performs the last one;
    // step 3 runs only if that did not end the dialog.
    for (size_t i = 0; i <= actions.size(); ++i) {
      // The index is copied because each step runs long after the loop has moved on. The
      // references stay valid because DialogBoxParamW does not return before the modal loop ends.
      kemaro::platform::on_modal_idle(u"#200", [&actions, &checked, i](HWND dlg) {
        if (i > 0) {
          const Action& done = actions[i - 1];
          EXPECT_EQ(told(), done.expected) << done.what;
          if (done.check) done.check(dlg);
          checked = i;
        }
        // Cleared after the comparison and before the action, so each action answers only for its
        // own notifications; at step 0 this drops those of the opening.
        told().clear();
        if (i < actions.size()) actions[i].act(dlg);
      });
    }
    const INT_PTR result = DialogBoxParamW(module_, kSettings, main_, settings_proc, 0);
    // The action that ended the dialog is checked here.
    if (checked + 1 == actions.size()) EXPECT_EQ(told(), actions.back().expected) << actions.back().what;
    // If the second of five actions ended the dialog, checked would be 1 and 2 >= 5 fails, so
    // skipped actions cannot pass unnoticed.
    EXPECT_GE(checked + 1, actions.size()) << "the dialog ended before every action ran";
    // The extra step is normally still queued and refers to this call's locals, so it must be
    // dropped before returning.
    kemaro::platform::reset_ui_driver();
    return result;
  }

  HINSTANCE module_ = nullptr;
  HWND main_ = nullptr;
};

TEST_F(EveryControlTest, APersonFillsInTheDialogAndEveryNotificationArrivesInOrder) {
  auto item = [](HWND dlg, int id) { return GetDlgItem(dlg, id); };
  // The actions form one chain: each starts from the focus, selection and checks the one before
  // left behind. Inserting or moving one changes what the later ones must expect.
  std::vector<Action> actions = {
      {"the dialog opens on its first tab stop",
       [](HWND) {},
       {},
       [&](HWND dlg) { EXPECT_EQ(GetFocus(), item(dlg, 1101)); }},
      {"a click on Letter",
       [&](HWND dlg) { click(item(dlg, 1102)); },
       {"1102 BN_CLICKED"},
       [](HWND dlg) {
         // settings_proc only logs the click, so checking one radio button and unchecking the
         // other is the work of the buttons themselves.
         EXPECT_EQ(IsDlgButtonChecked(dlg, 1102), static_cast<UINT>(BST_CHECKED));
         EXPECT_EQ(IsDlgButtonChecked(dlg, 1101), static_cast<UINT>(BST_UNCHECKED));
       }},
      {"Up arrow: back to A4, which is checked", [](HWND) { press_key(VK_UP); }, {"1101 BN_CLICKED"},
       [](HWND dlg) { EXPECT_EQ(IsDlgButtonChecked(dlg, 1101), static_cast<UINT>(BST_CHECKED)); }},
      {"Tab to Duplex, Space ticks it", [](HWND) { press_key(VK_TAB); press_key(VK_SPACE); }, {"1103 BN_CLICKED"},
       [](HWND dlg) { EXPECT_EQ(IsDlgButtonChecked(dlg, 1103), static_cast<UINT>(BST_CHECKED)); }},
      {"Tab to the copies: the edit gets the focus with its text selected",
       [](HWND) { press_key(VK_TAB); },
       {"1104 EN_SETFOCUS"},
       [](HWND dlg) {
         DWORD start = 0, end = 0;
         SendDlgItemMessageW(dlg, 1104, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
         EXPECT_EQ(start, 0u);
         EXPECT_EQ(end, 1u);
       }},
      {"typing 3 replaces the selection",
       [](HWND) { type_text(u"3"); },
       {"1104 EN_UPDATE", "1104 EN_CHANGE"},
       [](HWND dlg) { EXPECT_EQ(text_of(dlg, 1104), u"3"); }},
      {"Tab to the tray list",
       [](HWND) { press_key(VK_TAB); },
       {"1104 EN_KILLFOCUS", "1105 CBN_SETFOCUS"}},
      {"Down on the closed list picks the next tray",
       [](HWND) { press_key(VK_DOWN); },
       {"1105 CBN_SELENDOK", "1105 CBN_SELCHANGE"},
       [](HWND dlg) { EXPECT_EQ(SendDlgItemMessageW(dlg, 1105, CB_GETCURSEL, 0, 0), 1); }},
      {"a click opens the list", [&](HWND dlg) { click(item(dlg, 1105)); }, {"1105 CBN_DROPDOWN"},
       [](HWND dlg) { EXPECT_TRUE(SendDlgItemMessageW(dlg, 1105, CB_GETDROPPEDSTATE, 0, 0)); }},
      {"a click on Tray 2 picks it",
       [](HWND dlg) {
         // Looked up while the action runs, because the list is only visible after the previous
         // action's click has been handled.
         HWND list = dropped_list();
         ASSERT_TRUE(list);
         click_at(list, dropped_row_point(GetDlgItem(dlg, 1105), 2));
       },
       {"1105 CBN_SELENDOK", "1105 CBN_CLOSEUP", "1105 CBN_SELCHANGE"},
       [](HWND dlg) {
         EXPECT_EQ(SendDlgItemMessageW(dlg, 1105, CB_GETCURSEL, 0, 0), 2);
         EXPECT_FALSE(SendDlgItemMessageW(dlg, 1105, CB_GETDROPPEDSTATE, 0, 0));
       }},
      {"opened again, Up moves the selection", [&](HWND dlg) { click(item(dlg, 1105)); press_key(VK_UP); },
       {"1105 CBN_DROPDOWN", "1105 CBN_SELCHANGE"}},
      {"Escape closes the list, not the dialog, and the selection comes back",
       [](HWND) { press_key(VK_ESCAPE); },
       {"1105 CBN_SELENDCANCEL", "1105 CBN_CLOSEUP", "1105 CBN_SELCHANGE"},
       [](HWND dlg) {
         // Up had moved the selection off index 2 while the list was open; Escape puts it back,
         // which accounts for the second CBN_SELCHANGE.
         EXPECT_EQ(SendDlgItemMessageW(dlg, 1105, CB_GETCURSEL, 0, 0), 2);
         EXPECT_TRUE(IsWindowVisible(dlg));
       }},
      {"Tab to the owner box and type a name",
       [](HWND) { press_key(VK_TAB); type_text(u"Al"); },
       {"1105 CBN_KILLFOCUS", "1106 CBN_SETFOCUS", "1106 CBN_EDITUPDATE", "1106 CBN_EDITCHANGE",
        "1106 CBN_EDITUPDATE", "1106 CBN_EDITCHANGE"},
       [](HWND dlg) { EXPECT_EQ(text_of(dlg, 1106), u"Al"); }},
      {"a click on Bond in the list box",
       [&](HWND dlg) { click_at(item(dlg, 1107), row_point(item(dlg, 1107), 1)); },
       {"1106 CBN_KILLFOCUS", "1107 LBN_SETFOCUS", "1107 LBN_SELCHANGE"},
       [](HWND dlg) { EXPECT_EQ(SendDlgItemMessageW(dlg, 1107, LB_GETCURSEL, 0, 0), 1); }},
      {"a double click on Glossy",
       [&](HWND dlg) { double_click_at(item(dlg, 1107), row_point(item(dlg, 1107), 2)); },
       {"1107 LBN_SELCHANGE", "1107 LBN_DBLCLK"}},
      {"Tab to the scroll bar, Right arrow: the bar asks, its thumb stays",
       [](HWND) { press_key(VK_TAB); press_key(VK_RIGHT); },
       {"1107 LBN_KILLFOCUS", "1108 WM_HSCROLL SB_LINEDOWN", "1108 WM_HSCROLL SB_ENDSCROLL"},
       [](HWND dlg) { EXPECT_EQ(GetScrollPos(GetDlgItem(dlg, 1108), SB_CTL), 3); }},
      {"Alt+D unticks Duplex", [](HWND) { press_key('D', kAlt); }, {"1103 BN_CLICKED"},
       [](HWND dlg) { EXPECT_EQ(IsDlgButtonChecked(dlg, 1103), static_cast<UINT>(BST_UNCHECKED)); }},
      {"Alt+C: the label hands the focus to the copies",
       [](HWND) { press_key('C', kAlt); },
       {"1104 EN_SETFOCUS"}},
      {"Shift+Tab back to Duplex", [](HWND) { press_key(VK_TAB, kShift); }, {"1104 EN_KILLFOCUS"},
       [](HWND dlg) { EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1103)); }},
      {"a screenshot, then Enter: OK",
       [](HWND dlg) {
         const auto png = std::filesystem::path(::testing::TempDir()) / "every-control-dialog.png";
         EXPECT_TRUE(kemaro::platform::screenshot(dlg, png));
         // With the variable set, a copy is kept in that directory, which must already exist since
         // copy_file creates none.
         if (const char* keep = std::getenv("KEMARO_KEEP_SCREENSHOTS"))
           std::filesystem::copy_file(png, std::filesystem::path(keep) / png.filename(),
                                      std::filesystem::copy_options::overwrite_existing);
         // Every control painted something of its own: more than one
         // colour inside its rectangle.
         for (int id : {1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, IDOK, IDCANCEL}) {
           const auto shot = kemaro::platform::capture_window(GetDlgItem(dlg, id));
           // Also guards the front() below against an empty picture. A failed ASSERT leaves this
           // lambda before Enter is pressed, so this action then does not end the dialog.
           ASSERT_GT(shot.width, 0) << id;
           const bool plain = std::all_of(shot.pixels.begin(), shot.pixels.end(),
                                          [&](uint32_t p) { return p == shot.pixels.front(); });
           EXPECT_FALSE(plain) << "control " << id << " shows nothing";
         }
         // The icon static shows the module's icon 300 its template names.
         HWND icon = nullptr;
         for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
           // SS_ICON is a value within the type bits, not a flag, so the style is masked before
           // comparing. The id -1 does not single out a control, which is why the children are
           // walked instead of calling GetDlgItem.
           if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && GetDlgCtrlID(c) == -1) icon = c;
         }
         ASSERT_TRUE(icon);
         EXPECT_TRUE(SendMessageW(icon, STM_GETICON, 0, 0));
         const auto picture = kemaro::platform::capture_window(icon);
         ASSERT_GT(picture.width, 0);
         // One pixel of exactly this value is enough, so blended edges do not matter. All 32 bits
         // are compared, so the top byte must be zero.
         EXPECT_TRUE(std::any_of(picture.pixels.begin(), picture.pixels.end(),
                                 [](uint32_t p) { return p == 0x0A3CAAu; }))
             << "the disc's blue is not there";
         // Pressed last, since the captures need the dialog alive. The focus is on the Duplex
         // check box, which is no push button, so Enter goes to the default button, OK.
         press_key(VK_RETURN);
       },
       {"1 BN_CLICKED"}},
  };
  EXPECT_EQ(run(actions), IDOK);
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

TEST_F(EveryControlTest, EscapeCancelsTheDialog) {
  // With a single action checked stays 0, and 0 + 1 equals the table's size, so the comparison is
  // made after the loop.
  std::vector<Action> actions = {
      {"Escape", [](HWND) { press_key(VK_ESCAPE); }, {"2 BN_CLICKED"}},
  };
  EXPECT_EQ(run(actions), IDCANCEL);
  // A stalled dialog is also ended with IDCANCEL, so the result alone would not prove that Escape
  // did it; the empty history does.
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

}  // namespace
