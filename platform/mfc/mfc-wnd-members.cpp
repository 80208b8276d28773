// CWnd's members that wrap the window functions of its window, and dialog
// data exchange.
#include "mfc/mfc-module-state.h"
#include "win/mfc.h"

// Forwards CWnd's members to the Win32 functions on m_hWnd, turning returned window handles into
// objects through FromHandle. The later part moves values between dialog controls and variables.
// UpdateData builds a CDataExchange and runs DoDataExchange, where the DDX functions find their
// control through PrepareCtrl and copy in the direction m_bSaveAndValidate gives. A failure
// travels as a thrown CUserException, which UpdateData turns into FALSE.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
}

// The result may be a temporary object that DeleteTempMap deletes when the message loop is idle,
// so it must not be kept.
CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
void CWnd::GetDlgItem(int nID, HWND* phWnd) const {
  if (phWnd) *phWnd = ::GetDlgItem(m_hWnd, nID);
}
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) { ::SetDlgItemTextW(m_hWnd, nID, lpszString); }

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // Emptied first, so a missing control gives an empty string and not the caller's old text.
  rString.Empty();
  HWND control = ::GetDlgItem(m_hWnd, nID);
  if (!control) return 0;
  // The length leaves out the terminator: "hello" reports 5 and needs a buffer of 6.
  int length = ::GetWindowTextLengthW(control);
  ::GetWindowTextW(control, rString.GetBuffer(length + 1), length + 1);
  // The reported length can exceed the text actually copied, so the final length is taken from the
  // terminator.
  rString.ReleaseBuffer();
  return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
  return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}

void CWnd::SetWindowText(LPCTSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }

void CWnd::GetWindowText(CString& rString) const {
  int length = ::GetWindowTextLengthW(m_hWnd);
  ::GetWindowTextW(m_hWnd, rString.GetBuffer(length + 1), length + 1);
  rString.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
UINT CWnd::IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const {
  // Both ends of the range count, and ids without a control are skipped. The lowest checked id
  // wins; 0 means none is checked.
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
    HWND button = ::GetDlgItem(m_hWnd, id);
    if (button && ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) return id;
  }
  return 0;
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

CWnd* CWnd::GetTopLevelParent() const {
  // GA_ROOT follows parents but not owners, so an owned popup is its own top level here, whereas
  // GetParent would give its owner.
  HWND top = m_hWnd ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr;
  return FromHandle(top);
}

CWnd* CWnd::GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
// The result tells whether the window was disabled before, not whether the call worked.
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
CWnd* CWnd::FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName) {
  return FromHandle(::FindWindowW(lpszClassName, lpszWindowName));
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD style = GetStyle();
  // Bits are removed before others are added, so a bit in both masks ends up set: style 3, remove
  // 1, add 5 gives 7.
  DWORD changed = (style & ~dwRemove) | dwAdd;
  // FALSE means that the style already was as asked.
  if (changed == style) return FALSE;
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
  // The fixed flags hold size, place, order and activation still, so that only the caller's flags
  // act, such as SWP_FRAMECHANGED to have the frame recalculated.
  if (nFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(
      ::SendMessageW(m_hWnd, WM_SETICON, bBigIcon ? 1 : 0, reinterpret_cast<LPARAM>(hIcon)));
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
  return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  // A null handle here equals HWND_TOP, so passing no window raises this one unless nFlags holds
  // SWP_NOZORDER.
  return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}
void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  return ::MessageBoxW(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

// ---- dialog data exchange --------------------------------------------------------------

void AfxThrowUserException() { throw new CUserException; }

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND control = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
  // Fail throws, so the callers go on only with a control that exists.
  if (!control) Fail();
  // Remembered so that a later Fail, raised after the control's text is checked, can return the
  // focus to it.
  m_idLastControl = control;
  return control;
}

void CDataExchange::Fail() {
  // Back to the control that failed, so the user can correct it.
  if (m_bSaveAndValidate && m_idLastControl) ::SetFocus(m_idLastControl);
  AfxThrowUserException();
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  // The exchange stops at the first failure, and values moved before it stay moved. Exceptions
  // other than CUserException pass through to the caller.
  CDataExchange dx(this, bSaveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // The exchange can run many times over a dialog's life; only the first run binds the object to
  // its control.
  if (rControl.m_hWnd) return;
  HWND control = pDX->PrepareCtrl(nIDC);
  if (!rControl.SubclassWindow(control)) pDX->Fail();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND control = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    int length = ::GetWindowTextLengthW(control);
    ::GetWindowTextW(control, value.GetBuffer(length + 1), length + 1);
    value.ReleaseBuffer();
  } else {
    ::SetWindowTextW(control, value.GetString());
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  HWND control = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    BOOL translated = FALSE;
    // GetDlgItemInt wants the dialog and the id, hence the control's parent. The signed reading
    // comes back as a UINT: "-5" arrives as 4294967291, and the cast below makes it -5 again.
    UINT number = ::GetDlgItemInt(::GetParent(control), nIDC, &translated, TRUE);
    // A result of 0 may be a typed zero or a failure; only this flag tells them apart. Fail
    // throws, so value then keeps its old content.
    if (!translated) {
      AfxMessageBox(u"Please enter an integer.", MB_ICONEXCLAMATION);
      pDX->Fail();
    }
    value = static_cast<int>(number);
  } else {
    ::SetDlgItemInt(::GetParent(control), nIDC, static_cast<UINT>(value), TRUE);
  }
}

// The value is the button's check state, which for a three-state button can also be 2
// (BST_INDETERMINATE), so it is not simply true or false.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND control = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
  else
    ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The four fields are packed into one DWORD with the first in the highest byte: a first field of 1
// and zeros after it give 0x01000000.
void DDX_IPAddress(CDataExchange* pDX, int nIDC, DWORD& value) {
  HWND control = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    ::SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
  else
    ::SendMessageW(control, IPM_SETADDRESS, 0, static_cast<LPARAM>(value));
}
