// The check-box printer list and the "Updating" countdown.
#include "shared-controls.h"

#include <cstdio>

#include "config.h"

namespace romflash {

// Draws check boxes as list state images, turns clicks into a row and column, and runs the
// countdown dialog. A row's state image number is the only record of its check, and
// LoadCheckImages supplies the pictures for it. OnClick hands each hit to the virtual OnItemClick,
// where a derived list decides what happens. RunUpdateCountdown takes its dialog through Create,
// SetRange, the steps and Destroy in that order.
BEGIN_MESSAGE_MAP(CCheckListCtrl, CListCtrl)
  ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
END_MESSAGE_MAP()

void CCheckListCtrl::LoadCheckImages() {
  if (!images_.m_hImageList)
    images_.Create(13, 13, ILC_COLOR24 | ILC_MASK, 4, 0);
  else
    images_.Remove(-1);
  // The order matters: the list counts state images from 1, so the first picture belongs to
  // kCheckOff and the fourth to kCheckOffLocked. Magenta is the see-through colour.
  for (UINT id : {10301u, 10307u, 10308u, 10309u}) {
    CBitmap bitmap;
    if (bitmap.LoadBitmap(id)) images_.Add(&bitmap, RGB(255, 0, 255));
  }
  images_.SetBkColor(GetSysColor(COLOR_WINDOW));
  SetImageList(&images_, LVSIL_STATE);
}

int CCheckListCtrl::InsertCheckItem(int row, LPCTSTR text, int stateImage) {
  return InsertItem(LVIF_TEXT | LVIF_STATE, row, text, INDEXTOSTATEIMAGEMASK(stateImage), LVIS_STATEIMAGEMASK, 0, 0);
}

int CCheckListCtrl::StateImage(int row) const {
  // The state number sits in bits 12 to 15: kCheckOn is stored as 0x2000, and the shift gives 2
  // again.
  return static_cast<int>((GetItemState(row, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12);
}

BOOL CCheckListCtrl::GetCheck(int row) const {
  int image = StateImage(row);
  return image != kCheckOff && image != kCheckOffLocked;
}

void CCheckListCtrl::SetCheck(int row, BOOL checked) {
  int image = StateImage(row);
  if (image == kCheckOnLocked || image == kCheckOffLocked) return;
  SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? kCheckOn : kCheckOff), LVIS_STATEIMAGEMASK);
}

BOOL CCheckListCtrl::AnyChecked() const {
  // Only a checked row counts: an unchecked locked row (a printer that never
  // answered or was not sent to) does not let the user go on.
  for (int row = 0; row < GetItemCount(); ++row) {
    int image = StateImage(row);
    if (image == kCheckOn || image == kCheckOnLocked) return TRUE;
  }
  return FALSE;
}

void CCheckListCtrl::OnItemClick(int, int) {}

// The click is handled here first; the page then hears it too (FALSE), so
// it can follow the checks with its wizard buttons.
BOOL CCheckListCtrl::OnClick(NMHDR*, LRESULT* result) {
  *result = 0;
  DWORD where = GetMessagePos();
  // The casts keep the sign, since screen coordinates are negative on a monitor left of or above
  // the main one.
  POINT pt{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
  ScreenToClient(&pt);
  int top = GetTopIndex();
  // One more than a full page, so a partly visible last row can be clicked too.
  int end = top + GetCountPerPage() + 1;
  if (end > GetItemCount()) end = GetItemCount();
  for (int row = top; row < end; ++row) {
    RECT bounds{};
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS) || !PtInRect(&bounds, pt)) continue;
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    int column = -1;
    CHeaderCtrl* header = GetHeaderCtrl();
    // Widths are added up from the row's left edge: with columns of 20 and 100 and the edge at 0,
    // x = 50 falls in column 1. Past the last column the result stays -1.
    int left = bounds.left;
    for (int i = 0; header && i < header->GetItemCount(); ++i) {
      HDITEMW item{};
      item.mask = HDI_WIDTH;
      header->GetItem(i, &item);
      if (pt.x >= left && pt.x < left + item.cxy) {
        column = i;
        break;
      }
      left += item.cxy;
    }
    OnItemClick(row, column);
    return FALSE;
  }
  return FALSE;
}

BOOL CProgressDlg::Create(CWnd* wizard) {
  HWND owner = wizard ? wizard->GetSafeHwnd() : nullptr;
  // Only a window that was enabled is remembered, so Destroy does not enable one that something
  // else had disabled.
  if (owner && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    disabled_ = owner;
  }
  if (!CDialog::Create(kProgressDialogId, wizard)) {
    if (disabled_) ::EnableWindow(disabled_, TRUE);
    disabled_ = nullptr;
    return FALSE;
  }
  std::string title = LoadText(140);
  ::SetWindowTextA(m_hWnd, title.c_str());
  ::ShowWindow(m_hWnd, SW_SHOW);
  return TRUE;
}

void CProgressDlg::SetRange(int low, int high) {
  low_ = low;
  // Keeps the range at least 1 wide, because StepIt divides by it.
  high_ = high > low ? high : low + 1;
  ::SendMessageW(::GetDlgItem(m_hWnd, 1003), PBM_SETRANGE32, static_cast<WPARAM>(low_), static_cast<LPARAM>(high_));
}

void CProgressDlg::SetPos(int position) { ::SendMessageW(::GetDlgItem(m_hWnd, 1003), PBM_SETPOS, position, 0); }

void CProgressDlg::SetStep(int step) { ::SendMessageW(::GetDlgItem(m_hWnd, 1003), PBM_SETSTEP, step, 0); }

int CProgressDlg::StepIt() {
  HWND bar = ::GetDlgItem(m_hWnd, 1003);
  ::SendMessageW(bar, PBM_STEPIT, 0, 0);
  int position = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
  // Position 257 in a range of 0 to 1000 gives 25. The text is rewritten only when the number
  // changes, about every tenth step of the countdown.
  int percent = static_cast<int>(static_cast<long long>(position - low_) * 100 / (high_ - low_));
  int shown = percent == 100 ? 100 : percent % 100;
  if (shown != lastPercent_) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%c", shown, '%');
    ::SetDlgItemTextA(m_hWnd, 1004, text);
    lastPercent_ = shown;
  }
  return position;
}

void CProgressDlg::Destroy() {
  if (m_hWnd) DestroyWindow();
  if (disabled_) ::EnableWindow(disabled_, TRUE);
  disabled_ = nullptr;
}

void RunUpdateCountdown(CWnd* wizard, DWORD pauseMs) {
  CProgressDlg dialog;
  if (!dialog.Create(wizard)) return;
  dialog.SetRange(0, 1000);
  dialog.SetPos(0);
  dialog.SetStep(1);
  for (int i = 0; i < 1000; ++i) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // PeekMessage has already removed the quit request, so it is posted again for the caller's
      // loop; the countdown still runs to its end.
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    dialog.StepIt();
    Sleep(pauseMs);
  }
  dialog.Destroy();
}

}  // namespace romflash
