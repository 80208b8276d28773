/*
 * Shows a three-page wizard in which the user finds or types the address of a device.
 * CDeviceWizard::Run builds the pages and hands them to a property sheet; window messages then
 * reach PageProc or DialogProc, which find the object behind the window and pass them through
 * Dispatch to its handlers. The first page keeps the community and the search settings and decides
 * which page follows. The list page searches whenever it becomes active, and on Finish both last
 * pages probe an address through the context. The sheet closes on Finish only if that probe
 * selected a device, and the selection itself stays in the context.
 */
#include "device-wizard.h"

#include <cstring>
#include <vector>

#include "device-context.h"
#include "dialog-host.h"
#include "wait-task.h"

namespace devattr {
namespace {

// The face of the pages' bold titles.
constexpr const char* kTitleFace = "MS Shell Dlg";

void Check(HWND dialog, int id, bool checked) { CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Enable(HWND dialog, int id, bool enable) {
  // A dialog template without this control is accepted silently.
  if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, enable ? TRUE : FALSE);
}

}  // namespace

// ---- CDialogBase ----------------------------------------------------------------

INT_PTR CALLBACK CDialogBase::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  CDialogBase* object;
  // The object's address arrives only with WM_INITDIALOG. Messages sent earlier, such as
  // WM_SETFONT, find 0 in DWLP_USER and are turned away by Dispatch.
  if (message == WM_INITDIALOG) {
    object = reinterpret_cast<CDialogBase*>(lparam);
    if (!object) return FALSE;
    object->m_hWnd = dialog;
    // Allows the base OnCommand to end the dialog on OK and Cancel. PageProc does not set this,
    // because a page is closed by its sheet and not by EndDialog.
    object->m_bModal = true;
    SetWindowLongPtrA(dialog, DWLP_USER, lparam);
  } else {
    object = reinterpret_cast<CDialogBase*>(GetWindowLongPtrA(dialog, DWLP_USER));
  }
  return Dispatch(object, dialog, message, wparam, lparam);
}

INT_PTR CALLBACK CDialogBase::PageProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  CDialogBase* object;
  if (message == WM_INITDIALOG) {
    // For a property page lparam points to the page record, and the object is in the lParam that
    // Create stored there.
    const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    object = record ? reinterpret_cast<CDialogBase*>(record->lParam) : nullptr;
    if (!object) return FALSE;
    object->m_hWnd = dialog;
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(object));
    // Runs before Dispatch, so whatever a page binds here is in place when its OnInitDialog is
    // called.
    object->OnBind();
  } else {
    object = reinterpret_cast<CDialogBase*>(GetWindowLongPtrA(dialog, DWLP_USER));
  }
  return Dispatch(object, dialog, message, wparam, lparam);
}

INT_PTR CDialogBase::Dispatch(CDialogBase* object, HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!object) return FALSE;
  INT_PTR result = 0;
  // The hook sees each message first; when it returns true, its result is final and no handler
  // below runs.
  if (object->MessageHook(message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_INITDIALOG:
      return object->OnInitDialog();
    case WM_COMMAND:
      return object->OnCommand(LOWORD(wparam), reinterpret_cast<HWND>(lparam), HIWORD(wparam));
    case WM_NOTIFY:
      return lparam ? object->OnNotify(static_cast<int>(wparam), reinterpret_cast<NMHDR*>(lparam)) : FALSE;
    case WM_DESTROY:
      object->OnDestroy();
      // The link is cut in both directions, so messages after WM_DESTROY, such as WM_NCDESTROY, no
      // longer reach the object.
      object->m_hWnd = nullptr;
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL CDialogBase::OnCommand(int id, HWND, int) {
  if (m_bModal && (id == IDOK || id == IDCANCEL)) {
    EndDialogWindow(m_hWnd, id);
    return TRUE;
  }
  return FALSE;
}

BOOL CDialogBase::OnNotify(int, NMHDR*) { return FALSE; }

BOOL CDialogBase::Answer(LRESULT value) {
  // A dialog procedure returns only whether it handled a notification. The answer itself has to go
  // through DWLP_MSGRESULT, with TRUE to make it count.
  SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, value);
  return TRUE;
}

// ---- CWizardPage ----------------------------------------------------------------

CWizardPage::CWizardPage(CDeviceWizard* wizard, WORD id, Buttons buttons, WORD back, WORD next)
    : m_pWizard(wizard), m_wId(id), m_eButtons(buttons), m_wBack(back), m_wNext(next) {}

CWizardPage::~CWizardPage() {
  // Run calls Release on the pages it hands to the sheet, so this is for a page that never got
  // that far. The template is freed last because the page was created on that memory.
  if (m_hPage) DestroyPropertySheetPage(m_hPage);
  if (m_hTitleFont) DeleteObject(m_hTitleFont);
  CResourceModule::FreeTemplate(m_pTemplate);
}

CDeviceContext& CWizardPage::Context() const { return m_pWizard->Context(); }

// On failure nothing is undone here: the page is already in the wizard's table, and its destructor
// frees what was made.
bool CWizardPage::Create() {
  DWORD size = 0;
  m_pTemplate = Context().Resources().CopyTemplate(m_wId, &size);
  if (!m_pTemplate) return false;
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  // The page is built from the template copy in memory and not from a resource id, so m_pTemplate
  // must stay valid as long as the page exists.
  page.dwFlags = PSP_DLGINDIRECT;
  page.hInstance = Context().Resources().Module();
  page.pResource = static_cast<const DLGTEMPLATE*>(m_pTemplate);
  page.pfnDlgProc = PageProc;
  page.lParam = reinterpret_cast<LPARAM>(this);
  m_hPage = CreatePropertySheetPageW(&page);
  return m_hPage != nullptr;
}

LRESULT CWizardPage::PageAnswer(WORD id) const { return m_pWizard->PageAnswer(id); }

BOOL CWizardPage::OnNotify(int, NMHDR* header) {
  switch (header->code) {
    case PSN_SETACTIVE: {
      // Indexed by m_eButtons, so the order of the entries has to match the order of the Buttons
      // values.
      static constexpr DWORD kFlags[] = {PSWIZB_NEXT, PSWIZB_BACK | PSWIZB_NEXT, PSWIZB_BACK | PSWIZB_FINISH};
      PropSheet_SetWizButtons(Sheet(), kFlags[m_eButtons]);
      return Answer(0);
    }
    case PSN_WIZBACK:
      // A page id of 0 becomes -1 in PageAnswer, which keeps the sheet on the current page.
      return Answer(PageAnswer(m_wBack));
    case PSN_WIZNEXT:
      return Answer(PageAnswer(m_wNext));
    default:
      return FALSE;
  }
}

void CWizardPage::OnDestroy() {}

void CWizardPage::SetTitleFont() {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
  LOGFONTA font = metrics.lfMessageFont;
  font.lfWeight = FW_BOLD;
  CopyText(font.lfFaceName, kTitleFace, LF_FACESIZE - 1);
  // The value used when no screen context can be had.
  int dpi = 96;
  if (HDC screen = GetDC(nullptr)) {
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  // A negative height asks for the character height without the internal leading. Twelve points at
  // 96 dpi, for example, would give -(96 * 12 / 72) = -16.
  font.lfHeight = -(dpi * kTitlePoints / 72);
  if (m_hTitleFont) DeleteObject(m_hTitleFont);
  m_hTitleFont = CreateFontIndirectA(&font);
  // WM_SETFONT does not pass ownership: the page keeps the font and deletes it in its destructor.
  if (HWND title = GetDlgItem(m_hWnd, kTitleId); title && m_hTitleFont)
    SendMessageA(title, WM_SETFONT, reinterpret_cast<WPARAM>(m_hTitleFont), TRUE);
}

// ---- CSearchMethodPage ----------------------------------------------------------

CSearchMethodPage::CSearchMethodPage(CDeviceWizard* wizard)
    : CWizardPage(wizard, kSearchMethodPageId, kNext, 0, kDeviceListPageId) {
  // Reads the transports from the wizard, so Run must have determined them before it creates this
  // page.
  if (!wizard->IpAvailable()) m_settings.protocol = 2;
  CopyText(m_settings.given_address, kDefaultIpSearchAddress, sizeof m_settings.given_address - 1);
}

BOOL CSearchMethodPage::OnInitDialog() {
  HWND edit = GetDlgItem(m_hWnd, kCommunityEditId);
  if (Context().CommunitySet()) {
    m_community.Attach(edit, Context().CurrentCommunity());
  } else {
    m_community.Attach(edit, "");
    // Without a community attribute the text would not be sent to devices, so the edit and its
    // labels are shown disabled.
    Enable(m_hWnd, kCommunityEditId, false);
    Enable(m_hWnd, kCommunityLabelId, false);
    Enable(m_hWnd, kCommunityNoteId, false);
  }
  Check(m_hWnd, kSearchRadioId, true);
  Check(m_hWnd, kAddressRadioId, false);
  // Has to agree with the radio button checked above, as no click has set it yet.
  m_wNext = kDeviceListPageId;
  return TRUE;
}

BOOL CSearchMethodPage::OnCommand(int id, HWND, int code) {
  if (code != BN_CLICKED) {
    // The community edit keeps its password character whatever is typed
    // into it, also after it was emptied.
    return FALSE;
  }
  switch (id) {
    case kSearchRadioId:
      m_wNext = kDeviceListPageId;
      return TRUE;
    case kAddressRadioId:
      m_wNext = kDeviceAddressPageId;
      return TRUE;
    case kSettingsButtonId: {
      // The dialog works directly on m_settings but writes to it only on OK, so Cancel leaves the
      // settings as they were.
      CSearchSettingsDlg settings(m_pWizard, &m_settings);
      settings.Run(m_hWnd);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL CSearchMethodPage::OnNotify(int id, NMHDR* header) {
  // The community is checked and stored before the page is left, because the list page starts its
  // search as soon as it becomes active. Text that cannot be read is put back to the earlier one,
  // and -1 keeps the user here.
  if (header->code == PSN_WIZNEXT && Context().CommunitySet()) {
    char community[CCommunityEdit::kLimit + 1];
    if (!m_community.Read(community)) {
      m_community.Restore();
      Context().ShowMessage(m_hWnd, kWarningCommunity, kWarningStyle);
      return Answer(-1);
    }
    Context().SetCommunity(community);
  }
  return CWizardPage::OnNotify(id, header);
}

// ---- CSearchSettingsDlg ---------------------------------------------------------

INT_PTR CSearchSettingsDlg::Run(HWND parent) {
  return m_pWizard->Context().Resources().RunDialog(kSearchSettingsDialogId, parent, DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
}

BOOL CSearchSettingsDlg::OnInitDialog() {
  Check(m_hWnd, kIpRadioId, m_pSettings->protocol == 1);
  Check(m_hWnd, kIpxRadioId, m_pSettings->protocol != 1);
  Check(m_hWnd, kGivenAddressCheckId, m_pSettings->use_given_address);
  m_address.Attach(m_hWnd, kIpFirstEditId);
  m_address.SetText(m_pSettings->given_address);
  // Runs after the settings were shown and overrides them: a transport that is missing is both
  // disabled and unchecked, even if the settings name it.
  if (!m_pWizard->IpAvailable()) {
    Enable(m_hWnd, kIpRadioId, false);
    Check(m_hWnd, kIpRadioId, false);
  }
  if (!m_pWizard->IpxAvailable()) {
    Enable(m_hWnd, kIpxRadioId, false);
    Check(m_hWnd, kIpxRadioId, false);
  }
  ApplyEnabling();
  return TRUE;
}

void CSearchSettingsDlg::ApplyEnabling() {
  // The enabling is nested: the check box needs the IP button, and the address fields need both
  // the button and the check box.
  const bool ip = Checked(m_hWnd, kIpRadioId);
  Enable(m_hWnd, kGivenAddressCheckId, ip);
  m_address.Enable(ip && Checked(m_hWnd, kGivenAddressCheckId));
}

BOOL CSearchSettingsDlg::OnCommand(int id, HWND control, int code) {
  // The address fields are served first so that their notifications never get to the button ids
  // below.
  if (m_address.Owns(id)) {
    if (code == EN_UPDATE) m_address.OnUpdate(id);
    return TRUE;
  }
  switch (id) {
    case kIpRadioId:
    case kIpxRadioId:
    case kGivenAddressCheckId:
      ApplyEnabling();
      return TRUE;
    case IDOK: {
      m_pSettings->protocol = Checked(m_hWnd, kIpRadioId) ? 1 : 2;
      char address[32];
      // An address that cannot be read in full leaves the earlier one in the settings.
      if (m_address.Read(address, sizeof address))
        CopyText(m_pSettings->given_address, address, sizeof m_pSettings->given_address - 1);
      m_pSettings->use_given_address = Checked(m_hWnd, kGivenAddressCheckId);
      EndDialogWindow(m_hWnd, IDOK);
      return TRUE;
    }
    default:
      return CDialogBase::OnCommand(id, control, code);
  }
}

// ---- CDeviceListPage ------------------------------------------------------------

CDeviceListPage::CDeviceListPage(CDeviceWizard* wizard)
    : CWizardPage(wizard, kDeviceListPageId, kBackFinish, kSearchMethodPageId, 0) {}

BOOL CDeviceListPage::OnNotify(int id, NMHDR* header) {
  switch (header->code) {
    case PSN_SETACTIVE:
      // The base class sets the buttons and an answer of its own; the answer that follows
      // overwrites it, so this call has to come first.
      CWizardPage::OnNotify(id, header);
      // A search that did not succeed sends the wizard back to its first page.
      return Answer(Discover() ? 0 : PageAnswer(kSearchMethodPageId));
    case PSN_WIZFINISH:
      // A nonzero answer to PSN_WIZFINISH keeps the wizard open, so the user can choose another
      // device after a failed probe.
      return Answer(ProbeSelection() ? 0 : TRUE);
    default:
      return CWizardPage::OnNotify(id, header);
  }
}

bool CDeviceListPage::Discover() {
  HWND list = GetDlgItem(m_hWnd, kDeviceListId);
  // The page can become active more than once, so the lines of an earlier search are removed
  // first.
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  INT tab_stop = 60;
  SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab_stop));

  const SearchSettings& settings = m_pWizard->SearchPage()->Settings();
  // Any protocol but 1 takes the IPX default, even when a given address is switched on. With
  // protocol 1 the switch decides between the given address and the IP default.
  const char* address = settings.protocol != 1       ? kDefaultIpxSearchAddress
                        : settings.use_given_address ? settings.given_address
                                                     : kDefaultIpSearchAddress;
  CDiscoveryTask* task = Context().NewDiscoveryTask(address, settings.protocol);
  if (!task) return false;
  const bool found = task->RunInList(m_hWnd);
  // Selects the first line so that Finish can be pressed at once.
  if (found) SendMessageA(list, LB_SETCURSEL, 0, 0);
  // The task may be deleted here, which is why the result was put into found before.
  Context().KeepTask(task);
  return found;
}

bool CDeviceListPage::ProbeSelection() {
  HWND list = GetDlgItem(m_hWnd, kDeviceListId);
  const LRESULT line = SendMessageA(list, LB_GETCURSEL, 0, 0);
  // Each line carries its protocol as item data. A line with 0 there is not taken for a device and
  // leads to the same warning as no selection.
  const LRESULT protocol = line == LB_ERR ? 0 : SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
  const LRESULT length = line == LB_ERR ? LB_ERR : SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0);
  if (line == LB_ERR || protocol == LB_ERR || protocol == 0 || length == LB_ERR) {
    Context().ShowMessage(m_hWnd, kWarningNoSelection, kWarningStyle);
    return false;
  }
  // LB_GETTEXT has no size: the buffer holds the whole line; the address is
  // read from its first 255 characters.
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text.data()));
  char address[256];
  CopyText(address, text.data(), sizeof address - 1);
  if (char* tab = std::strchr(address, '\t')) *tab = '\0';
  return Context().ProbeAddress(m_hWnd, address, static_cast<int>(protocol), kWarningListDevice);
}

// ---- CDeviceAddressPage ---------------------------------------------------------

CDeviceAddressPage::CDeviceAddressPage(CDeviceWizard* wizard)
    : CWizardPage(wizard, kDeviceAddressPageId, kBackFinish, kSearchMethodPageId, 0),
      m_nProtocol(wizard->IpAvailable() ? 1 : 2) {}

BOOL CDeviceAddressPage::OnInitDialog() {
  m_ip.Attach(m_hWnd, kIpFirstEditId);
  m_ipx.Attach(m_hWnd, kIpxNetworkEditId);
  m_ip.Clear();
  m_ipx.Clear();
  Enable(m_hWnd, kIpRadioId, m_pWizard->IpAvailable());
  Enable(m_hWnd, kIpxRadioId, m_pWizard->IpxAvailable());
  ShowProtocol();
  return TRUE;
}

void CDeviceAddressPage::ShowProtocol() {
  // m_nProtocol is the one source for this page; the buttons and both groups of fields are always
  // set from it, so only one group can be edited.
  Check(m_hWnd, kIpRadioId, m_nProtocol == 1);
  Check(m_hWnd, kIpxRadioId, m_nProtocol == 2);
  m_ip.Enable(m_nProtocol == 1);
  m_ipx.Enable(m_nProtocol == 2);
}

BOOL CDeviceAddressPage::OnCommand(int id, HWND, int code) {
  if (m_ip.Owns(id) || m_ipx.Owns(id)) {
    if (code == EN_UPDATE) {
      m_ip.OnUpdate(id);
      m_ipx.OnUpdate(id);
    }
    return TRUE;
  }
  // Only clicks on the two protocol buttons are handled below; m_nProtocol changes first and
  // ShowProtocol then brings the controls in line.
  if (code != BN_CLICKED) return FALSE;
  if (id == kIpRadioId) {
    m_nProtocol = 1;
  } else if (id == kIpxRadioId) {
    m_nProtocol = 2;
  } else {
    return FALSE;
  }
  ShowProtocol();
  return TRUE;
}

BOOL CDeviceAddressPage::OnNotify(int id, NMHDR* header) {
  if (header->code == PSN_WIZFINISH) return Answer(Finish() ? 0 : TRUE);
  return CWizardPage::OnNotify(id, header);
}

bool CDeviceAddressPage::Finish() {
  char address[64];
  const bool complete = m_nProtocol == 1 ? m_ip.Read(address, sizeof address) : m_ipx.Read(address, sizeof address);
  bool selected = false;
  // An incomplete address gets its own warning and is not probed; it counts as a refusal, just
  // like a failed probe.
  if (!complete) {
    Context().ShowMessage(m_hWnd, kWarningIncompleteAddress, kWarningStyle);
  } else {
    selected = Context().ProbeAddress(m_hWnd, address, m_nProtocol, kWarningTypedAddress);
  }
  if (!selected) {
    // A Tab for the sheet after the refusal, as the wizard always sent.
    SendMessageA(Sheet(), WM_KEYDOWN, VK_TAB, 0);
    SendMessageA(Sheet(), WM_KEYUP, VK_TAB, 0);
  }
  return selected;
}

// ---- CDeviceWizard --------------------------------------------------------------

CDeviceWizard::~CDeviceWizard() {
  // The wizard owns the page objects even after the sheet has released their handles.
  for (int i = 0; i < m_nPages; ++i) delete m_apPages[i];
}

bool CDeviceWizard::AddPage(CWizardPage* page) {
  // Takes ownership in every case. NULL from a failed allocation is accepted and reported as
  // false, a page beyond the limit is deleted here, and a page whose Create fails stays in the
  // table for the destructor.
  if (!page || m_nPages == kMaxPages) {
    delete page;
    return false;
  }
  m_apPages[m_nPages++] = page;
  return page->Create();
}

LRESULT CDeviceWizard::PageAnswer(WORD id) const {
  // Id 0 stands for no neighbour, and -1 tells the sheet to stay where it is.
  if (id == 0) return -1;
  for (int i = 0; i < m_nPages; ++i)
    if (m_apPages[i]->Id() == id) return reinterpret_cast<LRESULT>(m_apPages[i]->Template());
  return -1;
}

INT_PTR CDeviceWizard::Run(HWND parent) {
  // Both transports are determined before any page is created, because the page constructors ask
  // for them. Mode 2 never offers the second one.
  m_bIp = m_context.OptionLibrary().QTNTransportAvailable(1);
  m_bIpx = m_context.Mode() != 2 && m_context.OptionLibrary().QTNTransportAvailable(2);

  m_pSearch = new CSearchMethodPage(this);
  // Once a page fails, the && chain creates no further ones. The search page is also kept in
  // m_pSearch, since the list page reads its settings from there.
  bool built = m_pSearch && AddPage(m_pSearch);
  built = built && AddPage(new CDeviceListPage(this));
  built = built && AddPage(new CDeviceAddressPage(this));
  if (!built) {
    m_context.ShowError(parent, kErrorNoMemory);
    return -1;
  }

  HPROPSHEETPAGE handles[kMaxPages];
  for (int i = 0; i < m_nPages; ++i) {
    handles[i] = m_apPages[i]->Handle();
    m_apPages[i]->Release();  // the sheet releases its pages however it ends
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_WIZARD | PSH_USEICONID;
  header.hwndParent = parent;
  header.hInstance = m_context.Resources().Module();
  header.pszIcon = MAKEINTRESOURCEW(kIconId);
  header.nPages = static_cast<UINT>(m_nPages);
  header.nStartPage = 0;
  header.phpage = handles;
  // Returns only after the wizard was closed, so the pages and the handles array stay valid for
  // the whole run.
  const INT_PTR result = PropertySheetW(&header);
  if (result < 0) {
    // A wizard the window system could not show was never cancelled by
    // anyone: an error, not the 0 of a cancelled wizard. The message has no
    // owner, since the caller's window may be what the sheet refused.
    m_context.ShowError(nullptr, kErrorFailure);
    return -1;
  }
  return result;
}

INT_PTR RunDeviceWizard(CDeviceContext& context, HWND parent) {
  // The wizard lives on the stack, so its pages are deleted when this function returns; only the
  // context keeps the outcome.
  CDeviceWizard wizard(context);
  return wizard.Run(parent);
}

}  // namespace devattr
