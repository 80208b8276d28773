// The update wizard: a property sheet in wizard mode whose first page
// chooses the update method; then, for every firmware file, a send page and
// a result page of that method; a final page ends the run.
#pragma once

#include <cstdint>
#include <string>

#include "config.h"
#include "romflash-usb.h"
#include "send-dialog.h"
#include "shared-controls.h"
#include "snmp-discovery.h"
#include "win/mfc.h"

namespace romflash {

// Wizard buttons (the property sheet's values).
constexpr DWORD kButtonBack = 1;
constexpr DWORD kButtonNext = 2;
constexpr DWORD kButtonFinish = 4;

constexpr UINT kPageNetworkId = 130;
constexpr UINT kPageChoiceId = 132;
constexpr UINT kPageFinishId = 133;
constexpr UINT kPageUsbId = 134;
constexpr UINT kPageCentroId = 135;
constexpr UINT kAddAddressDialogId = 136;
constexpr UINT kCommunityDialogId = 137;

constexpr int kMethodPages = 2 * kMaxFiles;
constexpr UINT kPollTimerId = 1;
constexpr UINT kPollIntervalMs = 30000;

// Record states of the printer lists (shown as strings 138 to 142).
constexpr int32_t kStatusNotComplete = 0;
constexpr int32_t kStatusSent = 1;
constexpr int32_t kStatusUpdating = 2;
constexpr int32_t kStatusCompleted = 3;
constexpr int32_t kStatusFailed = 4;

// One listed network printer (zero-filled blocks of the process heap).
struct NetworkPrinterRecord {
  int32_t checked;
  int32_t rowIndex;
  const char* version;  // into the latest discovery array, or the constant "-"
  char name[129];
  char ipAddress[19];
  int32_t status;
  int32_t discovered;  // 0: an address added by hand that did not answer
  int32_t carried;     // carried over from the previous module
  NetworkPrinterRecord* next;
  int32_t hideVersion;
};

// An address added by hand (the sheet's list, shared by the network pages).
struct AddressNode {
  char ip[16];
  AddressNode* next;
};

// One listed USB printer.
struct UsbPrinterRecord {
  int32_t checked;
  int32_t rowIndex;
  char serial[256];
  char name[129];
  int32_t status;
  int32_t carried;
  UsbPrinterRecord* next;
};

class CProSheet;

// Equal when the texts are, after leading zeros are dropped from both when
// their lengths differ.
BOOL CompareFirmwareVersion(const char* reported, const char* fileVersion);

// "Add": one IPv4 address, first octet in the most significant byte.
class CAddAddressDlg : public CDialog {
 public:
  explicit CAddAddressDlg(CWnd* parent = nullptr) : CDialog(kAddAddressDialogId, parent) {}
  DWORD address = 0;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// "Community": the SNMP community, letters, digits, "-" and "_" only.
class CCommunityDlg : public CDialog {
 public:
  explicit CCommunityDlg(CWnd* parent = nullptr) : CDialog(kCommunityDialogId, parent) {}
  std::string text;
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  afx_msg void OnUpdateText();
  DECLARE_MESSAGE_MAP()
};

// What the method pages have in common: the sheet, their role, their
// module's title and their instruction text.
class CMethodPage : public CPropertyPage {
 public:
  explicit CMethodPage(UINT templateId) : CPropertyPage(templateId) {}
  CProSheet* sheet = nullptr;
  int32_t role = 1;  // 1 send page, 0 result page
  std::string moduleTitle;
  std::string instruction;
  FirmwareFileRecord file{};

 protected:
  void ShowTexts(UINT instructionId, UINT titleId);
};

class CNetPrinterListCtrl : public CPrinterListCtrl {};
class CUsbPrinterListCtrl : public CPrinterListCtrl {};

class CPageNetwork : public CMethodPage {
 public:
  CPageNetwork() : CMethodPage(kPageNetworkId) {}
  ~CPageNetwork() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  void OnCancel() override;

  // Handed from the send page to its result page.
  NetworkPrinterRecord* records = nullptr;
  SendTarget* targets = nullptr;
  int32_t targetCount = 0;

 protected:
  afx_msg void OnRefresh();
  afx_msg void OnAdd();
  afx_msg void OnCommunity();
  afx_msg void OnListClick(NMHDR* header, LRESULT* result);
  afx_msg void OnHeaderClick(NMHDR* header, LRESULT* result);
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  bool DiscoverPrinters();
  bool RequeryCarried();
  bool BuildNetworkRecords();
  void FillList();
  bool SendToChecked(bool* anyTarget);
  bool PollVersions();
  bool ReportDiscoveryError(int code);
  void FreeDiscovery();
  void FreeRecords();
  void FreeTargets();
  void FreeModels();
  void StopPollTimer();
  void FollowChecks();
  bool IsTarget(const char* address) const;
  NetworkPrinterRecord* RecordAt(int row) const;

  CNetPrinterListCtrl list_;
  ModelNameNode* models_ = nullptr;
  PrinterInfoRecord* discovery_ = nullptr;
  int discoveryCount_ = 0;
  DWORD pollStart_ = 0;
  int32_t resolvedCount_ = 0;
  UINT_PTR pollTimer_ = 0;
  bool laterModule_ = false;  // a send page after the first module
};

class CPageUSB : public CMethodPage {
 public:
  CPageUSB() : CMethodPage(kPageUsbId) {}
  ~CPageUSB() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  void OnCancel() override;

  UsbPrinterRecord* records = nullptr;

 protected:
  afx_msg void OnRefresh();
  afx_msg void OnListClick(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  bool RefreshDevices();
  void FillList();
  bool SendToChecked(bool* anyTarget);
  void FreeRecords();
  void FreeModels();
  UsbPrinterRecord* RecordAt(int row) const;

  CUsbPrinterListCtrl list_;
  ModelNameNode* models_ = nullptr;
};

class CPageCentro : public CMethodPage {
 public:
  CPageCentro() : CMethodPage(kPageCentroId) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void OnCancel() override;
};

class CPageChoice : public CPropertyPage {
 public:
  CPageChoice() : CPropertyPage(kPageChoiceId) {}
  CProSheet* sheet = nullptr;
  std::string pageText;  // string 161, given by the start-up

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  // "Module Name:" + the module's display name + "(" + version + ")".
  static std::string SetModuleTitle(const FirmwareFileRecord& file);

 protected:
  afx_msg LRESULT OnRemoveMethodPages(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  int preselected_ = -1;
  int chosen_ = -1;  // the method whose pages the sheet holds
};

class CPageFinish : public CPropertyPage {
 public:
  CPageFinish() : CPropertyPage(kPageFinishId) {}
  CProSheet* sheet = nullptr;
  BOOL OnSetActive() override;
};

class CProSheet : public CPropertySheet {
 public:
  CProSheet(const RomflashConfig& config, const std::string& choiceText);
  ~CProSheet() override;

  BOOL OnInitDialog() override;

  const RomflashConfig& config;
  int32_t usbBidiSwitched = 0;
  AddressNode* addedAddresses = nullptr;
  int32_t addedCount = 0;
  char community[kSnmpMaxCommunity + 1] = "public";
  int32_t currentModule = 0;

  CPageChoice choice;
  CPageFinish finish;
  CPageNetwork network[kMethodPages];
  CPageUSB usb[kMethodPages];
  CPageCentro centro[kMethodPages];

  // The method page j of `method` (0 network, 1 USB, 2 parallel port).
  CMethodPage* MethodPage(int method, int j);
  // Cancels the wizard as the Cancel button does (posted).
  void CancelWizard();
  void AddFinishPage();
  // Removes the send and result pages of the modules after the current one.
  void RemoveLaterModules(int method);
  void RemovePageIfPresent(CPropertyPage* page);
  void FreeAddedAddresses();
  bool AppendAddress(const char* ip);
  // Runs the driver-setup switch; FALSE when the wizard must stop (out of
  // memory, or the user chose not to go on).
  bool SwitchBidi(int portKind, bool off);
  const FirmwareFileRecord& CurrentFile() const;
  bool LastModule() const { return currentModule + 1 >= config.fileCount; }
  bool bidiRestoredOnCancel = false;
};

// Runs the wizard modally over the configuration (read-only).
void RunUpdateWizard(const RomflashConfig& config);

// Frees the printers carried from one module to the next.
void FreeCarriedPrinters();
// For tests: the same, before and after a test.
void ResetCarriedPrintersForTesting();

}  // namespace romflash
