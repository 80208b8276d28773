// The device-selection wizard: when the printer behind a port cannot be
// found and proved, the selection shows a three-page wizard (a property
// sheet in wizard mode) on the caller's window. The first page chooses
// between a network search (with its settings dialog) and a typed address
// and may change the SNMP community; the second lists the printers found;
// the third takes an IP or IPX address. Finish probes the chosen address
// and ends the wizard only when that printer was selected.
#pragma once

#include <cstdint>

#include <windows.h>

#include "address-fields.h"
#include "devattr-module.h"

namespace devattr {

class CDeviceContext;
class CDeviceWizard;

// Template ids of the pages and the dialog, and their controls.
enum WizardId : WORD {
  kIconId = 2001,
  kTitleId = 2103,
  kSearchMethodPageId = 3002,
  kDeviceListPageId = 3003,
  kDeviceAddressPageId = 3004,
  kSearchSettingsDialogId = 3101,
  kSettingsButtonId = 3201,
  kSearchRadioId = 3202,
  kAddressRadioId = 3203,
  kIpRadioId = 3204,
  kIpxRadioId = 3205,
  kGivenAddressCheckId = 3206,
  kIpFirstEditId = 3301,
  kIpxNetworkEditId = 3305,
  kIpxNodeEditId = 3306,
  kCommunityLabelId = 3307,
  kCommunityNoteId = 3308,
  kCommunityEditId = 3309,
  kDeviceListId = 3401,
};

// The addresses a search goes to when no address is given.
constexpr const char* kDefaultIpSearchAddress = "255.255.255.255";
constexpr const char* kDefaultIpxSearchAddress = "00000000:FFFFFFFFFFFF";

// The one dialog procedure of the wizard's pages and dialogs: it binds the
// object to its window (DWLP_USER) at WM_INITDIALOG and hands the messages
// to the object's handlers.
class CDialogBase : public HeapObject {
 public:
  CDialogBase() = default;
  virtual ~CDialogBase() = default;
  CDialogBase(const CDialogBase&) = delete;
  CDialogBase& operator=(const CDialogBase&) = delete;

  HWND Window() const { return m_hWnd; }

  // A modal dialog: WM_INITDIALOG's lParam is the object.
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  // A property sheet page: WM_INITDIALOG's lParam is the page's record,
  // whose lParam is the object.
  static INT_PTR CALLBACK PageProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  // Offered every message first; true when it took it (its answer in
  // `result`).
  virtual bool MessageHook(UINT, WPARAM, LPARAM, INT_PTR*) { return false; }
  virtual BOOL OnInitDialog() { return TRUE; }
  // Ends a modal dialog with IDOK or IDCANCEL when those commands arrive.
  virtual BOOL OnCommand(int id, HWND control, int code);
  virtual BOOL OnNotify(int id, NMHDR* header);
  virtual void OnDestroy() {}
  // Called before OnInitDialog for pages.
  virtual void OnBind() {}

  // A notification's answer: DWLP_MSGRESULT, and TRUE.
  BOOL Answer(LRESULT value);

  HWND m_hWnd = nullptr;
  bool m_bModal = false;

 private:
  static INT_PTR Dispatch(CDialogBase* object, HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
};

// A page of the wizard: its template copied from the library's resources in
// the context's language, its buttons and its neighbours.
class CWizardPage : public CDialogBase {
 public:
  enum Buttons { kNext = 0, kBackNext = 1, kBackFinish = 2 };
  static constexpr int kTitlePoints = 9;

  CWizardPage(CDeviceWizard* wizard, WORD id, Buttons buttons, WORD back, WORD next);
  ~CWizardPage() override;

  // Copies the template and makes the page; false when either fails.
  bool Create();
  HPROPSHEETPAGE Handle() const { return m_hPage; }
  // Forgets the handle once the sheet owns it.
  void Release() { m_hPage = nullptr; }
  WORD Id() const { return m_wId; }
  const void* Template() const { return m_pTemplate; }

 protected:
  BOOL OnNotify(int id, NMHDR* header) override;
  void OnBind() override { SetTitleFont(); }
  void OnDestroy() override;
  // Sets the title control's bold font.
  void SetTitleFont();
  HWND Sheet() const { return GetParent(m_hWnd); }
  CDeviceContext& Context() const;
  // What a page answers to go to page `id` (0: stay in order, -1: stay).
  LRESULT PageAnswer(WORD id) const;

  CDeviceWizard* m_pWizard;
  WORD m_wId;
  Buttons m_eButtons;
  WORD m_wBack;
  WORD m_wNext;

 private:
  void* m_pTemplate = nullptr;
  HPROPSHEETPAGE m_hPage = nullptr;
  HFONT m_hTitleFont = nullptr;
};

// Where and over which protocol the network search looks.
struct SearchSettings {
  int protocol = 1;
  bool use_given_address = false;
  char given_address[32] = "";
};

class CSearchMethodPage : public CWizardPage {
 public:
  explicit CSearchMethodPage(CDeviceWizard* wizard);
  SearchSettings& Settings() { return m_settings; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(int id, HWND control, int code) override;
  BOOL OnNotify(int id, NMHDR* header) override;

 private:
  SearchSettings m_settings;
  CCommunityEdit m_community;
};

class CDeviceListPage : public CWizardPage {
 public:
  explicit CDeviceListPage(CDeviceWizard* wizard);

 protected:
  BOOL OnNotify(int id, NMHDR* header) override;

 private:
  // Fills the list by a search; false when the search did not succeed.
  bool Discover();
  // Probes the chosen line; true when its printer was selected.
  bool ProbeSelection();
};

class CDeviceAddressPage : public CWizardPage {
 public:
  explicit CDeviceAddressPage(CDeviceWizard* wizard);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(int id, HWND control, int code) override;
  BOOL OnNotify(int id, NMHDR* header) override;

 private:
  void ShowProtocol();
  bool Finish();

  int m_nProtocol = 1;
  CIpAddressField m_ip;
  CIpxAddressField m_ipx;
};

// The search settings dialog, over the first page.
class CSearchSettingsDlg : public CDialogBase {
 public:
  CSearchSettingsDlg(CDeviceWizard* wizard, SearchSettings* settings) : m_pWizard(wizard), m_pSettings(settings) {}
  INT_PTR Run(HWND parent);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(int id, HWND control, int code) override;

 private:
  void ApplyEnabling();

  CDeviceWizard* m_pWizard;
  SearchSettings* m_pSettings;
  CIpAddressField m_address;
};

class CDeviceWizard {
 public:
  static constexpr int kMaxPages = 100;

  explicit CDeviceWizard(CDeviceContext& context) : m_context(context) {}
  ~CDeviceWizard();
  CDeviceWizard(const CDeviceWizard&) = delete;
  CDeviceWizard& operator=(const CDeviceWizard&) = delete;

  // The property sheet's result (1 finished, 0 cancelled), or a negative
  // value when the wizard cannot be built (error 4004 shown) or shown.
  INT_PTR Run(HWND parent);

  CDeviceContext& Context() const { return m_context; }
  bool IpAvailable() const { return m_bIp; }
  bool IpxAvailable() const { return m_bIpx; }
  // The sheet's answer that goes to page `id`: a page made from a template
  // in memory is named by that template's address.
  LRESULT PageAnswer(WORD id) const;
  CSearchMethodPage* SearchPage() const { return m_pSearch; }

 private:
  bool AddPage(CWizardPage* page);

  CDeviceContext& m_context;
  bool m_bIp = false;
  bool m_bIpx = false;
  CSearchMethodPage* m_pSearch = nullptr;
  CWizardPage* m_apPages[kMaxPages] = {};
  int m_nPages = 0;
};

// The selection's wizard: runs CDeviceWizard over `parent`.
INT_PTR RunDeviceWizard(CDeviceContext& context, HWND parent);

}  // namespace devattr
