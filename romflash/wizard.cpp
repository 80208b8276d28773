// The update wizard: the sheet, the method choice, the final page and the
// small dialogs of the network pages.
#include "wizard.h"

#include <cstdio>
#include <cstring>

#include "bidi-switch.h"
#include "wizard-internal.h"

namespace romflash {

// Runs the update wizard as one property sheet that owns its pages and the state they share. It
// starts with the choice page alone, which adds a send page and a result page per firmware file
// for the method picked. Method pages move currentModule forward and add the final page when the
// work is done. Coming back to the choice page removes the added pages and starts again at module
// 0. The remaining functions compare versions, convert text and serve the address and community
// dialogs.
BOOL CompareFirmwareVersion(const char* reported, const char* fileVersion) {
  if (!reported || !fileVersion) return FALSE;
  // Leading zeros are dropped only when the lengths differ: 0105 and 105 match, and so do 000 and
  // 0, since both become empty. The comparison is otherwise exact, including letter case.
  if (std::strlen(reported) != std::strlen(fileVersion)) {
    while (*reported == '0') ++reported;
    while (*fileVersion == '0') ++fileVersion;
  }
  return std::strcmp(reported, fileVersion) == 0;
}

// ---- the sheet ----

CProSheet::CProSheet(const RomflashConfig& cfg, const std::string& choiceText) : config(cfg) {
  Construct(u"FW UpdateTool");
  SetWizardMode();
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
  m_psh.dwFlags &= ~static_cast<DWORD>(PSH_HASHELP);
  // The program's icon in the wizard's title bar.
  m_psh.dwFlags |= PSH_USEICONID;
  m_psh.pszIcon = MAKEINTRESOURCEW(128);
  choice.sheet = this;
  choice.pageText = choiceText;
  finish.sheet = this;
  // Every page gets its sheet now, though only the pages of the chosen method are added later.
  for (int j = 0; j < kMethodPages; ++j) {
    network[j].sheet = usb[j].sheet = centro[j].sheet = this;
  }
  AddPage(&choice);
}

CProSheet::~CProSheet() { FreeAddedAddresses(); }

BOOL CProSheet::OnInitDialog() {
  // The base call comes first, because the buttons must exist before their captions can be set.
  BOOL result = CPropertySheet::OnInitDialog();
  ::SetDlgItemTextA(m_hWnd, 12324, LoadText(169).c_str());
  ::SetDlgItemTextA(m_hWnd, 12323, LoadText(170).c_str());
  ::SetDlgItemTextA(m_hWnd, IDCANCEL, LoadText(171).c_str());
  return result;
}

// Answers page j of a method, numbered 0 network, 1 USB, 2 parallel as on the choice page. Even j
// is a module's send page and the odd j after it the result page; null means out of range.
CMethodPage* CProSheet::MethodPage(int method, int j) {
  if (j < 0 || j >= kMethodPages) return nullptr;
  switch (method) {
    case 0: return &network[j];
    case 1: return &usb[j];
    case 2: return &centro[j];
    default: return nullptr;
  }
}

// Goes through the Cancel button so that the pages hear OnCancel and clean up. The caller must
// still return by itself.
void CProSheet::CancelWizard() { PressButton(PSBTN_CANCEL); }

void CProSheet::AddFinishPage() {
  if (GetPageIndex(&finish) < 0) AddPage(&finish);
}

void CProSheet::RemovePageIfPresent(CPropertyPage* page) {
  if (page && GetPageIndex(page) >= 0) RemovePage(page);
}

void CProSheet::RemoveLaterModules(int method) {
  // Two pages per module: with three files and currentModule 0 this removes pages 2 to 5.
  for (int j = 2 * (currentModule + 1); j < 2 * config.fileCount; ++j) RemovePageIfPresent(MethodPage(method, j));
}

void CProSheet::FreeAddedAddresses() {
  while (addedAddresses) {
    AddressNode* next = addedAddresses->next;
    FreeBlock(addedAddresses);
    addedAddresses = next;
  }
  addedCount = 0;
}

// An address already in the list counts as success and adds nothing; false means no memory.
bool CProSheet::AppendAddress(const char* ip) {
  AddressNode** tail = &addedAddresses;
  for (; *tail; tail = &(*tail)->next)
    if (std::strcmp((*tail)->ip, ip) == 0) return true;
  auto* node = NewBlock<AddressNode>();
  if (!node) return false;
  CopyCut(node->ip, sizeof node->ip, ip);
  *tail = node;
  ++addedCount;
  return true;
}

bool CProSheet::SwitchBidi(int portKind, bool off) {
  CDriverSetupDlg dialog(this);
  dialog.portKind = portKind;
  dialog.switchOff = off ? 1 : 0;
  dialog.DoModal();
  if (dialog.outOfMemory) {
    ShowOutOfMemory(m_hWnd);
    return false;
  }
  // A wish to stop counts only while switching off. Switching back on fails only for lack of
  // memory.
  return !(off && dialog.stopUpdate);
}

const FirmwareFileRecord& CProSheet::CurrentFile() const {
  // Held within 0 to kMaxFiles - 1, so the array is not read outside its bounds.
  int i = currentModule;
  if (i < 0) i = 0;
  if (i >= kMaxFiles) i = kMaxFiles - 1;
  return config.fileRecords[i];
}

void RunUpdateWizard(const RomflashConfig& config) {
  CProSheet sheet(config, LoadText(161));
  sheet.DoModal();
  // Nothing is kept between runs.
  FreeCarriedPrinters();
}

void FreeCarriedPrinters() {
  EmptyNetworkCarried();
  EmptyUsbCarried();
}

void ResetCarriedPrintersForTesting() { FreeCarriedPrinters(); }

// ---- shared parts of the method pages ----

void CMethodPage::ShowTexts(UINT instructionId, UINT titleId) {
  ::SetDlgItemTextA(m_hWnd, static_cast<int>(instructionId), instruction.c_str());
  ::SetDlgItemTextA(m_hWnd, static_cast<int>(titleId), moduleTitle.c_str());
}

std::string ListText(HWND list, int row, int column) {
  char16_t buffer[260] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  // Longer texts are cut to 259 characters and the terminator; the zeroed buffer gives an empty
  // string if nothing is written.
  item.cchTextMax = 260;
  ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return Narrow(buffer);
}

std::string Narrow(const char16_t* text) {
  CStringA narrow(text);
  return std::string(narrow.GetString());
}

void CopyCut(char* field, size_t size, const char* text) {
  // Without room for a terminator nothing can be written. Otherwise size 4 and 12345 give 123, and
  // a null text gives an empty field.
  if (!size) return;
  std::snprintf(field, size, "%s", text ? text : "");
}

// ---- the method choice ----

BEGIN_MESSAGE_MAP(CPageChoice, CPropertyPage)
  ON_MESSAGE(kRemoveMethodPages, OnRemoveMethodPages)
END_MESSAGE_MAP()

BOOL CPageChoice::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  std::snprintf(sheet->community, sizeof sheet->community, "%s", "public");
  sheet->usbBidiSwitched = 0;
  struct Row {
    uint32_t bit;
    int method, radio, note;
  };
  // Parallel port, then USB, then the network: the last preselection wins.
  const Row rows[] = {{kMethodParallel, 2, 1008, 1034}, {kMethodUsb, 1, 1007, 1033}, {kMethodNetwork, 0, 1006, 1035}};
  preselected_ = -1;
  for (const Row& row : rows) {
    HWND radio = ::GetDlgItem(m_hWnd, row.radio), note = ::GetDlgItem(m_hWnd, row.note);
    // A method not requested is hidden, one requested but not available is greyed, and an
    // available one becomes the preselection.
    if (!(sheet->config.requestedMethods & row.bit)) {
      ::ShowWindow(radio, SW_HIDE);
      ::ShowWindow(note, SW_HIDE);
    } else if (sheet->config.availableMethods & row.bit) {
      preselected_ = row.method;
    } else {
      ::EnableWindow(radio, FALSE);
      ::EnableWindow(note, FALSE);
    }
  }
  // Relies on the radio ids being 1006 plus the method number, as does OnWizardNext; USB is method
  // 1 and so 1007.
  if (preselected_ >= 0) ::CheckRadioButton(m_hWnd, 1006, 1008, 1006 + preselected_);
  ::SetDlgItemTextA(m_hWnd, 1024, pageText.c_str());
  return TRUE;
}

BOOL CPageChoice::OnSetActive() {
  // With no usable method the page becomes a closing message with Finish as its only way on.
  if (preselected_ >= 0) {
    sheet->SetWizardButtons(kButtonNext);
    // Pages of an earlier choice (the user came back): they go once the
    // wizard has finished arriving here, so the page being left is not
    // removed while it is still the one shown.
    if (sheet->GetPageCount() > 2) PostMessageW(m_hWnd, kRemoveMethodPages, 0, 0);
  } else {
    ::SetDlgItemTextA(m_hWnd, 1024, LoadText(160).c_str());
    CString ok(LoadText(172).c_str());
    sheet->SetFinishText(ok);
    ::ShowWindow(::GetDlgItem(sheet->GetSafeHwnd(), IDCANCEL), SW_HIDE);
    sheet->SetWizardButtons(kButtonFinish);
  }
  return CPropertyPage::OnSetActive();
}

LRESULT CPageChoice::OnRemoveMethodPages(WPARAM, LPARAM) {
  // The message was posted, so the user may have moved on already; removing pages then could take
  // away the one shown.
  if (sheet->GetActivePage() != this) return 0;
  while (sheet->GetPageCount() > 1) {
    CPropertyPage* page = sheet->GetPage(sheet->GetPageCount() - 1);
    if (page == this) break;
    sheet->RemovePage(page);
  }
  sheet->currentModule = 0;
  return 0;
}

std::string CPageChoice::SetModuleTitle(const FirmwareFileRecord& file) {
  int row = file.moduleIndex;
  // Texts exist here for rows 0 to 8 and anything else uses row 0. Module index 3 gives text 176.
  if (row < 0 || row > 8) row = 0;
  return LoadText(145) + LoadText(173 + static_cast<UINT>(row)) + "(" + file.versionText + ")";
}

LRESULT CPageChoice::OnWizardNext() {
  int method = -1;
  for (int i = 0; i < 3; ++i)
    if (::IsDlgButtonChecked(m_hWnd, 1006 + i) == BST_CHECKED) method = i;
  // With no method checked the wizard stays on this page.
  if (method < 0) return -1;
  // Pages of an earlier choice that are still there go first.
  OnRemoveMethodPages(0, 0);
  chosen_ = method;
  sheet->currentModule = 0;
  sheet->SetWizardButtons(kButtonBack | kButtonNext);
  int files = sheet->config.fileCount;
  if (files > kMaxFiles) files = kMaxFiles;
  // Two files give pages 0 to 3: 0 and 1 show fileRecords[0], 2 and 3 show fileRecords[1].
  for (int j = 0; j < 2 * files; ++j) {
    CMethodPage* page = sheet->MethodPage(method, j);
    if (j % 2 == 0) {
      page->role = 1;
      page->instruction =
          method == 2 ? LoadText(124) : LoadText(121) + "\r\n" + LoadText(124);
    } else {
      page->role = 0;
      // The send page fills this in after sending; clearing it drops text from an earlier choice.
      page->instruction.clear();
    }
    page->moduleTitle = SetModuleTitle(sheet->config.fileRecords[j / 2]);
    sheet->AddPage(page);
  }
  return 0;
}

// ---- the final page ----

BOOL CPageFinish::OnSetActive() {
  sheet->SetWizardButtons(kButtonFinish);
  CString ok(LoadText(172).c_str());
  sheet->SetFinishText(ok);
  ::ShowWindow(::GetDlgItem(sheet->GetSafeHwnd(), IDCANCEL), SW_HIDE);
  return CPropertyPage::OnSetActive();
}

// ---- "Add" ----

BOOL CAddAddressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SendDlgItemMessageW(m_hWnd, 1017, IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
  return TRUE;
}

void CAddAddressDlg::OnOK() {
  DWORD value = 0;
  ::SendDlgItemMessageW(m_hWnd, 1017, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
  address = value;
  EndDialog(IDOK);
}

// ---- "Community" ----

BEGIN_MESSAGE_MAP(CCommunityDlg, CDialog)
  ON_EN_UPDATE(1019, OnUpdateText)
END_MESSAGE_MAP()

BOOL CCommunityDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SendDlgItemMessageW(m_hWnd, 1019, EM_LIMITTEXT, kSnmpMaxCommunity, 0);
  ::SetDlgItemTextA(m_hWnd, 1019, text.c_str());
  return TRUE;
}

namespace {
bool CommunityCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}
}  // namespace

void CCommunityDlg::OnUpdateText() {
  char current[kSnmpMaxCommunity * 4 + 8] = {};
  ::GetDlgItemTextA(m_hWnd, 1019, current, sizeof current);
  std::string kept;
  bool invalid = false;
  for (const char* p = current; *p; ++p) {
    if (CommunityCharacter(*p))
      kept += *p;
    else
      invalid = true;
  }
  // Also ends the recursion: setting the filtered text below raises this notification again, and
  // that pass finds nothing invalid.
  if (!invalid) return;
  // One message, then only the characters that may not be used are taken
  // out (a pasted text keeps its good characters).
  ::MessageBoxA(m_hWnd, LoadText(165).c_str(), LoadText(164).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
  ::SetDlgItemTextA(m_hWnd, 1019, kept.c_str());
  ::SendDlgItemMessageW(m_hWnd, 1019, EM_SETSEL, 0, -1);
}

void CCommunityDlg::OnOK() {
  // One byte per character is enough, as the filter lets through only ASCII letters, digits,
  // hyphen and underscore.
  char current[kSnmpMaxCommunity + 1] = {};
  ::GetDlgItemTextA(m_hWnd, 1019, current, sizeof current);
  text = current;
  EndDialog(IDOK);
}

}  // namespace romflash
