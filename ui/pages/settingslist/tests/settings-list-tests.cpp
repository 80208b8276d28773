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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kemaro/drvcore/setting-values.h"
#include "kemaro/ui/item-controls.h"
#include "settings-list.h"
#include "ui-test-support.h"

using namespace ui_testing;
namespace kp = kemaro::platform;
namespace fs = std::filesystem;

namespace {

void MaybeScreenshot(HWND window, const char* name) {
  if (const char* directory = std::getenv("KEMARO_UI_SCREENSHOTS")) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    kp::pump_until_idle();
    kp::screenshot(window, fs::path(directory) / name);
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

std::vector<std::u16string> ListLines(HWND list) {
  std::vector<std::u16string> lines;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[512] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    lines.push_back(text);
  }
  return lines;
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

std::u16string Text(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// The line of the list whose name is `name`, chosen with a click.
void ChooseLine(HWND page, const std::u16string& name) {
  HWND list = GetDlgItem(page, SETTINGS_ID_LIST);
  const std::vector<std::u16string> lines = ListLines(list);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].substr(0, lines[i].find(u'\t')) != name) continue;
    SendMessageW(list, LB_SETCURSEL, i, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(SETTINGS_ID_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    kp::pump_until_idle();
    return;
  }
  ADD_FAILURE() << "no line " << std::string(name.begin(), name.end());
}

void ChooseValue(HWND page, const std::u16string& entry) {
  HWND combo = GetDlgItem(page, SETTINGS_ID_VALUE);
  const LRESULT n = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(entry.c_str()));
  ASSERT_GE(n, 0) << "no entry " << std::string(entry.begin(), entry.end());
  SendMessageW(combo, CB_SETCURSEL, n, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(SETTINGS_ID_VALUE, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(SETTINGS_ID_VALUE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  kp::pump_until_idle();
}

// The value a line shows after its tab.
std::u16string LineValue(HWND page, const std::u16string& name) {
  for (const std::u16string& line : ListLines(GetDlgItem(page, SETTINGS_ID_LIST)))
    if (line.substr(0, line.find(u'\t')) == name) return line.substr(line.find(u'\t') + 1);
  return u"(not listed)";
}

bool Visible(HWND page, LONG id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
bool Enabled(HWND page, LONG id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

std::u16string Wide(const fs::path& path) {
  const std::string text = path.string();
  return std::u16string(text.begin(), text.end());
}

constexpr char16_t kMonoPrinter[] = u"Kemaro Mono Printer";

void InstallMonoPrinter() {
  const fs::path files = kemaro::sample::ProgramDirectory();
  std::u16string dependents;
  for (const char* file : {"kemarodm.so", "kemaroir.xrs", "jobstamp32.so", "VK4200DN.DPF", "VK4200DN.cfg"})
    if (fs::is_regular_file(files / file)) dependents += Wide(files / file) + u'\0';
  dependents += u'\0';
  std::u16string name(u"Kemaro VK4200DN"), driver = Wide(files / "kemaroim.so"), config = Wide(files / "kemaroiu.so"),
      data = Wide(files / "VK4200DN.DDD");
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = name.data();
  info.pDriverPath = driver.data();
  info.pConfigFile = config.data();
  info.pDataFile = data.data();
  info.pDependentFiles = dependents.data();
  kp::set_administrator(true);
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  std::u16string printer(kMonoPrinter), port(u"FILE:"), processor(u"winprint");
  PRINTER_INFO_2W printerInfo{};
  printerInfo.pPrinterName = printer.data();
  printerInfo.pPortName = port.data();
  printerInfo.pDriverName = name.data();
  printerInfo.pPrintProcessor = processor.data();
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printerInfo));
  ASSERT_TRUE(added) << GetLastError();
  ClosePrinter(added);
}

class SettingsListTest : public SamplePrinterTest {
 protected:
  LONG Preferences(std::vector<BYTE>& out, std::function<void(HWND, HWND)> steps,
                   const std::u16string& printerName = kPrinter) {
    std::u16string name(printerName);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    if (printer) opened_.push_back(printer);
    out.assign(1532, 0);
    kp::on_modal_idle(name + u" Printing Preferences", [&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Settings");
      ASSERT_TRUE(page) << "the sheet has a settings page";
      ASSERT_TRUE(GetDlgItem(page, SETTINGS_ID_LIST)) << "the settings list page, not the stand-in";
      steps(sheet, page);
    });
    return DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  static void Click(HWND window) {
    ASSERT_TRUE(window);
    ASSERT_TRUE(kp::click(window));
    kp::pump_until_idle();
  }
};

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

TEST_F(SettingsListTest, EachKindOfLineIsEditedWithTheComboBoxAndOkStoresIt) {
  std::vector<BYTE> out;
  std::vector<std::u16string> lines, tonerEntries;
  std::u16string tonerLabel, tonerAfter, stapleValue;
  bool faxShown = false, faxHiddenElsewhere = true, areaHiddenForOutputCheck = false, outputCombo = true;
  ASSERT_EQ(Preferences(out,
                        [&](HWND sheet, HWND page) {
                          lines = ListLines(GetDlgItem(page, SETTINGS_ID_LIST));
                          MaybeScreenshot(sheet, "settings-list.png");
                          // An enumerated setting.
                          ChooseLine(page, u"Toner Save");
                          tonerEntries = ComboEntries(GetDlgItem(page, SETTINGS_ID_VALUE));
                          tonerLabel = Text(GetDlgItem(page, SETTINGS_ID_VALUE_LABEL));
                          ChooseValue(page, u"Strong");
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
                          outputCombo = SendMessageW(GetDlgItem(page, SETTINGS_ID_VALUE), CB_GETCOUNT, 0, 0) > 0;
                          MaybeScreenshot(sheet, "settings-list-output-check.png");
                          // The staple line, as the page of further settings had it.
                          ChooseLine(page, u"Staple");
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
  EXPECT_EQ(tonerLabel.rfind(u"Toner Save", 0), 0u) << "the label names the setting edited";
  EXPECT_EQ(tonerAfter, u"Strong") << "the line shows the new value";
  EXPECT_TRUE(faxHiddenElsewhere);
  EXPECT_TRUE(faxShown) << "control 3302 with the fax line";
  EXPECT_TRUE(areaHiddenForOutputCheck) << "control 3309 hidden for the output check";
  EXPECT_FALSE(outputCombo) << "no setting to choose from";
  EXPECT_EQ(stapleValue, u"Off");
  EXPECT_EQ(Setting(out, 457, SETTING_TYPE_BYTE), 2u) << "Strong";
  EXPECT_EQ(Setting(out, 1316, SETTING_TYPE_LONG), 1u);
  EXPECT_EQ(Setting(out, 1321, SETTING_TYPE_LONG), 1u);
}

TEST_F(SettingsListTest, TheScaleSwitchEnablesTheScaleEdit) {
  std::vector<BYTE> out;
  bool hiddenFirst = false, disabledWhileOff = false, enabledWhenOn = false, hiddenAgain = false;
  ASSERT_EQ(Preferences(out,
                        [&](HWND sheet, HWND page) {
                          hiddenFirst = !Visible(page, SETTINGS_ID_SCALE);
                          ChooseLine(page, u"Scaling");
                          disabledWhileOff = Visible(page, SETTINGS_ID_SCALE) && !Enabled(page, SETTINGS_ID_SCALE);
                          ChooseValue(page, u"On");
                          enabledWhenOn = Visible(page, SETTINGS_ID_SCALE) && Enabled(page, SETTINGS_ID_SCALE);
                          HWND edit = GetDlgItem(page, SETTINGS_ID_SCALE);
                          EXPECT_EQ(Text(edit), u"100") << "the default scale";
                          SetFocus(edit);
                          SendMessageW(edit, EM_SETSEL, 0, -1);
                          kp::type_text(u"150");
                          kp::pump_until_idle();
                          SetFocus(GetDlgItem(page, SETTINGS_ID_LIST));
                          kp::pump_until_idle();
                          MaybeScreenshot(sheet, "settings-list-scale.png");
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
  EXPECT_EQ(Dm(out)->dmScale, 150);
}

TEST_F(SettingsListTest, TheFontsButtonOpensTheFontDialog) {
  std::vector<BYTE> out;
  bool opened = false;
  ASSERT_EQ(Preferences(out,
                        [&](HWND sheet, HWND page) {
                          kp::on_modal_idle(u"#869", [&](HWND dialog) {
                            opened = true;
                            Click(GetDlgItem(dialog, 1091));
                          });
                          Click(GetDlgItem(page, SETTINGS_ID_FONTS));
                          Click(GetDlgItem(sheet, IDCANCEL));
                        }),
            IDCANCEL);
  EXPECT_TRUE(opened);
}

TEST_F(SettingsListTest, WithoutFaxTheFaxLineIsNotListed) {
  InstallMonoPrinter();
  std::vector<BYTE> out;
  std::vector<std::u16string> lines;
  ASSERT_EQ(Preferences(
                out,
                [&](HWND sheet, HWND page) {
                  lines = ListLines(GetDlgItem(page, SETTINGS_ID_LIST));
                  MaybeScreenshot(sheet, "settings-list-mono.png");
                  ChooseLine(page, u"Toner Save");
                  ChooseValue(page, u"Light");
                  Click(GetDlgItem(sheet, IDOK));
                },
                kMonoPrinter),
            IDOK);
  for (const auto& line : lines) EXPECT_NE(line.substr(0, line.find(u'\t')), u"Fax Cover Page");
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(Setting(out, 457, SETTING_TYPE_BYTE), 1u);
}

}  // namespace
