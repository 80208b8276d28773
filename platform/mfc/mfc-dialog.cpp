// CDialog (modal and modeless) and CWnd's modal loop. A modal dialog runs
// the window system's modal loop (so the test driver's steps and the stall
// rule apply to it) with MFC's idle processing: the dialog is shown when
// the loop first idles, the owner hears WM_ENTERIDLE, the dialog
// WM_KICKIDLE, and the temporary window objects go when the outermost loop
// idles.
#include "mfc/mfc-module-state.h"
#include "ui/ui-modal.h"
#include "win/mfc.h"

using kemaro::mfc::thread_state;

namespace {

bool is_input(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// The dialog template `name` of the module's resources; null when missing.
LPCDLGTEMPLATEW find_template(HINSTANCE instance, LPCTSTR name) {
  if (!name) return nullptr;
  HRSRC found = FindResourceW(instance, name, RT_DIALOG);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(instance, found);
  return loaded ? static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)) : nullptr;
}

}  // namespace

int CWnd::RunModalLoop(DWORD dwFlags) {
  HWND self = m_hWnd;
  if (!self) return m_nModalResult;
  m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
  kemaro::mfc::ModalDepth depth;
  bool show_on_idle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
  LPARAM idle_count = 0;
  HWND owner = ::GetParent(self);
  kemaro::platform::ui::run_modal_loop(
      self, [&] { return !::IsWindow(self) || !(m_nFlags & WF_CONTINUEMODAL); }, nullptr,
      [&](MSG& msg) {
        idle_count = 0;
        if (msg.message == WM_KICKIDLE) return true;
        return kemaro::mfc::pre_translate_tree(self, msg);
      },
      [&] {
        if (!::IsWindow(self)) return;
        if (show_on_idle) {
          show_on_idle = false;
          ::ShowWindow(self, SW_SHOWNORMAL);
          ::UpdateWindow(self);
        }
        if (!(dwFlags & MLF_NOIDLEMSG) && owner && ::IsWindow(owner))
          ::SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(self));
        // TRUE asks for more idle time; a handler that always asks cannot
        // hold the loop, as the loop goes on to its own idle work.
        if (!(dwFlags & MLF_NOKICKIDLE))
          for (int i = 0; i < 32 && ::IsWindow(self) && ::SendMessageW(self, WM_KICKIDLE, MSGF_DIALOGBOX, idle_count++);
               ++i) {
          }
        if (thread_state().modal_depth == 1) CWnd::DeleteTempMap();
      });
  if (::IsWindow(self) && FromHandlePermanent(self) == this) m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
  return m_nModalResult;
}

// ---- CDialog -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  // Default processing of WM_INITDIALOG comes back here: the object that
  // is attached already has had its OnInitDialog.
  if (FromHandlePermanent(hWnd)) return FALSE;
  auto* dialog = reinterpret_cast<CDialog*>(lParam);
  if (!dialog) return FALSE;
  dialog->AttachDialog(hWnd);
  return dialog->OnInitDialog();
}

void CDialog::AttachDialog(HWND hWnd) { SubclassWindow(hWnd); }

HWND CDialog::PreModal() {
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner)
    if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
  if (!owner || !::IsWindow(owner)) return nullptr;
  owner = ::GetAncestor(owner, GA_ROOT);
  if (HWND popup = ::GetLastActivePopup(owner)) owner = popup;
  return owner;
}

INT_PTR CDialog::DoModal() {
  HINSTANCE instance = AfxGetResourceHandle();
  LPCDLGTEMPLATEW t = find_template(instance, m_lpszTemplateName);
  m_nModalResult = -1;
  if (!t || m_hWnd) return -1;
  HWND owner = PreModal();
  bool enable_owner = false;
  if (owner && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    enable_owner = true;
  }
  // EndDialog inside OnInitDialog clears the flag, and no loop runs then.
  m_nFlags |= WF_CONTINUEMODAL;
  HWND hwnd = ::CreateDialogIndirectParamW(instance, t, owner, &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  if (hwnd && m_hWnd == hwnd) {
    if (m_nFlags & WF_CONTINUEMODAL) RunModalLoop(MLF_SHOWONIDLE);
    if (m_hWnd) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                               SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  } else if (hwnd) {
    ::DestroyWindow(hwnd);
  }
  m_nFlags &= ~(WF_CONTINUEMODAL | WF_MODALLOOP);
  if (enable_owner && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (owner && m_hWnd && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
  DestroyWindow();
  return m_nModalResult;
}

BOOL CDialog::CreateFromTemplate(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
  m_lpszTemplateName = lpszTemplateName;
  if (IS_INTRESOURCE(lpszTemplateName) && !m_nIDHelp)
    m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
  if (pParentWnd) m_pParentWnd = pParentWnd;
  HINSTANCE instance = AfxGetResourceHandle();
  LPCDLGTEMPLATEW t = find_template(instance, lpszTemplateName);
  return t ? CreateIndirect(t, m_pParentWnd, instance) : FALSE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  return CreateFromTemplate(MAKEINTRESOURCEW(nIDTemplate), pParentWnd);
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
  return CreateFromTemplate(lpszTemplateName, pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEW lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst) {
  if (m_hWnd || !lpDialogTemplate) return FALSE;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner)
    if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
  HWND hwnd = ::CreateDialogIndirectParamW(hInst ? hInst : AfxGetResourceHandle(), lpDialogTemplate, owner,
                                           &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd) return FALSE;
  if (m_hWnd != hwnd) {
    ::DestroyWindow(hwnd);
    return FALSE;
  }
  return TRUE;
}

void CDialog::EndDialog(int nResult) {
  if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(nResult);
  if (m_hWnd) ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog() {
  // The members go into the controls (and DDX_Control binds them).
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  if (!pMsg || !m_hWnd || !is_input(pMsg->message)) return FALSE;
  if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return FALSE;
  return ::IsDialogMessageW(m_hWnd, pMsg);
}

void CDialog::NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (pWndCtrl) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}
void CDialog::SetDefID(UINT nID) { ::SendMessageW(m_hWnd, DM_SETDEFID, nID, 0); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0)); }
