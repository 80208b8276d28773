// The device information query (first cut: every query fails as with a
// missing device attribute library).
#include "device-query.h"

#include <win/spooler.h>

void FreeTypedSettingValues(LONG, DWORD, TypedSettingValue* records) {
  if (records) GlobalFree(records);
}
void FreeDeviceQueryResult(DeviceQueryResult* result) {
  if (!result) return;
  GlobalFree(result);
}
BOOL GetUserPaperEntry(DWORD* slot, LPBYTE, LPBYTE, WORD*, LONG*, LONG*, LPWSTR) {
  if (!slot) return FALSE;
  return FALSE;
}
BOOL GetPaperSourcePictureIds(LONG, TrayPictureIds*) { return FALSE; }
BOOL IsLocalBidiPort(HANDLE) { return FALSE; }
DeviceQueryResult* QueryDeviceInformation(HWND, ModelHandle*, LPCWSTR, LPCWSTR, DWORD, const UserPaperEntry*) {
  return nullptr;
}
BOOL QueryDeviceNetworkAddress(HWND, ModelHandle*, LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR) { return FALSE; }
BOOL MapDeviceOptions(HANDLE, LPVOID, ModelHandle*, DWORD*, TypedSettingValue**, DWORD*, TypedSettingValue**) {
  return FALSE;
}
BOOL MapTrayMedia(HANDLE, LPVOID, ModelHandle*, DWORD, const UserPaperEntry*, DWORD, const TypedSettingValue*,
                  DWORD*, TypedSettingValue**) {
  return FALSE;
}
BOOL OpenPrinterWebPage(CallbackContext*) { return FALSE; }
BOOL LaunchStatusUtility(CallbackContext*) { return FALSE; }
