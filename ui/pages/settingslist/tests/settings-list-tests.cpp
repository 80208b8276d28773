// The settings list page of the sample printers' Printing Preferences,
// opened through the spooler and driven as a person would: choosing lines
// of the list, editing them with the combo box below, the scale switch and
// its dmScale edit, the fax cover line, and what OK stores.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kemaro/drvcore/setting-values.h"
#include "kemaro/ui/item-controls.h"
#include "page-test-support.h"
#include "settings-list.h"

using namespace ui_testing;
using namespace page_testing;
namespace kp = kemaro::platform;

namespace {

// Opens the settings list page in a running preferences sheet and compares what the page shows
// with what the returned settings hold. The steps of a page test run inside the sheet: they note
// what they see in locals captured by reference, and most checks follow once Preferences has
// returned. The steps therefore end by clicking OK or Cancel, whose id is the expected return
// value. Lines are found by the name before the tab, and ChooseValue edits whichever line
// ChooseLine chose last. One test needs no window and calls ScaleEditState directly.
constexpr char16_t kMonoPrinter[] = u"Kemaro Mono Printer";

// The line of the list whose name is `name`, chosen with a click.
void ChooseLine(HWND page, const std::u16string& name) {
  HWND list = GetDlgItem(page, SETTINGS_ID_LIST);
  const std::vector<std::u16string> lines = ListEntries(list);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only the part before the tab is compared, so a line is still found after its value has
    // changed.
    if (lines[i].substr(0, lines[i].find(u'\t')) != name) continue;
    SendMessageW(list, LB_SETCURSEL, i, 0);
    // LB_SETCURSEL sends the parent no LBN_SELCHANGE, so the notification that a real click causes
    // is sent by hand; without it the page would not learn of the new line.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(SETTINGS_ID_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    kp::pump_until_idle();
    return;
  }
  // ADD_FAILURE does not stop the test: the remaining steps go on with the line chosen before.
  ADD_FAILURE() << "no line " << Narrow(name);
}

// Edits the setting of the current line, so ChooseLine has to come first.
void ChooseValue(HWND page, const std::u16string& entry) {
  ChooseComboEntry(page, GetDlgItem(page, SETTINGS_ID_VALUE), entry);
}

// The value a line shows after its tab.
std::u16string LineValue(HWND page, const std::u16string& name) {
  // The list box is read anew on every call, so a value changed a moment ago is seen. For a line
  // without a tab, find gives npos, npos + 1 wraps to 0 and the whole line comes back.
  for (const std::u16string& line : ListEntries(GetDlgItem(page, SETTINGS_ID_LIST)))
    if (line.substr(0, line.find(u'\t')) == name) return line.substr(line.find(u'\t') + 1);
  return u"(not listed)";
}

// IsWindowVisible also asks that the parent windows are visible, so this works only while the page
// is showing. A control that does not exist counts as not visible.
bool Visible(HWND page, LONG id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
bool Enabled(HWND page, LONG id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

class SettingsListTest : public PageTest {
 protected:
  // Printing Preferences of `printerName` with `steps` run on the settings
  // list page (not the stand-in "Settings" page).
  LONG Preferences(std::vector<BYTE>& out, const std::function<void(HWND, HWND)>& steps,
                   const std::u16string& printerName = kPrinter) {
    return RunPreferencesPage(
        out, u"Settings",
        [&](HWND sheet, HWND page) {
          // ASSERT_TRUE leaves just this lambda, so the steps are skipped when another page was
          // opened.
          ASSERT_TRUE(GetDlgItem(page, SETTINGS_ID_LIST)) << "the settings list page, not the stand-in";
          steps(sheet, page);
        },
        printerName);
  }
};

// The selected line decides first: 457 with the switch on is still hidden. For the switch's own
// line, the edit is enabled only when the switch is 1 and changes are allowed; either one missing
// gives the disabled state.
TEST(SettingsListScale, TheEditFollowsTheLineAndTheSwitch) {
  const struct {
    WORD selected;
    LONG scaleSwitch;
    BOOL mayChange;
    WORD state;
  } cases[] = {
      {SETTING_SCALE_SWITCH, 1, TRUE, ITEM_STATE_NORMAL},
      {SETTING_SCALE_SWITCH, 0, TRUE, ITEM_STATE_DISABLED},
      {SETTING_SCALE_SWITCH, 1, FALSE, ITEM_STATE_DISABLED},
      {457, 1, TRUE, ITEM_STATE_HIDDEN},
      {0, 1, TRUE, ITEM_STATE_HIDDEN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleEditState(c.selected, c.scaleSwitch, c.mayChange), c.state) << c.selected << " " << c.scaleSwitch;
  EXPECT_EQ(kSettingsListCodes[kSettingsListCount - 1], static_cast<DWORD>(PSEUDO_SETTING_NONE))
      << "the placeholder ends the list";
}

// Walks one sheet through several kinds of line and leaves with OK, so the stored settings show
// that an edit survives the choice of other lines after it.
TEST_F(SettingsListTest, EachKindOfLineIsEditedWithTheComboBoxAndOkStoresIt) {
  std::vector<BYTE> out;
  std::vector<std::u16string> lines, tonerEntries;
  std::u16string tonerLabel, tonerAfter, stapleValue;
  bool faxShown = false, faxHiddenElsewhere = true, areaHiddenForOutputCheck = false, outputCombo = true;
  ASSERT_EQ(Preferences(out,
                        [&](HWND sheet, HWND page) {
                          // Taken before any edit, so these lines hold the default values that are
                          // compared after the sheet closes.
                          lines = ListEntries(GetDlgItem(page, SETTINGS_ID_LIST));
                          ScreenshotIfAsked(sheet, "settings-list.png");
                          // An enumerated setting.
                          ChooseLine(page, u"Toner Save");
                          tonerEntries = ComboEntries(GetDlgItem(page, SETTINGS_ID_VALUE));
                          tonerLabel = WindowText(GetDlgItem(page, SETTINGS_ID_VALUE_LABEL));
                          ChooseValue(page, u"Strong");
                          // Read while Toner Save is still the current line, right after the combo
                          // box changed it.
                          tonerAfter = LineValue(page, u"Toner Save");
                          faxHiddenElsewhere = !Visible(page, SETTINGS_ID_FAX_CONTROL);
                          // A switch.
                          ChooseLine(page, u"Print Blank Pages");
                          ChooseValue(page, u"On");
                          // The fax cover line brings its own control.
                          ChooseLine(page, u"Fax Cover Page");
                          faxShown = Visible(page, SETTINGS_ID_FAX_CONTROL);
                          ChooseValue(page, u"On");
                          // The output check is edited in its own place: the
                          // combo box stands for no setting.
                          ChooseLine(page, u"Output Check");
                          areaHiddenForOutputCheck = !Visible(page, SETTINGS_ID_VALUE_AREA);
                          // An empty combo box gives 0 and a failed message gives CB_ERR, which is
                          // negative; both count as no entries.
                          outputCombo = SendMessageW(GetDlgItem(page, SETTINGS_ID_VALUE), CB_GETCOUNT, 0, 0) > 0;
                          ScreenshotIfAsked(sheet, "settings-list-output-check.png");
                          // The staple line, as the page of further settings had it.
                          ChooseLine(page, u"Staple");
                          // Staple is only read, never edited, so its default value is expected.
                          stapleValue = LineValue(page, u"Staple");
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  auto listed = [&](const std::u16string& name) {
    for (const auto& line : lines)
      if (line.substr(0, line.find(u'\t')) == name) return true;
    return false;
  };
  for (const char16_t* name : {u"Toner Save", u"Spool as Raw", u"Scaling", u"Custom Size Check", u"Fax Cover Page",
                               u"Output Check", u"Print Blank Pages", u"Image Smoothing", u"Line Width", u"Staple"})
    EXPECT_TRUE(listed(name)) << std::string(name, name + std::char_traits<char16_t>::length(name));
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"Toner Save\tOff"), lines.end()) << "name, tab, value";
  EXPECT_EQ(tonerEntries, (std::vector<std::u16string>{u"Off", u"Light", u"Strong"}));
  // rfind with position 0 can match only at the start, so this is a prefix test: the label may
  // carry more text after the name.
  EXPECT_EQ(tonerLabel.rfind(u"Toner Save", 0), 0u) << "the label names the setting edited";
  EXPECT_EQ(tonerAfter, u"Strong") << "the line shows the new value";
  EXPECT_TRUE(faxHiddenElsewhere);
  EXPECT_TRUE(faxShown) << "control 3302 with the fax line";
  EXPECT_TRUE(areaHiddenForOutputCheck) << "control 3309 hidden for the output check";
  EXPECT_FALSE(outputCombo) << "no setting to choose from";
  EXPECT_EQ(stapleValue, u"Off");
  // The third entry, Strong, is stored as 2; the setting is a byte, while the two switches below
  // are read as LONG.
  EXPECT_EQ(Setting(out, 457, SETTING_TYPE_BYTE), 2u) << "Strong";
  EXPECT_EQ(Setting(out, 1316, SETTING_TYPE_LONG), 1u);
  EXPECT_EQ(Setting(out, 1321, SETTING_TYPE_LONG), 1u);
}

// Follows the scale edit through its states: hidden at first, disabled on the Scaling line,
// enabled by On, and hidden again on another line. The scale typed in between must still reach
// dmScale.
TEST_F(SettingsListTest, TheScaleSwitchEnablesTheScaleEdit) {
  std::vector<BYTE> out;
  bool hiddenFirst = false, disabledWhileOff = false, enabledWhenOn = false, hiddenAgain = false;
  ASSERT_EQ(Preferences(out,
                        [&](HWND sheet, HWND page) {
                          hiddenFirst = !Visible(page, SETTINGS_ID_SCALE);
                          ChooseLine(page, u"Scaling");
                          // Both conditions are needed, since a hidden edit would also pass for
                          // one that is not enabled.
                          disabledWhileOff = Visible(page, SETTINGS_ID_SCALE) && !Enabled(page, SETTINGS_ID_SCALE);
                          ChooseValue(page, u"On");
                          enabledWhenOn = Visible(page, SETTINGS_ID_SCALE) && Enabled(page, SETTINGS_ID_SCALE);
                          HWND edit = GetDlgItem(page, SETTINGS_ID_SCALE);
                          EXPECT_EQ(WindowText(edit), u"100") << "the default scale";
                          SetFocus(edit);
                          // Selects the whole text so that typing replaces the 100; otherwise the
                          // new digits would be added to the old ones.
                          SendMessageW(edit, EM_SETSEL, 0, -1);
                          kp::type_text(u"150");
                          kp::pump_until_idle();
                          // Moving the focus to the list makes the edit lose it, as when a person
                          // leaves the field, before the next line hides the edit.
                          SetFocus(GetDlgItem(page, SETTINGS_ID_LIST));
                          kp::pump_until_idle();
                          ScreenshotIfAsked(sheet, "settings-list-scale.png");
                          ChooseLine(page, u"Toner Save");
                          hiddenAgain = !Visible(page, SETTINGS_ID_SCALE);
                          Click(GetDlgItem(sheet, IDOK));
                        }),
            IDOK);
  EXPECT_TRUE(hiddenFirst) << "no scale before its line is chosen";
  EXPECT_TRUE(disabledWhileOff) << "shown, disabled while the switch is off";
  EXPECT_TRUE(enabledWhenOn);
  EXPECT_TRUE(hiddenAgain) << "another line hides it";
  EXPECT_EQ(Setting(out, SETTING_SCALE_SWITCH, SETTING_TYPE_LONG), 1u);
  // The edit was hidden when OK was clicked, so the value must have been taken over earlier and
  // kept.
  EXPECT_EQ(Dm(out)->dmScale, 150);
}

TEST_F(SettingsListTest, TheFontsButtonOpensTheFontDialog) {
  std::vector<BYTE> out;
  bool opened = false;
  ASSERT_EQ(Preferences(out,
                        [&](HWND sheet, HWND page) {
                          // Registered before the click below, because the font dialog is modal
                          // and the click does not return until it has closed. The name is the
                          // dialog's template number, 869.
                          kp::on_modal_idle(u"#869", [&](HWND dialog) {
                            opened = true;
                            Click(GetDlgItem(dialog, 1091));
                          });
                          Click(GetDlgItem(page, SETTINGS_ID_FONTS));
                          // The sheet is cancelled, so this test looks only at whether the dialog
                          // opened and not at stored settings.
                          Click(GetDlgItem(sheet, IDCANCEL));
                        }),
            IDCANCEL);
  EXPECT_TRUE(opened);
}

// Runs the same page for a second printer and also edits a line there, to show that the list still
// works with the fax line left out.
TEST_F(SettingsListTest, WithoutFaxTheFaxLineIsNotListed) {
  InstallMonochromePrinter(kMonoPrinter, u"FILE:");
  std::vector<BYTE> out;
  std::vector<std::u16string> lines;
  ASSERT_EQ(Preferences(
                out,
                [&](HWND sheet, HWND page) {
                  lines = ListEntries(GetDlgItem(page, SETTINGS_ID_LIST));
                  ScreenshotIfAsked(sheet, "settings-list-mono.png");
                  ChooseLine(page, u"Toner Save");
                  ChooseValue(page, u"Light");
                  Click(GetDlgItem(sheet, IDOK));
                },
                kMonoPrinter),
            IDOK);
  for (const auto& line : lines) EXPECT_NE(line.substr(0, line.find(u'\t')), u"Fax Cover Page");
  // The loop above would pass on an empty list, so the list must be shown to hold something.
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(Setting(out, 457, SETTING_TYPE_BYTE), 1u);
}

}  // namespace
