// The test wizard program: an application object whose InitInstance runs a
// three-page wizard (AfxWinMain starts it, as a program's entry point
// does), a printer list with check images toggled by clicks, and a
// progress dialog driven by a timer, all driven through the test driver
// as a person would: find the control, click it, press Next.
#include <functional>
#include <map>

#include "mfc-window-support.h"

using namespace mfc_test;
using kemaro::platform::click;
using kemaro::platform::click_at;
using kemaro::platform::find_control;
using kemaro::platform::on_modal_idle;
using kemaro::platform::pump_for;

namespace {

constexpr int kPage1 = 201, kPage2 = 202, kPage3 = 203, kExtraPage = 204, kProgressDialog = 104;

class CJournalPage;

// What the pages do, set by each test before the program runs.
struct Script {
  std::map<std::string, BOOL> set_active;      // OnSetActive's answer (default TRUE)
  std::map<std::string, LRESULT> wizard_next;  // OnWizardNext's answer (default 0)
  std::map<std::string, int> refuse_cancel;    // OnQueryCancel answers FALSE this many times
  CJournalPage* extra = nullptr;               // the page button 1002 adds
  // A name and not a pointer, because the pages do not exist until InitInstance makes them; it
  // then puts the matching page into `remove`.
  std::string remove_name;                     // the page button 1003 removes
  CJournalPage* remove = nullptr;
  INT_PTR result = 0;                          // what DoModal answered
  // The sheet's own handle comes first, followed by those of the three pages and the extra page.
  std::vector<HWND> windows_after;             // the pages' m_hWnd after DoModal
  int exit_code = 3;                           // ExitInstance's answer
};
// The one instance through which the tests, the pages and the application object exchange answers
// and results. Being a function static, it is made at first use, independent of the order in which
// globals are set up.
Script& script() {
  static Script s;
  return s;
}

// ---- the printer list ------------------------------------------------------------------------

// A report list whose first column shows a check box as a state image:
// 1 unchecked, 2 checked, 3 checked and locked, 4 unchecked and locked.
class CCheckListCtrl : public CListCtrl {
 public:
  // May be called again: an existing list is emptied and refilled, not created twice. The order of
  // the ids matters, because the state images count from 1 and the first bitmap therefore becomes
  // "unchecked".
  void LoadCheckImages() {
    if (!m_images.m_hImageList)
      m_images.Create(13, 13, ILC_COLOR24 | ILC_MASK, 4, 0);
    else
      m_images.Remove(-1);
    for (UINT id : {10301u, 10307u, 10308u, 10309u}) {
      CBitmap bitmap;
      if (bitmap.LoadBitmap(id)) m_images.Add(&bitmap, RGB(255, 0, 255));
    }
    m_images.SetBkColor(GetSysColor(COLOR_WINDOW));
    SetImageList(&m_images, LVSIL_STATE);
  }
  // Bits 12 to 15 of the item state hold the number: 0x2000 shifted right by 12 gives 2.
  int StateImage(int row) const { return static_cast<int>(GetItemState(row, LVIS_STATEIMAGEMASK) >> 12); }
  // Images 2 and 3 are the checked ones. The test works by exclusion, so a row without a state
  // image, number 0, also answers TRUE.
  BOOL GetCheck(int row) const { return StateImage(row) != 1 && StateImage(row) != 4; }
  void SetCheck(int row, BOOL checked) {
    // Locked rows are turned away here and not in the click handler, so code that calls SetCheck
    // directly cannot change them either.
    if (StateImage(row) == 3 || StateImage(row) == 4) return;
    SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
  }
  int InsertCheckItem(int row, LPCTSTR text, int image) {
    return InsertItem(LVIF_TEXT | LVIF_STATE, row, text, INDEXTOSTATEIMAGEMASK(image), LVIS_STATEIMAGEMASK, 0, 0);
  }
  // Called by OnClick with the row and the column found; a derived list overrides it to react. The
  // column is -1 when the click was right of the last column.
  virtual void OnItemClick(int, int) {}

  CImageList m_images;

 protected:
  // The row and column under the click, found from the click message's
  // position over the visible rows and the header's widths.
  afx_msg void OnClick(NMHDR*, LRESULT* result) {
    // The position is in screen coordinates and may be negative on a screen left of or above the
    // main one, hence the signed GET_X_LPARAM and GET_Y_LPARAM. It must be converted before it is
    // compared with the row rectangles.
    DWORD where = GetMessagePos();
    POINT pt{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    ScreenToClient(&pt);
    int top = GetTopIndex(), count = GetItemCount();
    // GetCountPerPage counts whole rows, so one more is added for a row cut off at the bottom.
    // With top 0, 4 items and room for 10 the loop ends at min(4, 11) = 4.
    int last = std::min(count, top + GetCountPerPage() + 1);
    for (int row = top; row < last; ++row) {
      RECT r{};
      if (!GetItemRect(row, &r, LVIR_BOUNDS) || !PtInRect(&r, pt)) continue;
      // The row is selected and focused before OnItemClick runs, so a handler already finds it as
      // the current one.
      SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      CHeaderCtrl* header = GetHeaderCtrl();
      // The walk starts at the row's left edge, which moves with horizontal scrolling, and adds up
      // the widths. With two columns of 120 and a row starting at 0, a click at 140 fails 0 to
      // 119, passes 120 to 239 and gives column 1.
      int x = r.left, column = -1;
      for (int i = 0; header && i < header->GetItemCount(); ++i) {
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        header->GetItem(i, &item);
        if (pt.x >= x && pt.x < x + item.cxy) {
          column = i;
          break;
        }
        x += item.cxy;
      }
      OnItemClick(row, column);
      break;
    }
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

// The reflected entry gives the list its own NM_CLICK before the parent sees it. The handler takes
// the notification, so an ON_NOTIFY for the same code in the page is not reached.
BEGIN_MESSAGE_MAP(CCheckListCtrl, CListCtrl)
  ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

class CPrinterListCtrl : public CCheckListCtrl {
 public:
  void OnItemClick(int row, int column) override {
    note("list click " + std::to_string(row) + "," + std::to_string(column));
    // Only the check column toggles. A click on a locked row is still noted in the journal, but
    // SetCheck leaves the row as it is.
    if (column == 0) SetCheck(row, !GetCheck(row));
  }
};

// ---- the progress dialog --------------------------------------------------------------------

// Modeless; disables the wizard while it counts up ten timer ticks, then
// destroys itself.
class CProgressDlg : public CDialog {
 public:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Remembers whether it was this dialog that disabled the parent, so that OnDestroy does not
    // enable a window which someone else had disabled.
    if (m_pParentWnd && m_pParentWnd->IsWindowEnabled()) {
      m_pParentWnd->EnableWindow(FALSE);
      disabled_ = true;
    }
    // The bar has to be attached to its control before the range, position and step can reach it.
    // Ten steps of 1 at 100 ms each fill it in one second.
    bar_.SubclassDlgItem(1003, this);
    bar_.SetRange32(0, 10);
    bar_.SetPos(0);
    bar_.SetStep(1);
    SetTimer(1, 100);
    return TRUE;
  }
  afx_msg void OnTimer(UINT_PTR) {
    bar_.StepIt();
    int pos = bar_.GetPos();
    CString percent;
    // Each position stands for ten percent, so position 5 shows "50 %"; the doubled sign prints a
    // single one.
    percent.Format(u"%d %%", pos * 10);
    SetDlgItemText(1004, percent);
    note("tick " + std::to_string(pos));
    if (pos >= 10) {
      KillTimer(1);
      // This ends in PostNcDestroy, which deletes the object, so nothing may touch a member after
      // this call.
      DestroyWindow();
    }
  }
  afx_msg void OnDestroy() {
    // The parent is enabled while this window still exists, so that it can take the activation
    // back when the dialog goes.
    if (disabled_) m_pParentWnd->EnableWindow(TRUE);
    CDialog::OnDestroy();
  }
  // The last call the window makes to its object. It frees the dialog, which therefore has to be
  // created with new, and the note must come first because it still reads a member.
  void PostNcDestroy() override {
    note("progress gone, bar detached=" + std::to_string(bar_.m_hWnd == nullptr));
    delete this;
  }
  DECLARE_MESSAGE_MAP()

 private:
  CProgressCtrl bar_;
  bool disabled_ = false;
};

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// ---- the sending dialog --------------------------------------------------------------------

// Modal, run by a page: a worker thread does the work, a 100 ms timer
// watches it and ends the dialog when the worker has ended.
class CSendDlg : public CDialog {
 public:
  explicit CSendDlg(CWnd* parent) : CDialog(148, parent) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    bar_.SubclassDlgItem(1022, this);
    bar_.SetRange32(0, 100);
    SetTimer(7, 100);
    return TRUE;
  }
  // Runs on the worker thread and writes nothing but sent_. OnTimer reads that member only after
  // the thread's handle is signalled, so no lock is needed between them.
  static UINT Work(LPVOID parameter) {
    static_cast<CSendDlg*>(parameter)->sent_ = 100;
    return 0;
  }
  // The first tick starts the worker and returns; a later one finds it ended and closes the
  // dialog. A successful run therefore takes at least two ticks, which the page reports as
  // "ticks>1=1".
  afx_msg void OnTimer(UINT_PTR) {
    ++ticks;
    // Starts out true and stays true only while each tick finds the owner disabled; one tick that
    // finds it enabled turns it off for good.
    owner_disabled = owner_disabled && m_pParentWnd && !m_pParentWnd->GetTopLevelParent()->IsWindowEnabled();
    if (!worker_) {
      // Created suspended so that auto-delete can be switched off before the thread runs.
      // Otherwise a quick worker could delete its object while worker_ still points to it.
      worker_ = AfxBeginThread(&CSendDlg::Work, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
      if (!worker_) return EndDialog(IDABORT);
      worker_->m_bAutoDelete = FALSE;
      worker_->ResumeThread();
      return;
    }
    // A timeout of 0 only asks and does not wait, so the dialog keeps handling its messages until
    // a later tick finds the worker done.
    if (WaitForSingleObject(worker_->m_hThread, 0) != WAIT_OBJECT_0) return;
    bar_.SetPos(sent_);
    KillTimer(7);
    // With auto-delete off, the dialog owns the thread object and has to free it. This is done
    // only after the wait has shown that the thread is over.
    delete worker_;
    worker_ = nullptr;
    EndDialog(IDOK);
  }
  int ticks = 0;
  bool owner_disabled = true;
  DECLARE_MESSAGE_MAP()

 private:
  CProgressCtrl bar_;
  CWinThread* worker_ = nullptr;
  int sent_ = 0;
};

BEGIN_MESSAGE_MAP(CSendDlg, CDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

// ---- the pages ---------------------------------------------------------------------------------

class CJournalPage : public CPropertyPage {
 public:
  // The name serves twice: as the prefix of this page's journal lines and as its key in the maps
  // of Script.
  CJournalPage(UINT id, const char* name) : CPropertyPage(id), name_(name) {}
  void log(const char* what) { note(name_ + ":" + what); }
  BOOL OnInitDialog() override {
    CPropertyPage::OnInitDialog();
    // FromHandlePermanent finds only objects that are already attached. A window that reached this
    // handler before its object was known would log the other text and break the expected order.
    log(FromHandlePermanent(m_hWnd) == this ? "OnInitDialog" : "OnInitDialog without its window");
    return TRUE;
  }
  BOOL OnSetActive() override {
    log("OnSetActive");
    // The buttons are set before the scripted answer is looked up, so even a page that then
    // refuses to become active has set them. The page activated after it sets its own.
    if (CPropertySheet* sheet = GetParentSheet()) sheet->SetWizardButtons(buttons_);
    auto it = script().set_active.find(name_);
    return it == script().set_active.end() ? CPropertyPage::OnSetActive() : it->second;
  }
  BOOL OnKillActive() override {
    log("OnKillActive");
    return CPropertyPage::OnKillActive();
  }
  LRESULT OnWizardNext() override {
    log("OnWizardNext");
    // An entry of 0 goes to the following page, -1 stays on this one, and a page's template id
    // jumps to that page. Without an entry the base class decides.
    auto it = script().wizard_next.find(name_);
    return it == script().wizard_next.end() ? CPropertyPage::OnWizardNext() : it->second;
  }
  LRESULT OnWizardBack() override {
    log("OnWizardBack");
    return CPropertyPage::OnWizardBack();
  }
  BOOL OnWizardFinish() override {
    log("OnWizardFinish");
    return CPropertyPage::OnWizardFinish();
  }
  BOOL OnQueryCancel() override {
    log("OnQueryCancel");
    // operator[] makes a zero entry for a page the script does not mention, which means no
    // refusal. With a count of 1 the first Cancel is refused and the second goes through.
    int& refusals = script().refuse_cancel[name_];
    if (refusals > 0) {
      --refusals;
      return FALSE;
    }
    return CPropertyPage::OnQueryCancel();
  }
  void OnCancel() override { log("OnCancel"); }
  void OnOK() override { log("OnOK"); }
  afx_msg void OnDestroy() {
    log("OnDestroy");
    CPropertyPage::OnDestroy();
  }

 protected:
  std::string name_;
  // Derived pages change this in their constructors: the first page offers no Back, and the last
  // offers Finish in place of Next.
  DWORD buttons_ = PSWIZB_BACK | PSWIZB_NEXT;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CJournalPage, CPropertyPage)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

class CNamePage : public CJournalPage {
 public:
  CNamePage() : CJournalPage(kPage1, "page1") { buttons_ = PSWIZB_NEXT; }
  // Runs in both directions. When the page opens, it fills the edit and attaches the address
  // control; when the page is left, it copies the edit's text into `name`.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 1001, name);
    DDX_Control(pDX, 1004, address);
  }
  afx_msg void OnAdd() {
    // The pointer is null outside InitInstance's run of the sheet, and for `remove` below also
    // when the script names no page.
    if (script().extra) GetParentSheet()->AddPage(script().extra);
  }
  afx_msg void OnRemove() {
    if (script().remove) GetParentSheet()->RemovePage(script().remove);
  }
  CString name;
  CIPAddressCtrl address;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNamePage, CJournalPage)
  ON_BN_CLICKED(1002, OnAdd)
  ON_BN_CLICKED(1003, OnRemove)
END_MESSAGE_MAP()

class CPrinterPage : public CJournalPage {
 public:
  CPrinterPage() : CJournalPage(kPage2, "page2") {}
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1010, list); }
  BOOL OnInitDialog() override {
    CJournalPage::OnInitDialog();
    list.LoadCheckImages();
    list.InsertColumn(0, u"Printer", LVCFMT_LEFT, 120);
    list.InsertColumn(1, u"Address", LVCFMT_LEFT, 120);
    const char16_t* names[] = {u"LP-1", u"LP-2", u"LP-3", u"LP-4"};
    for (int row = 0; row < 4; ++row) {
      // Row 0 gets image 1 and so on up to row 3 with image 4, so the list opens with each of the
      // four states once: "1234".
      list.InsertCheckItem(row, names[row], row + 1);
      list.SetItemText(row, 1, u"192.168.0.1");
    }
    return TRUE;
  }
  // Exists to show that it is not called: the list takes its NM_CLICK by reflection first, and a
  // test expects this line zero times.
  afx_msg void OnListClick(NMHDR*, LRESULT*) { log("NM_CLICK reached the page"); }
  afx_msg void OnHeaderClick(NMHDR* header, LRESULT*) {
    // The temporary string lives until the end of the full expression, and log builds its own line
    // from the pointer before that.
    log(("header click " + std::to_string(reinterpret_cast<NMHEADERW*>(header)->iItem)).c_str());
  }
  afx_msg void OnColumnClick(NMHDR* header, LRESULT*) {
    log(("column click " + std::to_string(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem)).c_str());
  }
  afx_msg void OnGiveUp() {
    log("give up");
    GetParentSheet()->PressButton(PSBTN_CANCEL);
  }
  CPrinterListCtrl list;
  DECLARE_MESSAGE_MAP()
};

// The id 0 in the HDN_ITEMCLICK entry is that of the header control inside the list. The column
// click that follows comes from the list itself and so carries its id, 1010.
BEGIN_MESSAGE_MAP(CPrinterPage, CJournalPage)
  ON_NOTIFY(NM_CLICK, 1010, OnListClick)
  ON_NOTIFY(HDN_ITEMCLICK, 0, OnHeaderClick)
  ON_NOTIFY(LVN_COLUMNCLICK, 1010, OnColumnClick)
  ON_BN_CLICKED(1012, OnGiveUp)
END_MESSAGE_MAP()

class CUpdatePage : public CJournalPage {
 public:
  CUpdatePage() : CJournalPage(kPage3, "page3") { buttons_ = PSWIZB_BACK | PSWIZB_FINISH; }
  afx_msg void OnRun() {
    // Nothing here deletes the dialog: it is modeless, Create returns at once, and the object
    // frees itself when its window is gone. The sheet is passed as the parent, so the sheet is
    // what gets disabled.
    auto* progress = new CProgressDlg;
    progress->Create(kProgressDialog, GetParentSheet());
  }
  afx_msg void OnSend() {
    // May live on the stack because DoModal returns only once the dialog has ended; its counters
    // are read after that. IDOK is 1, so a good run logs "sent 1".
    CSendDlg send(this);
    INT_PTR answer = send.DoModal();
    log(("sent " + std::to_string(answer) + " ticks>1=" + std::to_string(send.ticks > 1) +
         " wizard disabled=" + std::to_string(send.owner_disabled))
            .c_str());
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CUpdatePage, CJournalPage)
  ON_BN_CLICKED(1020, OnRun)
  ON_BN_CLICKED(1021, OnSend)
END_MESSAGE_MAP()

class CTestSheet : public CPropertySheet {
 public:
  explicit CTestSheet(UINT caption) : CPropertySheet(caption) {}
  BOOL OnInitDialog() override {
    // The base class runs first, and the button texts are changed afterwards. The note is written
    // before any page is made, so it opens the journal.
    BOOL result = CPropertySheet::OnInitDialog();
    note(std::string("sheet:OnInitDialog attached=") + (FromHandlePermanent(m_hWnd) == this ? "1" : "0"));
    GetDlgItem(PSH_IDC_NEXT)->SetWindowText(u"Next>");
    GetDlgItem(PSH_IDC_BACK)->SetWindowText(u"<Back");
    return result;
  }
  // Writes its line and frees nothing, because the sheets of this class are local variables of
  // InitInstance.
  void PostNcDestroy() override { note("sheet:PostNcDestroy"); }
};

// ---- the program ---------------------------------------------------------------------------------

class CTestWizardApp : public CWinApp {
 public:
  CTestWizardApp() : CWinApp(u"Test wizard program") {}
  // Runs the whole wizard inside DoModal and then answers FALSE, so no message loop follows and
  // the program goes straight to ExitInstance. The sheet and the pages are locals; pointers to
  // them in m_pMainWnd and in the script are therefore cleared before the function returns.
  BOOL InitInstance() override {
    CTestSheet sheet(300);
    CNamePage page1;
    CPrinterPage page2;
    CUpdatePage page3;
    // Only made here, not added: button 1002 on the first page adds it while the wizard runs.
    CJournalPage extra(kExtraPage, "extra");
    script().extra = &extra;
    script().remove = script().remove_name == "extra" ? &extra : script().remove_name == "page2" ? &page2 : nullptr;
    m_pMainWnd = &sheet;
    sheet.AddPage(&page1);
    sheet.AddPage(&page2);
    sheet.AddPage(&page3);
    sheet.SetWizardMode();
    script().result = sheet.DoModal();
    // Read after DoModal, when each object should have let go of its window; the tests expect null
    // for all five handles.
    script().windows_after = {sheet.m_hWnd, page1.m_hWnd, page2.m_hWnd, page3.m_hWnd, extra.m_hWnd};
    m_pMainWnd = nullptr;
    script().extra = script().remove = nullptr;
    return FALSE;
  }
  int ExitInstance() override { return script().exit_code; }
};

// The program's single application object, which AfxWinMain runs. It serves one run after another,
// so anything that differs between runs has to come through script().
CTestWizardApp theApp;

using Step = std::function<void(HWND)>;
// Builds a step that clicks a button of the sheet. It first asserts that the button can be seen
// and used, because a click on a disabled button would do nothing and the fault would show up only
// later.
Step press(int id) {
  return [id](HWND sheet) {
    HWND button = GetDlgItem(sheet, id);
    ASSERT_TRUE(button && IsWindowVisible(button) && IsWindowEnabled(button)) << "button " << id;
    click(button);
  };
}
const Step kNext = press(PSH_IDC_NEXT), kBack = press(PSH_IDC_BACK), kFinish = press(PSH_IDC_FINISH),
           kCancel = press(IDCANCEL);

HWND current_page(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
// Gives null for a window without an attached object, and also when the object is not a property
// sheet. No temporary wrapper is made.
CPropertySheet* sheet_object(HWND sheet) { return dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(sheet)); }

class WizardTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Runs after the base class has cleared the journal, so that no answers are left over from the
    // test before.
    script() = Script{};
  }
  // Runs the program with `steps`, one per idle point of the wizard's loop.
  int run(const std::vector<Step>& steps) {
    // The steps have to be queued before the program starts, because AfxWinMain does not return
    // until the wizard has ended. They are matched by the window title, which is the sheet's
    // caption.
    for (const Step& step : steps) on_modal_idle(u"Test wizard", step);
    return AfxWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(u""), SW_SHOWNORMAL);
  }
};

using Lines = std::vector<std::string>;
Lines join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The journal's building blocks. A page is made when it is first reached, so OnInitDialog stands
// in these lists once for a page; coming back to it gives OnSetActive alone.
const Lines kOpened = {"sheet:OnInitDialog attached=1", "page1:OnInitDialog", "page1:OnSetActive"};
const Lines kToPage2 = {"page1:OnWizardNext", "page1:OnKillActive", "page2:OnInitDialog", "page2:OnSetActive"};
const Lines kToPage3 = {"page2:OnWizardNext", "page2:OnKillActive", "page3:OnInitDialog", "page3:OnSetActive"};

TEST_F(WizardTest, PagesHearTheirHandlersInMfcsOrder) {
  struct Case {
    const char* name;
    std::function<void(Script&)> setup;
    std::vector<Step> steps;
    Lines expected;  // up to the sheet's end (the windows' destruction follows)
    INT_PTR result;
  };
  const Case cases[] = {
      {"Next, Back, Next, Next, Finish",
       nullptr,
       {kNext, kBack, kNext, kNext, kFinish},
       join({kOpened, kToPage2, {"page2:OnWizardBack", "page2:OnKillActive", "page1:OnSetActive"},
             {"page1:OnWizardNext", "page1:OnKillActive", "page2:OnSetActive"}, kToPage3, {"page3:OnWizardFinish"}}),
       ID_WIZFINISH},
      {"Cancel: the cancel handler of every page made, in page order",
       nullptr,
       {kNext, kCancel},
       join({kOpened, kToPage2, {"page2:OnQueryCancel", "page1:OnCancel", "page2:OnCancel"}}),
       IDCANCEL},
      {"PressButton(PSBTN_CANCEL) from a page is the same Cancel",
       nullptr,
       {kNext, [](HWND sheet) { click(find_control(sheet, "1012")); }},
       join({kOpened, kToPage2, {"page2:give up", "page2:OnQueryCancel", "page1:OnCancel", "page2:OnCancel"}}),
       IDCANCEL},
      {"OnSetActive FALSE skips the page both ways",
       [](Script& s) { s.set_active["page2"] = FALSE; },
       {kNext, kBack, kCancel},
       join({kOpened, {"page1:OnWizardNext", "page1:OnKillActive", "page2:OnInitDialog", "page2:OnSetActive",
                       "page3:OnInitDialog", "page3:OnSetActive"},
             {"page3:OnWizardBack", "page3:OnKillActive", "page2:OnSetActive", "page1:OnSetActive"},
             {"page1:OnQueryCancel", "page1:OnCancel", "page2:OnCancel", "page3:OnCancel"}}),
       IDCANCEL},
      {"OnWizardNext answering a template id goes there",
       [](Script& s) { s.wizard_next["page1"] = kPage3; },
       {kNext, kFinish},
       join({kOpened,
             {"page1:OnWizardNext", "page1:OnKillActive", "page3:OnInitDialog", "page3:OnSetActive",
              "page3:OnWizardFinish"}}),
       ID_WIZFINISH},
      {"OnWizardNext answering -1 stays",
       [](Script& s) { s.wizard_next["page1"] = -1; },
       {kNext, kCancel},
       join({kOpened, {"page1:OnWizardNext", "page1:OnQueryCancel", "page1:OnCancel"}}),
       IDCANCEL},
      {"OnQueryCancel FALSE keeps the wizard",
       [](Script& s) { s.refuse_cancel["page1"] = 1; },
       {kCancel, kCancel},
       join({kOpened, {"page1:OnQueryCancel", "page1:OnQueryCancel", "page1:OnCancel"}}),
       IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so the journal, the driver and the script are reset
    // again for each case.
    journal().clear();
    kemaro::platform::reset_ui_driver();
    script() = Script{};
    if (c.setup) c.setup(script());
    // 3 is the exit code that a fresh Script holds, and no case changes it.
    EXPECT_EQ(run(c.steps), 3) << "the program ends with ExitInstance's answer";
    EXPECT_EQ(script().result, c.result);
    // Both checks together show that each queued step found its turn and that the wizard was
    // closed by a step, not by the stall handling.
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
    EXPECT_TRUE(kemaro::platform::stall_history().empty());
    // What follows the handlers is the windows' end: every page made hears
    // OnDestroy, the sheet's object lets go last.
    Lines handlers(journal().begin(), journal().begin() + std::min(journal().size(), c.expected.size()));
    EXPECT_EQ(handlers, c.expected);
    ASSERT_FALSE(journal().empty());
    EXPECT_EQ(journal().back(), "sheet:PostNcDestroy");
    for (HWND left : script().windows_after) EXPECT_EQ(left, nullptr) << "every object let go of its window";
  }
}

TEST_F(WizardTest, SheetSetsItsButtonTextsAndFindsItsPagesObjects) {
  run({[](HWND sheet) {
         EXPECT_EQ(text_of(GetDlgItem(sheet, PSH_IDC_NEXT)), u"Next>");
         EXPECT_EQ(text_of(GetDlgItem(sheet, PSH_IDC_BACK)), u"<Back");
         EXPECT_EQ(text_of(sheet), u"Test wizard");
         CPropertySheet* object = sheet_object(sheet);
         ASSERT_NE(object, nullptr);
         EXPECT_EQ(object->GetPageCount(), 3);
         EXPECT_EQ(object->GetActiveIndex(), 0);
         EXPECT_EQ(object->GetActivePage(), object->GetPage(0));
         EXPECT_EQ(object->GetActivePage()->m_hWnd, current_page(sheet));
         EXPECT_EQ(AfxGetMainWnd(), object) << "the program's main window is its sheet";
         // SetWizardButtons is posted: Back stays disabled on the first page.
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, PSH_IDC_BACK)));
         // Typing into the page's edit: DDX_Text reads it when the page is left.
         SetFocus(GetDlgItem(current_page(sheet), 1001));
         kemaro::platform::type_text(u"Kim");
       },
       kNext,
       [](HWND sheet) {
         CPropertySheet* object = sheet_object(sheet);
         auto* first = dynamic_cast<CNamePage*>(object->GetPage(0));
         ASSERT_NE(first, nullptr);
         // The text typed in the step before has arrived in the member because Next left the page,
         // which ran its data exchange.
         EXPECT_EQ(first->name, u"Kim");
         EXPECT_EQ(object->GetActiveIndex(), 1);
         // Goes to the third page directly, without asking the second page's OnWizardNext.
         EXPECT_TRUE(object->SetActivePage(2));
         EXPECT_EQ(object->GetActiveIndex(), 2);
         object->PressButton(PSBTN_CANCEL);
       }});
  EXPECT_EQ(script().result, IDCANCEL);
}

TEST_F(WizardTest, PagesAddedAndRemovedWhileTheWizardRuns) {
  // Added on the first page, reached by Next after the others, then
  // removed again while it has its window.
  script().remove_name = "extra";
  run({[](HWND sheet) { click(find_control(sheet, "1002")); },
       [](HWND sheet) { EXPECT_EQ(sheet_object(sheet)->GetPageCount(), 4); }, kNext, kNext,
       [](HWND sheet) {
         // page 3 offers Finish: the wizard goes on to the added page by index.
         EXPECT_TRUE(sheet_object(sheet)->SetActivePage(3));
       },
       [](HWND sheet) {
         CPropertySheet* object = sheet_object(sheet);
         EXPECT_EQ(object->GetActiveIndex(), 3);
         ASSERT_NE(object->GetActivePage(), nullptr);
         EXPECT_EQ(object->GetActivePage()->m_hWnd, current_page(sheet));
         // The button that removes the page is on the first page, so the wizard returns there
         // before the next step clicks it.
         EXPECT_TRUE(object->SetActivePage(0));
       },
       [](HWND sheet) { click(find_control(sheet, "1003")); },
       [](HWND sheet) {
         EXPECT_EQ(sheet_object(sheet)->GetPageCount(), 3);
         EXPECT_EQ(sheet_object(sheet)->GetPageIndex(nullptr), -1);
       },
       kCancel});
  const Lines& j = journal();
  // A line that is missing gets the index j.size(). A missing "extra:OnDestroy" would pass the
  // first comparison below but fail the second, so the two belong together.
  auto at = [&](const std::string& line) { return std::find(j.begin(), j.end(), line) - j.begin(); };
  EXPECT_LT(at("extra:OnInitDialog"), at("extra:OnDestroy")) << "removal destroys the page's window";
  EXPECT_LT(at("extra:OnDestroy"), at("page1:OnQueryCancel"));
  EXPECT_EQ(std::count(j.begin(), j.end(), "extra:OnCancel"), 0) << "a removed page hears no Cancel";
  EXPECT_EQ(std::count(j.begin(), j.end(), "page3:OnCancel"), 1);
  EXPECT_EQ(script().result, IDCANCEL);
  for (HWND left : script().windows_after) EXPECT_EQ(left, nullptr);
}

TEST_F(WizardTest, PrinterListTogglesItsCheckImagesOnClicks) {
  struct Click {
    const char* name;
    int row, column;
    const char* states_after;  // the four rows' state images
  };
  const Click clicks[] = {
      {"an unchecked row is checked", 0, 0, "2234"},
      {"clicked again it is unchecked", 0, 0, "1234"},
      {"a checked row is unchecked", 1, 0, "1134"},
      {"a locked checked row stays", 2, 0, "1134"},
      {"a locked unchecked row stays", 3, 0, "1134"},
      {"a click on the address column changes nothing", 0, 1, "1134"},
  };
  // Collects the states before the first click and after each one. A click step records the result
  // of the click before it, and the step after the loop records the last, which makes 1 + 6
  // entries.
  std::vector<std::string> seen;
  std::vector<Step> steps{kNext};
  // One digit per row, read from the control by message and not through the list's object: "1234"
  // when the page opens.
  auto states = [](HWND sheet) {
    HWND list = find_control(sheet, "1010");
    std::string s;
    for (int row = 0; row < 4; ++row)
      s += std::to_string(SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12);
    return s;
  };
  steps.push_back([&](HWND sheet) {
    seen.push_back(states(sheet));
    HWND list = find_control(sheet, "1010");
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0));
    EXPECT_EQ(ImageList_GetImageCount(images), 4);
    EXPECT_TRUE(kemaro::platform::screenshot(sheet, screenshot_path("wizard-printers.png")));
    // Each row shows its own state image in front of its text: the first
    // 16 pixels of the rows differ from one another.
    auto capture = kemaro::platform::capture_window(list);
    RECT window{};
    GetWindowRect(list, &window);
    // The row rectangles count from the client area but the capture from the window's corner. The
    // difference between the two origins is the border, which is added to each pixel position.
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    auto band = [&](int row) {
      RECT r{};
      // LVM_GETITEMRECT takes the wanted part of the item in the rectangle's left field and then
      // overwrites the rectangle with the answer.
      r.left = LVIR_BOUNDS;
      SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
      std::vector<uint32_t> pixels;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.left + 16; ++x)
          pixels.push_back(capture.at(x + origin.x - window.left, y + origin.y - window.top));
      return pixels;
    };
    EXPECT_NE(band(0), band(1)) << "unchecked and checked look different";
    EXPECT_NE(band(1), band(2)) << "checked and locked look different";
    EXPECT_NE(band(0), band(3));
  });
  for (const Click& c : clicks) {
    // The references stay valid because the steps run inside run() below, while the array and the
    // vector are still in scope. The first click records nothing, as the step before it already
    // has.
    steps.push_back([&c, &seen, &clicks, states](HWND sheet) {
      if (&c != &clicks[0]) seen.push_back(states(sheet));
      HWND list = find_control(sheet, "1010");
      RECT r{};
      r.left = LVIR_BOUNDS;
      ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, c.row, reinterpret_cast<LPARAM>(&r)));
      int width0 = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
      // 20 pixels into the first column, or 20 past its width of 120 into the second, at half the
      // row's height.
      click_at(list, POINT{r.left + (c.column == 0 ? 20 : width0 + 20), (r.top + r.bottom) / 2});
    });
  }
  steps.push_back([&](HWND sheet) {
    seen.push_back(states(sheet));
    // A click on the second column's title: the header's notification
    // passes through the list's object (which has no entry for it) to the
    // page, then the list's own LVN_COLUMNCLICK.
    HWND header = reinterpret_cast<HWND>(SendMessageW(find_control(sheet, "1010"), LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(header);
    RECT title{};
    ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&title)));
    click_at(header, POINT{(title.left + title.right) / 2, (title.top + title.bottom) / 2});
  });
  steps.push_back([](HWND sheet) { click(GetDlgItem(sheet, IDCANCEL)); });
  run(steps);
  const Lines& j = journal();
  auto header_click = std::find(j.begin(), j.end(), "page2:header click 1");
  EXPECT_NE(header_click, j.end());
  // Searching on from the header's line also checks the order: the list's column click must come
  // after it.
  EXPECT_NE(std::find(header_click, j.end(), "page2:column click 1"), j.end());
  std::vector<std::string> expected{"1234"};
  for (const Click& c : clicks) expected.push_back(c.states_after);
  EXPECT_EQ(seen, expected);
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.name);
    std::string line = "list click " + std::to_string(c.row) + "," + std::to_string(c.column);
    EXPECT_NE(std::find(journal().begin(), journal().end(), line), journal().end());
  }
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "page2:NM_CLICK reached the page"), 0)
      << "ON_NOTIFY_REFLECT took the click before the page's ON_NOTIFY";
}

TEST_F(WizardTest, ProgressDialogCountsUpOnItsTimerWhileTheWizardWaits) {
  HWND progress = nullptr;
  run({kNext, kNext, [](HWND sheet) { click(find_control(sheet, "1020")); },
       [&](HWND sheet) {
         progress = kemaro::platform::find_top_level(u"Updating");
         ASSERT_TRUE(progress);
         EXPECT_TRUE(IsWindowVisible(progress));
         EXPECT_FALSE(IsWindowEnabled(sheet)) << "the progress dialog disables the wizard";
         EXPECT_EQ(GetParent(progress), sheet);
         // With a tick every 100 ms, 550 ms lies midway between the fifth and the sixth, so the
         // position is 5 without depending on an exact edge. The second call covers the five ticks
         // that remain.
         pump_for(550);
         EXPECT_EQ(SendMessageW(GetDlgItem(progress, 1003), PBM_GETPOS, 0, 0), 5);
         EXPECT_EQ(text_of(GetDlgItem(progress, 1004)), u"50 %");
         EXPECT_TRUE(kemaro::platform::screenshot(progress, screenshot_path("progress.png")));
         pump_for(1000);
         EXPECT_FALSE(IsWindow(progress)) << "it destroyed itself after ten ticks";
         EXPECT_TRUE(IsWindowEnabled(sheet));
       },
       kFinish});
  Lines ticks;
  for (int i = 1; i <= 10; ++i) ticks.push_back("tick " + std::to_string(i));
  ticks.push_back("progress gone, bar detached=1");
  Lines seen;
  // Picks out the dialog's own lines, since the pages write to the same journal.
  for (const std::string& line : journal())
    if (line.rfind("tick", 0) == 0 || line.rfind("progress", 0) == 0) seen.push_back(line);
  EXPECT_EQ(seen, ticks);
  EXPECT_EQ(script().result, ID_WIZFINISH);
}

TEST_F(WizardTest, WizardNobodyAnswersStallsAndCancelsThroughThePages) {
  // After the single Next no step is left. The stalled wizard is cancelled, and the page handlers
  // run as they do for a pressed Cancel.
  EXPECT_EQ(run({kNext}), 3);
  EXPECT_EQ(script().result, IDCANCEL);
  ASSERT_EQ(kemaro::platform::stall_history().size(), 1u);
  EXPECT_EQ(kemaro::platform::stall_history()[0].title, u"Test wizard");
  const Lines& j = journal();
  Lines cancels;
  for (const std::string& line : j)
    if (line.find("OnQueryCancel") != std::string::npos || line.find("OnCancel") != std::string::npos)
      cancels.push_back(line);
  EXPECT_EQ(cancels, (Lines{"page2:OnQueryCancel", "page1:OnCancel", "page2:OnCancel"}));
}

TEST_F(WizardTest, RegularSheetAppliesEveryPageMadeOnOk) {
  CPropertySheet sheet(u"Settings");
  // The third page is never shown, so it is never made and hears neither OnInitDialog nor OnOK.
  CJournalPage first(kPage1, "first"), second(kExtraPage, "second"), never(kExtraPage, "never");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.AddPage(&never);
  on_modal_idle(u"Settings", [](HWND h) { SendMessageW(h, PSM_SETCURSEL, 1, 0); });
  on_modal_idle(u"Settings", [](HWND h) { click(GetDlgItem(h, IDOK)); });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  const Lines expected = {"first:OnInitDialog", "first:OnSetActive", "first:OnKillActive", "second:OnInitDialog",
                          "second:OnSetActive", "second:OnKillActive", "first:OnOK", "second:OnOK"};
  Lines handlers(journal().begin(), journal().begin() + std::min(journal().size(), expected.size()));
  EXPECT_EQ(handlers, expected) << "OnApply (OnOK) for the pages made, in page order";
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "never:OnInitDialog"), 0);
  EXPECT_EQ(sheet.m_hWnd, nullptr);
}

TEST_F(WizardTest, SheetThatCannotBeMadeAnswersMinusOne) {
  CPropertySheet empty(u"Empty");
  EXPECT_EQ(empty.DoModal(), -1) << "no pages";
  CPropertySheet sheet(u"Broken");
  // No dialog template has this id, so the sheet fails before any handler has written to the
  // journal.
  CJournalPage missing(4242, "missing");
  sheet.AddPage(&missing);
  sheet.SetWizardMode();
  EXPECT_EQ(sheet.DoModal(), -1) << "no page template";
  EXPECT_EQ(sheet.m_hWnd, nullptr);
  EXPECT_EQ(missing.m_hWnd, nullptr);
  EXPECT_TRUE(journal().empty());
}

TEST_F(WizardTest, PageRunsAModalDialogWithAWorkerOverTheWizard) {
  bool looked = false;
  // Queued under the inner dialog's title before the wizard starts, because that dialog runs its
  // own modal loop inside the click on button 1021.
  on_modal_idle(u"Sending", [&](HWND send) {
    looked = true;
    HWND sheet = kemaro::platform::find_top_level(u"Test wizard");
    EXPECT_EQ(GetParent(send), sheet) << "owned by the page's top-level window";
    EXPECT_FALSE(IsWindowEnabled(sheet));
  });
  run({kNext, kNext, [](HWND sheet) { click(find_control(sheet, "1021")); },
       [](HWND sheet) {
         EXPECT_TRUE(IsWindowEnabled(sheet)) << "the wizard is back when the dialog ended";
         EXPECT_EQ(GetActiveWindow(), sheet);
       },
       kFinish});
  EXPECT_TRUE(looked);
  // The line comes from OnSend: IDOK is 1, more than one tick was counted, and the wizard was
  // found disabled at each of them.
  EXPECT_NE(std::find(journal().begin(), journal().end(), "page3:sent 1 ticks>1=1 wizard disabled=1"), journal().end());
  EXPECT_EQ(script().result, ID_WIZFINISH);
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

}  // namespace
