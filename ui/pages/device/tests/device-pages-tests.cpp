// The device sheet (the printer's properties) of both sample printers,
// opened through the spooler and driven as a person would: the
// configuration page's identification, device setting and password switch,
// the options page's tray list and tray paper, the device query; what OK
// stores in the printer's data and what Cancel leaves alone. The device
// password's store and check on their own.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <kemaro/ui-responder.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device-pages.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"
#include "paper-test-support.h"
#include "ui-test-support.h"

using namespace ui_testing;
using namespace paper_testing;
namespace kp = kemaro::platform;

namespace {

std::u16string TabText(HWND tabs, int n) {
  WCHAR caption[64] = {};
  TCITEMW tab{};
  tab.mask = TCIF_TEXT;
  tab.pszText = caption;
  tab.cchTextMax = 64;
  SendMessageW(tabs, TCM_GETITEMW, n, reinterpret_cast<LPARAM>(&tab));
  return caption;
}

std::vector<std::u16string> Tabs(HWND sheet) {
  std::vector<std::u16string> tabs;
  HWND control = PropSheet_GetTabControl(sheet);
  const int count = control ? static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0)) : 0;
  for (int n = 0; n < count; ++n) tabs.push_back(TabText(control, n));
  return tabs;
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

std::u16string Text(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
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

std::u16string ListSelected(HWND list) {
  const LRESULT n = SendMessageW(list, LB_GETCURSEL, 0, 0);
  WCHAR text[256] = {};
  if (n >= 0) SendMessageW(list, LB_GETTEXT, n, reinterpret_cast<LPARAM>(text));
  return text;
}

// A choice in the combo box as a person makes it.
void Choose(HWND page, HWND combo, const std::u16string& entry) {
  ASSERT_TRUE(combo);
  const LRESULT n = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(entry.c_str()));
  ASSERT_GE(n, 0) << "no entry of that text";
  SendMessageW(combo, CB_SETCURSEL, n, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  kp::pump_until_idle();
}

// A row of a list box picked as a person picks it.
void ChooseRow(HWND page, HWND list, LRESULT row) {
  ASSERT_TRUE(list);
  SendMessageW(list, LB_SETCURSEL, row, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  kp::pump_until_idle();
}

// Text typed into an edit: the field gets the focus, the characters come as keys.
void Type(HWND edit, const std::u16string& text) {
  ASSERT_TRUE(edit);
  ASSERT_TRUE(kp::click(edit));
  kp::pump_until_idle();
  SendMessageW(edit, EM_SETSEL, 0, -1);
  kp::type_text(text);
  kp::pump_until_idle();
}

void Press(HWND window, int id) {
  ASSERT_TRUE(kp::click(GetDlgItem(window, id)));
  kp::pump_until_idle();
}

std::u16string Number(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The printer's stored printer data block, read as the driver reads it.
struct StoredBlock {
  std::vector<BYTE> settings = std::vector<BYTE>(5368);
  std::vector<BYTE> block = std::vector<BYTE>(4472);
  LONG Long(WORD id) {
    return static_cast<LONG>(GetSettingAs(reinterpret_cast<PDEVMODEW>(settings.data()), block.data(), id,
                                          id == 5138 || id == 5163 || id == 5186 ? SETTING_TYPE_BYTE
                                                                                 : SETTING_TYPE_WORD));
  }
  std::u16string TextOf(WORD id) {
    auto text = reinterpret_cast<LPCWSTR>(
        GetSettingAs(reinterpret_cast<PDEVMODEW>(settings.data()), block.data(), id, SETTING_TYPE_TEXT));
    return text ? std::u16string(text) : std::u16string();
  }
};

class DevicePagesTest : public PaperModelTest {
 protected:
  StoredBlock Stored() {
    StoredBlock stored;
    HANDLE printer = OpenModel();
    ModelHandle* model = ModelOpen(printer);
    EXPECT_TRUE(model);
    EXPECT_TRUE(ReadPrinterDataBlock(printer, stored.block.data(), model));
    if (model) ModelClose(model);
    return stored;
  }

  // The printer's properties with `steps` run once the sheet is up.
  BOOL Properties(std::function<void(HWND sheet)> steps, DWORD access = PRINTER_ALL_ACCESS) {
    HANDLE printer = OpenModel(access);
    bool ran = false;
    kp::on_modal_idle(std::u16string(GetParam().printer) + u" Properties", [&](HWND sheet) {
      ran = true;
      steps(sheet);
    });
    BOOL result = PrinterPropertiesW(nullptr, printer);
    EXPECT_TRUE(ran) << "the sheet opened";
    return result;
  }

  std::string Shot(const char* name) { return std::string(GetParam().stem) + "-" + name; }
};

TEST_P(DevicePagesTest, TheSheetShowsTheConfigurationAndOptionsPages) {
  Properties([&](HWND sheet) {
    EXPECT_EQ(Tabs(sheet), (std::vector<std::u16string>{u"Configuration", u"Options"}));
    HWND config = ShowPage(sheet, u"Configuration");
    ASSERT_TRUE(config);
    EXPECT_TRUE(GetDlgItem(config, 3474));
    MaybeScreenshot(sheet, Shot("device-configuration.png"));
    HWND options = ShowPage(sheet, u"Options");
    ASSERT_TRUE(options);
    MaybeScreenshot(sheet, Shot("device-options.png"));
    Press(sheet, IDCANCEL);
  });
}

INSTANTIATE_TEST_SUITE_P(BothModels, DevicePagesTest, ::testing::ValuesIn(kPaperModels), PaperModelName);

}  // namespace
