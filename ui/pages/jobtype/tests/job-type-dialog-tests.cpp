// The job-type detail dialogs as modal dialogs over a UI session of the
// sample printer, opened with DialogBoxParamW as the paper page opens them
// and driven as a person would: typing into the fields and moving on with
// Tab, leaving by OK (the validation query) or Cancel (PSN_RESET).
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/prsht.h>
#include <win/ui.h>

#include <functional>
#include <string>
#include <vector>

#include "job-type-dialogs.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "page-test-support.h"

using namespace ui_testing;
using namespace page_testing;
namespace kp = kemaro::platform;

namespace {

constexpr WORD kJobType = 334;
constexpr WORD kHour = 451;
constexpr WORD kMinute = 452;

TEST(JobTypeDialogs, EachJobTypeWithDetailsHasItsDialog) {
  const struct {
    LONG jobType;
    LONG index;
    WORD templateId;
    DLGPROC procedure;
    DWORD help;
  } cases[] = {{1, 22, 533, JobTypeDialog22Proc, 90080},
               {2, 42, 3340, JobTypeDialog42Proc, 90150},
               {3, 44, 3400, JobTypeDialog44Proc, 90170},
               {4, 43, 3377, JobTypeDialog43Proc, 90160}};
  for (const auto& c : cases) {
    JobTypeDialogInfo info{};
    ASSERT_TRUE(GetJobTypeDialog(c.jobType, &info)) << c.jobType;
    EXPECT_EQ(info.dialogIndex, c.index);
    EXPECT_EQ(info.templateId, c.templateId);
    EXPECT_EQ(info.procedure, c.procedure);
    EXPECT_EQ(info.helpContext, c.help);
  }
  EXPECT_FALSE(GetJobTypeDialog(0, nullptr)) << "a normal job has no details";
  EXPECT_FALSE(GetJobTypeDialog(5, nullptr));
  // Each table's help context is its dialog's.
  EXPECT_EQ(g_DialogItems22.helpContext, 90080u);
  EXPECT_EQ(g_DialogItems43.helpContext, 90160u);
}

// A UI session of the sample printer with the four dialogs' tables, and the
// window the dialogs are opened from (holding the session's settings).
class JobTypeDialogTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_UPDOWN_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&classes));
    main_ = OpenUiSession(Open(), UI_MODE_DOCUMENT);
    ASSERT_TRUE(main_);
    static const PageEntry kEntries[] = {{22, &g_DialogItems22, nullptr},
                                         {42, &g_DialogItems42, nullptr},
                                         {43, &g_DialogItems43, nullptr},
                                         {44, &g_DialogItems44, nullptr}};
    ASSERT_TRUE(UsePageTables(main_->ui, {&kEntries[0], &kEntries[1], &kEntries[2], &kEntries[3]}));
    opener_ = CreateSessionWindow(main_, u"Paper");
    ASSERT_TRUE(opener_);
  }
  void TearDown() override {
    if (opener_) DestroyWindow(opener_);
    if (main_) FreeUiSession(main_);
    PageTest::TearDown();
  }

  LONG MainSetting(WORD id) {
    LONG value = -1;
    EXPECT_TRUE(ReadSettingLong(main_->working->settings, main_->working->printerData, id, &value)) << id;
    return value;
  }
  void SetMain(WORD id, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, reinterpret_cast<PDEVMODEW>(main_->working->settings),
                                 main_->working->printerData, &type, &length, &slot),
              0);
    ASSERT_TRUE(WriteSettingLong(main_->working->settings, main_->working->printerData, id, type, value));
  }

  // Opens the dialog of `templateId` on a copy of the session's settings as
  // a sub-dialog does, runs `steps` in it, and ends it as Cancel when the
  // steps have not.
  void RunDialog(WORD templateId, DLGPROC procedure, const std::function<void(HWND dialog)>& steps) {
    SheetSession* session = CreateSheetSession(opener_, main_->ui, main_->working, nullptr);
    ASSERT_TRUE(session);
    RunModalDialog(templateId, procedure, opener_, reinterpret_cast<LPARAM>(session), steps, EndAsCancel);
    FreeSheetSession(&session);
  }

  // The validation query OK asks every control of the dialog before it
  // closes: the first control that answers 1 keeps the dialog open.
  static LONG Validate(HWND dialog, ItemTable& table, LONG index) {
    SheetSession* session = GetSheetSession(dialog);
    CallbackContext context{};
    InitCallbackContext(&context, UI_MSG_VALIDATE, dialog, session ? session->parent : nullptr, index,
                        UI_DIALOG_MODAL);
    context.mayChange = 1;
    context.model = session ? session->ui->model : nullptr;
    context.settings = session ? session->working->settings : nullptr;
    context.printerData = session ? static_cast<LPBYTE>(session->working->printerData) : nullptr;
    return CallItemHandlers(&context, UI_MSG_VALIDATE, 0, 0, table.controls, table.count, 0);
  }

  // What Cancel sends the dialog before it closes.
  static void Cancel(HWND dialog) {
    PSHNOTIFY notify{};
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = static_cast<UINT>(PSN_RESET);
    SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
  }
  void SetMainText(WORD id, const char16_t* text) {
    SETTING_VALUE slot = 0;
    StoreTypedValue(SETTING_TYPE_TEXT, &slot, text);
    ASSERT_TRUE(SetSettingValue(id, reinterpret_cast<PDEVMODEW>(main_->working->settings),
                                main_->working->printerData, -1, SETTING_TYPE_TEXT, &slot));
  }

  static std::vector<kp::MessageBoxRecord> Boxes() { return kp::message_box_history(); }

  SheetSession* main_ = nullptr;
  HWND opener_ = nullptr;
};

TEST_F(JobTypeDialogTest, LeavingTheSecurePrintDetailsWithoutAUserIsRefusedAndCancellingSwitchesTheJobTypeOff) {
  SetMain(kJobType, 1);  // secure print
  RunDialog(JOB_TYPE_DIALOG_USER_TEMPLATE, JobTypeDialog22Proc, [&](HWND dialog) {
    ScreenshotIfAsked(dialog, "job-type-secure.png");
    for (LONG id : {1549L, 1550L, 1552L, 1553L}) EXPECT_TRUE(GetDlgItem(dialog, id)) << id;
    // OK asks every control first; the empty user text keeps the dialog open.
    kp::reset_message_boxes();
    const LONG refused = Validate(dialog, g_DialogItems22, JOB_TYPE_DIALOG_USER);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Printer Settings");
    EXPECT_EQ(boxes[0].flags & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_NE(boxes[0].text.find(u"Job Type cannot be set to \"Secure Print\""), std::u16string::npos)
        << Narrow(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(u"User Name: (none)"), std::u16string::npos) << Narrow(boxes[0].text);
    EXPECT_NE(refused, 0) << "the dialog cannot be left";
    // Cancel with the user text still empty.
    kp::reset_message_boxes();
    Cancel(dialog);
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"Job Type: Normal Print"), std::u16string::npos) << Narrow(boxes[0].text);
  });
  EXPECT_EQ(MainSetting(kJobType), 0) << "the job type is off where the dialog was opened from";
}

TEST_F(JobTypeDialogTest, AUserTextLetsTheDialogBeLeftAndCancelKeepsTheStoredOne) {
  // A user text stored before: Cancel keeps the job type.
  SetMain(kJobType, 2);  // sample print
  SetMainText(5129, u"anna");
  RunDialog(JOB_TYPE_DIALOG_PROOF_TEMPLATE, JobTypeDialog42Proc, [&](HWND dialog) {
    EXPECT_EQ(ControlText(dialog, 1549), u"anna");
    kp::reset_message_boxes();
    EXPECT_EQ(Validate(dialog, g_DialogItems42, JOB_TYPE_DIALOG_PROOF), 0) << "OK may close the dialog";
    Cancel(dialog);
    EXPECT_TRUE(Boxes().empty());
  });
  EXPECT_EQ(MainSetting(kJobType), 2);
  // A user text typed and then cancelled is not kept: the job type goes too.
  SetMainText(5129, u"");
  RunDialog(JOB_TYPE_DIALOG_PROOF_TEMPLATE, JobTypeDialog42Proc, [&](HWND dialog) {
    TypeAndTab(dialog, 1549, u"bert");
    LPBYTE settings = nullptr, printerData = nullptr;
    ASSERT_TRUE(GetWindowSettingsBuffers(dialog, &settings, &printerData));
    auto typed = reinterpret_cast<LPCWSTR>(GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData, 5129,
                                                        SETTING_TYPE_TEXT));
    EXPECT_EQ(std::u16string(typed ? typed : u""), u"bert") << "the typed user text is the dialog's setting";
    kp::reset_message_boxes();
    EXPECT_EQ(Validate(dialog, g_DialogItems42, JOB_TYPE_DIALOG_PROOF), 0);
    EXPECT_TRUE(Boxes().empty());
    Cancel(dialog);
    ASSERT_EQ(Boxes().size(), 1u);
  });
  EXPECT_EQ(MainSetting(kJobType), 0);
}

TEST_F(JobTypeDialogTest, BoxNumbersLieFromOneTo500) {
  SetMain(kJobType, 3);
  const struct {
    const char16_t* typed;
    bool warned;
    bool focusBack;
  } cases[] = {{u"0", true, true},    {u"501", true, true}, {u"1", false, false},
               {u"500", false, false}, {u"", false, false}, {u"12a", false, false}};
  RunDialog(JOB_TYPE_DIALOG_BOX_TEMPLATE, JobTypeDialog44Proc, [&](HWND dialog) {
    ScreenshotIfAsked(dialog, "job-type-box.png");
    for (const auto& c : cases) {
      SCOPED_TRACE(Narrow(c.typed));
      kp::reset_message_boxes();
      TypeAndTab(dialog, 1557, c.typed);
      const auto boxes = Boxes();
      size_t range = 0;
      for (const auto& box : boxes) range += box.text.find(u"from 1 to 500") != std::u16string::npos;
      EXPECT_EQ(range, c.warned ? 1u : 0u);
      EXPECT_EQ(GetFocus() == GetDlgItem(dialog, 1557), c.focusBack);
    }
  });
}

TEST_F(JobTypeDialogTest, ABoxCodeIsEmptyOrOfItsFullLength) {
  SetMain(kJobType, 3);
  const struct {
    const char16_t* typed;
    bool refused;
  } cases[] = {{u"123", true}, {u"1234", false}, {u"", false}, {u"1", true}};
  RunDialog(JOB_TYPE_DIALOG_BOX_TEMPLATE, JobTypeDialog44Proc, [&](HWND dialog) {
    for (const auto& c : cases) {
      SCOPED_TRACE(Narrow(c.typed));
      kp::reset_message_boxes();
      TypeAndTab(dialog, 1558, c.typed);
      EXPECT_EQ(GetFocus() == GetDlgItem(dialog, 1558), c.refused) << "a refused code keeps the focus";
    }
  });
}

TEST_F(JobTypeDialogTest, TheTimeShowsTwoDigits) {
  SetMain(kJobType, 4);
  SetMain(kHour, 7);
  SetMain(kMinute, 5);
  RunDialog(JOB_TYPE_DIALOG_TIMED_TEMPLATE, JobTypeDialog43Proc, [&](HWND dialog) {
    ScreenshotIfAsked(dialog, "job-type-time.png");
    EXPECT_EQ(ControlText(dialog, 3371), u"07");
    EXPECT_EQ(ControlText(dialog, 3374), u"05");
  });
}

// ---- the codes of one job --------------------------------------------------------

TEST(JobOnlyCodes, AreClearedAndOtherTextsKept) {
  std::vector<BYTE> settings(UI_SETTINGS_BUFFER_BYTES, 0);
  std::vector<BYTE> printerData(4472, 0);
  auto dm = reinterpret_cast<PDEVMODEW>(settings.data());
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = static_cast<WORD>(1532 - sizeof(DEVMODEW));
  const struct {
    WORD id;
    const char16_t* value;
    bool kept;
  } texts[] = {{5130, u"1234", false}, {5159, u"x9Z!", false}, {436, u"5678", false},
               {1858, u"q2Lm", false}, {5129, u"anna", true},  {1831, u"report", true}};
  for (const auto& t : texts)
    ASSERT_EQ(SetSettingAs(dm, printerData.data(), t.id, SETTING_TYPE_TEXT, t.value), 0) << t.id;
  EXPECT_TRUE(ClearJobOnlyCodes(dm, printerData.data()));
  for (const auto& t : texts) {
    auto now = reinterpret_cast<LPCWSTR>(GetSettingAs(dm, printerData.data(), t.id, SETTING_TYPE_TEXT));
    EXPECT_EQ(std::u16string(now ? now : u""), t.kept ? std::u16string(t.value) : std::u16string()) << t.id;
  }
  EXPECT_FALSE(ClearJobOnlyCodes(nullptr, nullptr));
}

// Through the spooler: a document's sheet hands its codes to the job; a
// defaults sheet (stored per user) keeps none.
class JobCodesSheetTest : public SamplePrinterTest {
 protected:
  LONG Sheet(std::vector<BYTE>& out, DWORD extra, HWND owner) {
    HANDLE printer = Open();
    std::u16string name(kPrinter);
    out.assign(1532, 0);
    kp::on_modal_idle(kPreferencesTitle, [](HWND sheet) {
      // The codes as the job-type dialogs leave them in the sheet's settings.
      HWND page = PropSheet_GetCurrentPageHwnd(sheet);
      LPBYTE settings = nullptr, printerData = nullptr;
      ASSERT_TRUE(GetWindowSettingsBuffers(page, &settings, &printerData));
      auto dm = reinterpret_cast<PDEVMODEW>(settings);
      ASSERT_EQ(SetSettingAs(dm, printerData, 5130, SETTING_TYPE_TEXT, u"1234"), 0);
      ASSERT_EQ(SetSettingAs(dm, printerData, 436, SETTING_TYPE_TEXT, u"5678"), 0);
      ASSERT_EQ(SetSettingAs(dm, printerData, kJobType, SETTING_TYPE_WORD, 3), 0);  // store in box
      ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDOK)));
    });
    return DocumentPropertiesW(owner, printer, name.data(), Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER | extra);
  }
};

TEST_F(JobCodesSheetTest, ADocumentKeepsItsCodesAndDefaultsDropThem) {
  std::vector<BYTE> job;
  ASSERT_EQ(Sheet(job, 0, nullptr), IDOK);
  // (The core's preparation of OK decides about the secure code with the
  // user's identification; the box code is the sheet's alone.)
  EXPECT_EQ(TextSetting(job, 436), u"5678") << "the job's own sheet keeps its code";
  HWND owner = CreateWindowExW(0, u"#32770", u"Printers", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  std::vector<BYTE> defaults;
  ASSERT_EQ(Sheet(defaults, DM_USER_DEFAULT, owner), IDOK);
  EXPECT_EQ(Setting(defaults, 439, SETTING_TYPE_BYTE), 1u) << "stored per user";
  EXPECT_EQ(TextSetting(defaults, 5130), u"");
  EXPECT_EQ(TextSetting(defaults, 436), u"");
  DestroyWindow(owner);
  // The next sheet of the user starts from the stored defaults: no codes.
  std::vector<BYTE> next(1532, 0);
  HANDLE printer = Open();
  std::u16string name(kPrinter);
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), Dm(next), nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(TextSetting(next, 5130), u"");
  EXPECT_EQ(TextSetting(next, 436), u"");
}

}  // namespace
