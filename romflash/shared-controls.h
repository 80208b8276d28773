// Controls the update pages share: the printer list with a check box in its
// first column, and the "Updating" countdown shown after a send.
#pragma once

#include "win/mfc.h"

namespace romflash {

// State images of the check boxes.
constexpr int kCheckOff = 1;
constexpr int kCheckOn = 2;
constexpr int kCheckOnLocked = 3;
constexpr int kCheckOffLocked = 4;

class CCheckListCtrl : public CListCtrl {
 public:
  // The four 13 x 13 pictures (bitmaps 10301, 10307, 10308, 10309) as the
  // list's state images.
  void LoadCheckImages();
  int InsertCheckItem(int row, LPCTSTR text, int stateImage);
  BOOL GetCheck(int row) const;
  // A locked row keeps its state.
  void SetCheck(int row, BOOL checked);
  // TRUE when some row is checked (locked or not).
  BOOL AnyChecked() const;
  int StateImage(int row) const;
  // Called with the row and column of a click on a row; nothing here.
  virtual void OnItemClick(int row, int column);

 protected:
  afx_msg BOOL OnClick(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  CImageList images_;
};

// A printer list whose click on the check box column toggles the check.
class CPrinterListCtrl : public CCheckListCtrl {
 public:
  void OnItemClick(int row, int column) override {
    if (column == 0) SetCheck(row, !GetCheck(row));
  }
};

constexpr UINT kProgressDialogId = 104;

// The modeless "Updating" dialog: while it exists the wizard window is
// disabled.
class CProgressDlg : public CDialog {
 public:
  BOOL Create(CWnd* wizard);
  void SetRange(int low, int high);
  void SetPos(int position);
  void SetStep(int step);
  int StepIt();
  void Destroy();

 private:
  HWND disabled_ = nullptr;
  int lastPercent_ = -1;
  int low_ = 0, high_ = 1000;
};

// The countdown after a send: 1,000 steps of `pauseMs`, pending messages
// handled between them; it cannot be cut short.
void RunUpdateCountdown(CWnd* wizard, DWORD pauseMs);

}  // namespace romflash
