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

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device-pages.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/job-user.h"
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

// The printer's stored printer data block with the user's own record, as
// the driver reads it.
struct StoredBlock {
  std::vector<BYTE> settings = std::vector<BYTE>(5368);
  std::vector<BYTE> block = std::vector<BYTE>(4472);
  LONG Long(WORD id) const {
    return static_cast<LONG>(GetSettingAs(reinterpret_cast<PDEVMODEW>(const_cast<BYTE*>(settings.data())),
                                          const_cast<BYTE*>(block.data()), id,
                                          id == 5138 || id == 5163 || id == 5186 ? SETTING_TYPE_BYTE
                                                                                 : SETTING_TYPE_WORD));
  }
  std::u16string TextOf(WORD id) const {
    auto text = reinterpret_cast<LPCWSTR>(
        GetSettingAs(reinterpret_cast<PDEVMODEW>(const_cast<BYTE*>(settings.data())),
                     const_cast<BYTE*>(block.data()), id, SETTING_TYPE_TEXT));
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
    EXPECT_TRUE(LoadPrinterDataBlock(printer, stored.block.data(), model));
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


// The identification on the configuration page: the mode picks which ID
// source and text the controls show; OK stores them, Cancel stores nothing.
TEST_P(DevicePagesTest, TheIdentificationAndDeviceSettingAreStoredByOkOnly) {
  const StoredBlock before = Stored();
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    Properties([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Configuration");
      ASSERT_TRUE(page);
      HWND source = GetDlgItem(page, 1061), id = GetDlgItem(page, 1343);
      EXPECT_EQ(Selected(GetDlgItem(page, 3474)), u"Off");
      // Mode 0 with the log-on name: these models make no ID of the user
      // and host names (no capability 0x1000000), so the edit shows nothing.
      EXPECT_EQ(Selected(source), u"Log-on Name");
      EXPECT_EQ(Text(id), u"");
      // The per-user mode: the combo box shows the personal ID source.
      Choose(page, GetDlgItem(page, 3474), u"On");
      EXPECT_EQ(Text(GetDlgItem(page, 1298)), u"User ID Source (Personal):");
      EXPECT_EQ(Selected(source), u"Custom ID") << "the personal source's default";
      EXPECT_EQ(Text(GetDlgItem(page, 1299)), u"Custom ID (Personal):");
      EXPECT_FALSE(GetWindowLongW(id, GWL_STYLE) & ES_READONLY);
      Type(id, u"ALICE");
      // Back to the log-on name and to the custom ID again: the text stays.
      Choose(page, source, u"Log-on Name");
      EXPECT_EQ(Text(id), u"");
      Choose(page, source, u"Custom ID");
      EXPECT_EQ(Text(id), u"ALICE");
      Choose(page, GetDlgItem(page, 1063), u"Locked");
      MaybeScreenshot(sheet, Shot("device-configuration-personal.png"));
      Press(sheet, button);
    });
    StoredBlock after = Stored();
    if (button == IDCANCEL) {
      EXPECT_EQ(after.block, before.block) << "Cancel stores nothing";
      continue;
    }
    EXPECT_EQ(after.Long(5163), 1);
    EXPECT_EQ(after.Long(5178), 7);
    EXPECT_EQ(after.TextOf(5150), u"ALICE");
    EXPECT_EQ(after.TextOf(5121), u"") << "the printer-wide ID is untouched";
    EXPECT_EQ(after.Long(5138), 1);
  }
}

// The printer-wide ID text and its limit: the model's range of 5121 (31
// bytes) limits the edit.
TEST_P(DevicePagesTest, ThePrinterWideCustomIdIsLimitedByTheModelsRange) {
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Configuration");
    ASSERT_TRUE(page);
    HWND id = GetDlgItem(page, 1343);
    Choose(page, GetDlgItem(page, 1061), u"Custom ID");
    EXPECT_EQ(Text(GetDlgItem(page, 1299)), u"Custom ID:");
    Type(id, u"0123456789012345678901234567890123456789");
    EXPECT_EQ(Text(id), u"0123456789012345678901234567890") << "31 characters";
    Press(sheet, IDOK);
  });
  EXPECT_EQ(Stored().TextOf(5121), u"0123456789012345678901234567890");
}

// Without permission to change the printer, mode 0 shows the ID controls and
// the defaults button disabled; in mode 1 they stay usable and the defaults
// button resets only the personal settings.
TEST_P(DevicePagesTest, AUserWithoutPermissionKeepsOnlyThePersonalIdentification) {
  // An administrator sets a printer-wide ID and the per-user mode... first
  // mode 0 with a custom ID.
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Configuration");
    Choose(page, GetDlgItem(page, 1061), u"Custom ID");
    Type(GetDlgItem(page, 1343), u"OFFICE");
    Press(sheet, IDOK);
  });
  kp::set_administrator(false);
  Properties(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Configuration");
        ASSERT_TRUE(page);
        EXPECT_EQ(Text(GetDlgItem(page, 1343)), u"OFFICE");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1061)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1343)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1299)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1090)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1064))) << "the dialogs' buttons stay";
        MaybeScreenshot(sheet, Shot("device-configuration-user.png"));
        Press(sheet, IDCANCEL);
      },
      PRINTER_ACCESS_USE);
  kp::set_administrator(true);
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Configuration");
    Choose(page, GetDlgItem(page, 3474), u"On");
    Press(sheet, IDOK);
  });
  kp::set_administrator(false);
  Properties(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Configuration");
        ASSERT_TRUE(page);
        HWND id = GetDlgItem(page, 1343);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1061)));
        EXPECT_TRUE(IsWindowEnabled(id));
        ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, 1090)));
        Type(id, u"BOB");
        EXPECT_EQ(Text(id), u"BOB");
        Choose(page, GetDlgItem(page, 1061), u"Log-on Name");
        // Restore defaults: the personal ID text and source go back to the
        // model's defaults.
        Press(page, 1090);
        EXPECT_EQ(Selected(GetDlgItem(page, 1061)), u"Custom ID");
        EXPECT_EQ(Text(id), u"");
        Press(sheet, IDCANCEL);
      },
      PRINTER_ACCESS_USE);
  kp::set_administrator(true);
  StoredBlock stored = Stored();
  EXPECT_EQ(stored.TextOf(5121), u"OFFICE") << "the printer-wide ID is the administrator's";
}

// The password-protected switch asks for the device password: the right one
// keeps the change, a wrong one warns and keeps the dialog open, Cancel
// undoes the change.
TEST_P(DevicePagesTest, ThePasswordSwitchNeedsTheDevicePassword) {
  ASSERT_TRUE(StoreDevicePassword(OpenModel(PRINTER_ALL_ACCESS), u"s3cret"));
  struct Case {
    const char* what;
    std::vector<std::u16string> typed;
    int last;  // the button that ends the dialog
    LONG stored;
    size_t warnings;
  };
  const Case cases[] = {
      {"the right password", {u"s3cret"}, IDOK, 1, 0},
      {"a wrong password, then the right one", {u"S3CRET", u"s3cret"}, IDOK, 1, 1},
      {"a wrong password, then Cancel", {u"nope"}, IDCANCEL, 0, 1},
      {"Cancel at once", {}, IDCANCEL, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start from the switch off.
    {
      StoredBlock reset = Stored();
      ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(reset.settings.data()), reset.block.data(), 5186,
                             SETTING_TYPE_BYTE, 0),
                0);
      ASSERT_TRUE(SavePrinterDataBlock(OpenModel(PRINTER_ALL_ACCESS), reset.block.data(), TRUE));
    }
    kp::reset_message_boxes();
    bool asked = false, stillOpen = true;
    Properties([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Configuration");
      ASSERT_TRUE(page);
      HWND box = GetDlgItem(page, 3476);
      kp::on_modal_idle(u"#" + Number(DEVICE_PASSWORD_TEMPLATE), [&](HWND dialog) {
        asked = true;
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED) << "the switch changed while asking";
        MaybeScreenshot(dialog, Shot("device-password.png"));
        for (size_t i = 0; i < c.typed.size(); ++i) {
          Type(GetDlgItem(dialog, 3501), c.typed[i]);
          Press(dialog, IDOK);
          if (i + 1 < c.typed.size() || c.last != IDOK) {
            EXPECT_EQ(kp::find_dialog(DEVICE_PASSWORD_TEMPLATE), dialog) << "a wrong password keeps the dialog";
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 3501));
          }
        }
        if (c.last == IDCANCEL) Press(dialog, IDCANCEL);
      });
      ASSERT_TRUE(kp::click(box));
      kp::pump_until_idle();
      stillOpen = kp::find_dialog(DEVICE_PASSWORD_TEMPLATE) != nullptr;
      EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), c.stored ? BST_CHECKED : BST_UNCHECKED);
      Press(sheet, IDOK);
    });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(stillOpen);
    size_t warnings = 0;
    for (const kp::MessageBoxRecord& box : kp::message_box_history())
      warnings += box.text == u"The password is not correct. Type the device password again.";
    EXPECT_EQ(warnings, c.warnings);
    StoredBlock stored = Stored();
    EXPECT_EQ(stored.Long(5186), c.stored);
    for (int i = 0; i < 2 * DEVICE_PASSWORD_FIELD_UNITS; ++i)
      ASSERT_EQ(stored.block[DEVICE_PASSWORD_FIELD_OFFSET + i], 0) << "the block's password field stays empty";
  }
}

// A printer data block stored by an older driver with the password in its
// field: the administrator's sheet turns it into the hash once and clears
// the field; the password still opens the switch.
TEST_P(DevicePagesTest, AnOlderBlocksPasswordFieldIsConvertedToTheHash) {
  HANDLE printer = OpenModel(PRINTER_ALL_ACCESS);
  {
    StoredBlock old = Stored();
    const std::u16string password = u"legacy12";
    for (int i = 0; i < DEVICE_PASSWORD_FIELD_UNITS; ++i) {
      const char16_t unit = i < static_cast<int>(password.size()) ? password[i] : 0;
      old.block[DEVICE_PASSWORD_FIELD_OFFSET + 2 * i] = static_cast<BYTE>(~(unit & 0xFF));
      old.block[DEVICE_PASSWORD_FIELD_OFFSET + 2 * i + 1] = static_cast<BYTE>(~(unit >> 8));
    }
    ASSERT_TRUE(SavePrinterDataBlock(printer, old.block.data(), TRUE));
    ASSERT_NE(Stored().block[DEVICE_PASSWORD_FIELD_OFFSET], 0) << "the field is stored as it was";
  }
  EXPECT_FALSE(CheckDevicePassword(printer, u"legacy12")) << "no hash yet";
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Configuration");
    ASSERT_TRUE(page);
    kp::on_modal_idle(u"#" + Number(DEVICE_PASSWORD_TEMPLATE), [&](HWND dialog) {
      Type(GetDlgItem(dialog, 3501), u"legacy12");
      Press(dialog, IDOK);
    });
    ASSERT_TRUE(kp::click(GetDlgItem(page, 3476)));
    kp::pump_until_idle();
    EXPECT_EQ(SendMessageW(GetDlgItem(page, 3476), BM_GETCHECK, 0, 0), BST_CHECKED);
    Press(sheet, IDCANCEL);
  });
  EXPECT_TRUE(CheckDevicePassword(printer, u"legacy12"));
  StoredBlock stored = Stored();
  for (int i = 0; i < 2 * DEVICE_PASSWORD_FIELD_UNITS; ++i)
    ASSERT_EQ(stored.block[DEVICE_PASSWORD_FIELD_OFFSET + i], 0) << "cleared even though the sheet was cancelled";
}

// The options page: the tray list starts on the first tray in use, the tray
// paper combos follow the tray chosen, a user paper type has its name, the
// installed options list sets the options; OK stores, Cancel does not.
TEST_P(DevicePagesTest, TheOptionsPageStoresTrayPaperAndOptionsByOkOnly) {
  const StoredBlock before = Stored();
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    Properties([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Options");
      ASSERT_TRUE(page);
      HWND trays = GetDlgItem(page, 1739);
      ASSERT_TRUE(trays);
      // The colour model lists the optional tray 3 first; it is not
      // installed, so the page starts on tray 1.
      EXPECT_EQ(ListSelected(trays).substr(0, 6), u"Tray 1");
      EXPECT_EQ(Text(GetDlgItem(page, 1745)), u"Tray 1 Paper Size:");
      LRESULT tray2 = -1;
      for (LRESULT row = 0; row < SendMessageW(trays, LB_GETCOUNT, 0, 0); ++row) {
        WCHAR text[256] = {};
        SendMessageW(trays, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
        if (std::u16string(text).rfind(u"Tray 2", 0) == 0) tray2 = row;
      }
      ASSERT_GE(tray2, 0);
      ChooseRow(page, trays, tray2);
      EXPECT_EQ(Text(GetDlgItem(page, 1745)), u"Tray 2 Paper Size:");
      EXPECT_EQ(Text(GetDlgItem(page, 1747)), u"Tray 2 Paper Type:");
      HWND size = GetDlgItem(page, 1743), type = GetDlgItem(page, 1741), name = GetDlgItem(page, 1752);
      Choose(page, size, u"Letter");
      // The custom size is shown, but not to be chosen by hand.
      const std::u16string letter = Selected(size);
      const LRESULT custom = SendMessageW(size, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(u"Custom Size"));
      if (custom >= 0) {
        SendMessageW(size, CB_SETCURSEL, custom, 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(1743, CBN_SELENDOK), reinterpret_cast<LPARAM>(size));
        kp::pump_until_idle();
        EXPECT_EQ(Selected(size), letter) << "the custom size is refused";
      }
      EXPECT_FALSE(IsWindowEnabled(name)) << "plain paper has no name of its own";
      Choose(page, type, u"User Type 1");
      ASSERT_TRUE(IsWindowEnabled(name));
      Type(name, u"Glossy");
      Choose(page, GetDlgItem(page, 1744), u"Long Edge First");
      // An installed option: the duplex unit's row, then its value.
      HWND options = GetDlgItem(page, 1046);
      LRESULT duplex = -1;
      for (LRESULT row = 0; row < SendMessageW(options, LB_GETCOUNT, 0, 0); ++row) {
        WCHAR text[256] = {};
        SendMessageW(options, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
        if (std::u16string(text).rfind(u"Duplex Unit", 0) == 0) duplex = row;
      }
      ASSERT_GE(duplex, 0);
      ChooseRow(page, options, duplex);
      EXPECT_EQ(Text(GetDlgItem(page, 3741)), u"Duplex Unit:");
      Choose(page, GetDlgItem(page, 3742), u"Not Installed");
      MaybeScreenshot(sheet, Shot("device-options-tray2.png"));
      Press(sheet, button);
    });
    StoredBlock after = Stored();
    if (button == IDCANCEL) {
      EXPECT_EQ(after.block, before.block) << "Cancel stores nothing";
      continue;
    }
    EXPECT_EQ(after.Long(8208), 3);
    EXPECT_EQ(after.Long(6147), 1) << "tray 2 holds Letter";
    EXPECT_EQ(after.Long(6162), 2);
    EXPECT_EQ(after.Long(6177), 13);
    EXPECT_EQ(after.TextOf(6401), u"Glossy");
    EXPECT_EQ(static_cast<LONG>(GetSettingAs(reinterpret_cast<PDEVMODEW>(after.settings.data()), after.block.data(),
                                             4103, SETTING_TYPE_LONG)),
              0);
  }
}

// An address from an earlier query is cleared as soon as a tray or option
// setting changes by hand; the query button without a device changes
// nothing.
TEST_P(DevicePagesTest, AChangedTraySettingClearsTheQueriedAddressAndAFailedQueryChangesNothing) {
  {
    StoredBlock seeded = Stored();
    ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(seeded.settings.data()), seeded.block.data(), 8209,
                           SETTING_TYPE_TEXT, u"192.0.2.7"),
              0);
    ASSERT_TRUE(SavePrinterDataBlock(OpenModel(PRINTER_ALL_ACCESS), seeded.block.data(), TRUE));
  }
  const StoredBlock before = Stored();
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Options");
    ASSERT_TRUE(page);
    HWND address = GetDlgItem(page, 1750);
    EXPECT_EQ(Text(address), u"192.0.2.7");
    // Where devattr is found, the sample printer's file port has no
    // address and devattr asks for the printer in its wizard: the person
    // cancels it. Either way no device answers.
    kp::on_modal_idle(u"Find the Printer", [&](HWND found) {
      ASSERT_TRUE(kp::click(GetDlgItem(found, IDCANCEL)));
      kp::pump_until_idle();
    });
    Press(page, 1749);
    EXPECT_EQ(Text(address), u"") << "the edit is emptied for the query";
    Press(sheet, IDCANCEL);
  });
  EXPECT_EQ(Stored().block, before.block) << "a failed query changes nothing";
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Options");
    ASSERT_TRUE(page);
    HWND address = GetDlgItem(page, 1750);
    EXPECT_EQ(Text(address), u"192.0.2.7");
    Choose(page, GetDlgItem(page, 1744), u"Long Edge First");
    EXPECT_EQ(Text(address), u"");
    Press(sheet, IDOK);
  });
  EXPECT_EQ(Stored().TextOf(8209), u"");
}


// The buttons of the configuration page open the font substitution and user
// paper size dialogs.
TEST_P(DevicePagesTest, TheConfigurationButtonsOpenTheirDialogs) {
  const struct {
    int button;
    int dialogTemplate;
    int cancel;
  } cases[] = {{1064, 513, 1308}, {1065, 514, 1305}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialogTemplate);
    bool opened = false;
    Properties([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Configuration");
      ASSERT_TRUE(page);
      kp::on_modal_idle(u"#" + Number(c.dialogTemplate), [&](HWND dialog) {
        opened = true;
        Press(dialog, c.cancel);
      });
      Press(page, c.button);
      Press(sheet, IDCANCEL);
    });
    EXPECT_TRUE(opened);
  }
}

// ---- page 46 and the identification dialog ----------------------------------------

constexpr char16_t kIdPrinter[] = u"Vosk 4200id";

// The monochrome model with the identification in dialog 47 (capability
// 0x2000000) and the ID of the user and host names (0x1000000), made by the
// tests' build from the sample model's description.
void InstallIdentificationPrinter() {
  const std::filesystem::path bin = kemaro::sample::ProgramDirectory();
  std::u16string name = u"Kemaro VK4200ID", driver = WidePath(bin / "kemaroim.so"),
                 config = WidePath(bin / "kemaroiu.so"), data = WidePath(bin / "VK4200ID.DDD");
  std::u16string files;
  for (const char* file : {"kemarodm.so", "kemaroir.xrs", "jobstamp32.so", "VK4200ID.DPF"})
    files += WidePath(bin / file) + u'\0';
  files += u'\0';
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = name.data();
  info.pDriverPath = driver.data();
  info.pConfigFile = config.data();
  info.pDataFile = data.data();
  info.pDependentFiles = files.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  std::u16string printer(kIdPrinter), port(kemaro::sample::kPortName), processor(u"winprint");
  PRINTER_INFO_2W p{};
  p.pPrinterName = printer.data();
  p.pPortName = port.data();
  p.pDriverName = name.data();
  p.pPrintProcessor = processor.data();
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  ASSERT_TRUE(added) << GetLastError();
  ClosePrinter(added);
}

class IdentificationDialogTest : public SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    InstallIdentificationPrinter();
  }
  HANDLE OpenId(DWORD access) {
    std::u16string name(kIdPrinter);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, &defaults)) << GetLastError();
    if (printer) opened_.push_back(printer);
    return printer;
  }
  StoredBlock Stored() {
    StoredBlock stored;
    HANDLE printer = OpenId(PRINTER_ACCESS_USE);
    ModelHandle* model = ModelOpen(printer);
    EXPECT_TRUE(model);
    EXPECT_TRUE(LoadPrinterDataBlock(printer, stored.block.data(), model));
    if (model) ModelClose(model);
    return stored;
  }
  void Properties(std::function<void(HWND sheet)> steps, DWORD access = PRINTER_ALL_ACCESS) {
    HANDLE printer = OpenId(access);
    bool ran = false;
    kp::on_modal_idle(std::u16string(kIdPrinter) + u" Properties", [&](HWND sheet) {
      ran = true;
      steps(sheet);
    });
    PrinterPropertiesW(nullptr, printer);
    EXPECT_TRUE(ran) << "the sheet opened";
  }
};

TEST_F(IdentificationDialogTest, TheIdentificationMovesIntoItsDialogAndAnEmptyIdIsRefused) {
  WCHAR user[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  ASSERT_TRUE(GetJobUserName(user, &size));
  const StoredBlock before = Stored();
  for (int button : {UI_ID_CANCEL_BUTTON, UI_ID_OK_BUTTON}) {
    SCOPED_TRACE(button == UI_ID_OK_BUTTON ? "OK" : "Cancel");
    kp::reset_message_boxes();
    bool opened = false;
    Properties([&](HWND sheet) {
      EXPECT_EQ(Tabs(sheet), (std::vector<std::u16string>{u"Configuration", u"Options"}));
      HWND page = ShowPage(sheet, u"Configuration");
      ASSERT_TRUE(page);
      EXPECT_TRUE(GetDlgItem(page, 3581)) << "page 46";
      EXPECT_FALSE(GetDlgItem(page, 1061));
      MaybeScreenshot(sheet, "VK4200ID-device-configuration.png");
      kp::on_modal_idle(u"#" + Number(DEVICE_ID_TEMPLATE), [&](HWND dialog) {
        opened = true;
        HWND source = GetDlgItem(dialog, 1061), id = GetDlgItem(dialog, 1343);
        EXPECT_EQ(Selected(source), u"Log-on Name");
        // The log-on name alone (capability 0x2000000), not to be edited.
        EXPECT_EQ(Text(id), std::u16string(user));
        EXPECT_TRUE(GetWindowLongW(id, GWL_STYLE) & ES_READONLY);
        MaybeScreenshot(dialog, "VK4200ID-identification.png");
        Choose(dialog, source, u"Custom ID");
        EXPECT_EQ(Text(id), u"");
        EXPECT_FALSE(GetWindowLongW(id, GWL_STYLE) & ES_READONLY);
        // No ID and nobody asked for it at print time: refused.
        Press(dialog, UI_ID_OK_BUTTON);
        ASSERT_EQ(kp::message_box_history().size(), 1u);
        EXPECT_EQ(kp::message_box_history()[0].text, u"Enter a user ID, or choose to be asked for it when printing.");
        EXPECT_EQ(kp::find_dialog(DEVICE_ID_TEMPLATE), dialog) << "the dialog stays open";
        Type(id, u"CARLA");
        Press(dialog, button);
      });
      Press(page, 3581);
      Press(sheet, IDOK);
    });
    EXPECT_TRUE(opened);
    StoredBlock after = Stored();
    if (button == UI_ID_CANCEL_BUTTON) {
      EXPECT_EQ(after.Long(5127), before.Long(5127));
      EXPECT_EQ(after.TextOf(5121), before.TextOf(5121));
      continue;
    }
    EXPECT_EQ(after.Long(5127), 7);
    EXPECT_EQ(after.TextOf(5121), u"CARLA");
  }
}

TEST_F(IdentificationDialogTest, WithoutPermissionInModeZeroTheDialogShowsTheIdDisabled) {
  kp::set_administrator(false);
  bool opened = false;
  Properties(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Configuration");
        ASSERT_TRUE(page);
        kp::on_modal_idle(u"#" + Number(DEVICE_ID_TEMPLATE), [&](HWND dialog) {
          opened = true;
          for (int id : {1061, 1343, 3533}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
          EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, UI_ID_CANCEL_BUTTON)));
          Press(dialog, UI_ID_CANCEL_BUTTON);
        });
        Press(page, 3581);
        Press(sheet, IDCANCEL);
      },
      PRINTER_ACCESS_USE);
  kp::set_administrator(true);
  EXPECT_TRUE(opened);
}

INSTANTIATE_TEST_SUITE_P(BothModels, DevicePagesTest, ::testing::ValuesIn(kPaperModels), PaperModelName);


// ---- the helpers on their own ------------------------------------------------------

TEST(DeviceIdText, TheTextSettingFollowsTheModeAndTheSource) {
  const struct {
    LONG mode, source;
    BOOL userHost;
    WORD expected;
  } cases[] = {
      {0, 0, TRUE, PSEUDO_SETTING_ID_TEXT}, {1, 0, TRUE, PSEUDO_SETTING_ID_TEXT},
      {0, 7, TRUE, 5121},                   {1, 7, TRUE, 5150},
      {0, 7, FALSE, 5121},                  {1, 7, FALSE, 5150},
      {0, 0, FALSE, PSEUDO_SETTING_NONE},   {1, 0, FALSE, PSEUDO_SETTING_NONE},
      {0, 3, TRUE, PSEUDO_SETTING_NONE},    {2, 7, TRUE, PSEUDO_SETTING_NONE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SelectIdTextSetting(c.mode, c.source, c.userHost), c.expected)
        << c.mode << " " << c.source << " " << c.userHost;
}

TEST(DeviceIdText, TheUserAndHostNamesAreCutAtTheByteLimit) {
  WCHAR user[MAX_PATH] = {}, host[MAX_PATH] = {};
  DWORD size = MAX_PATH, hostSize = MAX_PATH;
  ASSERT_TRUE(GetJobUserName(user, &size));
  ASSERT_TRUE(GetComputerNameW(host, &hostSize));
  const std::u16string full = std::u16string(user) + u"\\" + host;
  WCHAR out[MAX_PATH];
  ASSERT_TRUE(BuildUserHostText(out, 260, nullptr, nullptr, FALSE));
  EXPECT_EQ(std::u16string(out), full);
  ASSERT_TRUE(BuildUserHostText(out, 260, nullptr, nullptr, TRUE));
  EXPECT_EQ(std::u16string(out), std::u16string(user)) << "the user name alone";
  ASSERT_TRUE(BuildUserHostText(out, 3, nullptr, nullptr, FALSE));
  EXPECT_EQ(std::u16string(out), full.substr(0, 3));
  // Character classes whose strings are missing let nothing pass.
  const LONG missing[] = {65000, 0};
  ASSERT_TRUE(BuildUserHostText(out, 260, missing, nullptr, FALSE));
  EXPECT_EQ(std::u16string(out), u"UnknownUser\\UnknownHost");
}

class DevicePasswordTest : public SamplePrinterTest {};

TEST_F(DevicePasswordTest, OnlyTheHashIsStoredAndOnlyThePasswordMatches) {
  HANDLE printer = Open(PRINTER_ALL_ACCESS);
  EXPECT_TRUE(CheckDevicePassword(printer, u"")) << "no password set: the empty one";
  EXPECT_FALSE(CheckDevicePassword(printer, u"anything"));
  ASSERT_TRUE(StoreDevicePassword(printer, u"Pa55word"));
  const struct {
    const char16_t* typed;
    BOOL match;
  } cases[] = {{u"Pa55word", TRUE}, {u"pa55word", FALSE}, {u"Pa55wor", FALSE}, {u"Pa55word!", FALSE}, {u"", FALSE}};
  for (const auto& c : cases) EXPECT_EQ(CheckDevicePassword(printer, c.typed), c.match);
  // The stored value holds no trace of the password's code units, and a
  // second store of the same password has another salt.
  std::vector<BYTE> first(128), second(128);
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(DEVICE_PASSWORD_VALUE), &type, first.data(), 128, &needed),
            ERROR_SUCCESS);
  first.resize(needed);
  const std::u16string password = u"Pa55word";
  const auto* bytes = reinterpret_cast<const BYTE*>(password.data());
  EXPECT_EQ(std::search(first.begin(), first.end(), bytes, bytes + 8), first.end());
  ASSERT_TRUE(StoreDevicePassword(printer, u"Pa55word"));
  ASSERT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(DEVICE_PASSWORD_VALUE), &type, second.data(), 128, &needed),
            ERROR_SUCCESS);
  second.resize(needed);
  EXPECT_NE(first, second);
  EXPECT_TRUE(CheckDevicePassword(printer, u"Pa55word"));
  // Only 12 characters count, as the dialog takes no more.
  ASSERT_TRUE(StoreDevicePassword(printer, u"abcdefghijklXYZ"));
  EXPECT_TRUE(CheckDevicePassword(printer, u"abcdefghijkl"));
  // A damaged value matches nothing, not even the empty password.
  const BYTE junk[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(DEVICE_PASSWORD_VALUE), REG_BINARY, const_cast<LPBYTE>(junk),
                            5),
            ERROR_SUCCESS);
  EXPECT_FALSE(CheckDevicePassword(printer, u""));
  // The empty password removes the value.
  ASSERT_TRUE(StoreDevicePassword(printer, u""));
  EXPECT_TRUE(CheckDevicePassword(printer, u""));
  // A user's handle may not store one.
  kp::set_administrator(false);
  HANDLE user = Open(PRINTER_ACCESS_USE);
  EXPECT_FALSE(StoreDevicePassword(user, u"mine"));
  kp::set_administrator(true);
  EXPECT_TRUE(CheckDevicePassword(printer, u""));
}

TEST_F(DevicePasswordTest, ConvertingAFieldKeepsItsPasswordAndEmptiesIt) {
  HANDLE printer = Open(PRINTER_ALL_ACCESS);
  std::vector<BYTE> block(4472, 0);
  EXPECT_FALSE(ConvertDevicePasswordField(printer, block.data())) << "an empty field: nothing to convert";
  // All ones: the complemented empty password.
  std::memset(block.data() + DEVICE_PASSWORD_FIELD_OFFSET, 0xFF, 26);
  EXPECT_TRUE(ConvertDevicePasswordField(printer, block.data()));
  EXPECT_EQ(std::vector<BYTE>(block.begin() + DEVICE_PASSWORD_FIELD_OFFSET, block.begin() + 4466),
            std::vector<BYTE>(26, 0));
  EXPECT_TRUE(CheckDevicePassword(printer, u""));
  const std::u16string password = u"thirteenchars";  // 13 units: the field's whole width
  for (int i = 0; i < 13; ++i) {
    block[DEVICE_PASSWORD_FIELD_OFFSET + 2 * i] = static_cast<BYTE>(~(password[i] & 0xFF));
    block[DEVICE_PASSWORD_FIELD_OFFSET + 2 * i + 1] = static_cast<BYTE>(~(password[i] >> 8));
  }
  EXPECT_TRUE(ConvertDevicePasswordField(printer, block.data()));
  EXPECT_EQ(block[DEVICE_PASSWORD_FIELD_OFFSET], 0);
  EXPECT_TRUE(CheckDevicePassword(printer, u"thirteenchar")) << "the dialog's 12 characters";
  EXPECT_FALSE(CheckDevicePassword(printer, u""));
}

}  // namespace
