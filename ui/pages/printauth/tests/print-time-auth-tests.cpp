// The print-time identification dialog. Jobs printed through printer DCs of
// the sample printer (kemaroiu as its configuration file) with the prompt
// switch on open the dialog at the start of the document; the test driver
// types into it as a person would, and the printed job's PJL header shows
// what reached the printer. The dialog's own rules (masking, the choice
// lock, the keep switch, the lengths and characters of the texts) are
// checked on the dialog opened directly over the printer's settings.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/controls.h>
#include <win/ui.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/text-codec.h"
#include "kemaro/drvcore/user-settings-store.h"
#include "kemaro/testing.h"
#include "kemaro/ui/ui-utilities.h"
#include "page-test-support.h"
#include "print-time-auth.h"

namespace kp = kemaro::platform;
using namespace ui_testing;
using namespace page_testing;

namespace {

std::u16string Decoded(const std::u16string& encoded) {
  LPWSTR text = nullptr;
  if (!TextCodecProcessText(TEXT_CODEC_DECODE, encoded.c_str(), &text)) return u"<not decodable>";
  std::u16string result(text);
  GlobalFree(text);
  return result;
}

std::u16string RecordText(const BYTE* record, size_t offset) {
  std::u16string text;
  for (size_t i = offset; i + 1 < USER_SETTING_RECORD_BYTES; i += 2) {
    char16_t c = 0;
    std::memcpy(&c, record + i, sizeof c);
    if (!c) break;
    text += c;
  }
  return text;
}

// The value of one PJL line of the job ("" when the line is missing).
std::string PjlValue(const std::string& job, const std::string& key, bool* found) {
  const std::string prefix = "@PJL SET " + key + "=";
  const size_t at = job.find(prefix);
  *found = at != std::string::npos;
  if (!*found) return {};
  const size_t end = job.find('\n', at);
  std::string value = job.substr(at + prefix.size(), end - at - prefix.size());
  // Texts are written in double quotes.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

class PrintTimeAuthTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    printer_ = Open(PRINTER_ALL_ACCESS);
    ASSERT_TRUE(printer_);
    model_ = ModelOpen(printer_);
    ASSERT_TRUE(model_);
  }
  void TearDown() override {
    if (model_) ModelClose(model_);
    PageTest::TearDown();
  }

  // The printer's stored printer data block with some settings changed.
  void StorePrinterData(std::initializer_list<std::pair<WORD, LONG>> values) {
    std::vector<BYTE> block(PRINTER_DATA_BLOCK_BYTES);
    ASSERT_TRUE(LoadPrinterDataBlock(printer_, block.data(), model_));
    for (const auto& [id, value] : values) {
      WORD type = 0;
      DWORD length = 0;
      SETTING_VALUE slot = 0;
      std::vector<BYTE> devmode = DefaultDevmode(printer_);
      ASSERT_EQ(GetEffectiveSettingValue(id, Dm(devmode), block.data(), &type, &length, &slot), 0) << id;
      ASSERT_TRUE(WriteSettingLong(devmode.data(), block.data(), id, type, value)) << id;
    }
    ASSERT_TRUE(SavePrinterDataBlock(printer_, block.data(), TRUE));
  }

  // Prints one page; the job file's bytes, or "" when StartDoc failed.
  std::string Print(int* startDoc = nullptr) {
    std::vector<BYTE> devmode = DefaultDevmode(printer_);
    const std::vector<uint8_t> job = PrintOnePage(kPrinter, devmode, u"Expenses", startDoc);
    return std::string(job.begin(), job.end());
  }

  // Runs `steps` in the dialog when it opens during the next job; false
  // when it never opened.
  void WhenTheDialogOpens(std::function<void(HWND dialog)> steps) {
    opened_ = false;
    kp::on_modal_idle(DialogTitle(3550), [this, steps](HWND dialog) {
      opened_ = true;
      steps(dialog);
    });
  }

  BYTE* StoredUserRecord() {
    std::memset(record_, 0, sizeof record_);
    EXPECT_TRUE(ReadUserSettingInfo(printer_, record_, USER_SETTING_KIND_WHOLE));
    return record_;
  }

  HANDLE printer_ = nullptr;
  ModelHandle* model_ = nullptr;
  bool opened_ = false;
  BYTE record_[USER_SETTING_RECORD_BYTES] = {};
};

TEST_F(PrintTimeAuthTest, AJobWithThePromptOnCarriesTheTypedIdentificationAndTheUserRecordKeepsNoPassword) {
  StorePrinterData({{5164, 1}, {5168, 1}});
  WhenTheDialogOpens([](HWND dialog) {
    // Choice 0 shows the user ID, password and account; the second ID's
    // fields are hidden.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1343)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 3531)));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 3552), static_cast<UINT>(BST_CHECKED));
    // Without a user ID OK cannot be pressed.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1092)));
    TypeAndTab(dialog, 1343, u"alice");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1092)));
    TypeAndTab(dialog, 1347, u"S3CRET");
    TypeAndTab(dialog, 3523, u"ACCOUNT 7");
    ScreenshotIfAsked(dialog, "print-time-auth.png");
    Press(dialog, 1092);
  });
  int started = 0;
  const std::string job = Print(&started);
  ASSERT_TRUE(opened_) << "the prompt setting opens the dialog at the start of the document";
  ASSERT_GT(started, 0);
  ASSERT_FALSE(job.empty());
  bool found = false;
  EXPECT_EQ(PjlValue(job, "USERID", &found), "alice");
  EXPECT_TRUE(found);
  EXPECT_EQ(PjlValue(job, "ACCOUNT", &found), "ACCOUNT 7");
  const std::string password = PjlValue(job, "USERPASSWORD", &found);
  ASSERT_TRUE(found);
  // The password travels as the driver keeps it: encoded, never in clear.
  EXPECT_EQ(job.find("S3CRET"), std::string::npos);
  EXPECT_EQ(Decoded(std::u16string(password.begin(), password.end())), u"S3CRET");
  EXPECT_FALSE(PjlValue(job, "SECONDID", &found).size() || found) << "choice 0 sends no second ID";

  // The user's record keeps the user ID for the next job, not the password
  // nor the account.
  BYTE* record = StoredUserRecord();
  EXPECT_EQ(RecordText(record, 642), u"alice");
  EXPECT_EQ(RecordText(record, 708), u"") << "password of the user ID";
  EXPECT_EQ(RecordText(record, 742), u"") << "account";

  // The next job starts with the kept user ID and an empty password.
  std::u16string shownId = u"?", shownPassword = u"?";
  WhenTheDialogOpens([&](HWND dialog) {
    shownId = ControlText(dialog, 1343);
    shownPassword = ControlText(dialog, 1347);
    TypeAndTab(dialog, 1347, u"OTHER1");
    Press(dialog, 1092);
  });
  const std::string second = Print();
  ASSERT_TRUE(opened_);
  EXPECT_EQ(shownId, u"alice");
  EXPECT_EQ(shownPassword, u"");
  EXPECT_EQ(PjlValue(second, "USERID", &found), "alice");
  EXPECT_EQ(PjlValue(second, "ACCOUNT", &found), "");
}

TEST_F(PrintTimeAuthTest, CancelWarnsAndTheJobIsNotPrinted) {
  StorePrinterData({{5164, 1}});
  const std::u16string before = RecordText(StoredUserRecord(), 642);
  WhenTheDialogOpens([](HWND dialog) {
    TypeAndTab(dialog, 1343, u"bob");
    kp::reset_message_boxes();
    Press(dialog, 1091);
  });
  int started = 1;
  const std::string job = Print(&started);
  ASSERT_TRUE(opened_);
  EXPECT_LE(started, 0) << "the document does not start";
  EXPECT_EQ(job.find("@PJL"), std::string::npos) << "nothing reached the printer";
  const auto boxes = kp::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Printer Settings");
  EXPECT_EQ(boxes[0].flags & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_NE(boxes[0].text.find(u"not printed"), std::u16string::npos) << Narrow(boxes[0].text);
  EXPECT_EQ(RecordText(StoredUserRecord(), 642), before) << "the user record stays as it was";
}

TEST_F(PrintTimeAuthTest, TheSwitchOfTheOtherModeDoesNotAsk) {
  // Mode 1 asks by setting 5165; 5164 of mode 0 is on but not the one in
  // force, so the job prints without a dialog.
  StorePrinterData({{5163, 1}, {5164, 1}, {5165, 0}});
  WhenTheDialogOpens([](HWND dialog) { EndDialog(dialog, 0); });
  const std::string job = Print();
  EXPECT_FALSE(opened_);
  EXPECT_NE(job.find("@PJL"), std::string::npos);
  kp::reset_ui_driver();
}

// ---- the dialog on its own ---------------------------------------------------------------------

class AuthDialogTest : public PrintTimeAuthTest {
 protected:
  void SetUp() override {
    PrintTimeAuthTest::SetUp();
    settings_ = DefaultDevmode(printer_);
    settings_.resize(FULL_SETTINGS_BUFFER_BYTES);
    printerData_.resize(PRINTER_DATA_BLOCK_BYTES);
    ASSERT_TRUE(LoadPrinterDataBlock(printer_, printerData_.data(), model_));
    data_ = PrintTimeAuthData{};
    data_.printer = printer_;
    data_.settings = settings_.data();
    data_.printerData = printerData_.data();
    data_.model = model_;
    data_.modeFlag = 1;
    Set(5168, 1);  // keep the entries
  }

  void Set(WORD id, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(GetEffectiveSettingValue(id, Dm(settings_), printerData_.data(), &type, &length, &slot), 0) << id;
    ASSERT_TRUE(WriteSettingLong(settings_.data(), printerData_.data(), id, type, value)) << id;
  }
  LONG Get(WORD id) {
    LONG value = -1;
    EXPECT_TRUE(ReadSettingLong(settings_.data(), printerData_.data(), id, &value)) << id;
    return value;
  }
  void SetText(WORD id, const char16_t* text) {
    ASSERT_EQ(SetSettingAs(Dm(settings_), printerData_.data(), id, SETTING_TYPE_TEXT, text), 0) << id;
  }
  std::u16string Text(WORD id) {
    auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(Dm(settings_), printerData_.data(), id, SETTING_TYPE_TEXT));
    return text ? std::u16string(text) : std::u16string();
  }

  // Opens the dialog, runs `steps` and answers what the dialog ended with
  // (-2 when it never opened; the steps end it or it is cancelled).
  // `ends`: the steps end the dialog themselves.
  INT_PTR Run(std::function<void(HWND dialog)> steps, bool ends = false) {
    bool ran = false;
    kp::on_modal_idle(DialogTitle(3550), [&](HWND dialog) {
      ran = true;
      steps(dialog);
      if (!ends) EndDialog(dialog, 7);
    });
    const INT_PTR answer = ShowPrintTimeAuthDialog(nullptr, &data_);
    return ran ? answer : -2;
  }

  std::vector<BYTE> settings_, printerData_;
  PrintTimeAuthData data_{};
};

TEST_F(AuthDialogTest, TypedCharactersAreMaskedByTheHideSettingsOfTheMode) {
  const struct {
    DWORD modeFlag;
    LONG s5170, s5171, s5172;
    bool ids, account;
  } cases[] = {
      {1, 0, 0, 0, false, false}, {1, 1, 0, 0, true, false}, {1, 0, 0, 1, false, true},
      {1, 0, 1, 0, false, false},  // 5171 is the other mode's
      {0, 1, 0, 1, false, false}, {0, 0, 1, 0, true, true},
  };
  for (const auto& c : cases) {
    data_.modeFlag = c.modeFlag;
    Set(5170, c.s5170);
    Set(5171, c.s5171);
    Set(5172, c.s5172);
    Set(5169, 1);
    Run([&](HWND dialog) {
      const auto mask = [&](int id) { return SendDlgItemMessageW(dialog, id, EM_GETPASSWORDCHAR, 0, 0); };
      EXPECT_EQ(mask(1343), c.ids ? u'*' : 0) << c.modeFlag << c.s5170 << c.s5171 << c.s5172;
      EXPECT_EQ(mask(3531), c.ids ? u'*' : 0);
      EXPECT_EQ(mask(3523), c.account ? u'*' : 0);
      // The passwords are masked by their template style whatever the settings say.
      EXPECT_NE(GetWindowLongW(GetDlgItem(dialog, 1347), GWL_STYLE) & ES_PASSWORD, 0);
    });
  }
}

TEST_F(AuthDialogTest, TheChoiceLockKeepsTheFirstKindOfId) {
  Set(5183, 1);
  data_.choiceLock = 1;
  Run([&](HWND dialog) {
    EXPECT_EQ(IsDlgButtonChecked(dialog, 3552), static_cast<UINT>(BST_CHECKED));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 3552)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 3553)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1343)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 3531)));
    // Even a click that reaches the button leaves the choice alone.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(3553, BN_CLICKED), 0);
    EXPECT_EQ(Get(5183), 0);
  });
  EXPECT_EQ(Get(5183), 0);

  // Without the lock the second kind of ID can be chosen.
  data_.choiceLock = 0;
  Run([&](HWND dialog) {
    Press(dialog, 3553);
    EXPECT_EQ(Get(5183), 1);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 3531)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1343)));
  });
}

TEST_F(AuthDialogTest, WithoutTheKeepSettingEveryJobStartsFromTheDefaults) {
  SetText(5174, u"kept");
  SetText(5176, u"ACC");
  Set(5183, 1);
  // Mode flag 1 reads 5168; mode flag 0 reads 5169.
  for (DWORD modeFlag : {1u, 0u}) {
    data_.modeFlag = modeFlag;
    Set(modeFlag ? 5168 : 5169, 0);
    Set(modeFlag ? 5169 : 5168, 1);
    SetText(5174, u"kept");
    Set(5183, 1);
    std::u16string shown = u"?";
    Run([&](HWND dialog) { shown = ControlText(dialog, 1343); });
    EXPECT_EQ(shown, u"") << modeFlag;
    EXPECT_EQ(Text(5174), u"") << modeFlag;
    EXPECT_EQ(Text(5176), u"");
    EXPECT_EQ(Get(5183), 0) << "the choice goes back to the model's default";
  }
  // With it the entries stay.
  Set(5168, 1);
  data_.modeFlag = 1;
  SetText(5174, u"kept");
  std::u16string shown;
  Run([&](HWND dialog) { shown = ControlText(dialog, 1343); });
  EXPECT_EQ(shown, u"kept");
}

TEST_F(AuthDialogTest, APasswordIsStoredEncodedAndShownDecoded) {
  EXPECT_EQ(Run([&](HWND dialog) {
              TypeAndTab(dialog, 1343, u"carol");
              TypeAndTab(dialog, 1347, u"PIN 42");
              Press(dialog, 1092);
            }, true),
            1);
  const std::u16string stored = Text(5175);
  EXPECT_NE(stored, u"PIN 42");
  EXPECT_EQ(Decoded(stored), u"PIN 42");
  std::u16string shown;
  Run([&](HWND dialog) { shown = ControlText(dialog, 1347); });
  EXPECT_EQ(shown, u"PIN 42");
}

TEST_F(AuthDialogTest, OkWithTheSecondKindClearsTheFirstKindsEntries) {
  SetText(5174, u"dave");
  SetText(5176, u"ACC");
  EXPECT_EQ(Run([&](HWND dialog) {
              Press(dialog, 3553);
              // No second ID yet: OK and its password wait for one.
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1092)));
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 3532)));
              TypeAndTab(dialog, 3531, u"D 900");
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1092)));
              TypeAndTab(dialog, 3532, u"0042");
              ScreenshotIfAsked(dialog, "print-time-auth-second.png");
              Press(dialog, 1092);
            }, true),
            1);
  EXPECT_EQ(Get(5183), 1);
  EXPECT_EQ(Text(5184), u"D 900");
  EXPECT_EQ(Decoded(Text(5185)), u"0042");
  EXPECT_EQ(Text(5174), u"");
  EXPECT_EQ(Text(5175), u"");
  EXPECT_EQ(Text(5176), u"");
}

TEST_F(AuthDialogTest, TextsBreakingTheirRulesAreRefused) {
  // The model gives the user ID at most 31 characters, one fewer than the
  // field takes: the 32nd keystroke is undone at once.
  const std::u16string longest(31, u'x');
  Run([&](HWND dialog) {
    TypeAndTab(dialog, 1343, longest + u"y");
    EXPECT_EQ(ControlText(dialog, 1343), longest);
    EXPECT_EQ(Text(5174), longest);
  });
  // A character outside the field's classes keeps the stored text and
  // shows the field's warning with the model's lengths.
  SetText(5174, u"erin");
  kp::reset_message_boxes();
  Run([&](HWND dialog) {
    TypeAndTab(dialog, 1343, u"erin!");
    EXPECT_EQ(ControlText(dialog, 1343), u"erin") << "the stored text is shown again";
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1343)) << "the focus comes back";
    // A password of small letters breaks its classes (blank, digits, capitals).
    TypeAndTab(dialog, 1347, u"secret");
  });
  const auto boxes = kp::message_box_history();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Printer Settings");
  EXPECT_NE(boxes[0].text.find(u"User ID"), std::u16string::npos) << Narrow(boxes[0].text);
  EXPECT_NE(boxes[0].text.find(u"31"), std::u16string::npos) << Narrow(boxes[0].text);
  EXPECT_NE(boxes[1].text.find(u"Password"), std::u16string::npos) << Narrow(boxes[1].text);
  EXPECT_EQ(Text(5174), u"erin");
  EXPECT_EQ(Text(5175), u"") << "the refused password was not kept";
}

}  // namespace
