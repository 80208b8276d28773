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

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "font-dialog.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "page-test-support.h"
#include "paper-source.h"

using namespace ui_testing;
using namespace page_testing;
namespace kp = kemaro::platform;

namespace {

// ---- column widths --------------------------------------------------------------------

struct FitCase {
  // Names the case in the failure message, since the cases share one loop.
  const char* what;
  LONG total;
  SourceColumnCandidates candidates;
  // In the column order of the candidates: source, size, direction, type.
  LONG expected[4];
};

// The expected widths can be worked out by hand. At 720, twice the sum of candidate 1, each width
// doubles: 100 becomes 200. At 210 there are 30 pixels beyond candidate 3, out of the 60 up to
// candidate 2, so each column moves half way: 60 to 70, 70 to 80, 50 to 60. At 90, half of 180,
// the widths of candidate 3 are halved.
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
    // Left uninitialised, because FitColumns has to fill the four widths in each case.
    LONG widths[4];
    FitColumns(&c.candidates, c.total, widths);
    EXPECT_EQ(std::vector<LONG>(widths, widths + 4), std::vector<LONG>(c.expected, c.expected + 4)) << c.what;
    // 180 is the sum of the narrowest candidates. From there on the columns must not spill over
    // the control; below it only the exact widths are compared.
    if (c.total >= 180) {
      EXPECT_LE(widths[0] + widths[1] + widths[2] + widths[3], c.total) << c.what;
    }
  }
}

// The fixed numbers in the maxima below are fractions of the total of 400: 100 is a quarter, 80 a
// fifth, 66 a sixth rounded down and 50 an eighth. They keep a column from collapsing when its
// texts are short, as with the average source width of 60, which is raised to 66.
TEST(PaperSourceColumns, CandidatesComeFromTheWidestNarrowestAndAverageTexts) {
  const LONG sources[] = {30, 90};   // widest 90, average 60
  const LONG sizes[] = {20, 40, 60};  // narrowest 20, average 40, widest 60
  const LONG directions[] = {50};
  // A single text is widest, narrowest and average at once, which is why the three candidates of
  // this column come out equal.
  const LONG types[] = {500};  // wider than half the control: bounded by 200
  // The counts have to match the arrays in the same order, since the pointers carry no length.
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
  // The same texts with the combo flag set: column A grows by the scaled gap of 20 and column D by
  // the one of 16, while the size column keeps its widths.
  ColumnCandidates(&texts, 400, 14, 20, 16, TRUE, &combo);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(combo.width[0][k], list.width[0][k] + 20);
    EXPECT_EQ(combo.width[1][k], list.width[1][k]);
    EXPECT_EQ(combo.width[3][k], list.width[3][k] + 16);
  }
  // Columns without texts.
  SourceColumnTexts none{{nullptr, nullptr, nullptr, nullptr}, {0, 0, 0, 0}};
  // With counts of 0 the null pointers must not be read. The list still holds 50 for the direction
  // column from the first call, so the 0 expected next also shows that old results are
  // overwritten.
  ColumnCandidates(&none, 400, 14, 20, 16, FALSE, &list);
  EXPECT_EQ(list.width[2][0], 0);
  // Without texts the size column falls back to its lower bound, an eighth of 400, plus the gap of
  // 14.
  EXPECT_EQ(list.width[1][2], 50 + 14);
}

// ---- texts of a tray entry --------------------------------------------------------------

TEST(PaperSourceTexts, SizeAndDirection) {
  // A null direction stands for a tray entry without a direction text.
  struct Case {
    const char16_t* size;
    LONG value;
    const char16_t* direction;
    const char16_t* expected;
  };
  // Cutting "A4 (210 x 297 mm)" at the bracket leaves a blank behind, and the result must still
  // have just one blank before the direction. "Letter" has no bracket and gets its blank added.
  // The custom size keeps its inner brackets because the cut runs from the first opening to the
  // last closing one, while "Legal (a) (b)" loses only the last pair.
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
    // The number in the failure message is the length of the size text, which is enough to tell
    // which case failed.
    EXPECT_EQ(std::u16string(out), std::u16string(c.expected)) << std::u16string(c.size).size();
  }
  WCHAR small[6];
  // Six characters hold five of the text and the terminator, so "A4 Long Edge" ends in the middle
  // of its direction.
  ComposeTraySizeText(u"A4 (210 x 297 mm)", 9, u"Long Edge", small, 6);
  EXPECT_EQ(std::u16string(small), u"A4 Lo") << "cut at the buffer, terminated";
}

// The source values of the trays are not consecutive, so the table checks each one by itself. The
// setting ids are regular: direction is 15 above size and type 15 above direction, as in 6145,
// 6160 and 6175 for source 1. The bypass source 4, the automatic source 7 and the value 2 must be
// refused.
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
    // The record is compared only for real trays; what it holds after a refusal is not part of the
    // test.
    if (t.tray) {
      EXPECT_EQ(got.size, t.settings.size);
      EXPECT_EQ(got.direction, t.settings.direction);
      EXPECT_EQ(got.type, t.settings.type);
    }
  }
  // Runs one step past both ends, so 12 and 18 must be refused. Inside the range the setting
  // follows the type by a fixed distance: type 17 gives 6401 + 4 = 6405.
  for (LONG type = 12; type <= 18; ++type) {
    WORD setting = 0;
    EXPECT_EQ(GetUserPaperTypeNameSetting(type, &setting), type >= 13 && type <= 17) << type;
    if (type >= 13 && type <= 17) EXPECT_EQ(setting, 6401 + (type - 13));
  }
  // Several lists probe the edge of a range: 4360 counts and 4361 does not, 6189 counts and 6190
  // does not, 6410 counts and 6411 does not. The list with 8 before 4097 shows that the search
  // goes on past an unrelated id, and the list holding only the terminator is an empty change.
  const struct {
    std::vector<WORD> ids;
    BOOL related;
  } changes[] = {{{8, 7, 0}, FALSE},     {{8, 4097, 0}, TRUE},  {{4360, 0}, TRUE}, {{4361, 0}, FALSE},
                 {{6144, 6190, 0}, FALSE}, {{6189, 0}, TRUE},   {{6401, 0}, TRUE}, {{6410, 0}, TRUE},
                 {{6411, 0}, FALSE},     {{0}, FALSE}};
  for (const auto& c : changes) EXPECT_EQ(IsTrayRelatedChange(c.ids.data()), c.related) << c.ids.front();
  // A null list means no change rather than an error.
  EXPECT_FALSE(IsTrayRelatedChange(nullptr));
}

// ---- cut texts -------------------------------------------------------------------------

TEST(PaperSourceTexts, ClippedTextsEndInTheEllipsisAndFit) {
  // A memory device context is enough here, because texts are measured and nothing is drawn on a
  // bitmap.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(dc);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // Measures without drawing. DT_NOPREFIX makes an ampersand count as an ordinary character, and
  // the single line flag keeps the text from being broken into lines.
  auto width = [dc](const std::u16string& text) {
    RECT r{0, 0, 0, 9999};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    return r.right - r.left;
  };
  const std::u16string text = u"Automatically Select";
  const LONG full = width(text);
  // A font that gave no usable width would make the halves below meaningless, so the test stops
  // here in that case.
  ASSERT_GT(full, 20);
  WCHAR out[300];
  // The exact width is the edge case: a text as wide as its room must not be cut.
  ASSERT_TRUE(ClipTextToWidth(dc, full, text.c_str(), out, 300));
  EXPECT_EQ(std::u16string(out), text) << "a text that fits stays whole";
  ASSERT_TRUE(ClipTextToWidth(dc, full / 2, text.c_str(), out, 300));
  const std::u16string cut(out);
  // Three characters of ellipsis and at least one of the text. The check must stop the test,
  // because the lines below subtract 3 from this length.
  ASSERT_GE(cut.size(), 4u);
  EXPECT_EQ(cut.substr(cut.size() - 3), u"...") << "the ellipsis of string 477";
  // A reverse search limited to position 0 asks whether the text starts with the kept part.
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
constexpr char16_t kMonoPrinter[] = u"Kemaro Mono Printer";

// Pixels of text between x0 and x1 of a window's picture, inside its
// border: those that differ from the entry's background (its most frequent
// colour; the selection colour when the box has the focus).
int InkPixels(HWND window, int x0, int x1) {
  // The background is found from the whole picture inside the border, not just from the strip
  // between x0 and x1, so a strip densely filled with text does not pass its ink off as
  // background.
  const kp::WindowCapture shot = kp::capture_window(window);
  std::map<uint32_t, int> colours;
  for (int y = 3; y + 3 < shot.height; ++y)
    for (int x = 3; x + 3 < shot.width; ++x) ++colours[shot.at(x, y)];
  uint32_t background = 0;
  int most = 0;
  for (const auto& [colour, count] : colours)
    if (count > most) most = count, background = colour;
  int ink = 0;
  for (int y = 3; y + 3 < shot.height; ++y)
    for (int x = x0; x < x1 && x < shot.width; ++x) ink += shot.at(x, y) != background;
  return ink;
}

// Adds the title of the page to the shared run of Printing Preferences. The tests compare the
// result with IDOK, then read the DEVMODE left in the buffer.
class SourcePageTest : public PageTest {
 protected:
  // Printing Preferences of `printerName` with `steps` run on the paper
  // source page once the sheet is up; the DEVMODE the sheet hands back.
  LONG Preferences(std::vector<BYTE>& out, const std::function<void(HWND sheet, HWND page)>& steps,
                   const std::u16string& printerName = kPrinter) {
    return RunPreferencesPage(out, u"Paper Source", steps, printerName);
  }
};

TEST_F(SourcePageTest, ChoosingASourceAndCollationIsStoredByOk) {
  std::vector<BYTE> out;
  // Filled inside the callback and checked after the sheet has closed, when the combo box no
  // longer exists.
  std::vector<std::u16string> entries;
  ASSERT_EQ(Preferences(out,
                        [&](HWND sheet, HWND page) {
                          HWND combo = GetDlgItem(page, SOURCE_ID_COMBO);
                          ASSERT_TRUE(combo);
                          entries = ComboEntries(combo);
                          EXPECT_EQ(ComboSelection(combo), u"Same as Paper Source") << "the model's default";
                          ScreenshotIfAsked(sheet, "source-page.png");
                          // The closed combo box shows the chosen entry in
                          // columns: a source without a tray shows its name
                          // alone; a tray its loaded paper in the size column
                          // (after the longest source name, before its button).
                          RECT box{};
                          GetClientRect(combo, &box);
                          HDC measure = GetDC(combo);
                          // The control's own font has to be selected, or the measured name would
                          // not match the one drawn.
                          SelectObject(measure, reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0)));
                          SIZE name{};
                          // 20 is the number of characters in the text, not a width.
                          GetTextExtentPoint32W(measure, u"Same as Paper Source", 20, &name);
                          ReleaseDC(combo, measure);
                          // Four pixels on each side of the name mark the end of the source
                          // column, and 24 at the right are left out for the drop-down button.
                          const int half = 4 + name.cx + 4, end = box.right - 24;
                          // An empty strip would contain no ink whatever was drawn, so the check
                          // for zero below would prove nothing.
                          ASSERT_LT(half, end);
                          EXPECT_GT(InkPixels(combo, 4, half), 0) << "the source's name";
                          EXPECT_EQ(InkPixels(combo, half, end), 0) << "no paper for the override's own choice";
                          ChooseComboEntry(page, combo, u"Tray 2");
                          // Paints at once, so that the next picture shows the new entry and not
                          // the one before it.
                          RedrawWindow(combo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                          kp::pump_until_idle();
                          EXPECT_GT(InkPixels(combo, half, end), 0) << "the paper loaded in tray 2";
                          HWND collate = GetDlgItem(page, SOURCE_ID_COLLATE);
                          ASSERT_TRUE(collate);
                          // One click on a box that starts checked switches collation off, which
                          // is the 0 expected after OK.
                          ASSERT_TRUE(kp::click(collate));
                          kp::pump_until_idle();
                          ScreenshotIfAsked(sheet, "source-page-tray2.png");
                          Press(sheet, IDOK);
                        }),
            IDOK);
  // The order of the model's option list, from which the position set after a switch is counted.
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Same as Paper Source", u"Automatically Select", u"Tray 1",
                                                  u"Tray 2", u"Bypass Tray"}));
  EXPECT_EQ(Setting(out, kPaperSource, SETTING_TYPE_WORD), 3u) << "Tray 2";
  EXPECT_EQ(Setting(out, kCollate, SETTING_TYPE_SHORT), 0u) << "collation switched off (the model's default is on)";
}

// Each case runs a complete sheet: choose a source, press the button, answer, look at the dialog,
// press OK. The offer, the dialog, the combo box and the stored value are checked together,
// because a switch has to reach both the display and the DEVMODE.
TEST_F(SourcePageTest, TheBypassAndAutomaticButtonsOfferTheirSource) {
  struct Case {
    const char* what;
    int button;
    const char16_t* before;    // the source chosen first (null: the default)
    std::vector<int> answers;  // to the offer
    size_t boxes;              // offers asked
    LONG stored;               // the source OK stores
  };
  // 258 is the value of the default "Same as Paper Source", so the case answered No must store it
  // unchanged. The cases without a question start from the source that the button belongs to,
  // where the handler finds the current value equal to the offered one.
  const Case cases[] = {
      {"Yes to the bypass offer", SOURCE_ID_FOUR_BUTTON, nullptr, {IDYES}, 1, 4},
      {"No keeps the source", SOURCE_ID_FOUR_BUTTON, nullptr, {IDNO}, 1, 258},
      {"the bypass tray already chosen: no question", SOURCE_ID_FOUR_BUTTON, u"Bypass Tray", {}, 0, 4},
      {"Yes to the automatic offer", SOURCE_ID_SEVEN_BUTTON, u"Tray 2", {IDYES}, 1, 7},
      {"automatic selection already chosen", SOURCE_ID_SEVEN_BUTTON, u"Automatically Select", {}, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one process, so the box history and the driver's callbacks of the previous
    // case have to go before the next sheet opens.
    kp::reset_message_boxes();
    kp::reset_ui_driver();
    std::vector<BYTE> out;
    std::u16string shown;
    bool opened = false;
    ASSERT_EQ(Preferences(out,
                          [&](HWND sheet, HWND page) {
                            HWND combo = GetDlgItem(page, SOURCE_ID_COMBO);
                            if (c.before) ChooseComboEntry(page, combo, c.before);
                            // Forgets boxes that may have appeared while the first source was
                            // being chosen; from here on the history belongs to the button.
                            kp::reset_message_boxes();
                            kp::script_message_box_answers(c.answers);
                            // The button's dialog opens whatever the answer; it is
                            // looked at and cancelled.
                            const WORD dialogTemplate =
                                c.button == SOURCE_ID_FOUR_BUTTON ? SOURCE_FOUR_TEMPLATE : SOURCE_SEVEN_TEMPLATE;
                            // Registered before the click, since the click does not return until
                            // the modal dialog has been closed.
                            kp::on_modal_idle(DialogTitle(dialogTemplate), [&](HWND dialog) {
                              opened = true;
                              // Hides the window handle of the same name outside: in this callback
                              // it is the id of the paper type control, 3464 or 3492.
                              const LONG combo = c.button == SOURCE_ID_FOUR_BUTTON ? 3464 : 3492;
                              EXPECT_TRUE(GetDlgItem(dialog, combo)) << "the paper type";
                              ScreenshotIfAsked(dialog, c.button == SOURCE_ID_FOUR_BUTTON ? "source-bypass-dialog.png"
                                                                                        : "source-auto-dialog.png");
                              ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
                            });
                            ASSERT_TRUE(kp::click(GetDlgItem(page, c.button)));
                            kp::pump_until_idle();
                            // Read while the page still exists, because OK closes the sheet.
                            shown = ComboSelection(combo);
                            Press(sheet, IDOK);
                          }),
              IDOK);
    const auto boxes = kp::message_box_history();
    size_t offers = 0;
    for (const auto& box : boxes) {
      // Other boxes may be in the history, so only those with the wording of the offer are counted
      // and examined.
      if (box.text.find(u"apply to") == std::u16string::npos) continue;
      ++offers;
      EXPECT_EQ(box.caption, u"Printer Settings");
      // The low four bits of the flags hold the button set and the next four the icon, so the two
      // are compared separately.
      EXPECT_EQ(box.flags & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
      EXPECT_EQ(box.flags & 0xFu, static_cast<UINT>(MB_YESNO));
      const std::u16string source = c.button == SOURCE_ID_FOUR_BUTTON ? u"Bypass Tray" : u"Automatically Select";
      EXPECT_NE(box.text.find(u"\"" + source + u"\""), std::u16string::npos) << std::string(box.text.begin(), box.text.end());
      // The first insert of the message, the name of the setting; the quoted source name above is
      // the name of the option.
      EXPECT_NE(box.text.find(u"Paper Source Override"), std::u16string::npos);
    }
    EXPECT_EQ(offers, c.boxes);
    // Holds for No and for the cases without a question too, because the handler passes the click
    // on in each of them.
    EXPECT_TRUE(opened) << "the button's dialog opened";
    EXPECT_EQ(static_cast<LONG>(Setting(out, kPaperSource, SETTING_TYPE_WORD)), c.stored);
    const char16_t* name = c.stored == 4 ? u"Bypass Tray" : c.stored == 7 ? u"Automatically Select"
                           : c.stored == 3 ? u"Tray 2" : u"Same as Paper Source";
    // After Yes this checks the converted position: a wrong count of hidden options would select a
    // neighbouring entry although the stored value is right.
    EXPECT_EQ(shown, name) << "the combo box shows the source";
  }
}

// The same two buttons on a model with fewer sources. For value 7 the search finds no option and
// ends before a question; value 4 exists under another name, so the offer has to take its text
// from the model's list and not from a fixed string.
TEST_F(SourcePageTest, OnTheMonochromeModelTheButtonsOfferOnlyTheSourcesItHas) {
  InstallMonochromePrinter(kMonoPrinter, u"FILE:");
  std::vector<BYTE> out;
  std::vector<std::u16string> entries;
  bool opened = false;
  ASSERT_EQ(Preferences(
                out,
                [&](HWND sheet, HWND page) {
                  HWND combo = GetDlgItem(page, SOURCE_ID_COMBO);
                  ASSERT_TRUE(combo);
                  entries = ComboEntries(combo);
                  ScreenshotIfAsked(sheet, "source-page-mono.png");
                  // No automatic selection on this model: nothing to offer,
                  // the dialog opens all the same.
                  kp::reset_message_boxes();
                  kp::on_modal_idle(DialogTitle(SOURCE_SEVEN_TEMPLATE), [&](HWND dialog) {
                    opened = true;
                    ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
                  });
                  ASSERT_TRUE(kp::click(GetDlgItem(page, SOURCE_ID_SEVEN_BUTTON)));
                  kp::pump_until_idle();
                  // The whole history has to be empty here, not just free of offers, as no answer
                  // has been scripted yet.
                  EXPECT_TRUE(kp::message_box_history().empty()) << "no question";
                  // The bypass source is the manual feed here.
                  kp::script_message_box_answers({IDYES});
                  kp::on_modal_idle(DialogTitle(SOURCE_FOUR_TEMPLATE),
                                    [&](HWND dialog) { ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091))); });
                  ASSERT_TRUE(kp::click(GetDlgItem(page, SOURCE_ID_FOUR_BUTTON)));
                  kp::pump_until_idle();
                  const auto boxes = kp::message_box_history();
                  // The history was last reset before the first button, so a single box also
                  // confirms that the first one asked nothing. The check must stop the test, since
                  // the next line reads the first element.
                  ASSERT_EQ(boxes.size(), 1u);
                  EXPECT_NE(boxes[0].text.find(u"\"Manual Feed\""), std::u16string::npos);
                  EXPECT_EQ(ComboSelection(combo), u"Manual Feed");
                  ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDOK)));
                  kp::pump_until_idle();
                },
                kMonoPrinter),
            IDOK);
  EXPECT_TRUE(opened);
  // Neither automatic selection nor a second tray is listed.
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Same as Paper Source", u"Tray 1", u"Manual Feed"}));
  // The stored value is the same 4 as for the bypass tray on the other model; only the name
  // differs.
  EXPECT_EQ(Setting(out, kPaperSource, SETTING_TYPE_WORD), 4u);
}

// ---- the font dialog ---------------------------------------------------------------

TEST(FontDialogNote, TheSecondPartOnlyWhileBothFit) {
  // Together with a line break and the terminator, 800 characters are far beyond the limit, so
  // this second part is dropped as a whole and not shortened.
  const std::u16string longText(800, u'x');
  const struct {
    std::u16string first, second, expected;
  } cases[] = {
      {u"One.", u"Two.", u"One.\nTwo."},
      {u"One.", u"", u"One."},
      {u"One.", longText, u"One."},  // 5 + 801 characters are 1,612 bytes
      {std::u16string(384, u'a'), std::u16string(383, u'b'),
       std::u16string(384, u'a') + u"\n" + std::u16string(383, u'b')},  // 1,538 bytes
      {std::u16string(384, u'a'), std::u16string(384, u'b'), std::u16string(384, u'a')},  // 1,540 bytes
  };
  for (const auto& c : cases) {
    // Room for 770 characters, which are 1,540 bytes. The last case would fill this exactly and is
    // still refused, so the edge tested lies in the function's own limit and not in the size of
    // this buffer.
    WCHAR out[770];
    // Leaving out the second part still counts as success.
    ASSERT_TRUE(ComposeFontNote(c.first.c_str(), c.second.c_str(), out, 770));
    EXPECT_EQ(std::u16string(out), c.expected) << c.first.size() << " + " << c.second.size();
  }
}

// Opens the font dialog directly instead of through the sheet, so the fixture builds the session
// that the dialog needs and registers its control table.
class FontDialogTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The base class has to be set up first, since the session is opened on the printer handle
    // obtained from it.
    main_ = OpenUiSession(Open(), UI_MODE_DOCUMENT);
    ASSERT_TRUE(main_);
    // Static, so that the entry whose address is handed over outlives this method.
    static const PageEntry kEntry{FONT_DIALOG_INDEX, &g_DialogItems4, nullptr};
    ASSERT_TRUE(UsePageTables(main_->ui, {&kEntry}));
  }
  void TearDown() override {
    // The framework runs this even when SetUp stopped early, hence the null check. The session
    // goes before the base class cleans up, in the reverse of the order in which they were made.
    if (main_) FreeUiSession(main_);
    PageTest::TearDown();
  }
  SheetSession* main_ = nullptr;
};

TEST_F(FontDialogTest, ShowsItsNoteAndTheTrueTypeChoice) {
  // -1 is neither of the two options, so a read that did not happen shows up in the last check.
  LONG chosen = -1;
  // The session travels in the LPARAM of the dialog's creation. The callback runs while the dialog
  // is open, and the dialog is then ended as if cancelled.
  RunModalDialog(
      FONT_DIALOG_TEMPLATE, FontDialogProc, nullptr, reinterpret_cast<LPARAM>(main_),
      [&](HWND dialog) {
        ScreenshotIfAsked(dialog, "font-dialog.png");
        const std::u16string text = ControlText(dialog, FONT_ID_NOTE);
        EXPECT_EQ(text.rfind(u"TrueType fonts are printed", 0), 0u) << "string 9257 first";
        // The line break comes from joining the two strings, so finding it before the second text
        // shows that both fitted into the note.
        EXPECT_NE(text.find(u"\nThe default font"), std::u16string::npos) << "then string 9258";
        // The model's default: device fonts substituted (option 1, button 1037).
        EXPECT_EQ(SendDlgItemMessageW(dialog, 1037, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(SendDlgItemMessageW(dialog, 1036, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        Press(dialog, 1036);
        LPBYTE settings = nullptr, printerData = nullptr;
        // Read before the dialog ends. The expected 0 therefore shows that pressing the button
        // writes the setting at once, without waiting for OK.
        ASSERT_TRUE(GetWindowSettingsBuffers(dialog, &settings, &printerData));
        ReadSettingLong(settings, printerData, 292, &chosen);
      },
      EndAsCancel);
  // Button 1036 stands for option 0 and 1037 for option 1, so the press has changed the default of
  // 1.
  EXPECT_EQ(chosen, 0) << "TrueType fonts downloaded as outlines";
}

}  // namespace
