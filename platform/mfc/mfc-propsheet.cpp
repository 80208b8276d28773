// CPropertyPage and CPropertySheet over the platform's PropertySheetW. The
// sheet's window gets its object from the sheet callback's
// PSCB_INITIALIZED (before the first page is shown), a page's window at
// its WM_INITDIALOG (whose lParam is the sheet's copy of the page record,
// whose lParam is the object); both let go at WM_NCDESTROY.
#include "mfc/mfc-module-state.h"
#include "win/mfc.h"

using kemaro::mfc::thread_state;

// ---- CPropertyPage ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

CPropertyPage::CPropertyPage() { Construct(0, 0); }

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption, DWORD) { Construct(nIDTemplate, nIDCaption); }

// Construct runs first with a template id of 0, then the name replaces the null template in both
// places. The page record keeps the bare pointer, so a string name must stay valid until the sheet
// has been made from it.
CPropertyPage::CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption, DWORD) {
  Construct(0, nIDCaption);
  m_lpszTemplateName = lpszTemplateName;
  m_psp.pszTemplate = lpszTemplateName;
}

// Starts the page record afresh. Its lParam carries the object's address, which PageDialogProc
// later reads back to bind the window to this object.
void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption) {
  m_psp = PROPSHEETPAGEW{};
  m_psp.dwSize = sizeof(PROPSHEETPAGEW);
  m_psp.dwFlags = PSP_DEFAULT;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = MAKEINTRESOURCEW(nIDTemplate);
  m_psp.pfnDlgProc = &CPropertyPage::PageDialogProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
  m_lpszTemplateName = m_psp.pszTemplate;
  m_nIDHelp = nIDTemplate;
  // The title in the record points into title_'s own buffer, so title_ must stay unchanged while
  // the record is in use. With no caption id, or a string that fails to load, PSP_USETITLE stays
  // off and the tab takes the caption of the dialog template.
  if (nIDCaption && title_.LoadString(nIDCaption)) {
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = title_.GetString();
  }
}

// Acts on the first WM_INITDIALOG of a window that has no permanent object yet, which keeps
// OnInitDialog from running twice. FALSE for everything else leaves the message to the dialog's
// default handling.
INT_PTR CALLBACK CPropertyPage::PageDialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG || FromHandlePermanent(hWnd)) return FALSE;
  auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  auto* page = record ? reinterpret_cast<CPropertyPage*>(record->lParam) : nullptr;
  if (!page) return FALSE;
  page->AttachDialog(hWnd);
  // An object still bound to another window cannot take this one.
  if (page->m_hWnd != hWnd) return FALSE;
  return page->OnInitDialog();
}

// Turns the sheet's notifications into calls of the page's virtual methods and their answers back
// into PSN results. The sense flips for several of them: OnKillActive returning TRUE becomes 0,
// which lets the page go, while FALSE becomes 1, which holds it.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // The page's own map may take a notification first.
  if (CDialog::OnNotify(wParam, lParam, pResult)) return TRUE;
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  // Codes are judged only when the sender is the page's parent, so a notification from a control
  // on the page is left unhandled here.
  if (!header || !m_hWnd || header->hwndFrom != ::GetParent(m_hWnd)) return FALSE;
  LRESULT result = 0;
  switch (header->code) {
    case PSN_SETACTIVE:
      // -1 refuses the activation and makes the sheet try the neighbouring page.
      result = OnSetActive() ? 0 : -1;
      break;
    case PSN_KILLACTIVE:
      result = OnKillActive() ? FALSE : TRUE;
      break;
    case PSN_APPLY:
      // A refusal keeps the sheet open and leaves the user on the page that was showing.
      result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
      break;
    case PSN_RESET:
      OnReset();
      break;
    case PSN_QUERYCANCEL:
      result = OnQueryCancel() ? FALSE : TRUE;
      break;
    case PSN_WIZNEXT:
      // Passed on unchanged: 0 moves on, -1 stays, and another value names the page to go to.
      result = OnWizardNext();
      break;
    case PSN_WIZBACK:
      result = OnWizardBack();
      break;
    case PSN_WIZFINISH:
      result = OnWizardFinish() ? FALSE : TRUE;
      break;
    default:
      return FALSE;
  }
  if (pResult) *pResult = result;
  // The answer of a dialog's notification, also for whoever reads it there.
  if (m_hWnd) ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
  return TRUE;
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
// Moves the controls' contents into the members; when validation fails, the FALSE keeps the user
// on this page. The sheet sends PSN_KILLACTIVE to the active page before PSN_APPLY, so OnApply
// finds the members already filled.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}
void CPropertyPage::OnReset() { OnCancel(); }
// Deliberately empty, as is OnCancel: CDialog's versions call EndDialog, but a page is a child of
// the sheet and must not end itself.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

CPropertySheet* CPropertyPage::GetParentSheet() const {
  return m_hWnd ? dynamic_cast<CPropertySheet*>(FromHandlePermanent(::GetParent(m_hWnd))) : nullptr;
}

// Without a window the call has no effect, so a page can mark itself changed from OnInitDialog on,
// but not earlier.
void CPropertyPage::SetModified(BOOL bChanged) {
  if (!m_hWnd) return;
  ::SendMessageW(::GetParent(m_hWnd), bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose() {
  if (m_hWnd) ::PostMessageW(::GetParent(m_hWnd), PSM_CANCELTOCLOSE, 0, 0);
}

// Goes to the sheet rather than to CDialog's version, so that keyboard navigation covers the
// sheet's tabs and buttons as well as this page's controls.
BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg) {
  CPropertySheet* sheet = GetParentSheet();
  return sheet ? sheet->PreTranslateMessage(pMsg) : FALSE;
}

// ---- CPropertySheet -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() { Construct(nullptr); }

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
  CString caption;
  caption.LoadString(nIDCaption);
  Construct(caption.GetString(), pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
  Construct(pszCaption, pParentWnd, iSelectPage);
}

// The caption is copied into caption_ and the header points into that copy, so the caller's string
// may go once this returns.
void CPropertySheet::Construct(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
  m_psh = PROPSHEETHEADERW{};
  m_psh.dwSize = sizeof(PROPSHEETHEADERW);
  m_psh.dwFlags = PSH_PROPSHEETPAGE;
  m_psh.hInstance = AfxGetResourceHandle();
  caption_ = pszCaption ? pszCaption : u"";
  m_psh.pszCaption = caption_.GetString();
  m_psh.nStartPage = iSelectPage;
  m_pParentWnd = pParentWnd;
}

// Procedure and object are set again just before the record is handed over, because PageDialogProc
// depends on both whatever was done to m_psp since Construct.
HPROPSHEETPAGE CPropertySheet::make_page(CPropertyPage* page) {
  page->m_psp.pfnDlgProc = &CPropertyPage::PageDialogProc;
  page->m_psp.lParam = reinterpret_cast<LPARAM>(page);
  return CreatePropertySheetPageW(&page->m_psp);
}

// Before the sheet has a window the page is merely listed, and DoModal builds its record later. On
// a live sheet a refused page is taken off the list again, so that indexes in pages_ keep matching
// the sheet's. The list holds plain pointers, so a page must outlive its place in it.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
  if (!pPage) return;
  pages_.push_back(pPage);
  if (!m_hWnd) return;
  HPROPSHEETPAGE handle = make_page(pPage);
  if (!handle || !::SendMessageW(m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle))) {
    // A handle the sheet did not accept still belongs to this code; an accepted one belongs to the
    // sheet.
    if (handle) DestroyPropertySheetPage(handle);
    pages_.pop_back();
  }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
  int index = GetPageIndex(pPage);
  if (index >= 0) RemovePage(index);
}

void CPropertySheet::RemovePage(int nPage) {
  if (nPage < 0 || nPage >= static_cast<int>(pages_.size())) return;
  // The sheet destroys the page's window (which lets go of the object).
  if (m_hWnd) ::SendMessageW(m_hWnd, PSM_REMOVEPAGE, static_cast<WPARAM>(nPage), 0);
  pages_.erase(pages_.begin() + nPage);
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(pages_.size()); }

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
  return nPage >= 0 && nPage < static_cast<int>(pages_.size()) ? pages_[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == pPage) return static_cast<int>(i);
  return -1;
}

// With no window yet, this is the page the sheet would start on, or null if that index is out of
// range.
CPropertyPage* CPropertySheet::GetActivePage() const {
  if (!m_hWnd) return GetPage(static_cast<int>(m_psh.nStartPage));
  auto hwnd = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
  return dynamic_cast<CPropertyPage*>(FromHandlePermanent(hwnd));
}

int CPropertySheet::GetActiveIndex() const {
  if (!m_hWnd) return static_cast<int>(m_psh.nStartPage);
  return GetPageIndex(GetActivePage());
}

// With three pages, 0 to 2 are accepted and -1 or 3 gives FALSE; the overload taking a page relies
// on this, as an unlisted page has index -1. Before the window exists, the choice is stored as the
// start page for DoModal.
BOOL CPropertySheet::SetActivePage(int nPage) {
  if (nPage < 0 || nPage >= static_cast<int>(pages_.size())) return FALSE;
  if (!m_hWnd) {
    m_psh.nStartPage = static_cast<UINT>(nPage);
    return TRUE;
  }
  return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }

// Takes effect at the next DoModal, which copies these flags into the header it passes on.
void CPropertySheet::SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }

// Posted, not sent, so that a call from OnSetActive is carried out after the sheet has finished
// switching pages.
void CPropertySheet::SetWizardButtons(DWORD dwFlags) {
  if (m_hWnd) ::PostMessageW(m_hWnd, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags));
}

void CPropertySheet::SetFinishText(LPCTSTR lpszText) {
  if (m_hWnd) ::SendMessageW(m_hWnd, PSM_SETFINISHTEXTW, 0, reinterpret_cast<LPARAM>(lpszText));
}

BOOL CPropertySheet::PressButton(int nButton) {
  return m_hWnd ? ::PostMessageW(m_hWnd, PSM_PRESSBUTTON, static_cast<WPARAM>(nButton), 0) : FALSE;
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT nStyle) {
  if (m_hWnd) {
    ::SendMessageW(m_hWnd, PSM_SETTITLEW, nStyle, reinterpret_cast<LPARAM>(lpszText));
    return;
  }
  caption_ = lpszText ? lpszText : u"";
  m_psh.pszCaption = caption_.GetString();
  // Only the PSH_PROPTITLE bit is taken from nStyle; other header flags, such as PSH_WIZARD,
  // survive.
  m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (nStyle & PSH_PROPTITLE);
}

// The callback receives no pointer to the object, so DoModal leaves it in the thread's
// sheet_being_made. It is cleared before OnInitDialog runs, so that another sheet's callback
// cannot pick up this object.
int CALLBACK CPropertySheet::SheetCallback(HWND hWnd, UINT message, LPARAM) {
  if (message != PSCB_INITIALIZED || !hWnd) return 0;
  auto& state = thread_state();
  CPropertySheet* sheet = state.sheet_being_made;
  state.sheet_being_made = nullptr;
  if (sheet && sheet->SubclassWindow(hWnd)) sheet->OnInitDialog();
  return 0;
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
  if (!pMsg || !m_hWnd) return FALSE;
  bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
               (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
  if (!input) return FALSE;
  return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg)));
}

INT_PTR CPropertySheet::DoModal() {
  if (m_hWnd || pages_.empty()) return -1;
  std::vector<PROPSHEETPAGEW> records;
  records.reserve(pages_.size());
  for (CPropertyPage* page : pages_) {
    page->m_psp.pfnDlgProc = &CPropertyPage::PageDialogProc;
    page->m_psp.lParam = reinterpret_cast<LPARAM>(page);
    records.push_back(page->m_psp);
    // The sheet steps through the array by dwSize, so each record must state the true element
    // size.
    records.back().dwSize = sizeof(PROPSHEETPAGEW);
  }
  PROPSHEETHEADERW header = m_psh;
  header.dwSize = sizeof(PROPSHEETHEADERW);
  // Works on a copy, leaving m_psh as it was. Dropping PSH_MODELESS makes PropertySheetW wait for
  // the result, and dropping PSH_USEPSTARTPAGE makes it go by nStartPage.
  header.dwFlags = (header.dwFlags | PSH_PROPSHEETPAGE | PSH_USECALLBACK) & ~(PSH_MODELESS | PSH_USEPSTARTPAGE);
  header.pfnCallback = &CPropertySheet::SheetCallback;
  header.nPages = static_cast<UINT>(records.size());
  header.ppsp = records.data();
  if (!header.pszCaption) header.pszCaption = caption_.GetString();
  // Owned by the parent's (or the main window's) top-level window.
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner)
    if (CWnd* main = AfxGetMainWnd(); main && main != this) owner = main->m_hWnd;
  header.hwndParent = owner && ::IsWindow(owner) ? ::GetAncestor(owner, GA_ROOT) : nullptr;

  auto& state = thread_state();
  // The earlier value is put back after the call, which also removes this object's pointer if the
  // sheet failed before its callback ran.
  CPropertySheet* outer = state.sheet_being_made;
  state.sheet_being_made = this;
  INT_PTR result;
  {
    // Counts the sheet as a modal level. A dialog opened from a page then runs at depth 2 or more,
    // so RunModalLoop's idle step does not delete temporary objects that the page's code may still
    // be using.
    kemaro::mfc::ModalDepth depth;
    result = PropertySheetW(&header);
  }
  thread_state().sheet_being_made = outer;
  if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
  if (result < 0) return -1;
  if (result == 0) return IDCANCEL;
  // PropertySheetW's 1 becomes ID_WIZFINISH for a wizard and IDOK otherwise; larger values, such
  // as a request to restart, pass through as they are.
  if (result == 1) return IsWizard() ? ID_WIZFINISH : IDOK;
  return result;
}
