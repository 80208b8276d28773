/*
 * Takes one context from its attributes through the choice of a device to the reading of that
 * device's options. SelectDevice first probes the address behind the port and falls back on the
 * wizard; both ways end in RunProbe, whose task uses OpenDevice to open a handle and offer it
 * back. The value getters read through the selected handle and answer kQVZADCNoDevice while there
 * is none. Mode, timeouts and community are read when a probe or search runs, so attributes have
 * to be set before SelectDevice to count for it.
 */
#include "device-context.h"

#include <cstring>

#include "device-wizard.h"
#include "kemaro/devattr.h"
#include "wait-task.h"

namespace devattr {
namespace {

// 254 characters, which leaves the last of the 255 bytes of each name buffer for the terminator.
constexpr size_t kTextLimit = CDeviceContext::kNameBytes - 1;

// Copies the bytes instead of casting the pointer, so the caller's value need not be aligned.
uint16_t Read16(const void* value) {
  uint16_t v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

uint32_t Read32(const void* value) {
  uint32_t v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

// Seconds to milliseconds, the longest finite wait where it would not fit.
uint32_t Milliseconds(uint32_t seconds) {
  // The product is formed in 64 bits so that it cannot wrap: 4294967 seconds still fit as
  // 4294967000 ms, while 4294968 seconds exceed the limit and are cut to 0xFFFFFFFE. The value
  // 0xFFFFFFFF is avoided because Windows waits take it as INFINITE.
  const uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
  return ms > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(ms);
}

int CountDots(const char* text) {
  int dots = 0;
  for (; *text; ++text) dots += *text == '.';
  return dots;
}

}  // namespace

int StatusOfResult(int32_t result) {
  switch (result) {
    case 0: return kQVZADCSuccess;
    case -5: return kQVZADCNotSupported;
    case -2: return kQVZADCInvalidArgument;
    case -1: return kQVZADCFailure;
    case 3: return kQVZADCOutOfMemory;
    default: return kQVZADCFailure;
  }
}

// Messages start in the user's default language and keep it until the language attribute replaces
// it.
CDeviceContext::CDeviceContext(HINSTANCE module, const char* address_library, const char* option_library)
    : m_resources(module, GetUserDefaultLangID()), m_address(address_library), m_qtn(option_library) {}

// The order matters: workers may still call into the option library through this context, so the
// tasks go first. The selected handle follows, because QTNUnInit needs the library loaded, and the
// libraries are unloaded last.
CDeviceContext::~CDeviceContext() {
  // Each task waits for its worker; the chain goes from its head.
  delete m_pTasks;
  m_pTasks = nullptr;
  ReleaseSelection();
  m_qtn.Unload();
  m_address.Unload();
}

// ---- attributes -----------------------------------------------------------------

int CDeviceContext::SetAttribute(const char* name, const void* value) {
  if (std::strcmp(name, QVZADC_ATTR_LANGID) == 0) {
    m_resources.SetLanguage(Read16(value));
  } else if (std::strcmp(name, QVZADC_ATTR_WIZARD_TIME_LIMIT) == 0) {
    m_dwWizardTimeLimit = Milliseconds(Read32(value));
  } else if (std::strcmp(name, QVZADC_ATTR_FIND_TIMEOUT) == 0) {
    m_dwFindTimeout = Milliseconds(Read32(value));
  } else if (std::strcmp(name, QVZADC_ATTR_FIND_RETRIES) == 0) {
    // Retries are a plain count, so they are stored without the conversion the timeouts get.
    m_dwFindRetries = Read32(value);
  } else if (std::strcmp(name, QVZADC_ATTR_DEVICE_TIMEOUT) == 0) {
    m_dwDeviceTimeout = Milliseconds(Read32(value));
  } else if (std::strcmp(name, QVZADC_ATTR_DEVICE_RETRIES) == 0) {
    m_dwDeviceRetries = Read32(value);
  } else if (std::strcmp(name, QVZADC_ATTR_MODE) == 0) {
    m_wMode = Read16(value);
  } else if (std::strcmp(name, QVZADC_ATTR_TRY_ADDRESS) == 0) {
    CopyText(m_szTryAddress, static_cast<const char*>(value), kTryAddressBytes - 1);
  } else if (std::strcmp(name, QVZADC_ATTR_COMMUNITY) == 0) {
    CopyText(m_szCommunity, static_cast<const char*>(value), kCommunityBytes - 1);
    CopyText(m_szCurrentCommunity, static_cast<const char*>(value), kCommunityBytes - 1);
    // The flag and not the text records that a community was set. An empty value therefore still
    // counts as set, and CommunityValue then supplies the default.
    m_bCommunitySet = 1;
  } else {
    return kQVZADCNotSupported;
  }
  return kQVZADCSuccess;
}

// Replaces the current text only. The flag stays as it was, so the new text is sent to devices
// only if the attribute had been set.
void CDeviceContext::SetCommunity(const char* community) {
  CopyText(m_szCurrentCommunity, community, kCommunityBytes - 1);
}

void CDeviceContext::CommunityValue(char* value) const {
  CopyText(value, m_szCurrentCommunity[0] ? m_szCurrentCommunity : kDefaultCommunity, kCommunityBytes - 1);
}

// ---- messages -------------------------------------------------------------------

void CDeviceContext::ShowMessage(HWND parent, UINT text_id, UINT style) {
  m_resources.MessageBox(parent, text_id, kCaptionWarning, style);
}

void CDeviceContext::ShowFormattedMessage(HWND parent, UINT text_id, const char* argument) {
  m_resources.MessageBoxFormat(parent, text_id, kCaptionWarning, kWarningStyle, argument);
}

int CDeviceContext::ShowError(HWND parent, UINT text_id, UINT style) {
  m_resources.MessageBox(parent, text_id, kCaptionError, style);
  switch (text_id) {
    case kErrorFailure: m_nStatus = kQVZADCFailure; break;
    case kErrorNoMemory: m_nStatus = kQVZADCOutOfMemory; break;
    case kErrorNoTransport:
    case kErrorNoIPTransport: m_nStatus = kQVZADCNoTransport; break;
    // Other ids are reported as a failure to the caller but leave m_nStatus unchanged.
    default: return kQVZADCFailure;
  }
  return m_nStatus;
}

// ---- selection ------------------------------------------------------------------

void CDeviceContext::ReleaseSelection() {
  // Calling this without a selection does nothing, so callers need not check first.
  if (!m_pSelected) return;
  m_qtn.QTNUnInit(m_pSelected);
  m_pSelected = nullptr;
  m_szSelectedAddress[0] = '\0';
}

void CDeviceContext::TakeSelection(CQTNHandle* handle, int protocol, const char* address) {
  // The context owns the handle from here on; the earlier one is released first so that it does
  // not leak.
  ReleaseSelection();
  m_pSelected = handle;
  m_nProtocol = protocol;
  CopyText(m_szSelectedAddress, address, kSelectedAddressBytes - 2);  // at most 30 characters
}

int CDeviceContext::SelectDevice(HWND parent, const char* port, const char* model, const char* oid_filter) {
  // The texts are copied into the context because the workers and the wizard read them later, the
  // filter among them in OpenDevice and DiscoverDevices.
  CopyText(m_szPortName, port, kTextLimit);
  CopyText(m_szModelName, model, kTextLimit);
  CopyText(m_szOidFilter, oid_filter, kTextLimit);

  // An unknown mode fails before the option library is loaded at all.
  if ((m_wMode != 1 && m_wMode != 2) || !m_qtn.Load()) {
    ShowError(nullptr, kErrorFailure);
    return kQVZADCFailure;
  }
  // Only the answer 1 goes on to the wizard. A selected device (0) or a missing transport (5) ends
  // the call here, without any dialog for picking a device.
  const int result = m_wMode == 1 ? ProbePortAddress() : ProbePortIPAddress();
  if (result != 1) return result;

  // The port's device could not be found and proved: the user picks it.
  if (RunDeviceWizard(*this, parent) < 0) return m_nStatus;
  // Finish selected a device; Cancel left none, and the reads that follow
  // answer 7. The caller relies on this 0 either way.
  return kQVZADCSuccess;
}

int CDeviceContext::ProbePortAddress() {
  // Transport 1 is preferred over 2. The value is provisional: TakeSelection replaces it with the
  // protocol of the device that was really selected.
  m_nProtocol = m_qtn.QTNTransportAvailable(1) ? 1 : m_qtn.QTNTransportAvailable(2) ? 2 : 0;
  if (m_nProtocol == 0) return ShowError(nullptr, kErrorNoTransport);

  char address[MAX_PATH];
  const int protocol = m_address.GetAddressFromPort(m_szPortName, address);
  // No address can be derived from the port, which is no error: the wizard takes over.
  if (protocol == 0) return 1;
  // The address's own protocol, not the transport chosen above.
  auto* task = new CProbeTask(this, address, protocol);
  // The objects' operator new does not throw, so a failed allocation arrives here as NULL and has
  // to be tested.
  if (!task) {
    ShowError(nullptr, kErrorNoMemory);
    return 1;
  }
  return RunProbe(task, nullptr, -1) ? 0 : 1;
}

int CDeviceContext::ProbePortIPAddress() {
  if (!m_qtn.QTNTransportAvailable(1)) return ShowError(nullptr, kErrorNoIPTransport);
  m_nProtocol = 1;

  char address[MAX_PATH];
  // Only protocol 1 is accepted in this mode; an address of another kind is treated as if none had
  // been found.
  if (m_address.GetIPAddressFromPort(m_szPortName, address) == 1) {
    if (auto* task = new CProbeTask(this, address, 1)) {
      if (RunProbe(task, nullptr, -1)) return 0;
    } else {
      ShowError(nullptr, kErrorNoMemory);
    }
  }
  if (CountDots(m_szTryAddress) == 3 && ProbeAddress(nullptr, m_szTryAddress, 1, -1)) return 0;
  return 1;
}

bool CDeviceContext::ProbeAddress(HWND parent, const char* address, int protocol, int message_id) {
  auto* task = new CProbeTask(this, address, protocol);
  if (!task) {
    ShowError(parent, kErrorNoMemory);
    return false;
  }
  return RunProbe(task, parent, message_id);
}

bool CDeviceContext::RunProbe(CProbeTask* task, HWND parent, int message_id) {
  // The device selected before goes as soon as the new probe starts.
  ReleaseSelection();
  // The result is saved before KeepTask, which may delete the task; the task must not be touched
  // after that call.
  const bool selected = task->RunWithMessage(parent, message_id);
  KeepTask(task);
  return selected;
}

CDiscoveryTask* CDeviceContext::NewDiscoveryTask(const char* address, int protocol) {
  auto* task = new CDiscoveryTask(this, address, protocol);
  if (!task) ShowError(nullptr, kErrorNoMemory);
  return task;
}

void CDeviceContext::KeepTask(CWaitTask* task) {
  if (!task) return;
  // A task whose worker still runs cannot simply be dropped, so it becomes the new head of the
  // chain and lives until the destructor. A finished task, or one that cannot be chained, is
  // deleted at once.
  if (task->IsRunning() && task->Chain(m_pTasks)) {
    m_pTasks = task;
    ++m_nChained;
    return;
  }
  delete task;
}

// ---- worker bodies ----------------------------------------------------------------

int CDeviceContext::OpenDevice(CProbeTask* task, const char* address, int protocol) {
  CQTNHandle* handle = nullptr;
  // From here until Offer this function owns the handle, so every early return below has to pass
  // it to QTNUnInit.
  if (m_qtn.QTNInit(&handle) != 0 || !handle) return kWaitError;

  if (m_bCommunitySet) {
    char community[kCommunityBytes];
    CommunityValue(community);
    const uint32_t size = kCommunityBytes;
    // The community is set before QTNInitDevice so that the handle already has it when it is given
    // the device's address.
    if (m_qtn.QTNCommandString(handle, "CmdSetCommunityGetOption", community, &size) != 0) {
      m_qtn.QTNUnInit(handle);
      return kWaitNotUsable;
    }
  }
  int32_t result = m_qtn.QTNInitDevice(handle, address, protocol, m_dwDeviceTimeout, m_dwDeviceRetries);
  if (result == 0) {
    // A device that answers but does not match the filter is refused with the same code as one
    // that could not be opened.
    if (!m_qtn.QTNIsSupportedOID(handle, m_szOidFilter)) {
      m_qtn.QTNUnInit(handle);
      return kWaitNotUsable;
    }
    // Only mode 1 loads the options here. A failed refresh overwrites result and so takes the
    // release path below, just like a failed open.
    if (m_wMode == 1) result = m_qtn.QTNRefreshOptions(handle);
  }
  if (result != 0) {
    m_qtn.QTNUnInit(handle);
    return kWaitNotUsable;
  }
  // Cancelled meanwhile: Offer released the handle.
  return task->Offer(handle) ? kWaitSuccess : kWaitCancelled;
}

int CDeviceContext::DiscoverDevices(CDiscoveryTask* task, const char* address, int protocol) {
  CQTNHandle* handle = nullptr;
  if (m_qtn.QTNInit(&handle) != 0 || !handle) return kWaitError;
  // The filter is cleared first so that the search looks for the context's own filter alone.
  m_qtn.QTNFindClearFilter(handle);
  m_qtn.QTNFindAddFilter(handle, m_szOidFilter);

  if (m_bCommunitySet) {
    char community[kCommunityBytes];
    CommunityValue(community);
    const uint32_t size = kCommunityBytes;
    if (m_qtn.QTNCommandString(handle, "CmdSetCommunityFind", community, &size) != 0) {
      m_qtn.QTNUnInit(handle);
      return kWaitNotUsable;
    }
  }
  int32_t count = 0;  // the library writes a 32-bit count
  const int32_t result = m_qtn.QTNFindDeviceSNMP(handle, address, protocol, m_dwFindTimeout, m_dwFindRetries, &count);
  // Cancellation is tested again before the result is judged, so a cancelled search reports
  // kWaitCancelled even if it also failed. Otherwise result 0 with a count of 0 means that nothing
  // was found.
  if (result != 0 || task->IsCancelled() || count == 0) {
    m_qtn.QTNUnInit(handle);
    if (task->IsCancelled()) return kWaitCancelled;
    return result == 0 ? kWaitNothingFound : kWaitError;
  }

  char found_address[32], model[256], reserved[256], object_id[256];
  while (m_qtn.QTNGetDeviceNext(handle, found_address, model, reserved, object_id)) {
    // The terminator is forced so that the address can be used as text whatever the library left
    // in the buffer.
    found_address[sizeof found_address - 1] = '\0';
    char name[256];
    // A device whose name cannot be read is left out of the list and the search goes on, unless
    // the user cancelled during the read.
    if (!ReadDeviceName(found_address, protocol, name)) {
      if (task->IsCancelled()) break;
      continue;
    }
    if (!task->AddLine(found_address, name, protocol)) break;
  }
  m_qtn.QTNUnInit(handle);
  return task->IsCancelled() ? kWaitCancelled : kWaitSuccess;
}

bool CDeviceContext::ReadDeviceName(const char* address, int protocol, char* name) {
  name[0] = '\0';
  CQTNHandle* handle = nullptr;
  // Works on a handle of its own, so the enumeration that the caller is in the middle of keeps its
  // handle to itself.
  if (m_qtn.QTNInit(&handle) != 0 || !handle) return false;
  if (m_bCommunitySet) {
    char community[kCommunityBytes];
    CommunityValue(community);
    const uint32_t size = kCommunityBytes;
    if (m_qtn.QTNCommandString(handle, "CmdSetCommunityGetOption", community, &size) != 0) {
      m_qtn.QTNUnInit(handle);
      return false;
    }
  }
  // The device need not be the supported model to have a name.
  m_qtn.QTNInitDevice(handle, address, protocol, m_dwDeviceTimeout, m_dwDeviceRetries);
  m_qtn.QTNRefreshOptions(handle);
  // This result alone decides success; those of the two calls before are not looked at.
  const int32_t result = m_qtn.QTNGetOptionValueString(
      handle, protocol == 1 ? kIPDeviceNameOption : kOtherDeviceNameOption, 0, name);
  name[255] = '\0';
  m_qtn.QTNUnInit(handle);
  return result == 0;
}

// ---- values ---------------------------------------------------------------------

int CDeviceContext::GetValueBoolean(const char* name, unsigned index, bool* out) {
  if (!m_pSelected) return kQVZADCNoDevice;
  uint16_t value = 0;  // the library writes a 16-bit truth value
  const int32_t result = m_qtn.QTNGetOptionValueBoolean(m_pSelected, name, static_cast<uint16_t>(index), &value);
  // The caller's variable is written only on success and keeps its old value otherwise; the other
  // getters do the same.
  if (result == 0) *out = value != 0;
  return StatusOfResult(result);
}

int CDeviceContext::GetValueInteger(const char* name, unsigned index, LONG* out) {
  if (!m_pSelected) return kQVZADCNoDevice;
  int32_t value = 0;
  const int32_t result = m_qtn.QTNGetOptionValueInteger(m_pSelected, name, static_cast<uint16_t>(index), &value);
  if (result == 0) *out = value;
  return StatusOfResult(result);
}

int CDeviceContext::GetValueUInteger(const char* name, unsigned index, ULONG* out) {
  if (!m_pSelected) return kQVZADCNoDevice;
  uint32_t value = 0;
  const int32_t result = m_qtn.QTNGetOptionValueUInteger(m_pSelected, name, static_cast<uint16_t>(index), &value);
  if (result == 0) *out = value;
  return StatusOfResult(result);
}

int CDeviceContext::GetValueString(const char* name, unsigned index, char* out) {
  if (!m_pSelected) return kQVZADCNoDevice;
  // The address and the community are answered from the context without asking the option library,
  // but still only with a device selected.
  if (std::strcmp(name, QVZADC_VALUE_NETWORK_ADDRESS) == 0) {
    CopyText(out, m_szSelectedAddress, kQVZADCStringBytes - 1);
    return kQVZADCSuccess;
  }
  if (std::strcmp(name, QVZADC_ATTR_COMMUNITY) == 0) {
    // Gives the text as it was set: an empty community comes back empty and not as the default
    // that is sent in its place.
    CopyText(out, m_szCurrentCommunity, kQVZADCStringBytes - 1);
    return kQVZADCSuccess;
  }
  const char* option = name;
  uint16_t option_index = static_cast<uint16_t>(index);
  // The device name is no option name of its own: the protocol of the selected device decides
  // which option is read, and the caller's index is ignored.
  if (std::strcmp(name, QVZADC_VALUE_DEVICE_NAME) == 0) {
    option = m_nProtocol == 1 ? kIPDeviceNameOption : kOtherDeviceNameOption;
    option_index = 0;
  }
  // The library writes into a local buffer, so a failed read cannot leave partial text in out.
  char value[kQVZADCStringBytes] = "";
  const int32_t result = m_qtn.QTNGetOptionValueString(m_pSelected, option, option_index, value);
  if (result == 0) CopyText(out, value, kQVZADCStringBytes - 1);
  return StatusOfResult(result);
}

}  // namespace devattr
