// The margin and shift sheet on both sample models: its three pages shown
// as a nested sheet of a document sheet's session, the margin page driven
// as a person would (the switch, the paper list, typing margins, OK or
// Cancel) and what the margin store holds afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/prsht.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "margin-sheet.h"
#include "paper-buttons.h"
#include "paper-test-support.h"

using namespace ui_testing;
using namespace paper_testing;
namespace kp = kemaro::platform;

namespace {

// The sheet as the margin button opens it: the three pages on a session of
// their own, started from the document sheet's working settings.
class MarginSheetTest : public PaperModelTest {
 protected:
  void SetUp() override {
    PaperModelTest::SetUp();
    main_ = CreateUiSession(OpenModel(), nullptr, 0);
    ASSERT_TRUE(main_);
    UiSession* ui = main_->ui;
    ui->model = ModelOpen(ui->printer);
    ASSERT_TRUE(ui->model);
    ui->mayChange = 1;
    DWORD count = 0;
    for (const SubDialogRecord& page : kMarginSheetPages) entries_[count++] = PageEntry{page.dialogIndex, nullptr, nullptr};
    entries_[0].controls = &g_DialogItems14;
    entries_[1].controls = &g_DialogItems29;
    entries_[2].controls = &g_DialogItems28;
    const PageEntry* list[3] = {&entries_[0], &entries_[1], &entries_[2]};
    ui->pageTables = BuildPageItemTables(list, 3);
    // The window the document sheet belongs to: an application's, whose
    // margins are the user's own.
    owner_ = CreateWindowExW(0, u"#32770", u"Document - Editor", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    main_->parent = owner_;
  }
  void TearDown() override {
    if (main_) {
      ModelClose(main_->ui->model);
      main_->ui->model = nullptr;
      FreeUiSession(main_);
    }
    DestroyWindow(owner_);
    PaperModelTest::TearDown();
  }

  // The nested sheet shown modal with `step` run on it; PropertySheet's answer.
  INT_PTR Run(kp::ModalStep step) {
    SheetSession* child = CreateSheetSession(owner_, main_->ui, main_->working, main_->applied);
    EXPECT_TRUE(child);
    PROPSHEETPAGEW pages[3] = {};
    for (int i = 0; i < 3; ++i) {
      pages[i].dwSize = sizeof(PROPSHEETPAGEW);
      pages[i].dwFlags = PSP_HASHELP;
      pages[i].hInstance = GetResourceModule();
      pages[i].pszTemplate = MAKEINTRESOURCEW(kMarginSheetPages[i].templateId);
      pages[i].pfnDlgProc = kMarginSheetPages[i].procedure;
      pages[i].lParam = reinterpret_cast<LPARAM>(child);
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = owner_;
    header.hInstance = GetResourceModule();
    header.pszCaption = u"Margins and Shift";
    header.nPages = 3;
    header.ppsp = pages;
    kp::on_modal_idle(u"Margins and Shift", step);
    const INT_PTR result = PropertySheetW(&header);
    SheetSession* done = child;
    FreeSheetSession(&done);
    return result;
  }

  static HWND MarginPage(HWND sheet) {
    PropSheet_SetCurSel(sheet, nullptr, 2);
    kp::pump_until_idle();
    return PropSheet_GetCurrentPageHwnd(sheet);
  }

  // Types a margin into an edit and leaves it, as a person does with Tab.
  static void TypeMargin(HWND page, LONG id, const char16_t* text, LONG next) {
    HWND edit = GetDlgItem(page, id);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    kp::type_text(text);
    kp::pump_until_idle();
    SetFocus(GetDlgItem(page, next));
    kp::pump_until_idle();
  }

  WORD DocumentPaper() {
    std::vector<BYTE> devmode = DefaultDevmode(OpenModel());
    return static_cast<WORD>(Dm(devmode)->dmPaperSize);
  }

  // The margins the store holds for a paper, in the page's order, or false.
  bool StoredMargins(WORD paperCode, LONG displayed[4]) {
    LONG stored[4] = {};
    if (ReadUserMargins(main_->ui->printer, main_->ui->registryPath, paperCode, stored) != MARGIN_OK) return false;
    // The store keeps them for the orientation they were written with.
    LONG caller[4] = {};
    ConvertMarginOrder(MARGIN_TO_CALLER, MARGIN_ORDER_1, stored, caller);
    StoredToDisplayed(caller, displayed);
    return true;
  }

  SheetSession* main_ = nullptr;
  HWND owner_ = nullptr;
  PageEntry entries_[3] = {};
};

// The margins typed on the page go to the store when the sheet is
// applied, for the paper the list shows; Cancel writes nothing; a margin
// out of range is refused with the message that gives the range.
TEST_P(MarginSheetTest, TypedMarginsAreStoredOnlyByOk) {
  struct Case {
    const char* name;
    const char16_t* left;
    int button;
    bool stored;
    LONG expectedLeft;
    bool rangeMessage;
  } const cases[] = {
      {"10 mm, OK", u"10", IDOK, true, 100, false},
      {"12.5 mm, Cancel", u"12.5", IDCANCEL, false, 0, false},
      {"60 mm is out of range, OK keeps the paper's margin", u"60", IDOK, true, 46, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kp::reset_message_boxes();
    const WORD paper = DocumentPaper();
    ClearMargins(main_->ui->printer, TRUE, main_->ui->registryPath);
    bool editable = false;
    std::u16string listed;
    const INT_PTR result = Run([&](HWND sheet) {
      HWND page = MarginPage(sheet);
      ASSERT_TRUE(page);
      ASSERT_TRUE(kp::click(GetDlgItem(page, MARGIN_ID_USER_MARGINS)));
      kp::pump_until_idle();
      editable = !(GetWindowLongW(GetDlgItem(page, MARGIN_ID_LEFT), GWL_STYLE) & ES_READONLY);
      HWND list = GetDlgItem(page, MARGIN_ID_PAPER_LIST);
      WCHAR text[128] = {};
      SendMessageW(list, LB_GETTEXT, SendMessageW(list, LB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
      listed = text;
      TypeMargin(page, MARGIN_ID_LEFT, c.left, MARGIN_ID_TOP);
      MaybeScreenshot(sheet, Shot(c.button == IDOK && !c.rangeMessage ? "margin-page" : "margin-page-refused"));
      ASSERT_TRUE(kp::click(GetDlgItem(sheet, c.button)));
    });
    EXPECT_EQ(result, c.button == IDOK ? 1 : 0);
    EXPECT_TRUE(editable) << "the switch makes the margins editable";
    EXPECT_FALSE(listed.empty()) << "the list shows the document's paper";
    LONG margins[4] = {};
    EXPECT_EQ(StoredMargins(paper, margins), c.stored);
    if (c.stored) {
      EXPECT_EQ(margins[0], c.expectedLeft);
      EXPECT_EQ(margins[1], 46) << "the other margins stay";
    }
    const auto boxes = kp::message_box_history();
    EXPECT_EQ(!boxes.empty(), c.rangeMessage);
    if (c.rangeMessage && !boxes.empty()) {
      EXPECT_NE(boxes.front().text.find(u"0.0"), std::u16string::npos) << "the lower bound";
      EXPECT_NE(boxes.front().text.find(u"50.0"), std::u16string::npos) << "the upper bound";
    }
  }
}

// With the switch off the edits show the model's own margins, read-only,
// and OK stores nothing.
TEST_P(MarginSheetTest, WithoutOwnMarginsTheModelsAreShownAndNothingIsStored) {
  const WORD paper = DocumentPaper();
  ClearMargins(main_->ui->printer, TRUE, main_->ui->registryPath);
  bool readOnly = false;
  std::u16string left;
  Run([&](HWND sheet) {
    HWND page = MarginPage(sheet);
    ASSERT_TRUE(page);
    readOnly = GetWindowLongW(GetDlgItem(page, MARGIN_ID_LEFT), GWL_STYLE) & ES_READONLY;
    WCHAR text[32] = {};
    GetDlgItemTextW(page, MARGIN_ID_LEFT, text, 32);
    left = text;
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDOK)));
  });
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(left, u"4.2") << "the model's margin of 4.2 mm";
  LONG margins[4] = {};
  EXPECT_FALSE(StoredMargins(paper, margins));
}

INSTANTIATE_TEST_SUITE_P(SampleModels, MarginSheetTest, ::testing::ValuesIn(kPaperModels), PaperModelName);

}  // namespace
