// The paper source page of the sample printer's Printing Preferences, opened
// through the spooler and driven as a person would (choosing a source,
// pressing the bypass and automatic-selection buttons, answering the offer
// to switch, OK), with what it stores; and the drawing of paper-source
// entries: column widths, the texts of a tray entry, cut texts.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "paper-source.h"
#include "ui-test-support.h"

using namespace ui_testing;
namespace kp = kemaro::platform;

namespace {

// ---- column widths --------------------------------------------------------------------

struct FitCase {
  const char* what;
  LONG total;
  SourceColumnCandidates candidates;
  LONG expected[4];
};

TEST(PaperSourceColumns, FitTheClientWidth) {
  // Candidate sets: {column}{candidate 1, 2, 3}.
  const SourceColumnCandidates sample{{{100, 80, 60}, {120, 90, 70}, {40, 0, 0}, {100, 70, 50}}};
  // Sums: 360, 240, 180.
  const FitCase cases[] = {
      {"a wide control stretches candidate 1", 720, sample, {200, 240, 80, 200}},
      {"exactly candidate 1", 360, sample, {100, 120, 40, 100}},
      // Candidate 2 plus a share of the room up to candidate 1: 60 of 120.
      {"between candidates 1 and 2", 300, sample, {90, 105, 20, 85}},
      {"exactly candidate 2", 240, sample, {80, 90, 0, 70}},
      {"between candidates 2 and 3", 210, sample, {70, 80, 0, 60}},
      // Nothing fits: candidate 3 shrunk in proportion.
      {"a very narrow control shrinks everything", 90, sample, {30, 35, 0, 25}},
  };
  for (const FitCase& c : cases) {
    LONG widths[4];
    FitColumns(&c.candidates, c.total, widths);
    EXPECT_EQ(std::vector<LONG>(widths, widths + 4), std::vector<LONG>(c.expected, c.expected + 4)) << c.what;
    if (c.total >= 180) {
      EXPECT_LE(widths[0] + widths[1] + widths[2] + widths[3], c.total) << c.what;
    }
  }
}

TEST(PaperSourceColumns, CandidatesComeFromTheWidestNarrowestAndAverageTexts) {
  const LONG sources[] = {30, 90};   // widest 90, average 60
  const LONG sizes[] = {20, 40, 60};  // narrowest 20, average 40, widest 60
  const LONG directions[] = {50};
  const LONG types[] = {500};  // wider than half the control: bounded by 200
  SourceColumnTexts texts{{sources, sizes, directions, types}, {2, 3, 1, 1}};
  SourceColumnCandidates list;
  ColumnCandidates(&texts, 400, 14, 20, 16, FALSE, &list);
  // A: max(100, 90), max(80, 90), max(66, 60).
  EXPECT_EQ(std::vector<LONG>(list.width[0], list.width[0] + 3), (std::vector<LONG>{100, 90, 66}));
  // B: max(100, 60) + 14, max(66, 40) + 14, max(50, 20) + 14.
  EXPECT_EQ(std::vector<LONG>(list.width[1], list.width[1] + 3), (std::vector<LONG>{114, 80, 64}));
  // C: min(50, 66), then nothing.
  EXPECT_EQ(std::vector<LONG>(list.width[2], list.width[2] + 3), (std::vector<LONG>{50, 0, 0}));
  // D: bounded by 200.
  EXPECT_EQ(std::vector<LONG>(list.width[3], list.width[3] + 3), (std::vector<LONG>{200, 200, 200}));
  // A combo box leaves room for its button in A and D.
  SourceColumnCandidates combo;
  ColumnCandidates(&texts, 400, 14, 20, 16, TRUE, &combo);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(combo.width[0][k], list.width[0][k] + 20);
    EXPECT_EQ(combo.width[1][k], list.width[1][k]);
    EXPECT_EQ(combo.width[3][k], list.width[3][k] + 16);
  }
  // Columns without texts.
  SourceColumnTexts none{{nullptr, nullptr, nullptr, nullptr}, {0, 0, 0, 0}};
  ColumnCandidates(&none, 400, 14, 20, 16, FALSE, &list);
  EXPECT_EQ(list.width[2][0], 0);
  EXPECT_EQ(list.width[1][2], 50 + 14);
}

// ---- texts of a tray entry --------------------------------------------------------------

TEST(PaperSourceTexts, SizeAndDirection) {
  struct Case {
    const char16_t* size;
    LONG value;
    const char16_t* direction;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"A4 (210 x 297 mm)", 9, u"Long Edge", u"A4 Long Edge"},
      {u"Letter", 1, u"Short Edge", u"Letter Short Edge"},
      {u"Letter (8.5 x 11 in)", 1, nullptr, u"Letter "},
      // The custom size shows its dimensions only.
      {u"Custom Size (100.0 x (a) 200.0 mm)", 275, u"Long Edge", u"100.0 x (a) 200.0 mm Long Edge"},
      // A tray without paper size shows no direction.
      {u"None", 273, u"Long Edge", u"None"},
      {u"Legal (a) (b)", 5, u"", u"Legal (a) "},
  };
  for (const Case& c : cases) {
    WCHAR out[256];
    ComposeTraySizeText(c.size, c.value, c.direction, out, 256);
    EXPECT_EQ(std::u16string(out), std::u16string(c.expected)) << std::u16string(c.size).size();
  }
  WCHAR small[6];
  ComposeTraySizeText(u"A4 (210 x 297 mm)", 9, u"Long Edge", small, 6);
  EXPECT_EQ(std::u16string(small), u"A4 Lo") << "cut at the buffer, terminated";
}

TEST(PaperSourceTexts, TraySettingsAndUserTypesAndTrayChanges) {
  const struct {
    LONG source;
    BOOL tray;
    TraySettings settings;
  } trays[] = {{1, TRUE, {6145, 6160, 6175}}, {269, TRUE, {6146, 6161, 6176}}, {3, TRUE, {6147, 6162, 6177}},
               {270, TRUE, {6148, 6163, 6178}}, {271, TRUE, {6149, 6164, 6179}}, {4, FALSE, {}},
               {7, FALSE, {}},  {2, FALSE, {}}};
  for (const auto& t : trays) {
    TraySettings got{};
    EXPECT_EQ(GetTraySettings(t.source, &got), t.tray) << t.source;
    if (t.tray) {
      EXPECT_EQ(got.size, t.settings.size);
      EXPECT_EQ(got.direction, t.settings.direction);
      EXPECT_EQ(got.type, t.settings.type);
    }
  }
  for (LONG type = 12; type <= 18; ++type) {
    WORD setting = 0;
    EXPECT_EQ(GetUserPaperTypeNameSetting(type, &setting), type >= 13 && type <= 17) << type;
    if (type >= 13 && type <= 17) EXPECT_EQ(setting, 6401 + (type - 13));
  }
  const struct {
    std::vector<WORD> ids;
    BOOL related;
  } changes[] = {{{8, 7, 0}, FALSE},     {{8, 4097, 0}, TRUE},  {{4360, 0}, TRUE}, {{4361, 0}, FALSE},
                 {{6144, 6190, 0}, FALSE}, {{6189, 0}, TRUE},   {{6401, 0}, TRUE}, {{6410, 0}, TRUE},
                 {{6411, 0}, FALSE},     {{0}, FALSE}};
  for (const auto& c : changes) EXPECT_EQ(IsTrayRelatedChange(c.ids.data()), c.related) << c.ids.front();
  EXPECT_FALSE(IsTrayRelatedChange(nullptr));
}

// ---- cut texts -------------------------------------------------------------------------

TEST(PaperSourceTexts, ClippedTextsEndInTheEllipsisAndFit) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(dc);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  auto width = [dc](const std::u16string& text) {
    RECT r{0, 0, 0, 9999};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    return r.right - r.left;
  };
  const std::u16string text = u"Automatically Select";
  const LONG full = width(text);
  ASSERT_GT(full, 20);
  WCHAR out[300];
  ASSERT_TRUE(ClipTextToWidth(dc, full, text.c_str(), out, 300));
  EXPECT_EQ(std::u16string(out), text) << "a text that fits stays whole";
  ASSERT_TRUE(ClipTextToWidth(dc, full / 2, text.c_str(), out, 300));
  const std::u16string cut(out);
  ASSERT_GE(cut.size(), 4u);
  EXPECT_EQ(cut.substr(cut.size() - 3), u"...") << "the ellipsis of string 477";
  EXPECT_EQ(text.rfind(cut.substr(0, cut.size() - 3), 0), 0u) << "the start of the text is kept";
  EXPECT_LE(width(cut), full / 2);
  // One character more would not fit.
  const std::u16string longer = text.substr(0, cut.size() - 2) + u"...";
  EXPECT_GT(width(longer), full / 2);
  // No room at all: the ellipsis alone.
  ASSERT_TRUE(ClipTextToWidth(dc, 1, text.c_str(), out, 300));
  EXPECT_EQ(std::u16string(out), u"...");
  DeleteDC(dc);
}

// ---- the page in the sheet -----------------------------------------------------------

constexpr WORD kPaperSource = 265;
constexpr WORD kCollate = 18;

void MaybeScreenshot(HWND window, const char* name) {
  if (const char* directory = std::getenv("KEMARO_UI_SCREENSHOTS")) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    kp::pump_until_idle();
    kp::screenshot(window, std::filesystem::path(directory) / name);
  }
}

std::u16string TabText(HWND tabs, int n) {
  WCHAR caption[64] = {};
  TCITEMW tab{};
  tab.mask = TCIF_TEXT;
  tab.pszText = caption;
  tab.cchTextMax = 64;
  SendMessageW(tabs, TCM_GETITEMW, n, reinterpret_cast<LPARAM>(&tab));
  return caption;
}

// The page of the sheet whose tab reads `title`, shown by clicking its tab.
HWND ShowPage(HWND sheet, const std::u16string& title) {
  HWND tabs = PropSheet_GetTabControl(sheet);
  if (!tabs) return nullptr;
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int n = 0; n < count; ++n) {
    if (TabText(tabs, n) != title) continue;
    RECT item{};
    SendMessageW(tabs, TCM_GETITEMRECT, n, reinterpret_cast<LPARAM>(&item));
    kp::click_at(tabs, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
    kp::pump_until_idle();
    return PropSheet_GetCurrentPageHwnd(sheet);
  }
  return nullptr;
}

std::vector<std::u16string> ComboEntries(HWND combo) {
  std::vector<std::u16string> entries;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

std::u16string Selected(HWND combo) {
  const LRESULT n = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  WCHAR text[256] = {};
  if (n >= 0) SendMessageW(combo, CB_GETLBTEXT, n, reinterpret_cast<LPARAM>(text));
  return text;
}

// A choice in the combo box as a person makes it: the entry selected, the
// page told.
void Choose(HWND page, HWND combo, const std::u16string& entry) {
  const LRESULT n = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(entry.c_str()));
  ASSERT_GE(n, 0) << "no entry of that text";
  SendMessageW(combo, CB_SETCURSEL, n, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  kp::pump_until_idle();
}

class SourcePageTest : public SamplePrinterTest {
 protected:
  // Printing Preferences with `steps` run on the paper source page once the
  // sheet is up; the DEVMODE the sheet hands back.
  LONG Preferences(std::vector<BYTE>& out, std::function<void(HWND sheet, HWND page)> steps) {
    HANDLE printer = Open();
    std::u16string name(kPrinter);
    out.assign(1532, 0);
    kp::on_modal_idle(kPreferencesTitle, [&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Paper Source");
      ASSERT_TRUE(page) << "the sheet has a paper source page";
      steps(sheet, page);
    });
    return DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  static void Press(HWND sheet, int id) {
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, id)));
    kp::pump_until_idle();
  }
};

TEST_F(SourcePageTest, ChoosingASourceAndCollationIsStoredByOk) {
  std::vector<BYTE> out;
  std::vector<std::u16string> entries;
  ASSERT_EQ(Preferences(out,
                        [&](HWND sheet, HWND page) {
                          HWND combo = GetDlgItem(page, SOURCE_ID_COMBO);
                          ASSERT_TRUE(combo);
                          entries = ComboEntries(combo);
                          EXPECT_EQ(Selected(combo), u"Same as Paper Source") << "the model's default";
                          MaybeScreenshot(sheet, "source-page.png");
                          Choose(page, combo, u"Tray 2");
                          HWND collate = GetDlgItem(page, SOURCE_ID_COLLATE);
                          ASSERT_TRUE(collate);
                          ASSERT_TRUE(kp::click(collate));
                          kp::pump_until_idle();
                          MaybeScreenshot(sheet, "source-page-tray2.png");
                          Press(sheet, IDOK);
                        }),
            IDOK);
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Same as Paper Source", u"Automatically Select", u"Tray 1",
                                                  u"Tray 2", u"Bypass Tray"}));
  EXPECT_EQ(Setting(out, kPaperSource, SETTING_TYPE_WORD), 3u) << "Tray 2";
  EXPECT_EQ(Setting(out, kCollate, SETTING_TYPE_SHORT), 0u) << "collation switched off (the model's default is on)";
}

TEST_F(SourcePageTest, TheBypassAndAutomaticButtonsOfferTheirSource) {
  struct Case {
    const char* what;
    int button;
    const char16_t* before;    // the source chosen first (null: the default)
    std::vector<int> answers;  // to the offer
    size_t boxes;              // offers asked
    LONG stored;               // the source OK stores
  };
  const Case cases[] = {
      {"Yes to the bypass offer", SOURCE_ID_FOUR_BUTTON, nullptr, {IDYES}, 1, 4},
      {"No keeps the source", SOURCE_ID_FOUR_BUTTON, nullptr, {IDNO}, 1, 258},
      {"the bypass tray already chosen: no question", SOURCE_ID_FOUR_BUTTON, u"Bypass Tray", {}, 0, 4},
      {"Yes to the automatic offer", SOURCE_ID_SEVEN_BUTTON, u"Tray 2", {IDYES}, 1, 7},
      {"automatic selection already chosen", SOURCE_ID_SEVEN_BUTTON, u"Automatically Select", {}, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kp::reset_message_boxes();
    kp::reset_ui_driver();
    std::vector<BYTE> out;
    std::u16string shown;
    ASSERT_EQ(Preferences(out,
                          [&](HWND sheet, HWND page) {
                            HWND combo = GetDlgItem(page, SOURCE_ID_COMBO);
                            if (c.before) Choose(page, combo, c.before);
                            kp::reset_message_boxes();
                            kp::script_message_box_answers(c.answers);
                            ASSERT_TRUE(kp::click(GetDlgItem(page, c.button)));
                            kp::pump_until_idle();
                            shown = Selected(combo);
                            // Whatever dialog the button opened is closed again.
                            for (int i = 0; i < 3; ++i) {
                              HWND dialog = kp::find_dialog(c.button == SOURCE_ID_FOUR_BUTTON ? SOURCE_FOUR_TEMPLATE
                                                                                              : SOURCE_SEVEN_TEMPLATE);
                              if (!dialog) break;
                              SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                              kp::pump_until_idle();
                            }
                            Press(sheet, IDOK);
                          }),
              IDOK);
    const auto boxes = kp::message_box_history();
    size_t offers = 0;
    for (const auto& box : boxes) {
      if (box.text.find(u"apply to") == std::u16string::npos) continue;
      ++offers;
      EXPECT_EQ(box.caption, u"Printer Settings");
      EXPECT_EQ(box.flags & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
      EXPECT_EQ(box.flags & 0xFu, static_cast<UINT>(MB_YESNO));
      const std::u16string source = c.button == SOURCE_ID_FOUR_BUTTON ? u"Bypass Tray" : u"Automatically Select";
      EXPECT_NE(box.text.find(u"\"" + source + u"\""), std::u16string::npos) << std::string(box.text.begin(), box.text.end());
      EXPECT_NE(box.text.find(u"Paper Source Override"), std::u16string::npos);
    }
    EXPECT_EQ(offers, c.boxes);
    EXPECT_EQ(static_cast<LONG>(Setting(out, kPaperSource, SETTING_TYPE_WORD)), c.stored);
    const char16_t* name = c.stored == 4 ? u"Bypass Tray" : c.stored == 7 ? u"Automatically Select"
                           : c.stored == 3 ? u"Tray 2" : u"Same as Paper Source";
    EXPECT_EQ(shown, name) << "the combo box shows the source";
  }
}

}  // namespace
