// The colour page of the sample printers' Printing Preferences, opened
// through the spooler and driven as a person would: the colour model's page
// 3 with its colour sheet (adjustment, balance, profiles), the monochrome
// model's page 3 with the adjustment alone, and the colour sample picture
// looked at as a picture.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "colour-page.h"
#include "kemaro/comdlg-responder.h"
#include "kemaro/testing.h"
#include "kemaro/drvcore/color-adjust.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/ui/page-list.h"
#include "page-test-support.h"
#include "ui-test-support.h"

using namespace ui_testing;
using namespace page_testing;
namespace kp = kemaro::platform;
namespace fs = std::filesystem;

namespace {

// Drives the real property sheets through window messages and then checks the DEVMODE they return.
// Preferences registers a callback for the sheet's title and calls DocumentPropertiesW, which
// returns only when the callback's steps have closed the sheet; ColourSheet nests a second modal
// sheet in the same way. Steps therefore have to end with a click on OK or Cancel, and what they
// read is kept in locals of the test and mostly compared afterwards. Pictures are checked by
// capturing a control and reading single pixels. The last fixture goes further: it stores the
// returned DEVMODE as the user's default, prints with a separate program and compares the job's
// colours with those of Little CMS.
std::vector<std::u16string> Entries(HWND control) {
  // A list box answers 0 to CB_GETCOUNT, and so does an empty combo box. The combo boxes that may
  // be empty are therefore named by id; a control with neither entries nor a listed id is read
  // with the list box messages.
  const bool combo = SendMessageW(control, CB_GETCOUNT, 0, 0) > 0 || GetDlgCtrlID(control) == COLOUR_ID_PROFILE_A ||
                     GetDlgCtrlID(control) == COLOUR_ID_PROFILE_B || GetDlgCtrlID(control) == COLOUR_ID_QUALITY ||
                     GetDlgCtrlID(control) == COLOUR_ID_MODE || GetDlgCtrlID(control) == COLOUR_ID_MANAGEMENT;
  std::vector<std::u16string> entries;
  const LRESULT count = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[256] = {};
    SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

void ChooseInList(HWND page, HWND list, const std::u16string& entry) {
  // Starting at -1 searches the whole list from its first entry, and the match has to be the
  // complete text.
  const LRESULT n = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(entry.c_str()));
  // A failed ASSERT leaves only this helper; the calling test continues with the old selection.
  ASSERT_GE(n, 0) << "no entry of that text";
  SendMessageW(list, LB_SETCURSEL, n, 0);
  // LB_SETCURSEL does not notify the parent, so the page would not learn of the choice without
  // this message.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  kp::pump_until_idle();
}

// Typed as a person types a number; a negative one is pasted whole (a lone
// "-" typed first is no number yet, and the edit refuses it at once).
void Type(HWND edit, const std::u16string& text) {
  SetFocus(edit);
  // Everything is selected, so the new number replaces the old one instead of being added to it.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  if (!text.empty() && text[0] == u'-') {
    // Pasted whole (WM_PASTE of the clipboard's text replaces the selection).
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  } else {
    kp::type_text(text);
  }
  kp::pump_until_idle();
}

// A file of `bytes` bytes whose header is an RGB display profile's (or, with
// `good` false, a printer profile's, which the colour page does not take).
void WriteProfile(const fs::path& path, bool good) {
  // An ICC header takes 128 bytes and the tag count 4, which stays 0 here. The two variants differ
  // only in the class at offset 12, so a refusal of the second one comes from its class.
  std::vector<char> bytes(132, 0);
  std::memcpy(bytes.data() + 12, good ? "mntr" : "prtr", 4);
  std::memcpy(bytes.data() + 16, "RGB ", 4);
  std::memcpy(bytes.data() + 20, "XYZ ", 4);
  std::memcpy(bytes.data() + 36, "acsp", 4);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Preferences builds the sheet's title from this name, so it has to be the one the printer is
// installed under.
constexpr char16_t kMonoPrinter[] = u"Kemaro Mono Printer";

void InstallMonoPrinter() { InstallModelPrinter(kMonoPrinter, u"Kemaro VK4200DN", "VK4200DN", u"FILE:"); }

// The colours of a picture control as it shows them.
kp::WindowCapture Capture(HWND control) {
  // Forces the repaint at once; otherwise the capture could still show the picture from before the
  // last change of a setting.
  RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  kp::pump_until_idle();
  return kp::capture_window(control);
}

COLORREF PixelColour(const kp::WindowCapture& shot, int x, int y) {
  // A COLORREF has red in its lowest byte, so red and blue change places: 0xFFCDCD30 becomes
  // RGB(205, 205, 48), which is 0x0030CDCD.
  const uint32_t v = shot.at(x, y);
  // The capture holds 0xAARRGGBB.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

class ColourPageTest : public SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // Scripted dialog answers outlive a single dialog, so they are cleared before and after each
    // test to keep one test's answers out of the next.
    kp::reset_common_dialogs();
    directory_ = kemaro::testing::test_root() / "profiles";
    fs::create_directories(directory_);
  }
  void TearDown() override {
    kp::reset_common_dialogs();
    SamplePrinterTest::TearDown();
  }

  // Printing Preferences of `printerName` with `steps` run on its page of
  // tab `tab`; the DEVMODE the sheet hands back in `out`.
  LONG Preferences(std::vector<BYTE>& out, const std::u16string& tab, std::function<void(HWND, HWND)> steps,
                   const std::u16string& printerName = kPrinter, std::vector<BYTE>* in = nullptr, DWORD extra = 0,
                   HWND owner = nullptr) {
    // OpenPrinterW and DocumentPropertiesW take a writable name, hence the copy.
    std::u16string name(printerName);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    // The handle is kept in the fixture's list and not closed here, since the tests leave this
    // function with the sheet already closed but the fixture still running.
    if (printer) opened_.push_back(printer);
    out.assign(1532, 0);
    // Has to be registered before DocumentPropertiesW, which blocks while the sheet is open. The
    // lambda may refer to locals because it runs inside that call.
    kp::on_modal_idle(name + u" Printing Preferences", [&](HWND sheet) {
      HWND page = ShowPage(sheet, tab);
      ASSERT_TRUE(page) << "the sheet has a page " << std::string(tab.begin(), tab.end());
      steps(sheet, page);
    });
    // The result is the button that closed the sheet, IDOK or IDCANCEL, which the tests compare.
    // DM_IN_BUFFER is set only when there is an input DEVMODE; without one the sheet starts from
    // the printer's current default.
    return DocumentPropertiesW(owner, printer, name.data(), Dm(out), in ? Dm(*in) : nullptr,
                               DM_IN_PROMPT | DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0) | extra);
  }

  // Opens the colour sheet with `button` and runs `steps` in it.
  void ColourSheet(HWND page, LONG button, std::function<void(HWND sheet, HWND current)> steps) {
    // Shows that the steps really ran. If the button did nothing, the checks inside `steps` would
    // be skipped without a failure.
    bool opened = false;
    kp::on_modal_idle(u"Color Settings", [&](HWND sheet) {
      opened = true;
      // The page in front at this moment is the one the button selected, as nothing has switched
      // tabs yet.
      steps(sheet, PropSheet_GetCurrentPageHwnd(sheet));
    });
    // The nested sheet is modal, so it has opened, run its steps and closed by the time the click
    // returns.
    Click(GetDlgItem(page, button));
    EXPECT_TRUE(opened) << "the colour sheet opened";
  }

  fs::path directory_;
};

// ---- page 3 of the colour model -------------------------------------------------------------

TEST_F(ColourPageTest, ModeQualityManagementAndIntentAreStoredByOk) {
  std::vector<BYTE> out;
  std::vector<std::u16string> tabs, modes, qualities, intents, systemIntents;
  std::u16string printerText, intentText;
  // Starts with the value the test rejects, so the check below also fails if the steps never ran.
  bool hintShown = true;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          tabs = TabCaptions(sheet);
                          modes = Entries(GetDlgItem(page, COLOUR_ID_MODE));
                          qualities = Entries(GetDlgItem(page, COLOUR_ID_QUALITY));
                          hintShown = IsWindowVisible(GetDlgItem(page, COLOUR_ID_HINT));
                          // Read before any choice is made, so this is the state the page opens
                          // with.
                          EXPECT_EQ(Entries(GetDlgItem(page, COLOUR_ID_INTENT)), std::vector<std::u16string>{})
                              << "printer matching has no intent to choose";
                          printerText = WindowText(GetDlgItem(page, COLOUR_ID_MANAGEMENT_TEXT));
                          ScreenshotIfAsked(sheet, "colour-page.png");
                          ChooseComboEntry(page, GetDlgItem(page, COLOUR_ID_MODE), u"Color");
                          ChooseComboEntry(page, GetDlgItem(page, COLOUR_ID_QUALITY), u"Fine");
                          ChooseComboEntry(page, GetDlgItem(page, COLOUR_ID_MANAGEMENT), u"Rendering Intent");
                          // The same list serves two settings. It is read after each change of the
                          // management, because the change replaces its entries.
                          intents = Entries(GetDlgItem(page, COLOUR_ID_INTENT));
                          ChooseInList(page, GetDlgItem(page, COLOUR_ID_INTENT), u"Presentation");
                          // Read while the intent is still chosen; the next change of the
                          // management leads to another text.
                          intentText = WindowText(GetDlgItem(page, COLOUR_ID_MANAGEMENT_TEXT));
                          ScreenshotIfAsked(sheet, "colour-page-intent.png");
                          ChooseComboEntry(page, GetDlgItem(page, COLOUR_ID_MANAGEMENT), u"System Matching");
                          systemIntents = Entries(GetDlgItem(page, COLOUR_ID_INTENT));
                          ChooseInList(page, GetDlgItem(page, COLOUR_ID_INTENT), u"Colorimetric");
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"Paper", u"Paper Source", u"Color", u"Stamp", u"Settings"}));
  EXPECT_EQ(modes, (std::vector<std::u16string>{u"Auto Color", u"Grayscale", u"Color"}));
  EXPECT_EQ(qualities, (std::vector<std::u16string>{u"Draft", u"Standard", u"Fine", u"Photo"}));
  EXPECT_FALSE(hintShown) << "the hint needs colour mode 3 and standard quality";
  EXPECT_EQ(printerText, u"The printer matches the colours to its toners.") << "the management's own text";
  EXPECT_EQ(intents, (std::vector<std::u16string>{u"Vivid", u"Photographic", u"Presentation", u"Text and Line Art"}))
      << "management 2 edits setting 390";
  EXPECT_EQ(intentText, u"Strong colours for slides and charts.") << "the intent's text";
  EXPECT_EQ(systemIntents, (std::vector<std::u16string>{u"Saturation", u"Contrast", u"Colorimetric"}))
      << "management 3 edits dmICMIntent";
  // The chosen entries are compared as stored values. \"Fine\", the third quality in the list, is
  // stored as 769, so a stored value need not be the position in its list.
  EXPECT_EQ(Setting(out, 270, SETTING_TYPE_WORD), 2u);
  EXPECT_EQ(Setting(out, 271, SETTING_TYPE_WORD), 769u);
  EXPECT_EQ(Setting(out, 293, SETTING_TYPE_WORD), 3u);
  EXPECT_EQ(Setting(out, 390, SETTING_TYPE_DWORD), 2u);
  // \"Colorimetric\" is at position 2 but is stored as 3, because the dmICMIntent values start at
  // 1. \"Presentation\", also at position 2, is stored above as 2 in setting 390.
  EXPECT_EQ(Setting(out, 23, SETTING_TYPE_DWORD), 3u);
  EXPECT_EQ(Dm(out)->dmICMIntent, 3u) << "the public field";
}

// Restore Defaults after the Photo quality: the resolution Photo had set
// goes back to its default, and an information box says which resolution
// the job now has; after another quality nothing is said and the
// resolution stays.
TEST_F(ColourPageTest, RestoreDefaultsAfterPhotoQualityTellsTheResolution) {
  const struct {
    const char* quality;
    bool told;
    DWORD resolution;  // setting 14 afterwards
  } cases[] = {
      {"Photo", true, 0x02580258},
      {"Fine", false, 0x04B004B0},
  };
  HANDLE printer = Open();
  std::vector<BYTE> defaults = DefaultDevmode(printer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    // The history is counted for each case, so boxes of the previous one must not remain in it.
    kp::reset_message_boxes();
    // The document asks for 1200 dpi.
    std::vector<BYTE> in = defaults;
    // The value holds the resolution twice, once in each 16-bit half: 0x04B0 is 1200 and 0x0258 is
    // 600. The document thus starts at 1200 in both directions, and a result of 600 can only come
    // from the sheet.
    ASSERT_EQ(SetSettingAs(Dm(in), nullptr, 14, SETTING_TYPE_DWORD, 0x04B004B0), 0);
    // The box as a person reads it: its text and its one button.
    std::u16string boxText;
    bool boxHasOk = false;
    // Runs while the box is on the screen, which is the only time its controls can be read. The
    // box is found by its caption and the system's dialog class; 0xFFFF is the id of its text. The
    // returned IDOK answers it.
    kp::set_message_box_responder([&](const kp::MessageBoxRecord& box) {
      if (HWND window = kp::find_top_level(box.caption, u"#32770")) {
        boxText = WindowText(GetDlgItem(window, 0xFFFF));
        boxHasOk = GetDlgItem(window, IDOK) && !GetDlgItem(window, IDCANCEL);
      }
      return IDOK;
    });
    std::vector<BYTE> out;
    std::u16string qualityAfter;
    // The names are plain ASCII, so widening them character by character is enough.
    const std::u16string quality(c.quality, c.quality + std::strlen(c.quality));
    ASSERT_EQ(Preferences(
                  out, u"Color",
                  [&](HWND sheet, HWND page) {
                    ChooseComboEntry(page, GetDlgItem(page, COLOUR_ID_QUALITY), quality);
                    Click(GetDlgItem(page, COLOUR_ID_DEFAULTS));
                    // Read before OK, while the page still exists.
                    qualityAfter = ComboSelection(GetDlgItem(page, COLOUR_ID_QUALITY));
                    Click(GetDlgItem(sheet, IDOK));
                  },
                  kPrinter, &in),
              IDOK);
    // The responder refers to locals of this loop pass, so it is removed before they go out of
    // scope.
    kp::set_message_box_responder(nullptr);
    const auto boxes = kp::message_box_history();
    if (c.told) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, u"Printer Settings");
      EXPECT_EQ(boxes[0].text, u"\n\tResolution: 600 dpi") << "the conflict line of setting 14";
      // The flags are split by mask: bits 4 to 7 choose the icon and bits 0 to 3 the buttons.
      EXPECT_EQ(boxes[0].flags & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
      EXPECT_EQ(boxes[0].flags & 0x0Fu, static_cast<UINT>(MB_OK));
      EXPECT_EQ(boxText, boxes[0].text) << "the box shows the line";
      EXPECT_TRUE(boxHasOk);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    // After \"Fine\" the document's own 1200 dpi has to survive, which shows that the restore does
    // not simply reset the resolution every time.
    EXPECT_EQ(Setting(out, 14, SETTING_TYPE_DWORD), c.resolution);
    EXPECT_EQ(Setting(out, 271, SETTING_TYPE_WORD), Setting(defaults, 271, SETTING_TYPE_WORD))
        << "the quality is the default again";
    // Both tested qualities differ from the default, so the selection must have moved away from
    // the chosen one.
    EXPECT_NE(qualityAfter, quality);
  }
}

// Restore Defaults repairs what the restored colour settings leave
// inconsistent, as the paper page's restore does: the photograph reduction
// (350) follows the print quality back to its default, and a monochrome
// switch (345) left on under the restored colour mode goes back to its
// default with dmColor.
TEST_F(ColourPageTest, RestoreDefaultsRepairsTheMonochromeSwitchAndThePhotoReduction) {
  HANDLE printer = Open();
  std::vector<BYTE> defaults = DefaultDevmode(printer);
  // The later checks expect 0 again. They mean a return to the default only if the defaults are 0
  // to begin with.
  ASSERT_EQ(Setting(defaults, 345, SETTING_TYPE_WORD), 0u);
  ASSERT_EQ(Setting(defaults, 350, SETTING_TYPE_WORD), 0u);
  std::vector<BYTE> in = defaults;
  // Makes a monochrome document: the switch is on and dmColor is 1, the monochrome value. The
  // reduction of 300 is a second value away from its default.
  ASSERT_EQ(SetSettingAs(Dm(in), nullptr, 345, SETTING_TYPE_WORD, 1), 0);
  ASSERT_EQ(SetSettingAs(Dm(in), nullptr, 15, SETTING_TYPE_SHORT, 1), 0);
  ASSERT_EQ(SetSettingAs(Dm(in), nullptr, 350, SETTING_TYPE_WORD, 300), 0);
  std::vector<BYTE> kept, repaired;
  // Without Restore Defaults the document's values stay.
  ASSERT_EQ(Preferences(
                kept, u"Color", [&](HWND sheet, HWND) { Click(GetDlgItem(sheet, IDOK)); }, kPrinter, &in),
            IDOK);
  EXPECT_EQ(Setting(kept, 345, SETTING_TYPE_WORD), 1u);
  EXPECT_EQ(Setting(kept, 350, SETTING_TYPE_WORD), 300u);
  ASSERT_EQ(Preferences(
                repaired, u"Color",
                [&](HWND sheet, HWND page) {
                  // Both runs start from the same input, so the differences between `kept` and
                  // `repaired` come from these two steps: choosing a colour mode and restoring the
                  // defaults.
                  ChooseComboEntry(page, GetDlgItem(page, COLOUR_ID_MODE), u"Color");
                  Click(GetDlgItem(page, COLOUR_ID_DEFAULTS));
                  Click(GetDlgItem(sheet, IDOK));
                },
                kPrinter, &in),
            IDOK);
  EXPECT_EQ(kp::message_box_history().size(), 0u) << "nothing to tell";
  EXPECT_EQ(Setting(repaired, 270, SETTING_TYPE_WORD), Setting(defaults, 270, SETTING_TYPE_WORD));
  EXPECT_EQ(Setting(repaired, 345, SETTING_TYPE_WORD), 0u) << "the monochrome switch is off again";
  // 2 is the public colour value. The setting and the DEVMODE field are both checked, as
  // applications read the field directly.
  EXPECT_EQ(static_cast<SHORT>(Setting(repaired, 15, SETTING_TYPE_SHORT)), 2) << "dmColor: colour";
  EXPECT_EQ(Dm(repaired)->dmColor, 2);
  EXPECT_EQ(Setting(repaired, 350, SETTING_TYPE_WORD), 0u) << "the reduction's default";
}

TEST_F(ColourPageTest, EachButtonOpensTheColourSheetAtItsPage) {
  const struct {
    LONG button;
    // Looking for this control tells which page is in front; the tab captions are the same for all
    // three buttons.
    LONG control;  // a control only that page has
    const char* shot;
  } cases[] = {
      {COLOUR_ID_ADJUST_BUTTON, COLOUR_ID_SAMPLE, "colour-sheet-adjustment.png"},
      {COLOUR_ID_BALANCE_BUTTON, COLOUR_ID_LEVEL_DISPLAY, "colour-sheet-balance.png"},
      {COLOUR_ID_PROFILE_BUTTON, COLOUR_ID_PROFILE_A, "colour-sheet-profiles.png"},
  };
  std::vector<BYTE> out;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          for (const auto& c : cases) {
                            SCOPED_TRACE(c.shot);
                            ColourSheet(page, c.button, [&](HWND nested, HWND current) {
                              // Leaves only this lambda when it fails, not the test.
                              ASSERT_TRUE(current);
                              EXPECT_TRUE(GetDlgItem(current, c.control)) << "the sheet starts at the button's page";
                              EXPECT_EQ(TabCaptions(nested),
                                        (std::vector<std::u16string>{u"Adjustment", u"Balance", u"Profiles"}));
                              ScreenshotIfAsked(nested, c.shot);
                              // Cancelling drops any change, so the next button opens the sheet
                              // from the same settings.
                              Click(GetDlgItem(nested, IDCANCEL));
                            });
                          }
                          Click(GetDlgItem(sheet, IDCANCEL));
                        }),
            IDCANCEL);
}

TEST_F(ColourPageTest, TheAdjustmentEditsTheSettingOfItsTargetAndTheSampleFollows) {
  std::vector<BYTE> out;
  kp::WindowCapture before, after;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          ColourSheet(page, COLOUR_ID_ADJUST_BUTTON, [&](HWND nested, HWND current) {
                            HWND sample = GetDlgItem(current, COLOUR_ID_SAMPLE);
                            ASSERT_TRUE(sample);
                            // Taken before the first click, so that it shows the sample with the
                            // settings the sheet opened with.
                            before = Capture(sample);
                            // The separate mode comes first, then the target, so that the
                            // brightness typed next belongs to the images alone.
                            Click(GetDlgItem(current, COLOUR_ID_SEPARATE));
                            ChooseInList(current, GetDlgItem(current, COLOUR_ID_TARGET), u"Images");
                            Type(GetDlgItem(current, COLOUR_ID_BRIGHTNESS), u"40");
                            // Moves the focus out of the edit, as a person does after typing,
                            // before the picture is captured.
                            SetFocus(GetDlgItem(current, COLOUR_ID_TARGET));
                            kp::pump_until_idle();
                            after = Capture(sample);
                            ScreenshotIfAsked(nested, "colour-sheet-brighter-images.png");
                            Click(GetDlgItem(nested, IDOK));
                          });
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_EQ(Setting(out, 1314, SETTING_TYPE_LONG), 1u) << "separately";
  EXPECT_EQ(Setting(out, 272, SETTING_TYPE_WORD), 2u) << "images";
  // This is the first setting of row type 2 in the sample's table of settings. The text's 275 and
  // the common 274 must stay at 0, or the value went to the wrong target.
  EXPECT_EQ(static_cast<SHORT>(Setting(out, 277, SETTING_TYPE_SHORT)), 40) << "the images' brightness";
  EXPECT_EQ(static_cast<SHORT>(Setting(out, 275, SETTING_TYPE_SHORT)), 0) << "the text's stays";
  EXPECT_EQ(static_cast<SHORT>(Setting(out, 274, SETTING_TYPE_SHORT)), 0) << "the one for all stays";
  // Pixels are read at fixed positions below, so an empty or tiny capture has to end the test
  // here.
  ASSERT_GT(before.width, 40);
  ASSERT_EQ(before.width, after.width);
  // The sample's image (left half) is brighter, its text lines (right
  // top) keep their colours, and white and black stay.
  const int imageX = 20, imageY = 30;
  const COLORREF was = PixelColour(before, imageX, imageY), now = PixelColour(after, imageX, imageY);
  // The sum of the three channels serves as the measure of brightness, since a single channel may
  // already be at its limit.
  EXPECT_GT(GetRValue(now) + GetGValue(now) + GetBValue(now), GetRValue(was) + GetGValue(was) + GetBValue(was));
  EXPECT_EQ(PixelColour(before, 80, 4), PixelColour(after, 80, 4)) << "text colours are not the images'";
  // Black and white lie outside the adjusted entries 2 to 127, so the frame and the paper look the
  // same at any brightness.
  EXPECT_EQ(PixelColour(after, 0, 30), RGB(0, 0, 0)) << "the frame";
  EXPECT_EQ(PixelColour(after, 65, 36), RGB(255, 255, 255)) << "the paper";
}

// The sample against its reference: every colour of the picture as the
// colour adjustment makes it (the same matrix the printed job uses).
TEST_F(ColourPageTest, TheColourSampleShowsTheAdjustedColours) {
  std::vector<BYTE> out;
  kp::WindowCapture plain, adjusted;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          ColourSheet(page, COLOUR_ID_ADJUST_BUTTON, [&](HWND nested, HWND current) {
                            HWND sample = GetDlgItem(current, COLOUR_ID_SAMPLE);
                            // The input of the comparison: with the adjustments at their defaults
                            // the sample shows the colours of the resource.
                            plain = Capture(sample);
                            // All together (274, 278, 282).
                            Click(GetDlgItem(current, COLOUR_ID_TOGETHER));
                            Type(GetDlgItem(current, COLOUR_ID_SATURATION), u"-60");
                            SetFocus(GetDlgItem(current, COLOUR_ID_BRIGHTNESS));
                            kp::pump_until_idle();
                            adjusted = Capture(sample);
                            Click(GetDlgItem(nested, IDOK));
                          });
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_EQ(static_cast<SHORT>(Setting(out, 282, SETTING_TYPE_SHORT)), -60);
  ColorAdjustMatrix matrix{};
  // The middle one of the three numbers is the saturation, the one typed on the page; brightness
  // and contrast stay 0.
  ASSERT_EQ(BuildColorAdjustMatrix(&matrix, 0, -60, 0), 0);
  ASSERT_EQ(plain.width, adjusted.width);
  int compared = 0;
  // Row 0 holds each colour of the table once, in table order.
  for (int x = 0; x < 128 && x < plain.width; ++x) {
    const COLORREF c = PixelColour(plain, x, 0);
    // The adjustment works on blue, green, red, so the bytes are filled in that order and turned
    // round again for RGB().
    BYTE in[3] = {GetBValue(c), GetGValue(c), GetRValue(c)}, expected[3];
    ApplyColorAdjust(&matrix, in, expected, 1);
    // The first two entries are adjusted like the others and then overwritten with their original
    // colours, because the sample leaves them out of its ranges.
    if (x < 2) std::memcpy(expected, in, 3);  // white and black are never adjusted
    const COLORREF got = PixelColour(adjusted, x, 0);
    // Exact equality is expected, as the sample runs the same two functions on the same colours.
    EXPECT_EQ(got, RGB(expected[2], expected[1], expected[0])) << "entry " << x;
    ++compared;
  }
  // The loop stops at the picture's right edge, so a sample narrower than 128 pixels would
  // otherwise pass with fewer comparisons.
  EXPECT_EQ(compared, 128);
}

TEST_F(ColourPageTest, TheBalanceDisplayShowsTheLevelsOfTheChannel) {
  std::vector<BYTE> out;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          ColourSheet(page, COLOUR_ID_BALANCE_BUTTON, [&](HWND nested, HWND current) {
                            HWND display = GetDlgItem(current, COLOUR_ID_LEVEL_DISPLAY);
                            ASSERT_TRUE(display);
                            // Takes the colour at the middle of a cell. The cell's rectangle comes
                            // in screen coordinates and is turned into those of the display, which
                            // is the window that gets captured.
                            auto cell = [&](LONG id) {
                              RECT r{};
                              GetWindowRect(GetDlgItem(current, id), &r);
                              POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                              ScreenToClient(display, &centre);
                              // Captured anew at each call, so the cells are seen as they are
                              // after the latest change.
                              const kp::WindowCapture shot = kp::capture_window(display);
                              return PixelColour(shot, centre.x, centre.y);
                            };
                            kp::pump_until_idle();
                            // Read before the balance is switched on, which is the next step.
                            EXPECT_EQ(cell(1242), RGB(255, 255, 255)) << "balance off: white cells";
                            Click(GetDlgItem(current, COLOUR_ID_BALANCE));
                            ChooseInList(current, GetDlgItem(current, COLOUR_ID_CHANNEL), u"Magenta");
                            // The default highlight level is 8: bit 3, four cells.
                            for (LONG id : {1242, 1241, 1240, 1239})
                              EXPECT_EQ(cell(id), RGB(249, 164, 249)) << id;
                            EXPECT_EQ(cell(1238), RGB(255, 255, 255));
                            EXPECT_EQ(WindowText(GetDlgItem(current, COLOUR_ID_LEVEL_1)), u"0") << "2^(0 + 3) = 8";
                            // Typing 2 means 2^(2 + 3) = 32, which is bit 5 and therefore level 6.
                            // The coloured cells now reach down to 1237, and 1236 stays white.
                            Type(GetDlgItem(current, COLOUR_ID_LEVEL_1), u"2");
                            SetFocus(GetDlgItem(current, COLOUR_ID_CHANNEL));
                            kp::pump_until_idle();
                            EXPECT_EQ(cell(1237), RGB(249, 164, 249)) << "level 32: six cells";
                            EXPECT_EQ(cell(1236), RGB(255, 255, 255));
                            ScreenshotIfAsked(nested, "colour-sheet-balance-magenta.png");
                            Click(GetDlgItem(nested, IDOK));
                          });
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_EQ(Setting(out, 1315, SETTING_TYPE_LONG), 1u);
  // The channels count from 0 for black, so magenta is 2. The value 32 below is the level itself
  // and not the typed 2.
  EXPECT_EQ(Setting(out, 391, SETTING_TYPE_BYTE), 2u);
  EXPECT_EQ(Setting(out, 395, SETTING_TYPE_DWORD), 32u);
}

TEST(ColourBalance, LevelsAndColours) {
  EXPECT_EQ(BalanceLevel(8, 0), 4);
  EXPECT_EQ(BalanceLevel(0, 0), 0);
  EXPECT_EQ(BalanceLevel(0x80, 0), 0) << "bit 7 is no cell";
  // 2048 is bit 11. Row 1 starts at bit 8, so the position is 11 - 8 = 3 and the level 4. The same
  // rule gives 0 for bit 3 in this row, as the next check shows.
  EXPECT_EQ(BalanceLevel(2048, 1), 4);
  EXPECT_EQ(BalanceLevel(8, 1), 0) << "another row's bits";
  // Bits 16 and 18 are set and row 2 starts at bit 16. The lower one decides: position 0, level 1.
  EXPECT_EQ(BalanceLevel(0x10000 | 0x40000, 2), 1) << "the lowest bit";
  EXPECT_EQ(BalanceRowColour(2, 0), RGB(249, 164, 249));
  EXPECT_EQ(BalanceRowColour(3, 2), RGB(205, 205, 48));
  // Channel 4 is beyond the last one and gets white, the colour of an empty cell.
  EXPECT_EQ(BalanceRowColour(4, 0), RGB(255, 255, 255));
}

// ---- profiles --------------------------------------------------------------------------------

TEST(ColourProfilePath, TheCheckedPathIsTheStoredPath) {
  std::string ansi;
  EXPECT_TRUE(ProfileAnsiPath(u"/tmp/sRGB.icc", &ansi));
  EXPECT_EQ(ansi, "/tmp/sRGB.icc");
  // The slash and 127 letters make exactly 128 characters, the longest path that is accepted. One
  // more letter below makes 129, which is refused and not shortened.
  const std::u16string longest = u"/" + std::u16string(PROFILE_PATH_CHARS - 1, u'a');
  EXPECT_TRUE(ProfileAnsiPath(longest.c_str(), &ansi)) << "128 characters fit the setting";
  const std::u16string tooLong = longest + u"a";
  EXPECT_FALSE(ProfileAnsiPath(tooLong.c_str(), &ansi)) << "129 characters would be cut when stored";
  EXPECT_FALSE(ProfileAnsiPath(u"/tmp/\u4E2D.icc", &ansi)) << "a character the code page cannot hold";
  // An empty path and a null one are refused as well, so a caller gets false for them and not an
  // empty name.
  EXPECT_FALSE(ProfileAnsiPath(u"", &ansi));
  EXPECT_FALSE(ProfileAnsiPath(nullptr, &ansi));
}

TEST_F(ColourPageTest, AProfileFileIsCheckedAsItIsStored) {
  const fs::path good = directory_ / "display.icc";
  const fs::path printerClass = directory_ / "printer.icc";
  const fs::path missing = directory_ / "gone.icc";
  // The directory name alone has 130 characters, which puts the path over the limit of 128. The
  // file in it is a good profile, so only the length can be the reason for its refusal.
  const fs::path longDirectory = directory_ / std::string(130, 'd');
  fs::create_directories(longDirectory);
  const fs::path tooLong = longDirectory / "display.icc";
  // Three of the files are written; `missing` is left out on purpose, so that opening it fails.
  WriteProfile(good, true);
  WriteProfile(printerClass, false);
  WriteProfile(tooLong, true);
  const struct {
    const char* what;
    fs::path file;
    std::u16string message;  // the start of the warning, empty: none
    std::vector<std::u16string> entries;
  } cases[] = {
      {"a display profile", good, u"", {u"(None)", u"display.icc"}},
      {"a missing file", missing, u"The color profile cannot be opened. Choose the file again:\ngone.icc", {u"(None)"}},
      {"a printer profile", printerClass, u"This file cannot be used as a color profile.", {u"(None)"}},
      {"a path over the limit", tooLong, u"This file cannot be used as a color profile.", {u"(None)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kp::reset_message_boxes();
    kp::reset_common_dialogs();
    std::vector<BYTE> out;
    std::vector<std::u16string> entries;
    std::u16string selected;
    ASSERT_EQ(Preferences(out, u"Color",
                          [&](HWND sheet, HWND page) {
                            ColourSheet(page, COLOUR_ID_PROFILE_BUTTON, [&](HWND nested, HWND current) {
                              // The third of the matching buttons, id 1190 + 2 = 1192. It chooses
                              // the ICC profiles, which is checked below as the value 2 of setting
                              // 286.
                              Click(GetDlgItem(current, COLOUR_ID_MATCHING_NONE + 2));
                              // The answers have to be in place before the click on Browse, which
                              // opens the file dialog and, for a bad file, the warning, both
                              // before it returns.
                              kp::script_common_dialog_answers({kp::CommonDialogAnswer::file(WidePath(c.file))});
                              kp::script_message_box_answers({IDOK});
                              Click(GetDlgItem(current, COLOUR_ID_PROFILE_A_BROWSE));
                              entries = Entries(GetDlgItem(current, COLOUR_ID_PROFILE_A));
                              selected = ComboSelection(GetDlgItem(current, COLOUR_ID_PROFILE_A));
                              if (c.message.empty()) ScreenshotIfAsked(nested, "colour-sheet-profile-chosen.png");
                              Click(GetDlgItem(nested, IDOK));
                            });
                            Click(GetDlgItem(sheet, IDOK));
                          }),
              IDOK);
    const auto boxes = kp::message_box_history();
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      // Searching backwards from position 0 can match only at the start, so this tests a prefix.
      // What follows in the warning is left open.
      EXPECT_EQ(boxes[0].text.rfind(c.message, 0), 0u) << std::string(boxes[0].text.begin(), boxes[0].text.end());
      EXPECT_EQ(boxes[0].caption, u"Printer Settings");
      EXPECT_EQ(boxes[0].flags & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
    }
    EXPECT_EQ(entries, c.entries);
    // The last entry is the file when it was taken and \"(None)\" when it was refused, so one
    // comparison covers both results.
    EXPECT_EQ(selected, c.entries.back()) << "a taken file is chosen";
    // A refused file does not undo the choice of ICC profiles; only the profile's own switch below
    // stays off.
    EXPECT_EQ(Setting(out, 286, SETTING_TYPE_WORD), 2u) << "ICC profiles";
    EXPECT_EQ(Setting(out, SETTING_PROFILE_A_SWITCH, SETTING_TYPE_LONG), c.message.empty() ? 1u : 0u);
  }
}

TEST_F(ColourPageTest, AStoredProfileThatTurnedBadIsDroppedWhenTheSheetOpens) {
  const fs::path file = directory_ / "display.icc";
  WriteProfile(file, true);
  std::vector<BYTE> out;
  std::vector<std::u16string> kept, dropped;
  size_t boxesWhileGood = 0;
  std::vector<kp::MessageBoxRecord> boxes;
  ASSERT_EQ(Preferences(out, u"Color",
                        [&](HWND sheet, HWND page) {
                          ColourSheet(page, COLOUR_ID_PROFILE_BUTTON, [&](HWND nested, HWND current) {
                            kp::script_common_dialog_answers({kp::CommonDialogAnswer::file(WidePath(file))});
                            Click(GetDlgItem(current, COLOUR_ID_PROFILE_A_BROWSE));
                            // OK on the nested sheet hands the profile to the outer one, which the
                            // next opening starts from.
                            Click(GetDlgItem(nested, IDOK));
                          });
                          // The sheet opens again on the stored file.
                          ColourSheet(page, COLOUR_ID_PROFILE_BUTTON, [&](HWND nested, HWND current) {
                            kept = Entries(GetDlgItem(current, COLOUR_ID_PROFILE_A));
                            Click(GetDlgItem(nested, IDOK));
                          });
                          // Counted before the file is damaged. The history is not cleared in
                          // between, so the single box found at the end must belong to the third
                          // opening.
                          boxesWhileGood = kp::message_box_history().size();
                          // Broken: the header is no profile's any more.
                          std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a profile";
                          // The warning comes up while the sheet is opening, so its answer is
                          // scripted before the button is clicked.
                          kp::script_message_box_answers({IDOK});
                          ColourSheet(page, COLOUR_ID_PROFILE_BUTTON, [&](HWND nested, HWND current) {
                            dropped = Entries(GetDlgItem(current, COLOUR_ID_PROFILE_A));
                            Click(GetDlgItem(nested, IDOK));
                          });
                          boxes = kp::message_box_history();
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_EQ(boxesWhileGood, 0u);
  EXPECT_EQ(kept, (std::vector<std::u16string>{u"(None)", u"display.icc"}));
  EXPECT_EQ(dropped, (std::vector<std::u16string>{u"(None)"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind(u"This file cannot be used as a color profile.", 0), 0u);
  // Checked in the DEVMODE, because emptying the list would not be enough: the switch has to be
  // stored as off, too.
  EXPECT_EQ(Setting(out, SETTING_PROFILE_A_SWITCH, SETTING_TYPE_LONG), 0u) << "the profile is off";
}

// ---- the monochrome model ----------------------------------------------------------------------

TEST_F(ColourPageTest, TheMonochromeModelShowsTheQualityPageWithTheAdjustment) {
  // Installed by the test itself, as the fixture's other tests work with the colour model.
  InstallMonoPrinter();
  std::vector<BYTE> out;
  std::vector<std::u16string> tabs, targets;
  kp::WindowCapture before, after;
  ASSERT_EQ(Preferences(
                out, u"Quality",
                [&](HWND sheet, HWND page) {
                  tabs = TabCaptions(sheet);
                  // The adjustment's controls are on the page itself here, so they are looked up
                  // in `page` and no nested sheet is opened.
                  EXPECT_FALSE(GetDlgItem(page, COLOUR_ID_ADJUST_BUTTON)) << "no colour sheet";
                  EXPECT_FALSE(GetDlgItem(page, COLOUR_ID_MODE));
                  targets = Entries(GetDlgItem(page, COLOUR_ID_TARGET));
                  HWND sample = GetDlgItem(page, COLOUR_ID_SAMPLE);
                  ASSERT_TRUE(sample);
                  before = Capture(sample);
                  ScreenshotIfAsked(sheet, "colour-page-mono.png");
                  ChooseComboEntry(page, GetDlgItem(page, COLOUR_ID_QUALITY), u"Draft");
                  Type(GetDlgItem(page, COLOUR_ID_BRIGHTNESS), u"-30");
                  // Leaves the brightness edit before the capture, as in the colour model's test.
                  SetFocus(GetDlgItem(page, COLOUR_ID_QUALITY));
                  kp::pump_until_idle();
                  after = Capture(sample);
                  Click(GetDlgItem(sheet, IDOK));
                },
                kMonoPrinter),
            IDOK);
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"Paper", u"Paper Source", u"Quality", u"Stamp", u"Settings"}));
  EXPECT_EQ(targets, (std::vector<std::u16string>{u"Text", u"Graphics", u"Images"}));
  EXPECT_EQ(Setting(out, 271, SETTING_TYPE_WORD), 1u);
  // Neither of the two mode buttons was clicked, so the value goes to the common setting 274 and
  // not to that of a single target.
  EXPECT_EQ(static_cast<SHORT>(Setting(out, 274, SETTING_TYPE_SHORT)), -30) << "together: the one for all";
  ASSERT_GT(before.width, 40);
  // The same spot inside the sample's image that the colour model's test reads.
  const COLORREF was = PixelColour(before, 20, 30), now = PixelColour(after, 20, 30);
  EXPECT_LT(GetRValue(now) + GetGValue(now) + GetBValue(now), GetRValue(was) + GetGValue(was) + GetBValue(was))
      << "darker";
}

// ---- a chosen profile, stored and printed with --------------------------------------------

// A program of the build's bin directory run on the test's data root as the
// user (no administrator), without a display.
kemaro::testing::ProgramRun RunProgram(const std::string& program, std::vector<std::string> args) {
  return kemaro::testing::run_program(program, std::move(args),
                                      {"KEMARO_ADMIN=0", "KEMARO_MESSAGEBOX_*", "KEMARO_DISPLAY=headless"});
}

struct Rgb {
  // Plain ints match the %d that reads them and let differences be negative.
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Lets failed comparisons and traces print a colour as numbers.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The colours of the solid brushes of a job, in order, as pxldump shows them
// ("RGBColor=ubyte_array[3]{r,g,b}", or as text when the three bytes are
// printable).
std::vector<Rgb> BrushColours(const std::string& dump) {
  std::vector<Rgb> colours;
  std::istringstream lines(dump);
  std::string line;
  const std::string key = "RGBColor=ubyte_array[3]";
  while (std::getline(lines, line)) {
    // Other operators may carry colours too; only those that set a brush belong to the swatches.
    if (line.find(" SetBrushSource ") == std::string::npos) continue;
    const size_t at = line.find(key);
    if (at == std::string::npos) continue;
    const std::string value = line.substr(at + key.size());
    Rgb c{};
    // The text form needs five characters, the quotes and three bytes between them: \"dP2\" gives
    // 100, 80, 50. The casts keep bytes above 127 from turning negative where char is signed.
    if (value.size() >= 5 && value[0] == '"') {
      c = {static_cast<unsigned char>(value[1]), static_cast<unsigned char>(value[2]),
           static_cast<unsigned char>(value[3])};
    } else if (std::sscanf(value.c_str(), "{%d,%d,%d}", &c.r, &c.g, &c.b) != 3) {
      // A colour in neither form is left out. The list then has fewer entries than there are
      // swatches, which the comparisons by the callers notice.
      continue;
    }
    colours.push_back(c);
  }
  return colours;
}

// The renderer's colour tables work in fixed point and adapt the profile's
// D50 white to sRGB's D65 by the colour engine's own matrix (not Bradford's,
// which Little CMS uses), so a saturated colour's channels may differ by a
// few levels (up to 5 for these swatches); far less than what the profile
// changes.
constexpr int kProfileTolerance = 6;

// A page of colour swatches, each a rectangle of one solid colour.
constexpr Rgb kSwatches[] = {{200, 100, 50}, {30, 160, 220}, {90, 200, 70}, {128, 64, 192}, {240, 220, 20}};

std::string SwatchScript() {
  std::string script = "units mm\npage\npen none\n";
  // Swatches are 20 high and start 25 apart, so they do not touch: the five begin at 10, 35, 60,
  // 85 and 110, and the last one ends at 130.
  int y = 10;
  for (const Rgb& c : kSwatches) {
    char line[96];
    // The first swatch, 200, 100, 50, becomes #C86432. The order of the rectangles is the order in
    // which the colours are later read back.
    std::snprintf(line, sizeof line, "brush #%02X%02X%02X\nrect 10 %d 60 %d\n", c.r, c.g, c.b, y, y + 20);
    script += line;
    y += 25;
  }
  return script;
}

// What Little CMS makes of the swatches: from the profile to sRGB, the
// renderer's output space.
std::vector<Rgb> LittleCmsColours(const fs::path& profile) {
  std::vector<Rgb> colours;
  // Any step that fails leaves the result empty instead of partly filled, and the caller's check
  // of the size reports it. The handles are closed only if they were opened, the transform before
  // its profiles.
  cmsHPROFILE source = cmsOpenProfileFromFile(profile.string().c_str(), "r");
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      source && srgb ? cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0)
                     : nullptr;
  if (transform) {
    for (const Rgb& c : kSwatches) {
      const unsigned char in[3] = {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                   static_cast<unsigned char>(c.b)};
      unsigned char out[3] = {};
      cmsDoTransform(transform, in, out, 1);
      colours.push_back({out[0], out[1], out[2]});
    }
    cmsDeleteTransform(transform);
  }
  if (srgb) cmsCloseProfile(srgb);
  if (source) cmsCloseProfile(source);
  return colours;
}

// The swatch page printed with kemaro-print to a file, its brush colours
// read back with pxldump.
std::vector<Rgb> PrintSwatches(const std::string& name) {
  const fs::path root = kemaro::testing::test_root();
  // The job file is named after the call, so the job printed before the profile was chosen is not
  // overwritten by the one after.
  const fs::path script = root / "swatches.kps", job = root / (name + ".pxl");
  // The stream is a temporary and closes here, so the script is complete before the other program
  // reads it.
  std::ofstream(script) << SwatchScript();
  // No settings are passed along. The job is printed with the user's default of the printer, which
  // is why the tests store the sheet's DEVMODE there first.
  const auto printed = RunProgram("kemaro-print", {"-q", "-o", job.string(), script.string()});
  EXPECT_EQ(printed.status, 0) << printed.err;
  const auto dump = RunProgram("pxldump", {job.string()});
  EXPECT_EQ(dump.status, 0) << dump.err;
  return BrushColours(dump.out);
}

class ColourProfilePrintTest : public ColourPageTest {
 protected:
  // The user's own default of the printer: what Printing Preferences store
  // when the sheet is closed with OK (none: the user's own default goes).
  void StoreAsPreferences(std::vector<BYTE>* devmode) {
    std::u16string name(kPrinter);
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    PRINTER_INFO_9W info{devmode ? Dm(*devmode) : nullptr};
    // Level 9 is the default of the current user. Storing it is what carries the sheet's result
    // into the print program, which runs as a process of its own.
    EXPECT_TRUE(SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
    ClosePrinter(printer);
  }
};

// The whole road of a profile: chosen on the colour sheet (the file dialog
// answered with a profile Little CMS made), kept by OK, shown again by the
// next sheet, and used by the next job: the printed colours are the
// profile's, as Little CMS converts them. Both ways the settings extension
// is kept: a document's sheet writes it into its temporary file (named in
// the DEVMODE), the user's Printing Preferences (defaults of an application
// window) per user, marked by setting 439.
TEST_F(ColourProfilePrintTest, AChosenProfileIsShownAgainAndPrintedWith) {
  const fs::path profile = directory_ / "linear-rgb.icc";
  fs::copy_file(COLOUR_TEST_PROFILE, profile);
  const std::vector<Rgb> plain(std::begin(kSwatches), std::end(kSwatches));
  const std::vector<Rgb> expected = LittleCmsColours(profile);
  // An empty result would mean that Little CMS could not open or convert the profile, and nothing
  // below could be compared.
  ASSERT_EQ(expected.size(), plain.size());
  const struct {
    const char* what;
    DWORD mode;  // DocumentPropertiesW's further mode bits
    bool temporaryFile;
  } cases[] = {
      {"a document's sheet", 0, true},
      {"the user's Printing Preferences", DM_USER_DEFAULT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kp::reset_message_boxes();
    // The user's own default goes, and the job prints the document's colours.
    StoreAsPreferences(nullptr);
    // Without a profile the colours have to come through unchanged, to the last digit. That makes
    // the later difference the profile's doing.
    EXPECT_EQ(PrintSwatches("before"), plain);

    // Only the user's preferences get an owner window; a document's sheet is opened without one.
    HWND owner = c.mode ? CreateWindowExW(0, u"#32770", u"Printers", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                          nullptr, nullptr, nullptr)
                        : nullptr;
    std::vector<BYTE> out;
    std::u16string chosen;
    ASSERT_EQ(Preferences(
                  out, u"Color",
                  [&](HWND sheet, HWND page) {
                    ChooseComboEntry(page, GetDlgItem(page, COLOUR_ID_MODE), u"Color");
                    ChooseComboEntry(page, GetDlgItem(page, COLOUR_ID_MANAGEMENT), u"Rendering Intent");
                    ColourSheet(page, COLOUR_ID_PROFILE_BUTTON, [&](HWND nested, HWND current) {
                      Click(GetDlgItem(current, COLOUR_ID_MATCHING_NONE + 2));
                      kp::script_common_dialog_answers({kp::CommonDialogAnswer::file(WidePath(profile))});
                      Click(GetDlgItem(current, COLOUR_ID_PROFILE_A_BROWSE));
                      chosen = ComboSelection(GetDlgItem(current, COLOUR_ID_PROFILE_A));
                      Click(GetDlgItem(nested, IDOK));
                    });
                    Click(GetDlgItem(sheet, IDOK));
                  },
                  kPrinter, nullptr, c.mode, owner),
              IDOK);
    if (owner) DestroyWindow(owner);
    EXPECT_EQ(chosen, u"linear-rgb.icc");
    EXPECT_EQ(kp::message_box_history().size(), 0u);
    EXPECT_EQ(Setting(out, 439, SETTING_TYPE_BYTE), 1u) << "the extension is the user's";
    // The temporary file's name has to be there for a document's sheet and absent for the user's
    // preferences, so the test compares the two conditions and not one fixed value.
    EXPECT_EQ(TextSetting(out, 374).empty(), !c.temporaryFile);
    // Needed by both checks that follow: the next sheet opens without an input DEVMODE, and the
    // print program reads the default, too.
    StoreAsPreferences(&out);

    // The next sheet shows the stored profile.
    std::vector<BYTE> again;
    std::vector<std::u16string> entries;
    std::u16string shown;
    ASSERT_EQ(Preferences(again, u"Color",
                          [&](HWND sheet, HWND page) {
                            ColourSheet(page, COLOUR_ID_PROFILE_BUTTON, [&](HWND nested, HWND current) {
                              entries = Entries(GetDlgItem(current, COLOUR_ID_PROFILE_A));
                              shown = ComboSelection(GetDlgItem(current, COLOUR_ID_PROFILE_A));
                              // Cancelled on both sheets, so looking at the profile cannot change
                              // what the job is printed with.
                              Click(GetDlgItem(nested, IDCANCEL));
                            });
                            Click(GetDlgItem(sheet, IDCANCEL));
                          }),
              IDCANCEL);
    EXPECT_EQ(entries, (std::vector<std::u16string>{u"(None)", u"linear-rgb.icc"}));
    EXPECT_EQ(shown, u"linear-rgb.icc") << "the profile is chosen";

    // The job's colours are the profile's.
    const std::vector<Rgb> printed = PrintSwatches("after");
    // Checked before the loop, which uses one index for all three lists.
    ASSERT_EQ(printed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "swatch " << plain[i] << " printed " << printed[i] << ", Little CMS "
                                        << expected[i]);
      EXPECT_NEAR(printed[i].r, expected[i].r, kProfileTolerance);
      EXPECT_NEAR(printed[i].g, expected[i].g, kProfileTolerance);
      EXPECT_NEAR(printed[i].b, expected[i].b, kProfileTolerance);
      // The profile changes every swatch far more than the tolerance.
      EXPECT_GT(std::abs(expected[i].r - plain[i].r) + std::abs(expected[i].g - plain[i].g) +
                    std::abs(expected[i].b - plain[i].b),
                6 * kProfileTolerance);
    }
  }
}

}  // namespace
