// CDeviceContext: one QVZADC_OpenDevice. It owns the bindings of the
// address and option libraries, the selected device's option query handle
// and the chain of finished wait tasks whose workers still run.
#pragma once

#include <cstdint>

#include <windows.h>

#include "bound-library.h"
#include "devattr-module.h"
#include "resource-module.h"

namespace devattr {

class CWaitTask;
class CProbeTask;
class CDiscoveryTask;

// Message and caption ids of the library's string table.
enum MessageId : UINT {
  kCaptionWarning = 4001,
  kCaptionError = 4002,
  kErrorFailure = 4003,
  kErrorNoMemory = 4004,
  kErrorNoTransport = 4005,
  kErrorNoIPTransport = 4006,
  kWarningListDevice = 4101,
  kWarningTypedAddress = 4102,
  kWarningNothingFound = 4103,
  kWarningIncompleteAddress = 4104,
  kWarningNoSelection = 4105,
  kWarningCommunity = 4106,
};

constexpr UINT kErrorStyle = MB_ICONERROR | MB_SETFOREGROUND;      // 0x10010
constexpr UINT kWarningStyle = MB_ICONWARNING | MB_SETFOREGROUND;  // 0x10030

// Option names of the option query library that name a device.
constexpr const char* kIPDeviceNameOption = "SysName";
constexpr const char* kOtherDeviceNameOption = "NetWareSAPUnitName";
// The community sent when the community attribute was set to the empty text.
constexpr const char* kDefaultCommunity = "public";

class CDeviceContext : public HeapObject {
 public:
  static constexpr size_t kTryAddressBytes = 32;
  static constexpr size_t kNameBytes = 255;
  static constexpr size_t kSelectedAddressBytes = 32;
  static constexpr size_t kCommunityBytes = 33;

  CDeviceContext(HINSTANCE module, const char* address_library, const char* option_library);
  ~CDeviceContext();
  CDeviceContext(const CDeviceContext&) = delete;
  CDeviceContext& operator=(const CDeviceContext&) = delete;

  // QVZADC_SetAttribute after its argument checks: 0, or 3 for an unknown name.
  int SetAttribute(const char* name, const void* value);
  // The body of QVZADC_SelectDevice.
  int SelectDevice(HWND parent, const char* port, const char* model, const char* oid_filter);

  // Mode 1 and mode 2 of the selection: 0 selected, 1 go on to the wizard,
  // 5 no transport.
  int ProbePortAddress();
  int ProbePortIPAddress();
  // A probe with its wait dialog over `parent`; true when the device was
  // selected. Used by the wizard and by mode 2.
  bool ProbeAddress(HWND parent, const char* address, int protocol, int message_id);
  // A device search with its wait dialog, its lines in `task` (which the
  // caller deletes or keeps); NULL (error 4004 shown) when no task can be
  // made.
  CDiscoveryTask* NewDiscoveryTask(const char* address, int protocol);

  // Worker bodies.
  int OpenDevice(CProbeTask* task, const char* address, int protocol);
  int DiscoverDevices(CDiscoveryTask* task, const char* address, int protocol);
  bool ReadDeviceName(const char* address, int protocol, char* name /* 256 */);

  // Keeps a task whose worker still runs in the chain, or deletes it.
  void KeepTask(CWaitTask* task);

  // The value exports after their argument checks; 7 without a device.
  int GetValueBoolean(const char* name, unsigned index, bool* out);
  int GetValueInteger(const char* name, unsigned index, LONG* out);
  int GetValueUInteger(const char* name, unsigned index, ULONG* out);
  int GetValueString(const char* name, unsigned index, char* out);

  // Messages (caption 4001 for warnings, 4002 for errors).
  void ShowMessage(HWND parent, UINT text_id, UINT style);
  void ShowFormattedMessage(HWND parent, UINT text_id, const char* argument);
  // Sets the status from the error (4003: 1, 4004: 6, 4005 and 4006: 5)
  // and returns it (1 for other ids).
  int ShowError(HWND parent, UINT text_id, UINT style = kErrorStyle);

  // The selection: released when a probe starts, taken when one succeeds.
  void ReleaseSelection();
  void TakeSelection(CQTNHandle* handle, int protocol, const char* address);
  bool HasSelection() const { return m_pSelected != nullptr; }

  void SetCommunity(const char* community);
  // The community command's value: the current community, or the default
  // one when it is empty.
  void CommunityValue(char* value /* 33 */) const;

  CResourceModule& Resources() { return m_resources; }
  CQTNLibrary& OptionLibrary() { return m_qtn; }
  CAddressLibrary& AddressLibrary() { return m_address; }
  int Status() const { return m_nStatus; }
  void SetStatus(int status) { m_nStatus = status; }
  uint16_t Mode() const { return m_wMode; }
  int Protocol() const { return m_nProtocol; }
  const char* ModelName() const { return m_szModelName; }
  const char* OidFilter() const { return m_szOidFilter; }
  const char* SelectedAddress() const { return m_szSelectedAddress; }
  bool CommunitySet() const { return m_bCommunitySet != 0; }
  const char* CurrentCommunity() const { return m_szCurrentCommunity; }
  uint32_t WizardTimeLimit() const { return m_dwWizardTimeLimit; }
  uint32_t DeviceTimeout() const { return m_dwDeviceTimeout; }
  uint32_t DeviceRetries() const { return m_dwDeviceRetries; }
  uint32_t FindTimeout() const { return m_dwFindTimeout; }
  uint32_t FindRetries() const { return m_dwFindRetries; }
  int ChainedTasks() const { return m_nChained; }

  // Whether this context took an extra load of the library at opening.
  bool m_bHoldsModule = false;

 private:
  // Runs `task` with its wait dialog and keeps or deletes it.
  bool RunProbe(CProbeTask* task, HWND parent, int message_id);

  CResourceModule m_resources;
  CAddressLibrary m_address;
  CQTNLibrary m_qtn;
  CWaitTask* m_pTasks = nullptr;
  int m_nChained = 0;
  CQTNHandle* m_pSelected = nullptr;
  int m_nStatus = 0;
  uint16_t m_wMode = 1;
  char m_szTryAddress[kTryAddressBytes] = "";
  char m_szPortName[kNameBytes] = "";
  char m_szModelName[kNameBytes] = "";
  char m_szOidFilter[kNameBytes] = "";
  int m_nProtocol = 1;
  char m_szSelectedAddress[kSelectedAddressBytes] = "";
  uint32_t m_dwWizardTimeLimit = 60000;
  uint32_t m_dwFindTimeout = 2000;
  uint32_t m_dwFindRetries = 0;
  uint32_t m_dwDeviceTimeout = 3000;
  uint32_t m_dwDeviceRetries = 1;
  char m_szCommunity[kCommunityBytes] = "";
  uint8_t m_bCommunitySet = 0;
  char m_szCurrentCommunity[kCommunityBytes] = "";
};

// The status a result of the option query library maps to: 0 -> 0, -5 -> 3,
// -2 -> 2, -1 -> 1, 3 -> 6, anything else -> 1.
int StatusOfResult(int32_t result);

}  // namespace devattr
