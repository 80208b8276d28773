// The numeric and range controls on the real sheets of the sample printer,
// opened through the spooler and driven key by key as a person would: the
// colour sheet's adjustment (numeric edits with an up-down and a scroll bar
// each, ranges below zero) and balance levels, the new-stamp dialog's angle
// (edit, up-down and trackbar), and the settings they store. The pictures go
// to $KEMARO_UI_SCREENSHOTS when it names a folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/prsht.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kemaro/drvcore/setting-values.h"
#include "ui-test-support.h"

using namespace ui_testing;
namespace kp = kemaro::platform;
namespace fs = std::filesystem;

namespace {

// The colour page and the adjustment page of its colour sheet.
constexpr LONG kAdjustButton = 1087;
constexpr LONG kTogether = 1317;
constexpr LONG kBrightness = 1094, kBrightnessSpin = 3531, kBrightnessBar = 1097;
constexpr LONG kContrast = 1099, kContrastBar = 1101;
constexpr LONG kSaturation = 1103, kSaturationBar = 1104;
// The balance page: the colour balance switch, the highlights of the toner.
constexpr LONG kBalanceButton = 1091, kBalanceSwitch = 1227, kHighlights = 2600, kHighlightsSpin = 2603;
constexpr WORD kBlackHighlights = 401;
// The new-stamp dialog (template 525) of the stamp page's New button.
constexpr LONG kNewStamp = 1358, kAngleTrack = 1383, kAngleEdit = 1397, kAngleSpin = 1399, kStampCancel = 1091;
// The settings for all targets together.
constexpr WORD kAllBrightness = 274, kAllContrast = 278, kAllSaturation = 282;

std::u16string TabText(HWND tabs, int n) {
  WCHAR caption[64] = {};
  TCITEMW tab{};
  tab.mask = TCIF_TEXT;
  tab.pszText = caption;
  tab.cchTextMax = 64;
  SendMessageW(tabs, TCM_GETITEMW, n, reinterpret_cast<LPARAM>(&tab));
  return caption;
}

HWND ShowPage(HWND sheet, const std::u16string& title) {
  HWND tabs = PropSheet_GetTabControl(sheet);
  const int count = tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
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

std::u16string Text(HWND window) {
  WCHAR text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

void Click(HWND window) {
  ASSERT_TRUE(window);
  ASSERT_TRUE(kp::click(window));
  kp::pump_until_idle();
}

// Puts the caret into the edit with its text selected (as a click and
// Ctrl+A would) and types the first key.
void Select(HWND edit) {
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
}

// Where a horizontal scroll bar control draws its thumb: the first and the
// last pixel column between its arrows that is not the empty track.
struct Span {
  int first = -1, last = -1, track_start = 0, track_end = 0;
};

Span ThumbOf(HWND bar) {
  RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  kp::pump_until_idle();
  const kp::WindowCapture shot = kp::capture_window(bar);
  Span span;
  const int arrow = std::min(shot.height, shot.width / 2);
  span.track_start = arrow;
  span.track_end = shot.width - arrow - 1;
  const COLORREF c = GetSysColor(COLOR_SCROLLBAR);
  const uint32_t track = static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
  for (int x = span.track_start; x <= span.track_end; ++x) {
    bool differs = false;
    for (int y = 0; y < shot.height && !differs; ++y) differs = (shot.at(x, y) & 0xFFFFFF) != track;
    if (!differs) continue;
    if (span.first < 0) span.first = x;
    span.last = x;
  }
  return span;
}

void MaybeScreenshot(HWND window, const char* name) {
  if (const char* directory = std::getenv("KEMARO_UI_SCREENSHOTS")) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    kp::pump_until_idle();
    kp::screenshot(window, fs::path(directory) / name);
  }
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

using Step = std::function<void(HWND sheet, HWND current)>;

class SheetControlsTest : public SamplePrinterTest {
 protected:
  // Printing Preferences with `steps` run on the page of tab `tab`; the
  // DEVMODE the sheet hands back in `out`.
  LONG Preferences(std::vector<BYTE>& out, const std::u16string& tab, std::function<void(HWND, HWND)> steps) {
    std::u16string name(kPrinter);
    HANDLE printer = Open();
    out.assign(1532, 0);
    kp::on_modal_idle(name + u" Printing Preferences", [&](HWND sheet) {
      HWND page = ShowPage(sheet, tab);
      ASSERT_TRUE(page) << "the sheet has the page " << Narrow(tab);
      steps(sheet, page);
    });
    return DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  }

  // The colour sheet's adjustment page with everything adjusted together;
  // each step runs at an idle point of the colour sheet's loop, in order.
  void Adjustment(HWND page, std::vector<Step> steps) {
    bool opened = false;
    HWND current = nullptr;
    for (size_t i = 0; i < steps.size(); ++i)
      kp::on_modal_idle(u"Color Settings", [&, i, step = steps[i]](HWND sheet) {
        if (i == 0) {
          opened = true;
          current = PropSheet_GetCurrentPageHwnd(sheet);
          ASSERT_TRUE(current);
          Click(GetDlgItem(current, kTogether));
        }
        step(sheet, current);
      });
    Click(GetDlgItem(page, kAdjustButton));
    EXPECT_TRUE(opened) << "the colour sheet opened";
    EXPECT_EQ(kp::pending_modal_steps(), 0u) << "every step ran";
  }

  static SHORT Stored(std::vector<BYTE>& out, WORD id) {
    return static_cast<SHORT>(Setting(out, id, SETTING_TYPE_SHORT));
  }
};

// A click on the upper or the lower arrow of an up-down.
void Spin(HWND spin, bool up) {
  RECT r{};
  GetClientRect(spin, &r);
  kp::click_at(spin, POINT{r.right / 2, up ? 2 : r.bottom - 2});
}

LONG SpinPos(HWND spin) { return static_cast<SHORT>(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0))); }

// What a field shows and how many messages came up, after each step.
struct Seen {
  std::u16string text;
  size_t boxes;
  bool operator==(const Seen& o) const { return text == o.text && boxes == o.boxes; }
};
std::ostream& operator<<(std::ostream& out, const Seen& s) { return out << Narrow(s.text) << " / " << s.boxes; }

// Each key goes through the sheet's own loop (one step per idle point), so
// the dialog manager sees it as it sees a person's.
TEST_F(SheetControlsTest, ANegativeNumberIsTypedKeyByKeyAndTheSpinAndTheBarFollow) {
  std::vector<Seen> seen;
  Span thumb;
  LONG spun = 0;
  auto look = [&](HWND current) {
    seen.push_back({Text(GetDlgItem(current, kBrightness)), kp::message_box_history().size()});
  };
  std::vector<BYTE> out;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          Adjustment(page, {
                                               [&](HWND, HWND current) {
                                                 Select(GetDlgItem(current, kBrightness));
                                                 kp::type_text(u"-");
                                               },
                                               [&](HWND, HWND current) {
                                                 look(current);
                                                 kp::type_text(u"4");
                                               },
                                               [&](HWND, HWND current) {
                                                 look(current);
                                                 kp::type_text(u"5");
                                               },
                                               [&](HWND, HWND current) {
                                                 look(current);
                                                 kp::press_key(VK_TAB);
                                               },
                                               [&](HWND, HWND current) {
                                                 look(current);
                                                 thumb = ThumbOf(GetDlgItem(current, kBrightnessBar));
                                                 // One step down from the typed value.
                                                 Spin(GetDlgItem(current, kBrightnessSpin), false);
                                               },
                                               [&](HWND nested, HWND current) {
                                                 look(current);
                                                 spun = SpinPos(GetDlgItem(current, kBrightnessSpin));
                                                 MaybeScreenshot(nested, "sheet-controls-brightness-typed.png");
                                                 Click(GetDlgItem(nested, IDOK));
                                               },
                                           });
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_EQ(seen, (std::vector<Seen>{{u"-", 0}, {u"-4", 0}, {u"-45", 0}, {u"-45", 0}, {u"-46", 0}}))
      << "no message while typing, none for the complete value";
  EXPECT_EQ(spun, -46);
  EXPECT_EQ(Stored(out, kAllBrightness), -46);
  // -45 of -100..100: the thumb's middle a little over a quarter along the track.
  ASSERT_GE(thumb.first, 0);
  const double along = ((thumb.first + thumb.last) / 2.0 - thumb.track_start) / (thumb.track_end - thumb.track_start);
  EXPECT_NEAR(along, 55.0 / 200.0, 0.03);
}

// A partial entry is not refused while it is typed: a lone "-" or an empty
// field stays as it is until the field is left; only then does the range
// decide (its message, the stored value shown again, the focus kept).
TEST_F(SheetControlsTest, APartialEntryIsCheckedOnlyWhenTheFieldIsLeft) {
  std::vector<Seen> seen;
  std::vector<std::u16string> messages;
  bool focusKept = false;
  auto look = [&](HWND current) {
    seen.push_back({Text(GetDlgItem(current, kContrast)), kp::message_box_history().size()});
  };
  std::vector<BYTE> out;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          Adjustment(page, {
                                               [&](HWND, HWND current) {
                                                 Select(GetDlgItem(current, kContrast));
                                                 kp::type_text(u"-");
                                               },
                                               [&](HWND, HWND current) {
                                                 look(current);
                                                 kp::press_key(VK_TAB);
                                               },
                                               [&](HWND, HWND current) {
                                                 look(current);
                                                 focusKept = GetFocus() == GetDlgItem(current, kContrast);
                                                 Select(GetDlgItem(current, kContrast));
                                                 kp::press_key(VK_BACK);
                                               },
                                               [&](HWND, HWND current) {
                                                 look(current);
                                                 kp::type_text(u"7");
                                               },
                                               [&](HWND, HWND current) {
                                                 look(current);
                                                 kp::press_key(VK_TAB);
                                               },
                                               [&](HWND nested, HWND current) {
                                                 look(current);
                                                 for (const auto& box : kp::message_box_history())
                                                   messages.push_back(box.text);
                                                 Click(GetDlgItem(nested, IDOK));
                                               },
                                           });
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_EQ(seen, (std::vector<Seen>{{u"-", 0}, {u"0", 1}, {u"", 1}, {u"7", 1}, {u"7", 1}}));
  EXPECT_TRUE(focusKept) << "the refused field keeps the focus";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"-100"), std::u16string::npos) << Narrow(messages[0]);
  EXPECT_EQ(Stored(out, kAllContrast), 7);
}

// The scroll bars of the adjustment at the ends and the middle of their
// range (-100..100), each value typed into its field: the thumb is drawn
// against the left arrow, in the middle and against the right arrow.
TEST_F(SheetControlsTest, TheScrollBarsThumbStandsWhereTheValueIs) {
  const struct {
    LONG edit, bar;
    const char16_t* value;
  } cases[] = {{kBrightness, kBrightnessBar, u"-100"}, {kContrast, kContrastBar, u"0"},
               {kSaturation, kSaturationBar, u"100"}};
  std::vector<Span> thumbs;
  std::vector<BYTE> out;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          std::vector<Step> steps;
                          for (const auto& c : cases)
                            steps.push_back([c](HWND, HWND current) {
                              Select(GetDlgItem(current, c.edit));
                              kp::type_text(c.value);
                              kp::press_key(VK_TAB);
                            });
                          steps.push_back([&](HWND nested, HWND current) {
                            for (const auto& c : cases) thumbs.push_back(ThumbOf(GetDlgItem(current, c.bar)));
                            MaybeScreenshot(nested, "sheet-controls-bars.png");
                            Click(GetDlgItem(nested, IDOK));
                          });
                          Adjustment(page, steps);
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_EQ(Stored(out, kAllBrightness), -100);
  EXPECT_EQ(Stored(out, kAllContrast), 0);
  EXPECT_EQ(Stored(out, kAllSaturation), 100);
  ASSERT_EQ(thumbs.size(), 3u);
  for (const Span& t : thumbs) ASSERT_GE(t.first, 0) << "a thumb is drawn";
  EXPECT_EQ(thumbs[0].first, thumbs[0].track_start) << "the minimum: against the left arrow";
  EXPECT_NEAR((thumbs[1].first + thumbs[1].last) / 2.0, (thumbs[1].track_start + thumbs[1].track_end) / 2.0, 2.0)
      << "the middle";
  EXPECT_EQ(thumbs[2].last, thumbs[2].track_end) << "the maximum: against the right arrow";
}

// The angle as the stamp dialog's three controls show it, and the messages so far.
struct AngleRow {
  std::u16string edit;
  LONG track, spin;
  size_t boxes;
  bool operator==(const AngleRow& o) const {
    return edit == o.edit && track == o.track && spin == o.spin && boxes == o.boxes;
  }
};
std::ostream& operator<<(std::ostream& out, const AngleRow& r) {
  return out << Narrow(r.edit) << " track " << r.track << " spin " << r.spin << " boxes " << r.boxes;
}

// The stamp angle (-90..90 degrees, kept in tenths): typed key by key, the
// trackbar and the up-down follow; the up-down stops at the minimum; the
// trackbar's keys reach both ends and page by ten degrees; the field takes
// three characters.
TEST_F(SheetControlsTest, TheStampAngleGoesBelowZeroByEveryControl) {
  std::vector<AngleRow> rows;
  auto look = [&](HWND d) {
    rows.push_back({Text(GetDlgItem(d, kAngleEdit)),
                    static_cast<LONG>(SendMessageW(GetDlgItem(d, kAngleTrack), TBM_GETPOS, 0, 0)),
                    SpinPos(GetDlgItem(d, kAngleSpin)), kp::message_box_history().size()});
  };
  auto step = [&](std::function<void(HWND)> act) {
    kp::on_modal_idle(u"#525", [&, act](HWND d) {
      look(d);
      act(d);
    });
  };
  std::vector<BYTE> out;
  ASSERT_EQ(Preferences(out, u"Stamp",
                        [&](HWND sheet, HWND page) {
                          step([](HWND d) {
                            Select(GetDlgItem(d, kAngleEdit));
                            kp::type_text(u"-");
                          });
                          step([](HWND) { kp::type_text(u"9"); });
                          step([](HWND) { kp::type_text(u"0"); });
                          step([](HWND) { kp::press_key(VK_TAB); });
                          step([](HWND d) { Spin(GetDlgItem(d, kAngleSpin), false); });
                          step([](HWND d) { Spin(GetDlgItem(d, kAngleSpin), true); });
                          step([](HWND d) {
                            SetFocus(GetDlgItem(d, kAngleTrack));
                            kp::press_key(VK_END);
                          });
                          step([](HWND) { kp::press_key(VK_PRIOR); });
                          step([](HWND) { kp::press_key(VK_HOME); });
                          step([](HWND) { kp::press_key(VK_NEXT); });
                          step([](HWND d) {
                            Select(GetDlgItem(d, kAngleEdit));
                            kp::type_text(u"-100");
                          });
                          step([](HWND) { kp::press_key(VK_TAB); });
                          step([](HWND d) {
                            MaybeScreenshot(d, "sheet-controls-stamp-angle.png");
                            Click(GetDlgItem(d, kStampCancel));
                          });
                          Click(GetDlgItem(page, kNewStamp));
                          Click(GetDlgItem(sheet, IDCANCEL));
                        }),
            IDCANCEL);
  EXPECT_EQ(rows, (std::vector<AngleRow>{
                      {u"45", 45, 45, 0},     // the new stamp's angle
                      {u"-", 45, 45, 0},      // typing: nothing is refused
                      {u"-9", 45, 45, 0},     //
                      {u"-90", 45, 45, 0},    //
                      {u"-90", -90, -90, 0},  // applied when left
                      {u"-90", -90, -90, 0},  // the down arrow at the minimum
                      {u"-89", -89, -89, 0},  // the up arrow
                      {u"90", 90, 90, 0},     // End
                      {u"80", 80, 80, 0},     // Page Up: ten degrees
                      {u"-90", -90, -90, 0},  // Home
                      {u"-80", -80, -80, 0},  // Page Down
                      {u"-10", -80, -80, 0},  // "-100" cut to the field's three characters
                      {u"-10", -10, -10, 0},  // and applied as typed
                  }));
}

// The balance levels are shown as exponents (-3..3): a negative one typed
// key by key is taken, the up-down stops at the minimum, and a value below
// the range is refused with the range's message when the field is left.
TEST_F(SheetControlsTest, ABalanceLevelBelowZeroIsTakenAndOneBelowTheRangeRefused) {
  std::vector<Seen> seen;
  std::vector<LONG> spins;
  std::vector<std::u16string> messages;
  HWND current = nullptr;
  auto look = [&] {
    seen.push_back({Text(GetDlgItem(current, kHighlights)), kp::message_box_history().size()});
    spins.push_back(SpinPos(GetDlgItem(current, kHighlightsSpin)));
  };
  auto step = [&](std::function<void()> act) {
    kp::on_modal_idle(u"Color Settings", [&, act](HWND) {
      look();
      act();
    });
  };
  std::vector<BYTE> out;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          kp::on_modal_idle(u"Color Settings", [&](HWND nested) {
                            current = PropSheet_GetCurrentPageHwnd(nested);
                            Click(GetDlgItem(current, kBalanceSwitch));
                            Select(GetDlgItem(current, kHighlights));
                            kp::type_text(u"-");
                          });
                          step([] { kp::type_text(u"3"); });
                          step([] { kp::press_key(VK_TAB); });
                          step([&] { Spin(GetDlgItem(current, kHighlightsSpin), false); });
                          step([&] { Spin(GetDlgItem(current, kHighlightsSpin), true); });
                          step([&] {
                            Select(GetDlgItem(current, kHighlights));
                            kp::type_text(u"-4");
                          });
                          step([] { kp::press_key(VK_TAB); });
                          kp::on_modal_idle(u"Color Settings", [&](HWND nested) {
                            look();
                            for (const auto& box : kp::message_box_history()) messages.push_back(box.text);
                            Click(GetDlgItem(nested, IDOK));
                          });
                          Click(GetDlgItem(page, kBalanceButton));
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_EQ(seen, (std::vector<Seen>{
                      {u"-", 0}, {u"-3", 0}, {u"-3", 0}, {u"-3", 0}, {u"-2", 0}, {u"-4", 0}, {u"-2", 1}}));
  EXPECT_EQ(spins, (std::vector<LONG>{0, 0, -3, -3, -2, -2, -2}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"Black Highlights: enter a value from -3 to 3.");
  EXPECT_EQ(Setting(out, kBlackHighlights, SETTING_TYPE_DWORD), 2u) << "2^(-2 + 3)";
}

}  // namespace
