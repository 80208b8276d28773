// The network update pages: the send page lists the printers SNMP finds (by
// broadcast and at the addresses added by hand) and sends the file to the
// checked ones over raw TCP; the result page polls their versions every
// 30 seconds until each reports the new one, fails, or the time-out passes.
#include <cstdio>
#include <cstring>
#include <vector>

#include "transports.h"
#include "wizard-internal.h"
#include "wizard.h"

namespace romflash {

namespace {

// Runs one page class in two roles: role 1 finds printers and sends, role 0 shows and polls the
// outcome. A discovery array feeds the records list, and a record's version points into that array
// or at this "-", so FreeDiscovery has to reset the versions before the array goes. OnWizardNext
// hands records and targets from the send page to the result page, which settles each printer when
// an answer or the time-out comes. Completed printers go to carriedPrinters, from which the next
// module's send page starts instead of a broadcast.
const char kNoVersion[] = "-";

// The printers that completed one module, carried (checked and locked) to
// the next module's send page.
NetworkPrinterRecord* carriedPrinters = nullptr;
// Kept in step with the list: RequeryCarried lowers it for each printer it drops.
int carriedCount = 0;

void FreeRecordList(NetworkPrinterRecord* list) {
  while (list) {
    NetworkPrinterRecord* next = list->next;
    FreeBlock(list);
    list = next;
  }
}

void EmptyCarried() {
  FreeRecordList(carriedPrinters);
  carriedPrinters = nullptr;
  carriedCount = 0;
}

// Appends at the end, so the targets keep the order of the rows. The block is linked in only once
// it is filled; on a null answer the list is unchanged.
SendTarget* AppendTarget(SendTarget** head, const char* address, const char* name) {
  SendTarget** tail = head;
  while (*tail) tail = &(*tail)->next;
  auto* target = NewBlock<SendTarget>();
  if (!target) return nullptr;
  CopyCut(target->address, sizeof target->address, address);
  CopyCut(target->printerName, sizeof target->printerName, name);
  *tail = target;
  return target;
}

void FreeTargetList(SendTarget* list) {
  while (list) {
    SendTarget* next = list->next;
    FreeBlock(list);
    list = next;
  }
}

// Statuses 0 to 4 map to the texts 138 to 142; a value outside that range shows text 138.
UINT StatusText(int32_t status) { return 138 + static_cast<UINT>(status < 0 || status > 4 ? 0 : status); }

}  // namespace

BEGIN_MESSAGE_MAP(CPageNetwork, CPropertyPage)
  ON_BN_CLICKED(1003, OnRefresh)
  ON_BN_CLICKED(1004, OnAdd)
  ON_BN_CLICKED(1005, OnCommunity)
  ON_NOTIFY(NM_CLICK, 1002, OnListClick)
  ON_NOTIFY(HDN_ITEMCLICKW, 0, OnHeaderClick)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CPageNetwork::~CPageNetwork() {
  // carriedPrinters is not released here: the pages share it and it must outlive the page that
  // filled it.
  FreeDiscovery();
  FreeRecords();
  FreeTargets();
  FreeModels();
}

BOOL CPageNetwork::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  list_.SubclassWindow(::GetDlgItem(m_hWnd, 1002));
  list_.LoadCheckImages();
  // Column 0 has no title and holds the check image; the titles below belong to columns 1 to 4, in
  // the order FillList writes address, name, version and status.
  list_.InsertColumn(0, u"", LVCFMT_LEFT, 16);
  const UINT titles[] = {109, 110, 173, 153};
  const int widths[] = {100, 170, 120, 80};
  for (int i = 0; i < 4; ++i) {
    CString title(LoadText(titles[i]).c_str());
    list_.InsertColumn(i + 1, title, LVCFMT_LEFT, widths[i]);
  }
  FreeModels();
  models_ = BuildModelNameList(sheet->config.mdlText);
  // A copy, so the page stays with its own module after currentModule moves on.
  file = sheet->CurrentFile();
  resolvedCount_ = 0;
  return TRUE;
}

BOOL CPageNetwork::OnSetActive() {
  ShowTexts(1024, 1029);
  if (role == 1) {
    ::ShowWindow(::GetDlgItem(m_hWnd, 1042), SW_HIDE);
    // A later module's page (printers carried to it) keeps the buttons the
    // result page left, Next, even when none of those printers answers any
    // more: Back would lead to the previous module's result page.
    laterModule_ = carriedPrinters != nullptr;
    DiscoverPrinters();
    FillList();
    if (laterModule_) {
      ::EnableWindow(::GetDlgItem(m_hWnd, 1004), FALSE);
      ::EnableWindow(::GetDlgItem(m_hWnd, 1005), FALSE);
    } else {
      // Next starts switched off; FollowChecks turns it on if a row is already checked.
      sheet->SetWizardButtons(kButtonBack);
      FollowChecks();
    }
  } else {
    ::ShowWindow(::GetDlgItem(m_hWnd, 1004), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, 1005), SW_HIDE);
    // Only a file that is marked ON and whose module reports a version is followed; otherwise the
    // rows are shown once and no timer runs.
    if (file.onMarked && file.pollsVersion) {
      int failed = 0;
      for (NetworkPrinterRecord* r = records; r; r = r->next)
        if (r->status == kStatusFailed) ++failed;
      // While printers are still updating both buttons are off; OnTimer or OnRefresh turns Next on
      // when the last one is settled.
      if (failed != targetCount) sheet->SetWizardButtons(0);
      // Printers the send already failed for count as settled: with 5 targets and 2 failures the
      // count starts at 2 and 3 answers are awaited.
      resolvedCount_ += failed;
      FillList();
      pollStart_ = GetTickCount();
      pollTimer_ = SetTimer(kPollTimerId, kPollIntervalMs, nullptr);
    } else {
      FillList();
    }
  }
  return CPropertyPage::OnSetActive();
}

void CPageNetwork::FreeDiscovery() {
  // Both lists may hold pointers into the array about to be freed, so they are set to "-" first.
  for (NetworkPrinterRecord* r = records; r; r = r->next) r->version = kNoVersion;
  for (NetworkPrinterRecord* r = carriedPrinters; r; r = r->next) r->version = kNoVersion;
  if (discovery_) FreePrinterInfoArray(discovery_, discoveryCount_);
  discovery_ = nullptr;
  discoveryCount_ = 0;
}

void CPageNetwork::FreeRecords() {
  FreeRecordList(records);
  records = nullptr;
}

void CPageNetwork::FreeTargets() {
  FreeTargetList(targets);
  targets = nullptr;
  targetCount = 0;
}

void CPageNetwork::FreeModels() {
  FreeModelNameList(models_);
  models_ = nullptr;
}

void CPageNetwork::StopPollTimer() {
  // KillTimer needs the window, which may not exist when the wizard is cancelled; calling this
  // without a running timer does nothing.
  if (pollTimer_ && m_hWnd) KillTimer(kPollTimerId);
  pollTimer_ = 0;
}

bool CPageNetwork::ReportDiscoveryError(int code) {
  if (code == kSnmpOk) return true;
  BOOL goOn = FALSE;
  // An answer of 0 ends the wizard. With another answer the page stays open, but the result is
  // false all the same, so the caller uses nothing from this discovery.
  if (ReportSendError(m_hWnd, code, false, "", false, &goOn) == 0) sheet->CancelWizard();
  return false;
}

bool CPageNetwork::DiscoverPrinters() {
  // An array of an earlier look goes first (its versions with it).
  FreeDiscovery();
  // From the second module on only the carried printers are asked; there is no broadcast and the
  // addresses added by hand play no part.
  if (carriedPrinters) return RequeryCarried();
  std::vector<const char*> addresses;
  for (AddressNode* a = sheet->addedAddresses; a; a = a->next) addresses.push_back(a->ip);
  // The address flag is set only when there is an address to ask.
  int destinations = addresses.empty() ? kSnmpBroadcast : kSnmpBroadcast | kSnmpAddresses;
  int code = SnmpDiscoverPrinters(models_, sheet->community, destinations, addresses.data(),
                                  static_cast<int>(addresses.size()), file.moduleIndex, 1000, &discovery_,
                                  &discoveryCount_);
  if (!ReportDiscoveryError(code)) {
    // What a failed call left in the two out values is not used, so a later FreeDiscovery has
    // nothing to free.
    discovery_ = nullptr;
    discoveryCount_ = 0;
    return false;
  }
  return BuildNetworkRecords();
}

bool CPageNetwork::BuildNetworkRecords() {
  FreeRecords();
  NetworkPrinterRecord** tail = &records;
  int row = 0;
  // tail points at the link that ends the list, so a record is appended without a walk. Row
  // numbers follow the order of appending and become the row numbers of the list control.
  auto append = [&]() -> NetworkPrinterRecord* {
    auto* record = NewBlock<NetworkPrinterRecord>();
    if (!record) return nullptr;
    record->rowIndex = row++;
    *tail = record;
    tail = &record->next;
    return record;
  };
  for (int i = 0; i < discoveryCount_; ++i) {
    const PrinterInfoRecord& found = discovery_[i];
    NetworkPrinterRecord* record = append();
    if (!record) {
      ShowOutOfMemory(m_hWnd);
      sheet->CancelWizard();
      return false;
    }
    CopyCut(record->ipAddress, sizeof record->ipAddress, found.second);
    // Borrowed from discovery_, not copied, unlike the address and the name; it is valid only
    // until FreeDiscovery.
    record->version = found.version && *found.version ? found.version : kNoVersion;
    CopyCut(record->name, sizeof record->name, found.name && *found.name ? found.name : kNoVersion);
    record->discovered = 1;
  }
  for (AddressNode* a = sheet->addedAddresses; a; a = a->next) {
    bool listed = false;
    // A printer that answered is already listed with its name and version. The scan also sees rows
    // added by this loop, so an address entered twice gives one row.
    for (NetworkPrinterRecord* r = records; r; r = r->next) listed = listed || std::strcmp(r->ipAddress, a->ip) == 0;
    if (listed) continue;
    NetworkPrinterRecord* record = append();
    if (!record) {
      ShowOutOfMemory(m_hWnd);
      sheet->CancelWizard();
      return false;
    }
    CopyCut(record->ipAddress, sizeof record->ipAddress, a->ip);
    record->version = kNoVersion;
    CopyCut(record->name, sizeof record->name, kNoVersion);
  }
  return true;
}

bool CPageNetwork::RequeryCarried() {
  std::vector<const char*> addresses;
  for (NetworkPrinterRecord* c = carriedPrinters; c; c = c->next) addresses.push_back(c->ipAddress);
  int code = SnmpDiscoverPrinters(models_, sheet->community, kSnmpAddresses, addresses.data(),
                                  static_cast<int>(addresses.size()), file.moduleIndex, 1000, &discovery_,
                                  &discoveryCount_);
  FreeRecords();
  // On an error the carried list is left whole: not answering counts against a printer only when
  // the discovery itself worked.
  if (!ReportDiscoveryError(code)) {
    discovery_ = nullptr;
    discoveryCount_ = 0;
    return false;
  }
  NetworkPrinterRecord** tail = &records;
  // link points at the pointer that leads to the current record, so unlinking works the same for
  // the first record as for a later one.
  NetworkPrinterRecord** link = &carriedPrinters;
  int row = 0;
  while (*link) {
    NetworkPrinterRecord* carried = *link;
    const PrinterInfoRecord* answer = nullptr;
    for (int i = 0; i < discoveryCount_ && !answer; ++i)
      if (discovery_[i].second && std::strcmp(discovery_[i].second, carried->ipAddress) == 0) answer = &discovery_[i];
    if (!answer) {
      // A carried printer that no longer answers is dropped for good.
      *link = carried->next;
      FreeBlock(carried);
      --carriedCount;
      continue;
    }
    auto* record = NewBlock<NetworkPrinterRecord>();
    if (!record) {
      ShowOutOfMemory(m_hWnd);
      sheet->CancelWizard();
      return false;
    }
    *record = *carried;
    // The struct copy brought along the carried list's next pointer; left in place, the new list
    // would run on into the old one and both would free the same blocks.
    record->next = nullptr;
    record->version = answer->version && *answer->version ? answer->version : kNoVersion;
    // Rows are numbered anew: if the second of three printers is dropped, the others become rows 0
    // and 1.
    record->rowIndex = row++;
    record->status = kStatusNotComplete;
    record->hideVersion = 0;
    *tail = record;
    tail = &record->next;
    link = &carried->next;
  }
  return true;
}

void CPageNetwork::FillList() {
  if (!list_.GetSafeHwnd()) return;
  list_.DeleteAllItems();
  for (NetworkPrinterRecord* r = records; r; r = r->next) {
    int image;
    // Checked rows are locked on the result page and for carried printers, whose choice was made
    // at an earlier module.
    if (r->checked)
      image = role == 0 || r->carried ? kCheckOnLocked : kCheckOn;
    else if (role == 1)
      // An address that never answered cannot be chosen.
      image = r->discovered || std::strcmp(r->version, kNoVersion) != 0 ? kCheckOff : kCheckOffLocked;
    else
      image = kCheckOffLocked;
    list_.InsertCheckItem(r->rowIndex, u"", image);
    list_.SetItemText(r->rowIndex, 1, CString(r->ipAddress));
    list_.SetItemText(r->rowIndex, 2, CString(r->name));
    // hideVersion affects the display only; the record keeps the version it was given.
    list_.SetItemText(r->rowIndex, 3, CString(r->hideVersion ? kNoVersion : r->version));
    list_.SetItemText(r->rowIndex, 4, CString(LoadText(StatusText(r->status)).c_str()));
  }
}

NetworkPrinterRecord* CPageNetwork::RecordAt(int row) const {
  for (NetworkPrinterRecord* r = records; r; r = r->next)
    if (r->rowIndex == row) return r;
  return nullptr;
}

bool CPageNetwork::IsTarget(const char* address) const {
  for (SendTarget* t = targets; t; t = t->next)
    if (std::strcmp(t->address, address) == 0) return true;
  return false;
}

// Next follows the checks: enabled while some row is checked (Back kept as
// it was).
void CPageNetwork::FollowChecks() {
  HWND next = ::GetDlgItem(sheet->GetSafeHwnd(), 12324);
  HWND back = ::GetDlgItem(sheet->GetSafeHwnd(), 12323);
  // The buttons may still be changing (posted): look at what was asked for.
  MSG pending;
  while (::PeekMessageW(&pending, sheet->GetSafeHwnd(), PSM_SETWIZBUTTONS, PSM_SETWIZBUTTONS, PM_REMOVE))
    ::DispatchMessageW(&pending);
  bool nextOn = ::IsWindowEnabled(next) != FALSE;
  bool backOn = ::IsWindowEnabled(back) != FALSE;
  bool any = list_.AnyChecked() != FALSE;
  // SetWizardButtons replaces the whole set, so Back must be passed again or it would go off.
  // Nothing is sent when the state already fits.
  if (any && !nextOn) sheet->SetWizardButtons(kButtonNext | (backOn ? kButtonBack : 0));
  if (!any && nextOn) sheet->SetWizardButtons(backOn ? kButtonBack : 0);
}

void CPageNetwork::OnListClick(NMHDR*, LRESULT* result) {
  *result = 0;
  if (role != 1) return;
  // Takes over the checks of all rows, not just the clicked one, so the records agree with the
  // control before a refresh rebuilds them.
  for (int row = 0; row < list_.GetItemCount(); ++row)
    if (NetworkPrinterRecord* r = RecordAt(row)) r->checked = list_.GetCheck(row) ? 1 : 0;
  FollowChecks();
}

void CPageNetwork::OnHeaderClick(NMHDR*, LRESULT* result) { *result = 0; }

void CPageNetwork::OnAdd() {
  CAddAddressDlg dialog(this);
  dialog.address = (11u << 24) | (22u << 16) | (33u << 8) | 44u;
  if (dialog.DoModal() != IDOK) return;
  // Four numbers of three digits and three dots are 15 characters, so 16 bytes hold the longest
  // text with its terminator.
  char ip[16];
  std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", (dialog.address >> 24) & 0xff, (dialog.address >> 16) & 0xff,
                (dialog.address >> 8) & 0xff, dialog.address & 0xff);
  if (!sheet->AppendAddress(ip)) {
    ShowOutOfMemory(m_hWnd);
    sheet->CancelWizard();
    return;
  }
  // Searches again at once, so the new address gets its row, and the checks already made are kept.
  OnRefresh();
}

void CPageNetwork::OnCommunity() {
  CCommunityDlg dialog(this);
  dialog.text = sheet->community;
  if (dialog.DoModal() != IDOK) return;
  CopyCut(sheet->community, sizeof sheet->community, dialog.text.c_str());
  OnRefresh();
}

void CPageNetwork::OnRefresh() {
  FreeDiscovery();
  if (role == 1) {
    // The records are about to be rebuilt, so the checks are kept by address in a temporary target
    // list. A checked printer that is not in the new list loses its check.
    SendTarget* checked = nullptr;
    for (NetworkPrinterRecord* r = records; r; r = r->next)
      if (r->checked) AppendTarget(&checked, r->ipAddress, r->name);
    FreeRecords();
    DiscoverPrinters();
    for (NetworkPrinterRecord* r = records; r; r = r->next)
      for (SendTarget* t = checked; t; t = t->next)
        if (std::strcmp(t->address, r->ipAddress) == 0) r->checked = 1;
    FreeTargetList(checked);
    FillList();
    if (!laterModule_) FollowChecks();
    return;
  }
  if (file.pollsVersion) {
    for (NetworkPrinterRecord* r = records; r; r = r->next) r->version = kNoVersion;
    PollVersions();
    // A refresh by hand can settle the last printer before the timer does, so it finishes the page
    // in the same way as OnTimer.
    if (resolvedCount_ == targetCount) {
      sheet->SetWizardButtons(kButtonNext);
      StopPollTimer();
    }
  }
  FillList();
}

bool CPageNetwork::PollVersions() {
  // This also sets the versions to "-", so a printer that does not answer this round shows no
  // version.
  FreeDiscovery();
  std::vector<const char*> addresses;
  for (NetworkPrinterRecord* r = records; r; r = r->next) addresses.push_back(r->ipAddress);
  int code = SnmpDiscoverPrinters(models_, sheet->community, kSnmpAddresses, addresses.data(),
                                  static_cast<int>(addresses.size()), file.moduleIndex, 1000, &discovery_,
                                  &discoveryCount_);
  if (!ReportDiscoveryError(code)) {
    discovery_ = nullptr;
    discoveryCount_ = 0;
    return false;
  }
  for (int i = 0; i < discoveryCount_; ++i) {
    const PrinterInfoRecord& answer = discovery_[i];
    if (!answer.second) continue;
    for (NetworkPrinterRecord* r = records; r; r = r->next) {
      if (std::strcmp(r->ipAddress, answer.second) != 0) continue;
      const char* version = answer.version ? answer.version : "";
      // A printer still starting answers "00.00.00": nothing is learnt.
      if (std::strcmp(version, "00.00.00") == 0) break;
      CopyCut(r->name, sizeof r->name, answer.name);
      if (*version) r->version = version;
      // Only a target still marked as updating is judged, so it is counted once and a later answer
      // changes its version but not its status.
      if (IsTarget(r->ipAddress) && r->status == kStatusUpdating) {
        // The first usable answer decides. Another version than the file's means failed, except
        // for row 4 of the module table (NICAPPL), which is shown as sent with its version hidden.
        if (CompareFirmwareVersion(version, file.versionText)) {
          r->status = kStatusCompleted;
        } else if (file.moduleIndex == 4) {
          r->status = kStatusSent;
          r->hideVersion = 1;
        } else {
          r->status = kStatusFailed;
        }
        ++resolvedCount_;
      }
      break;
    }
  }
  return true;
}

void CPageNetwork::OnTimer(UINT_PTR id) {
  if (id != kPollTimerId || role != 0) return;
  DWORD now = GetTickCount();
  // Ticks within the first 5 seconds are ignored. The second test is for the tick counter wrapping
  // to 0, when the unsigned difference alone would not show that now lies before pollStart_.
  if (now - pollStart_ < 5000 && now >= pollStart_) return;
  FreeDiscovery();
  PollVersions();
  now = GetTickCount();
  // After a wrap of the tick counter the waiting time is counted from the wrap.
  if (now < pollStart_) {
    pollStart_ = 0;
  } else if (now - pollStart_ > static_cast<DWORD>(sheet->config.timeoutSeconds) * 1000u) {
    // The longest time-out, 86400 seconds, is 86400000 ms and fits the 32-bit product above.
    // Whatever is still updating is settled here by the same rule as in PollVersions, so the count
    // can reach targetCount.
    for (NetworkPrinterRecord* r = records; r; r = r->next) {
      if (r->status != kStatusUpdating) continue;
      if (file.moduleIndex == 4) {
        r->status = kStatusSent;
        r->hideVersion = 1;
      } else {
        r->status = kStatusFailed;
      }
      ++resolvedCount_;
    }
  }
  FillList();
  if (resolvedCount_ == targetCount) {
    sheet->SetWizardButtons(kButtonNext);
    StopPollTimer();
  }
}

bool CPageNetwork::SendToChecked(bool* anyTarget) {
  *anyTarget = false;
  // Also sets targetCount to 0, which the loop below counts up again.
  FreeTargets();
  for (int row = 0; row < list_.GetItemCount(); ++row) {
    if (!list_.GetCheck(row)) continue;
    NetworkPrinterRecord* r = RecordAt(row);
    if (!r) continue;
    if (!AppendTarget(&targets, r->ipAddress, r->name)) {
      ShowOutOfMemory(m_hWnd);
      sheet->CancelWizard();
      return false;
    }
    ++targetCount;
  }
  // Nothing checked is not an error. A later module's page keeps Next on without any check, and
  // OnWizardNext then skips the result page.
  if (!targets) return true;
  *anyTarget = true;
  CSendDlg dialog(this);
  dialog.statusText = LoadText(143) + targets->address;
  CopyCut(dialog.filePath, sizeof dialog.filePath, file.filePath);
  dialog.job.transportIndex = kTransportNetwork;
  // The dialog works on the page's own list and notes in each target's `sent` how it went, which
  // is read below.
  dialog.targetList = targets;
  dialog.sendResult = 1;
  dialog.DoModal();
  // A sendResult of 0 ends the whole wizard, whatever was already sent.
  if (dialog.sendResult == 0) {
    sheet->CancelWizard();
    return false;
  }
  bool follow = file.onMarked && file.pollsVersion;
  for (SendTarget* t = targets; t; t = t->next) {
    for (NetworkPrinterRecord* r = records; r; r = r->next) {
      if (std::strcmp(r->ipAddress, t->address) != 0) continue;
      r->checked = 1;
      // With a followed file a printer that took the data is "updating" and waits for the polls;
      // without one, "sent" is its final status.
      r->status = t->sent == 1 ? (follow ? kStatusUpdating : kStatusSent) : kStatusFailed;
    }
  }
  bool someSent = false;
  for (NetworkPrinterRecord* r = records; r; r = r->next) {
    // The version found before the send says nothing about the printer any more, so it is cleared
    // until a poll brings a new one.
    r->version = kNoVersion;
    someSent = someSent || r->status == kStatusSent || r->status == kStatusUpdating;
  }
  if (!someSent) {
    sheet->CancelWizard();
    return false;
  }
  return true;
}

LRESULT CPageNetwork::OnWizardNext() {
  // Done before the records change hands: the result page must not receive versions that point
  // into this page's array.
  FreeDiscovery();
  FreeModels();
  int index = sheet->GetPageIndex(this);
  if (role == 1) {
    bool anyTarget = false;
    // -1 keeps the wizard on this page; SendToChecked has already asked for the cancel in each
    // case where it answers false.
    if (!SendToChecked(&anyTarget)) return -1;
    sheet->SetWizardButtons(kButtonNext);
    auto* result = static_cast<CPageNetwork*>(sheet->GetPage(index + 1));
    if (anyTarget && result && result != static_cast<CPropertyPage*>(&sheet->finish)) {
      // Text 123 is for a file not marked ON, 122 for one that is followed by polling, 125 for one
      // marked ON whose module is not polled.
      UINT text = !file.onMarked ? 123 : file.pollsVersion ? 122 : 125;
      result->instruction = LoadText(text);
      // Lists the result page may still own are released first, since the assignments below would
      // lose them.
      result->FreeRecords();
      result->FreeTargets();
      result->records = records;
      result->targets = targets;
      result->targetCount = targetCount;
      // The result page owns the lists now; without clearing the pointers both pages would free
      // the same blocks.
      records = nullptr;
      targets = nullptr;
      targetCount = 0;
    } else {
      // Without a target there is no outcome to show, so the result page goes and the wizard moves
      // on to the next module or the finish page.
      if (result && result != static_cast<CPropertyPage*>(&sheet->finish)) sheet->RemovePageIfPresent(result);
      FreeRecords();
      FreeTargets();
      if (sheet->LastModule()) {
        sheet->AddFinishPage();
        sheet->FreeAddedAddresses();
        EmptyCarried();
      } else {
        ++sheet->currentModule;
      }
    }
    return 0;
  }
  StopPollTimer();
  if (!sheet->LastModule()) {
    ++sheet->currentModule;
    FreeTargets();
    // Emptied before the new printers are copied in, so the list holds only those that completed
    // the module just done.
    EmptyCarried();
    carriedCount += CarryRecords(records, kStatusCompleted, &carriedPrinters,
                                 [](NetworkPrinterRecord* copy) { copy->version = kNoVersion; });
    // No printer completed this module, so the later ones have nothing to update: the step forward
    // is taken back, their pages are removed and the finish page follows.
    if (!carriedPrinters) {
      --sheet->currentModule;
      sheet->RemoveLaterModules(0);
      sheet->AddFinishPage();
      sheet->FreeAddedAddresses();
    }
  } else {
    sheet->AddFinishPage();
    sheet->FreeAddedAddresses();
    EmptyCarried();
  }
  // Comes after CarryRecords, which reads this list.
  FreeRecords();
  return 0;
}

// The carried printers and the addresses added by hand are kept, so a page opened later still
// finds them.
LRESULT CPageNetwork::OnWizardBack() {
  FreeDiscovery();
  FreeModels();
  FreeTargets();
  FreeRecords();
  return 0;
}

void CPageNetwork::OnCancel() {
  // The timer stops first, so no tick starts a poll on lists that are being freed. The shared
  // lists go too, because the wizard ends here.
  StopPollTimer();
  FreeDiscovery();
  FreeModels();
  FreeTargets();
  FreeRecords();
  sheet->FreeAddedAddresses();
  EmptyCarried();
}

// The carried list is private to this source file; this is the way for other code to empty it.
void EmptyNetworkCarried() { EmptyCarried(); }

}  // namespace romflash
