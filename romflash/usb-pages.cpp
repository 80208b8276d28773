// The USB and parallel-port update pages. The printer cannot be asked for
// its version over these ports: after sending, a fixed countdown runs and
// the user checks the printer. The bidirectional support of the local
// printer drivers on the port is off from the first send to the end.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bidi-switch.h"
#include "transports.h"
#include "wizard-internal.h"
#include "wizard.h"

namespace romflash {

namespace {

// Runs the send and result pages for each firmware module over USB or the parallel port. A role 1
// page sends the file, and the page after it shows the outcome and moves on to the next module.
// For USB, the printer records pass from the send page to the result page, which copies the
// successful ones into carriedUsb; the next module is then offered to those printers only. That
// list outlives the pages, so going back, cancelling and finishing each empty it. Flags on the
// sheet keep the bidirectional switch from being restored twice.
constexpr DWORD kUsbCountdownStepMs = 240;
constexpr DWORD kParallelCountdownStepMs = 300;

// A non-null list also marks a later module: RefreshDevices then starts from these printers
// instead of offering every device found.
UsbPrinterRecord* carriedUsb = nullptr;
int carriedUsbCount = 0;

void FreeUsbList(UsbPrinterRecord* list) {
  while (list) {
    // The link is read before its block is freed.
    UsbPrinterRecord* next = list->next;
    FreeBlock(list);
    list = next;
  }
}

UINT UsbStatusText(int32_t status) {
  return status == kStatusSent ? 139 : status == kStatusFailed ? 142 : 138;
}

}  // namespace

void EmptyUsbCarried() {
  FreeUsbList(carriedUsb);
  // Reset so that repeated calls, from Back, Cancel and the end of the wizard, find an empty list.
  carriedUsb = nullptr;
  carriedUsbCount = 0;
}

BEGIN_MESSAGE_MAP(CPageUSB, CPropertyPage)
  ON_BN_CLICKED(1003, OnRefresh)
  ON_NOTIFY(NM_CLICK, 1002, OnListClick)
END_MESSAGE_MAP()

CPageUSB::~CPageUSB() {
  FreeRecords();
  FreeModels();
}

BOOL CPageUSB::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  list_.SubclassWindow(::GetDlgItem(m_hWnd, 1002));
  list_.LoadCheckImages();
  // Column 0 holds just the check image, so the serial number, name and status go into columns 1
  // to 3.
  list_.InsertColumn(0, u"", LVCFMT_LEFT, 16);
  const UINT titles[] = {154, 110, 153};
  const int widths[] = {150, 170, 80};
  for (int i = 0; i < 3; ++i) {
    CString title(LoadText(titles[i]).c_str());
    list_.InsertColumn(i + 1, title, LVCFMT_LEFT, widths[i]);
  }
  FreeModels();
  models_ = BuildModelNameList(sheet->config.mdlText);
  // currentModule decides the file at this moment, so it must be advanced before the next module's
  // page is first created.
  file = sheet->CurrentFile();
  return TRUE;
}

BOOL CPageUSB::OnSetActive() {
  ShowTexts(1024, 1029);
  if (role == 1) {
    ::ShowWindow(::GetDlgItem(m_hWnd, 1041), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, 1003), SW_SHOW);
    // As on the network page: a later module's page keeps Next, even when
    // none of the carried printers is plugged in any more.
    bool laterModule = carriedUsb != nullptr;
    // May drop every carried printer and leave carriedUsb null, so laterModule has to be taken
    // before this call.
    RefreshDevices();
    FillList();
    // On the first module Next stays off until OnListClick sees a checked printer.
    if (!laterModule) sheet->SetWizardButtons(kButtonBack);
  } else {
    ::ShowWindow(::GetDlgItem(m_hWnd, 1003), SW_HIDE);
    FillList();
  }
  return CPropertyPage::OnSetActive();
}

void CPageUSB::FreeRecords() {
  FreeUsbList(records);
  records = nullptr;
}

void CPageUSB::FreeModels() {
  FreeModelNameList(models_);
  models_ = nullptr;
}

UsbPrinterRecord* CPageUSB::RecordAt(int row) const {
  for (UsbPrinterRecord* r = records; r; r = r->next)
    if (r->rowIndex == row) return r;
  return nullptr;
}

// Rebuilds records from the printers now plugged in. The first module gets all of them with their
// earlier checks restored; a later one gets the carried printers that are still present. Running
// out of memory cancels the wizard, while any other listing error just leaves the list empty.
bool CPageUSB::RefreshDevices() {
  // The serial numbers checked before, checked again afterwards.
  std::vector<std::string> checked;
  for (UsbPrinterRecord* r = records; r; r = r->next)
    if (r->checked) checked.push_back(r->serial);
  FreeRecords();
  PrinterInfoRecord* devices = nullptr;
  int count = 0;
  int code = UsbEnumPrinters(1, 1, models_, &devices, &count);
  if (code != kTransferOk) {
    if (code == kTransferNoMemory) {
      ShowOutOfMemory(m_hWnd);
      sheet->CancelWizard();
    }
    if (devices) UsbFreePrinters(devices, count);
    return false;
  }
  UsbPrinterRecord** tail = &records;
  int row = 0;
  bool ok = true;
  if (carriedUsb) {
    // Points at the pointer that leads to the current record, so the head is unlinked like any
    // other. With A, B, C carried and B unplugged, A's next is set to C and link stays where it
    // is.
    UsbPrinterRecord** link = &carriedUsb;
    while (*link) {
      UsbPrinterRecord* carried = *link;
      bool present = false;
      for (int i = 0; i < count && !present; ++i)
        present = devices[i].second && _stricmp(devices[i].second, carried->serial) == 0;
      if (!present) {
        *link = carried->next;
        FreeBlock(carried);
        --carriedUsbCount;
        continue;
      }
      auto* record = NewBlock<UsbPrinterRecord>();
      if (!record) {
        ok = false;
        break;
      }
      *record = *carried;
      // The copied next still points into the carried list; left in place, both lists would free
      // the same blocks.
      record->next = nullptr;
      record->rowIndex = row++;
      // The copy brings the previous module's sent status, which says nothing about this file.
      record->status = kStatusNotComplete;
      *tail = record;
      tail = &record->next;
      link = &carried->next;
    }
  } else {
    for (int i = 0; i < count; ++i) {
      auto* record = NewBlock<UsbPrinterRecord>();
      if (!record) {
        ok = false;
        break;
      }
      record->rowIndex = row++;
      CopyCut(record->serial, sizeof record->serial, devices[i].second);
      CopyCut(record->name, sizeof record->name, devices[i].name);
      for (const std::string& serial : checked)
        if (serial == record->serial) record->checked = 1;
      *tail = record;
      tail = &record->next;
    }
  }
  // Freed only now, because the loops above read names and serial numbers from it.
  if (devices) UsbFreePrinters(devices, count);
  if (!ok) {
    ShowOutOfMemory(m_hWnd);
    sheet->CancelWizard();
  }
  return ok;
}

void CPageUSB::FillList() {
  if (!list_.GetSafeHwnd()) return;
  list_.DeleteAllItems();
  for (UsbPrinterRecord* r = records; r; r = r->next) {
    // Locked images mark rows the user may not change: all rows of a result page, and carried
    // printers on a later module's page.
    int image;
    if (r->checked)
      image = role == 0 || r->carried ? kCheckOnLocked : kCheckOn;
    else
      image = role == 1 ? kCheckOff : kCheckOffLocked;
    list_.InsertCheckItem(r->rowIndex, u"", image);
    list_.SetItemText(r->rowIndex, 1, CString(r->serial));
    list_.SetItemText(r->rowIndex, 2, CString(r->name));
    list_.SetItemText(r->rowIndex, 3, CString(LoadText(UsbStatusText(r->status)).c_str()));
  }
}

void CPageUSB::OnListClick(NMHDR*, LRESULT* result) {
  *result = 0;
  if (role != 1) return;
  // Copies the checks into the records, from which RefreshDevices and FillList restore them.
  for (int row = 0; row < list_.GetItemCount(); ++row)
    if (UsbPrinterRecord* r = RecordAt(row)) r->checked = list_.GetCheck(row) ? 1 : 0;
  MSG pending;
  // Button changes are posted to the sheet, so waiting ones are delivered first; otherwise the
  // enabled states read below could be out of date.
  while (::PeekMessageW(&pending, sheet->GetSafeHwnd(), PSM_SETWIZBUTTONS, PSM_SETWIZBUTTONS, PM_REMOVE))
    ::DispatchMessageW(&pending);
  bool nextOn = ::IsWindowEnabled(::GetDlgItem(sheet->GetSafeHwnd(), 12324)) != FALSE;
  bool backOn = ::IsWindowEnabled(::GetDlgItem(sheet->GetSafeHwnd(), 12323)) != FALSE;
  bool any = list_.AnyChecked() != FALSE;
  // Buttons change only when the first check appears or the last one goes, and Back keeps its
  // state.
  if (any && !nextOn) sheet->SetWizardButtons(kButtonNext | (backOn ? kButtonBack : 0));
  if (!any && nextOn) sheet->SetWizardButtons(backOn ? kButtonBack : 0);
}

void CPageUSB::OnRefresh() {
  if (role == 1) RefreshDevices();
  FillList();
}

// Sends the file to the checked printers and records each outcome. False means the wizard was told
// to cancel; true with anyTarget false means nothing was checked.
bool CPageUSB::SendToChecked(bool* anyTarget) {
  *anyTarget = false;
  SendTarget* targets = nullptr;
  SendTarget** tail = &targets;
  for (int row = 0; row < list_.GetItemCount(); ++row) {
    if (!list_.GetCheck(row)) continue;
    UsbPrinterRecord* r = RecordAt(row);
    if (!r) continue;
    auto* target = NewBlock<SendTarget>();
    if (!target) {
      ShowOutOfMemory(m_hWnd);
      sheet->CancelWizard();
      while (targets) {
        SendTarget* next = targets->next;
        FreeBlock(targets);
        targets = next;
      }
      return false;
    }
    CopyCut(target->address, sizeof target->address, r->serial);
    CopyCut(target->printerName, sizeof target->printerName, r->name);
    *tail = target;
    tail = &target->next;
  }
  if (!targets) return true;
  *anyTarget = true;
  auto freeTargets = [&targets]() {
    while (targets) {
      SendTarget* next = targets->next;
      FreeBlock(targets);
      targets = next;
    }
  };
  if (sheet->usbBidiSwitched == 0) {
    // Set before the attempt, so that if switching fails, the cancel that follows still restores
    // the drivers through OnCancel. Later modules find it set and do not switch again.
    sheet->usbBidiSwitched = 1;
    if (!sheet->SwitchBidi(kBidiUsbPorts, true)) {
      freeTargets();
      sheet->CancelWizard();
      return false;
    }
  }
  CSendDlg dialog(this);
  dialog.statusText = LoadText(143) + targets->address;
  CopyCut(dialog.filePath, sizeof dialog.filePath, file.filePath);
  dialog.job.transportIndex = kTransportUsb;
  // The list stays owned here: each target's sent field is read after the dialog ends, and then
  // the list is freed.
  dialog.targetList = targets;
  dialog.sendResult = 1;
  dialog.DoModal();
  if (dialog.sendResult == 0) {
    freeTargets();
    sheet->CancelWizard();
    return false;
  }
  bool someSent = false;
  for (SendTarget* t = targets; t; t = t->next) {
    for (UsbPrinterRecord* r = records; r; r = r->next) {
      if (_stricmp(r->serial, t->address) != 0) continue;
      r->checked = 1;
      r->status = t->sent == 1 ? kStatusSent : kStatusFailed;
    }
  }
  for (UsbPrinterRecord* r = records; r; r = r->next) someSent = someSent || r->status == kStatusSent;
  freeTargets();
  // With no success there is nothing to count down for or to carry on, so the wizard ends.
  if (!someSent) {
    sheet->CancelWizard();
    return false;
  }
  RunUpdateCountdown(sheet, kUsbCountdownStepMs);
  return true;
}

// Answers 0 to move to the next page and -1 to stay. The send page sends and hands over its
// records; the result page decides whether another module follows.
LRESULT CPageUSB::OnWizardNext() {
  FreeModels();
  int index = sheet->GetPageIndex(this);
  if (role == 1) {
    bool anyTarget = false;
    if (!SendToChecked(&anyTarget)) return -1;
    sheet->SetWizardButtons(kButtonNext);
    auto* result = static_cast<CPageUSB*>(sheet->GetPage(index + 1));
    if (anyTarget && result && result != static_cast<CPropertyPage*>(&sheet->finish)) {
      result->instruction = LoadText(file.onMarked ? 125 : 123);
      result->FreeRecords();
      result->records = records;
      // The result page owns the list now; keeping the pointer would free it twice.
      records = nullptr;
      return 0;
    }
    // Nothing was checked, as can happen when no carried printer is plugged in any more, so this
    // module's result page is taken out and Next skips it.
    if (result && result != static_cast<CPropertyPage*>(&sheet->finish)) sheet->RemovePageIfPresent(result);
    FreeRecords();
    if (!sheet->LastModule()) {
      ++sheet->currentModule;
      return 0;
    }
    if (sheet->usbBidiSwitched == 1) {
      // Cleared before switching on, so a cancel after a failure does not do it a second time.
      sheet->usbBidiSwitched = 0;
      if (!sheet->SwitchBidi(kBidiUsbPorts, false)) {
        sheet->CancelWizard();
        return -1;
      }
    }
    sheet->AddFinishPage();
    return 0;
  }
  bool finished = sheet->LastModule();
  if (!finished) {
    ++sheet->currentModule;
    // CarryRecords appends, so the previous module's printers must go first.
    EmptyUsbCarried();
    carriedUsbCount += CarryRecords(records, kStatusSent, &carriedUsb, [](UsbPrinterRecord*) {});
    if (!carriedUsb) {
      // Must come before RemoveLaterModules, which counts from currentModule: back at 0 it removes
      // pages from 2 on, while at 1 it would leave 2 and 3.
      --sheet->currentModule;
      sheet->RemoveLaterModules(1);
      finished = true;
    }
  }
  FreeRecords();
  if (finished) {
    if (sheet->usbBidiSwitched == 1) {
      sheet->usbBidiSwitched = 0;
      if (!sheet->SwitchBidi(kBidiUsbPorts, false)) {
        sheet->CancelWizard();
        return -1;
      }
    }
    EmptyUsbCarried();
    sheet->AddFinishPage();
  }
  return 0;
}

LRESULT CPageUSB::OnWizardBack() {
  FreeModels();
  FreeRecords();
  EmptyUsbCarried();
  return 0;
}

void CPageUSB::OnCancel() {
  FreeModels();
  if (sheet->usbBidiSwitched == 1) {
    // Once for the whole wizard: every page shown hears the cancel.
    sheet->usbBidiSwitched = 0;
    sheet->SwitchBidi(kBidiUsbPorts, false);
  }
  FreeRecords();
  EmptyUsbCarried();
}

// ---- the parallel port ----

BOOL CPageCentro::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  file = sheet->CurrentFile();
  if (role == 1) ::ShowWindow(::GetDlgItem(m_hWnd, 1043), SW_HIDE);
  return TRUE;
}

BOOL CPageCentro::OnSetActive() {
  ShowTexts(1026, 1031);
  return CPropertyPage::OnSetActive();
}

LRESULT CPageCentro::OnWizardNext() {
  int index = sheet->GetPageIndex(this);
  if (role == 1) {
    // The port needs no address, so one zero-filled target is enough for the send dialog's list.
    auto* target = NewBlock<SendTarget>();
    if (!target) {
      ShowOutOfMemory(m_hWnd);
      sheet->CancelWizard();
      return -1;
    }
    sheet->SetWizardButtons(kButtonNext);
    // Switched off for the first module only, and left off until the last result page or a cancel.
    if (sheet->currentModule == 0 && !sheet->SwitchBidi(kBidiParallelPort, true)) {
      FreeBlock(target);
      sheet->CancelWizard();
      return -1;
    }
    CSendDlg dialog(this);
    dialog.statusText = LoadText(144);
    CopyCut(dialog.filePath, sizeof dialog.filePath, file.filePath);
    dialog.job.transportIndex = kTransportParallel;
    dialog.targetList = target;
    dialog.sendResult = 1;
    dialog.DoModal();
    int sendResult = dialog.sendResult;
    FreeBlock(target);
    // Any result but 1 ends the wizard, as there is no second printer to go on with.
    if (sendResult != 1) {
      sheet->CancelWizard();
      return -1;
    }
    RunUpdateCountdown(sheet, kParallelCountdownStepMs);
    if (auto* result = static_cast<CMethodPage*>(sheet->GetPage(index + 1)))
      result->instruction = LoadText(file.onMarked ? 125 : 123);
    return 0;
  }
  if (!sheet->LastModule()) {
    ++sheet->currentModule;
    return 0;
  }
  sheet->AddFinishPage();
  // Set before switching on, so that the cancel after a failure does not repeat it in OnCancel.
  sheet->bidiRestoredOnCancel = true;
  if (!sheet->SwitchBidi(kBidiParallelPort, false)) {
    sheet->CancelWizard();
    return -1;
  }
  return 0;
}

void CPageCentro::OnCancel() {
  // Whether or not it was switched off; once, though every page shown
  // hears the cancel.
  if (sheet->bidiRestoredOnCancel) return;
  sheet->bidiRestoredOnCancel = true;
  sheet->SwitchBidi(kBidiParallelPort, false);
}

}  // namespace romflash
