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
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device-pages.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/job-user.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"
#include "page-test-support.h"

using namespace ui_testing;
using namespace page_testing;
namespace kp = kemaro::platform;

namespace {

// The device settings' switches are bytes, the other numbers words.
LONG Number(const StoredPrinterData& stored, WORD id) {
  return stored.Number(id, id == 5138 || id == 5163 || id == 5186 ? SETTING_TYPE_BYTE : SETTING_TYPE_WORD);
}

class DevicePagesTest : public SampleModelTest {
 protected:
  StoredPrinterData Stored() { return ReadStoredPrinterData(OpenModel()); }

  // The printer's properties with `steps` run once the sheet is up.
  BOOL Properties(const std::function<void(HWND sheet)>& steps, DWORD access = PRINTER_ALL_ACCESS) {
    return RunProperties(GetParam().printer, steps, access);
  }
};

TEST_P(DevicePagesTest, TheSheetShowsTheConfigurationAndOptionsPages) {
  Properties([&](HWND sheet) {
    EXPECT_EQ(TabCaptions(sheet), (std::vector<std::u16string>{u"Configuration", u"Options"}));
    HWND config = ShowPage(sheet, u"Configuration");
    ASSERT_TRUE(config);
    EXPECT_TRUE(GetDlgItem(config, 3474));
    ScreenshotIfAsked(sheet, Shot("device-configuration.png"));
    HWND options = ShowPage(sheet, u"Options");
    ASSERT_TRUE(options);
    ScreenshotIfAsked(sheet, Shot("device-options.png"));
    Press(sheet, IDCANCEL);
  });
}


// The identification on the configuration page: the mode picks which ID
// source and text the controls show; OK stores them, Cancel stores nothing.
TEST_P(DevicePagesTest, TheIdentificationAndDeviceSettingAreStoredByOkOnly) {
  const StoredPrinterData before = Stored();
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    Properties([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Configuration");
      ASSERT_TRUE(page);
      HWND source = GetDlgItem(page, 1061), id = GetDlgItem(page, 1343);
      EXPECT_EQ(ComboSelection(GetDlgItem(page, 3474)), u"Off");
      // Mode 0 with the log-on name: these models make no ID of the user
      // and host names (no capability 0x1000000), so the edit shows nothing.
      EXPECT_EQ(ComboSelection(source), u"Log-on Name");
      EXPECT_EQ(WindowText(id), u"");
      // The per-user mode: the combo box shows the personal ID source.
      ChooseComboEntry(page, GetDlgItem(page, 3474), u"On");
      EXPECT_EQ(WindowText(GetDlgItem(page, 1298)), u"User ID Source (Personal):");
      EXPECT_EQ(ComboSelection(source), u"Custom ID") << "the personal source's default";
      EXPECT_EQ(WindowText(GetDlgItem(page, 1299)), u"Custom ID (Personal):");
      EXPECT_FALSE(GetWindowLongW(id, GWL_STYLE) & ES_READONLY);
      TypeOver(id, u"ALICE");
      // Back to the log-on name and to the custom ID again: the text stays.
      ChooseComboEntry(page, source, u"Log-on Name");
      EXPECT_EQ(WindowText(id), u"");
      ChooseComboEntry(page, source, u"Custom ID");
      EXPECT_EQ(WindowText(id), u"ALICE");
      ChooseComboEntry(page, GetDlgItem(page, 1063), u"Locked");
      ScreenshotIfAsked(sheet, Shot("device-configuration-personal.png"));
      Press(sheet, button);
    });
    StoredPrinterData after = Stored();
    if (button == IDCANCEL) {
      EXPECT_EQ(after.block, before.block) << "Cancel stores nothing";
      continue;
    }
    EXPECT_EQ(Number(after, 5163), 1);
    EXPECT_EQ(Number(after, 5178), 7);
    EXPECT_EQ(after.Text(5150), u"ALICE");
    EXPECT_EQ(after.Text(5121), u"") << "the printer-wide ID is untouched";
    EXPECT_EQ(Number(after, 5138), 1);
  }
}

// The printer-wide ID text and its limit: the model's range of 5121 (31
// bytes) limits the edit.
TEST_P(DevicePagesTest, ThePrinterWideCustomIdIsLimitedByTheModelsRange) {
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Configuration");
    ASSERT_TRUE(page);
    HWND id = GetDlgItem(page, 1343);
    ChooseComboEntry(page, GetDlgItem(page, 1061), u"Custom ID");
    EXPECT_EQ(WindowText(GetDlgItem(page, 1299)), u"Custom ID:");
    TypeOver(id, u"0123456789012345678901234567890123456789");
    EXPECT_EQ(WindowText(id), u"0123456789012345678901234567890") << "31 characters";
    Press(sheet, IDOK);
  });
  EXPECT_EQ(Stored().Text(5121), u"0123456789012345678901234567890");
}

// Without permission to change the printer, mode 0 shows the ID controls and
// the defaults button disabled; in mode 1 they stay usable and the defaults
// button resets only the personal settings.
TEST_P(DevicePagesTest, AUserWithoutPermissionKeepsOnlyThePersonalIdentification) {
  // An administrator sets a printer-wide ID and the per-user mode... first
  // mode 0 with a custom ID.
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Configuration");
    ChooseComboEntry(page, GetDlgItem(page, 1061), u"Custom ID");
    TypeOver(GetDlgItem(page, 1343), u"OFFICE");
    Press(sheet, IDOK);
  });
  kp::set_administrator(false);
  Properties(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Configuration");
        ASSERT_TRUE(page);
        EXPECT_EQ(WindowText(GetDlgItem(page, 1343)), u"OFFICE");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1061)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1343)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1299)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1090)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1064))) << "the dialogs' buttons stay";
        ScreenshotIfAsked(sheet, Shot("device-configuration-user.png"));
        Press(sheet, IDCANCEL);
      },
      PRINTER_ACCESS_USE);
  kp::set_administrator(true);
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Configuration");
    ChooseComboEntry(page, GetDlgItem(page, 3474), u"On");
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
        TypeOver(id, u"BOB");
        EXPECT_EQ(WindowText(id), u"BOB");
        ChooseComboEntry(page, GetDlgItem(page, 1061), u"Log-on Name");
        // Restore defaults: the personal ID text and source go back to the
        // model's defaults.
        Press(page, 1090);
        EXPECT_EQ(ComboSelection(GetDlgItem(page, 1061)), u"Custom ID");
        EXPECT_EQ(WindowText(id), u"");
        Press(sheet, IDCANCEL);
      },
      PRINTER_ACCESS_USE);
  kp::set_administrator(true);
  StoredPrinterData stored = Stored();
  EXPECT_EQ(stored.Text(5121), u"OFFICE") << "the printer-wide ID is the administrator's";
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
      StoredPrinterData reset = Stored();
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
      kp::on_modal_idle(DialogTitle(DEVICE_PASSWORD_TEMPLATE), [&](HWND dialog) {
        asked = true;
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED) << "the switch changed while asking";
        ScreenshotIfAsked(dialog, Shot("device-password.png"));
        for (size_t i = 0; i < c.typed.size(); ++i) {
          TypeOver(GetDlgItem(dialog, 3501), c.typed[i]);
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
    StoredPrinterData stored = Stored();
    EXPECT_EQ(Number(stored, 5186), c.stored);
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
    StoredPrinterData old = Stored();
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
    kp::on_modal_idle(DialogTitle(DEVICE_PASSWORD_TEMPLATE), [&](HWND dialog) {
      TypeOver(GetDlgItem(dialog, 3501), u"legacy12");
      Press(dialog, IDOK);
    });
    ASSERT_TRUE(kp::click(GetDlgItem(page, 3476)));
    kp::pump_until_idle();
    EXPECT_EQ(SendMessageW(GetDlgItem(page, 3476), BM_GETCHECK, 0, 0), BST_CHECKED);
    Press(sheet, IDCANCEL);
  });
  EXPECT_TRUE(CheckDevicePassword(printer, u"legacy12"));
  StoredPrinterData stored = Stored();
  for (int i = 0; i < 2 * DEVICE_PASSWORD_FIELD_UNITS; ++i)
    ASSERT_EQ(stored.block[DEVICE_PASSWORD_FIELD_OFFSET + i], 0) << "cleared even though the sheet was cancelled";
}

// The options page: the tray list starts on the first tray in use, the tray
// paper combos follow the tray chosen, a user paper type has its name, the
// installed options list sets the options; OK stores, Cancel does not.
TEST_P(DevicePagesTest, TheOptionsPageStoresTrayPaperAndOptionsByOkOnly) {
  const StoredPrinterData before = Stored();
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    Properties([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Options");
      ASSERT_TRUE(page);
      HWND trays = GetDlgItem(page, 1739);
      ASSERT_TRUE(trays);
      // The colour model lists the optional tray 3 first; it is not
      // installed, so the page starts on tray 1.
      EXPECT_EQ(ListSelection(trays).substr(0, 6), u"Tray 1");
      EXPECT_EQ(WindowText(GetDlgItem(page, 1745)), u"Tray 1 Paper Size:");
      LRESULT tray2 = -1;
      for (LRESULT row = 0; row < SendMessageW(trays, LB_GETCOUNT, 0, 0); ++row) {
        WCHAR text[256] = {};
        SendMessageW(trays, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
        if (std::u16string(text).rfind(u"Tray 2", 0) == 0) tray2 = row;
      }
      ASSERT_GE(tray2, 0);
      SelectListRow(page, trays, tray2);
      EXPECT_EQ(WindowText(GetDlgItem(page, 1745)), u"Tray 2 Paper Size:");
      EXPECT_EQ(WindowText(GetDlgItem(page, 1747)), u"Tray 2 Paper Type:");
      HWND size = GetDlgItem(page, 1743), type = GetDlgItem(page, 1741), name = GetDlgItem(page, 1752);
      ChooseComboEntry(page, size, u"Letter");
      // The custom size is shown, but not to be chosen by hand.
      const std::u16string letter = ComboSelection(size);
      const LRESULT custom = SendMessageW(size, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(u"Custom Size"));
      if (custom >= 0) {
        SendMessageW(size, CB_SETCURSEL, custom, 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(1743, CBN_SELENDOK), reinterpret_cast<LPARAM>(size));
        kp::pump_until_idle();
        EXPECT_EQ(ComboSelection(size), letter) << "the custom size is refused";
      }
      EXPECT_FALSE(IsWindowEnabled(name)) << "plain paper has no name of its own";
      ChooseComboEntry(page, type, u"User Type 1");
      ASSERT_TRUE(IsWindowEnabled(name));
      TypeOver(name, u"Glossy");
      ChooseComboEntry(page, GetDlgItem(page, 1744), u"Long Edge First");
      // An installed option: the duplex unit's row, then its value.
      HWND options = GetDlgItem(page, 1046);
      LRESULT duplex = -1;
      for (LRESULT row = 0; row < SendMessageW(options, LB_GETCOUNT, 0, 0); ++row) {
        WCHAR text[256] = {};
        SendMessageW(options, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
        if (std::u16string(text).rfind(u"Duplex Unit", 0) == 0) duplex = row;
      }
      ASSERT_GE(duplex, 0);
      SelectListRow(page, options, duplex);
      EXPECT_EQ(WindowText(GetDlgItem(page, 3741)), u"Duplex Unit:");
      ChooseComboEntry(page, GetDlgItem(page, 3742), u"Not Installed");
      ScreenshotIfAsked(sheet, Shot("device-options-tray2.png"));
      Press(sheet, button);
    });
    StoredPrinterData after = Stored();
    if (button == IDCANCEL) {
      EXPECT_EQ(after.block, before.block) << "Cancel stores nothing";
      continue;
    }
    EXPECT_EQ(Number(after, 8208), 3);
    EXPECT_EQ(Number(after, 6147), 1) << "tray 2 holds Letter";
    EXPECT_EQ(Number(after, 6162), 2);
    EXPECT_EQ(Number(after, 6177), 13);
    EXPECT_EQ(after.Text(6401), u"Glossy");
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
    StoredPrinterData seeded = Stored();
    ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(seeded.settings.data()), seeded.block.data(), 8209,
                           SETTING_TYPE_TEXT, u"192.0.2.7"),
              0);
    ASSERT_TRUE(SavePrinterDataBlock(OpenModel(PRINTER_ALL_ACCESS), seeded.block.data(), TRUE));
  }
  const StoredPrinterData before = Stored();
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Options");
    ASSERT_TRUE(page);
    HWND address = GetDlgItem(page, 1750);
    EXPECT_EQ(WindowText(address), u"192.0.2.7");
    // Where devattr is found, the sample printer's file port has no
    // address and devattr asks for the printer in its wizard: the person
    // cancels it. Either way no device answers.
    kp::on_modal_idle(u"Find the Printer", [&](HWND found) {
      ASSERT_TRUE(kp::click(GetDlgItem(found, IDCANCEL)));
      kp::pump_until_idle();
    });
    Press(page, 1749);
    EXPECT_EQ(WindowText(address), u"") << "the edit is emptied for the query";
    Press(sheet, IDCANCEL);
  });
  EXPECT_EQ(Stored().block, before.block) << "a failed query changes nothing";
  Properties([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Options");
    ASSERT_TRUE(page);
    HWND address = GetDlgItem(page, 1750);
    EXPECT_EQ(WindowText(address), u"192.0.2.7");
    ChooseComboEntry(page, GetDlgItem(page, 1744), u"Long Edge First");
    EXPECT_EQ(WindowText(address), u"");
    Press(sheet, IDOK);
  });
  EXPECT_EQ(Stored().Text(8209), u"");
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
      kp::on_modal_idle(DialogTitle(c.dialogTemplate), [&](HWND dialog) {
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

class IdentificationDialogTest : public PageTest {
 protected:
  // The monochrome model with the identification in dialog 47 (capability
  // 0x2000000) and the ID of the user and host names (0x1000000), made by
  // the tests' build from the sample model's description.
  void SetUp() override {
    PageTest::SetUp();
    InstallModelPrinter(kIdPrinter, u"Kemaro VK4200ID", "VK4200ID", kemaro::sample::kPortName);
  }
  StoredPrinterData Stored() { return ReadStoredPrinterData(OpenNamed(kIdPrinter)); }
  void Properties(const std::function<void(HWND sheet)>& steps, DWORD access = PRINTER_ALL_ACCESS) {
    RunProperties(kIdPrinter, steps, access);
  }
};

TEST_F(IdentificationDialogTest, TheIdentificationMovesIntoItsDialogAndAnEmptyIdIsRefused) {
  WCHAR user[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  ASSERT_TRUE(GetJobUserName(user, &size));
  const StoredPrinterData before = Stored();
  for (int button : {UI_ID_CANCEL_BUTTON, UI_ID_OK_BUTTON}) {
    SCOPED_TRACE(button == UI_ID_OK_BUTTON ? "OK" : "Cancel");
    kp::reset_message_boxes();
    bool opened = false;
    Properties([&](HWND sheet) {
      EXPECT_EQ(TabCaptions(sheet), (std::vector<std::u16string>{u"Configuration", u"Options"}));
      HWND page = ShowPage(sheet, u"Configuration");
      ASSERT_TRUE(page);
      EXPECT_TRUE(GetDlgItem(page, 3581)) << "page 46";
      EXPECT_FALSE(GetDlgItem(page, 1061));
      ScreenshotIfAsked(sheet, "VK4200ID-device-configuration.png");
      kp::on_modal_idle(DialogTitle(DEVICE_ID_TEMPLATE), [&](HWND dialog) {
        opened = true;
        HWND source = GetDlgItem(dialog, 1061), id = GetDlgItem(dialog, 1343);
        EXPECT_EQ(ComboSelection(source), u"Log-on Name");
        // The log-on name alone (capability 0x2000000), not to be edited.
        EXPECT_EQ(WindowText(id), std::u16string(user));
        EXPECT_TRUE(GetWindowLongW(id, GWL_STYLE) & ES_READONLY);
        ScreenshotIfAsked(dialog, "VK4200ID-identification.png");
        ChooseComboEntry(dialog, source, u"Custom ID");
        EXPECT_EQ(WindowText(id), u"");
        EXPECT_FALSE(GetWindowLongW(id, GWL_STYLE) & ES_READONLY);
        // No ID and nobody asked for it at print time: refused.
        Press(dialog, UI_ID_OK_BUTTON);
        ASSERT_EQ(kp::message_box_history().size(), 1u);
        EXPECT_EQ(kp::message_box_history()[0].text, u"Enter a user ID, or choose to be asked for it when printing.");
        EXPECT_EQ(kp::find_dialog(DEVICE_ID_TEMPLATE), dialog) << "the dialog stays open";
        TypeOver(id, u"CARLA");
        Press(dialog, button);
      });
      Press(page, 3581);
      Press(sheet, IDOK);
    });
    EXPECT_TRUE(opened);
    StoredPrinterData after = Stored();
    if (button == UI_ID_CANCEL_BUTTON) {
      EXPECT_EQ(Number(after, 5127), Number(before, 5127));
      EXPECT_EQ(after.Text(5121), before.Text(5121));
      continue;
    }
    EXPECT_EQ(Number(after, 5127), 7);
    EXPECT_EQ(after.Text(5121), u"CARLA");
  }
}

TEST_F(IdentificationDialogTest, WithoutPermissionInModeZeroTheDialogShowsTheIdDisabled) {
  kp::set_administrator(false);
  bool opened = false;
  Properties(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Configuration");
        ASSERT_TRUE(page);
        kp::on_modal_idle(DialogTitle(DEVICE_ID_TEMPLATE), [&](HWND dialog) {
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

INSTANTIATE_TEST_SUITE_P(BothModels, DevicePagesTest, ::testing::ValuesIn(kSampleModels), SampleModelName);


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
