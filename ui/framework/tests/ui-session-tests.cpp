// The framework's parts called directly on the sample printer: the
// property-sheet callback with a host of the test's own (which may refuse a
// page), the sheet sessions and snapshots, the page list and the host
// window classes.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/compstui.h>
#include <win/spooler.h>

#include <cstring>
#include <vector>

#include "exports/exports-internal.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "ui-test-support.h"
#include "kemaro/drvcore/model-handle.h"

using namespace ui_testing;

namespace {

// A host that takes pages until it has taken `accept`, then refuses.
struct FakeHost {
  // The default lies far above the largest sheet tested here, five pages, so a host refuses pages
  // when a test lowers it.
  int accept = 100;
  std::vector<HPROPSHEETPAGE> pages;
  // Every call is recorded with its function code and second parameter, refused and ignored ones
  // included; ApplyTest counts its reports from this list.
  std::vector<std::pair<UINT, LPARAM>> calls;
};
// HostFunction gets a handle and no pointer to the fixture, so it reaches the host through this
// global. It is dereferenced unchecked and must be set before any code that may call the host.
FakeHost* g_host = nullptr;

// Zero means refused or not handled. An accepted page is answered with the new page count, 1 for
// the first and 2 for the second, which gives a nonzero handle.
LONG_PTR CALLBACK HostFunction(HANDLE, UINT function, LPARAM lParam1, LPARAM lParam2) {
  g_host->calls.push_back({function, lParam2});
  if (function != CPSFUNC_ADD_HPROPSHEETPAGE) return 0;
  if (static_cast<int>(g_host->pages.size()) >= g_host->accept) return 0;
  g_host->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(lParam1));
  return static_cast<LONG_PTR>(g_host->pages.size());
}

// A nonzero answer lets the property sheet create the page; zero would prevent it.
UINT CALLBACK AnyPage(HWND, UINT, PROPSHEETPAGEW*) { return 1; }

class CallbackTest : public SamplePrinterTest {
 protected:
  // Pages the host accepted belong to it, so the fixture destroys them in the host's place.
  void TearDown() override {
    for (HPROPSHEETPAGE page : host_.pages) DestroyPropertySheetPage(page);
    g_host = nullptr;
    SamplePrinterTest::TearDown();
  }
  PROPSHEETUI_INFO Info(WORD reason, LPARAM init) {
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof(info);
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.Reason = reason;
    info.pfnComPropSheet = HostFunction;
    // An arbitrary nonzero value; HostFunction ignores the handle, so nothing here follows it.
    info.hComPropSheet = reinterpret_cast<HANDLE>(0x1234);
    info.lParamInit = init;
    return info;
  }
  FakeHost host_;
};

TEST_F(CallbackTest, InitBuildsTheSessionAndHandsEveryPageToTheHost) {
  g_host = &host_;
  HANDLE printer = Open();
  DEVICEPROPERTYHEADER device{sizeof(DEVICEPROPERTYHEADER), 0, printer, nullptr};
  std::u16string name(kPrinter);
  DOCUMENTPROPERTYHEADER document{};
  document.cbSize = sizeof(document);
  document.hPrinter = printer;
  document.pszPrinterName = name.data();
  // DM_NOPERMISSION is what the first row's expected mayChange of 0 rests on.
  document.fMode = DM_IN_PROMPT | DM_OUT_BUFFER | DM_NOPERMISSION;
  struct Case {
    const char* name;
    WORD kind;
    LPVOID header;
    size_t pages;
    WORD mode;
    DWORD mayChange;
  };
  const Case cases[] = {
      {"document sheet without permission", UI_SHEET_DOCUMENT, &document, 5, UI_MODE_DOCUMENT, 0},  // paper, source, colour, stamp, settings
      {"device sheet", UI_SHEET_DEVICE, &device, 2, UI_MODE_DEVICE, 1},  // configuration, options
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.pages.clear();
    PROPSHEETUI_INFO info = Info(PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(c.header));
    // INIT leaves the session in info.UserData, and DESTROY picks it up from there, which is why
    // both calls get the same info.
    ASSERT_EQ(PropertySheetUiCallback(c.kind, &info, 0, c.header, AnyPage), 1);
    auto* main = reinterpret_cast<SheetSession*>(info.UserData);
    ASSERT_TRUE(main);
    EXPECT_EQ(host_.pages.size(), c.pages);
    EXPECT_EQ(main->ui->sheetMode, c.mode);
    EXPECT_EQ(main->ui->mayChange, c.mayChange);
    EXPECT_EQ(main->ui->pageCount, c.pages);
    EXPECT_TRUE(main->ui->model);
    EXPECT_TRUE(IsSettingsSnapshotValid(main->working));
    // Right after INIT the working settings equal the start snapshot. The applied one stays
    // invalid until something is committed, and a revert relies on that difference.
    EXPECT_EQ(std::memcmp(main->working->settings, main->start->settings, UI_SETTINGS_BUFFER_BYTES), 0);
    EXPECT_FALSE(IsSettingsSnapshotValid(main->applied));
    // The user paper sizes come from the spooler's forms: none exist, so
    // every slot is 210 x 297 mm.
    EXPECT_EQ(GetSettingAs(reinterpret_cast<PDEVMODEW>(main->working->settings), main->working->printerData, 5889,
                           SETTING_TYPE_WORD),
              2100u);
    EXPECT_EQ(GetSettingAs(reinterpret_cast<PDEVMODEW>(main->working->settings), main->working->printerData, 5928,
                           SETTING_TYPE_WORD),
              2970u);
    // Just the reason changes. DESTROY must also clear UserData, so that a second one finds no
    // freed session.
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(PropertySheetUiCallback(c.kind, &info, 0, c.header, AnyPage), 1);
    EXPECT_EQ(info.UserData, 0u);
  }
}

TEST_F(CallbackTest, AHostThatRefusesTheSecondPageEndsInitWithoutASession) {
  g_host = &host_;
  // The first page is taken and the second refused, which stops INIT in the middle of the list.
  host_.accept = 1;
  HANDLE printer = Open();
  DOCUMENTPROPERTYHEADER document{};
  document.cbSize = sizeof(document);
  document.hPrinter = printer;
  document.fMode = DM_IN_PROMPT | DM_OUT_BUFFER;
  PROPSHEETUI_INFO info = Info(PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&document));
  EXPECT_EQ(PropertySheetUiCallback(UI_SHEET_DOCUMENT, &info, 0, &document, AnyPage), -1);
  // A failed INIT may not leave a session pointer behind, as the host has no way to tell that it
  // is stale.
  EXPECT_EQ(info.UserData, 0u);
  // The page accepted before the refusal stays with the host, and TearDown destroys it.
  EXPECT_EQ(host_.pages.size(), 1u);
  // The host's DESTROY after a failed INIT finds nothing to free.
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(PropertySheetUiCallback(UI_SHEET_DOCUMENT, &info, 0, &document, AnyPage), -1);
}

TEST_F(CallbackTest, RevertGoesToTheAppliedSnapshotOnceThereIsOne) {
  HANDLE printer = Open();
  SheetSession* main = CreateUiSession(printer, nullptr, 0);
  ASSERT_TRUE(main);
  // A copy outside the session, so the comparisons do not depend on buffers that the calls under
  // test might change.
  const std::vector<BYTE> start(main->start->settings, main->start->settings + UI_SETTINGS_BUFFER_BYTES);
  // XOR with a nonzero value changes the byte whatever it held, so the revert has something to
  // undo.
  main->working->settings[100] ^= 0x5A;  // a change
  EXPECT_TRUE(RevertSheetSettings(main, FALSE));
  EXPECT_EQ(std::memcmp(main->working->settings, start.data(), start.size()), 0) << "no Apply yet: back to the start";
  main->working->settings[100] ^= 0x5A;
  // The commit stores the working settings as the applied snapshot, which becomes the target of
  // the next revert with FALSE.
  ASSERT_TRUE(CommitSheetSettings(main));  // Apply
  const BYTE applied = main->working->settings[100];
  main->working->settings[100] ^= 0xFF;    // a later change, then Cancel
  // If the byte began as s, s ^ 0x5A was committed and then altered by 0xFF. FALSE brings back s ^
  // 0x5A, while TRUE further down passes over the applied snapshot and restores s.
  EXPECT_TRUE(RevertSheetSettings(main, FALSE));
  EXPECT_EQ(main->working->settings[100], applied);
  EXPECT_TRUE(RevertSheetSettings(main, TRUE));
  EXPECT_EQ(main->working->settings[100], start[100]);
  FreeUiSession(main);
}

TEST_F(CallbackTest, AChildSheetSessionStartsFromItsOpenerAndOwnsItsCopies) {
  HANDLE printer = Open();
  SheetSession* main = CreateUiSession(printer, nullptr, 0);
  ASSERT_TRUE(main);
  main->working->settings[10] = 0x42;
  ASSERT_TRUE(CommitSheetSettings(main));
  // The child uses the opener's ui but gets its own copies of the working and applied snapshots,
  // so a change in a sub-dialog can be dropped without touching the opener.
  SheetSession* child = CreateSheetSession(nullptr, main->ui, main->working, main->applied);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->working->settings[10], 0x42);
  EXPECT_TRUE(IsSettingsSnapshotValid(child->applied));
  child->working->settings[10] = 0x43;
  EXPECT_EQ(main->working->settings[10], 0x42);
  // Takes the address of the pointer and sets it to null. The child goes before main because it
  // was built on main's ui.
  FreeSheetSession(&child);
  EXPECT_EQ(child, nullptr);
  // Without a valid start there is no session.
  SettingsSnapshot empty{};
  EXPECT_EQ(CreateSheetSession(nullptr, main->ui, &empty, nullptr), nullptr);
  FreeUiSession(main);
}

// PSN_APPLY as the property sheet sends it to every page that was made:
// the sheet-wide part (post-processing, the report to the host) runs once.
class ApplyTest : public CallbackTest {
 protected:
  void SetUp() override {
    CallbackTest::SetUp();
    g_host = &host_;
    // The session is created directly and not through the callback, so the model, the host
    // function and the page handles are filled in by hand below.
    main_ = CreateUiSession(Open(), nullptr, 0);
    ASSERT_TRUE(main_);
    UiSession* ui = main_->ui;
    ui->model = ModelOpen(ui->printer);
    ui->hostCallback = HostFunction;
    ui->pageHandles = new LONG_PTR[1]{77};
    ui->pageCount = 1;
    sheet_ = CreateWindowExW(0, u"#32770", u"Sheet", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
    for (HWND& page : pages_) {
      page = CreateWindowExW(0, u"#32770", u"Page", WS_CHILD, 0, 0, 100, 100, sheet_, nullptr, nullptr, nullptr);
      // TableDialogProc is given a window and no session, so the session is stored in the page
      // window itself.
      SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(main_));
    }
  }
  void TearDown() override {
    // The windows go first, while the session their pages point to still exists; destroying the
    // sheet takes its child pages along. The base class follows last, since it clears the host.
    DestroyWindow(sheet_);
    FreeUiSession(main_);
    CallbackTest::TearDown();
  }
  // PSN_APPLY to every page; the pages' answers.
  std::vector<LONG_PTR> Apply(BOOL ok) {
    std::vector<LONG_PTR> answers;
    for (HWND page : pages_) {
      PSHNOTIFY notify{};
      notify.hdr.hwndFrom = sheet_;
      notify.hdr.code = static_cast<UINT>(PSN_APPLY);
      // TRUE is what the property sheet sends for OK and FALSE for the Apply button.
      notify.lParam = ok;
      // Reset before each message, so that the answer read afterwards comes from this call and not
      // from an earlier round.
      SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
      // The return value is not used: a dialog procedure answers a notification through
      // DWLP_MSGRESULT, which is read next.
      TableDialogProc(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify), 13, UI_DIALOG_SHEET_PAGE);
      answers.push_back(GetWindowLongPtrW(page, DWLP_MSGRESULT));
    }
    return answers;
  }
  size_t Reports() const {
    size_t n = 0;
    // The comparison adds 1 for each call that sets the result to CPSUI_OK; calls that add pages
    // or set another result add 0.
    for (auto& call : host_.calls) n += call.first == CPSFUNC_SET_RESULT && call.second == CPSUI_OK;
    return n;
  }
  SheetSession* main_ = nullptr;
  HWND sheet_ = nullptr;
  HWND pages_[3] = {};
};

TEST_F(ApplyTest, OkPostProcessesAndReportsOnceForAllPages) {
  EXPECT_EQ(Apply(TRUE), (std::vector<LONG_PTR>{1, 1, 1}));
  EXPECT_EQ(Reports(), 1u);
  EXPECT_EQ(main_->ui->applied, 1u);
  EXPECT_FALSE(IsSettingsSnapshotValid(main_->applied)) << "OK does not commit; the host stores the result";
  EXPECT_TRUE(kemaro::platform::message_box_history().empty());
  // Apply (lParam 0) after the page was activated again commits.
  main_->ui->notificationHandled = 0;
  Apply(FALSE);
  // The list of calls is not emptied between the rounds: one report comes from OK and one from
  // Apply.
  EXPECT_EQ(Reports(), 2u);
  EXPECT_TRUE(IsSettingsSnapshotValid(main_->applied));
}

TEST_F(ApplyTest, AFailedPostProcessingKeepsThePageOpenWithAMessageAndReportsNothing) {
  // Settings the core's post-processing cannot prepare: no DEVMODE at all.
  std::memset(main_->working->settings, 0, UI_SETTINGS_BUFFER_BYTES);
  const std::vector<LONG_PTR> answers = Apply(TRUE);
  // This answer keeps the sheet open and leaves the current page in front, so the user can correct
  // the settings.
  EXPECT_EQ(answers.front(), PSNRET_INVALID_NOCHANGEPAGE);
  EXPECT_EQ(Reports(), 0u);
  // The sheet must not count as applied after a failure, just as the host hears of no result.
  EXPECT_EQ(main_->ui->applied, 0u);
  const auto boxes = kemaro::platform::message_box_history();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().caption, u"Printer Settings");
  EXPECT_NE(boxes.front().text.find(u"not applied"), std::u16string::npos);
}

TEST(MessageMapTest, EachMessageFindsItsColumnAndOnlyTheMappedNotificationsAreHandled) {
  // column is the message's place in the handler table and handled tells whether the table for
  // that dialog type has an entry there. The two are independent: TCN_SELCHANGE has column 7 but
  // no handler, and a type without a table still gets column 0 for WM_COMMAND.
  struct Case {
    const char* name;
    UINT message;
    UINT code;  // of WM_NOTIFY
    WORD type;
    LONG column;  // -1: not found
    bool handled;
  };
  const Case cases[] = {
      {"WM_COMMAND", WM_COMMAND, 0, UI_DIALOG_SHEET_PAGE, 0, true},
      {"WM_INITDIALOG of a modal dialog", WM_INITDIALOG, 0, UI_DIALOG_MODAL, 1, true},
      {"PSN_SETACTIVE", WM_NOTIFY, PSN_SETACTIVE, UI_DIALOG_SHEET_PAGE, 2, true},
      {"PSN_APPLY of a nested page", WM_NOTIFY, PSN_APPLY, UI_DIALOG_NESTED_PAGE, 5, true},
      {"PSN_HELP", WM_NOTIFY, PSN_HELP, UI_DIALOG_SHEET_PAGE, 6, true},
      {"TCN_SELCHANGE: mapped, no handler", WM_NOTIFY, TCN_SELCHANGE, UI_DIALOG_SHEET_PAGE, 7, false},
      {"a notification not in the map", WM_NOTIFY, PSN_QUERYCANCEL, UI_DIALOG_SHEET_PAGE, -1, false},
      {"WM_MOUSEMOVE", WM_MOUSEMOVE, 0, UI_DIALOG_SHEET_PAGE, 19, false},
      {"WM_DESTROY", WM_DESTROY, 0, UI_DIALOG_MODAL, 20, false},
      {"the index query", UI_MSG_QUERY_INDEX, 0, UI_DIALOG_MODAL, 21, true},
      {"queued warnings", UI_MSG_SHOW_WARNINGS, 0, UI_DIALOG_SHEET_PAGE, 24, true},
      {"a dialog type without table", WM_COMMAND, 0, 2, 0, false},
      {"an unmapped message", WM_TIMER, 0, UI_DIALOG_SHEET_PAGE, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NMHDR header{};
    header.code = c.code;
    // Neither a column expected here nor -1, so a lookup that forgets to write its result fails.
    LONG column = 99;
    FrameworkHandler handler = LookupMessageHandler(c.message, 0, reinterpret_cast<LPARAM>(&header), c.type, &column);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(handler != nullptr, c.handled);
  }
  // A procedure's own handler replaces the framework's only in the same column.
  LONG column = -1;
  FrameworkHandler handler = LookupMessageHandler(WM_COMMAND, 0, 0, UI_DIALOG_SHEET_PAGE, &column);
  // Returns 7, a value easily told from the 0 of an unhandled message, to show which handler ran.
  FrameworkHandler own = [](HWND, UINT, WPARAM, LPARAM, DialogId, DispatchRecord*) -> INT_PTR { return 7; };
  FrameworkHandler kept = handler;
  // The message was found in column 0 and the override is meant for column 1, so it is refused and
  // the framework's handler stays.
  EXPECT_FALSE(OverrideHandler(own, 1, &kept, column));
  EXPECT_EQ(kept, handler);
  // The two columns agree here and the override is still refused, so a match alone is not enough;
  // the highest column expected above is 24.
  EXPECT_FALSE(OverrideHandler(own, 25, &kept, 25));
  EXPECT_TRUE(OverrideHandler(own, 0, &kept, column));
  EXPECT_EQ(DispatchDialogMessage(nullptr, WM_COMMAND, 0, 0, 1, UI_DIALOG_SHEET_PAGE, kept), 7);
  // Without a handler the dispatch answers 0, which tells the dialog manager to process the
  // message itself.
  EXPECT_EQ(DispatchDialogMessage(nullptr, WM_COMMAND, 0, 0, 1, UI_DIALOG_SHEET_PAGE, nullptr), 0);
}

TEST(MessageMapTest, TheContextAccessorsAnswerNothingWithoutAContext) {
  EXPECT_EQ(CtxGetMessage(nullptr), 0u);
  EXPECT_EQ(CtxGetPageIndex(nullptr), -1);
  EXPECT_EQ(CtxGetLeaveMode(nullptr), -1);
  EXPECT_EQ(CtxGetWindow(nullptr), nullptr);
  EXPECT_EQ(CtxGetChangedList(nullptr), nullptr);
  EXPECT_FALSE(CtxIsSettingChanged(nullptr, 8));
  EXPECT_FALSE(CtxGetSettingsBuffers(nullptr, nullptr, nullptr));
  // A changed list replaced by another is freed; the context keeps the new one.
  CallbackContext context{};
  InitCallbackContext(&context, WM_COMMAND, nullptr, nullptr, 1, UI_DIALOG_SHEET_PAGE);
  // GPTR zero-fills the block, so the third WORD is the 0 that ends the list after 8 and 7.
  // Without room for it a search would run past the allocation.
  auto* first = static_cast<WORD*>(GlobalAlloc(GPTR, 3 * sizeof(WORD)));
  first[0] = 8;
  first[1] = 7;
  CtxSetChanges(&context, 1, first, nullptr);
  // Finding 7, the second id, shows that the whole list is searched and that the 1 passed to
  // CtxSetChanges is not its length.
  EXPECT_TRUE(CtxIsSettingChanged(&context, 7));
  EXPECT_FALSE(CtxIsSettingChanged(&context, 9));
  auto* second = static_cast<WORD*>(GlobalAlloc(GPTR, 2 * sizeof(WORD)));
  second[0] = 9;
  CtxSetChanges(&context, 1, second, nullptr);
  EXPECT_TRUE(CtxIsSettingChanged(&context, 9));
  EXPECT_FALSE(CtxIsSettingChanged(&context, 7));
  LPBYTE settings = nullptr;
  EXPECT_FALSE(CtxGetSettingsBuffers(&context, &settings, nullptr)) << "1 only when both are asked for";
  // The context still refers to this list and nothing else in the test frees it. The first list
  // went when it was replaced, so freeing that one here as well would be a double free.
  GlobalFree(second);
}

TEST(PageListTest, TheDocumentSheetListsItsPagesWithTheirSubDialogsAndIndexesThem) {
  // The driver's own page list, as a sheet of a colour model flattens it.
  SetSheetPageTable(UI_SHEET_DOCUMENT, nullptr);
  const SheetPageTable* table = GetSheetPageTable(UI_SHEET_DOCUMENT);
  ASSERT_EQ(table->count, 5u);
  DWORD flattened = 0;
  // The result is a flat array of pointers to entries, with each page followed by its dialogs: 5
  // pages become 29 entries. The caller releases the array with delete[], not the entries.
  const PageEntry** list = FlattenPageTree(table->pages, table->count, &flattened);
  ASSERT_TRUE(list);
  std::vector<LONG> indexes;
  for (DWORD i = 0; i < flattened; ++i) indexes.push_back(list[i]->dialogIndex);
  // Page 1 (the paper page) with its margin sheet, layout, job-type and
  // favorites dialogs; 14, 28 and 29 appear again under page 2.
  EXPECT_EQ(indexes, (std::vector<LONG>{1, 14, 28, 29, 16, 22, 35, 36, 42, 43, 44, 2, 14, 28, 29, 10, 40, 41, 3, 11,
                                        26, 27, 17, 18, 19, 25, 13, 4, 8}));
  PageItemTables* tables = BuildPageItemTables(list, flattened);
  ASSERT_TRUE(tables);
  // Slots are addressed by dialog index and not by list position: the first list entry has dialog
  // index 1, so its controls are found in slots[1].
  EXPECT_EQ(tables->slots[1], list[0]->controls);
  // The array may go before the tables, as the slots hold the entries' control pointers and not
  // places in this array.
  delete[] list;
  FreePageItemTables(&tables);
  EXPECT_EQ(tables, nullptr);
  EXPECT_EQ(GetPageItemTableOf(nullptr, 50), nullptr);
  // Without tables the count is -1 and not 0, which keeps an unknown dialog apart from one that
  // has no items.
  EXPECT_EQ(GetPageItemCount(nullptr, 50), -1);
}

}  // namespace
