// The user name a job is printed under.
#include "kemaro/drvcore/job-user.h"

#include <vector>

namespace {

bool IsSystemAccount(LPCWSTR name) { return lstrcmpW(name, u"System") == 0 || lstrcmpW(name, u"SYSTEM") == 0; }

// The Winlogon default user name into `buffer`, whole and terminated;
// its length with the terminator, 0 when it cannot be had.
DWORD ReadDefaultUserName(LPWSTR buffer, DWORD chars) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, WINLOGON_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  std::vector<WCHAR> value(chars + 1, 0);  // room for a terminator the stored text may lack
  DWORD type = 0;
  DWORD bytes = chars * sizeof(WCHAR);
  const LONG status =
      RegQueryValueExW(key, WINLOGON_DEFAULT_USER, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return 0;

  DWORD length = 0;
  const DWORD units = bytes / sizeof(WCHAR);
  while (length < units && value[length] != 0) ++length;
  if (length == 0 || length >= chars) return 0;  // empty, or no room for the terminator
  for (DWORD i = 0; i < length; ++i) buffer[i] = value[i];
  buffer[length] = 0;
  return length + 1;
}

}  // namespace

BOOL GetJobUserName(LPWSTR buffer, LPDWORD size) {
  if (!buffer || !size || *size == 0) return FALSE;
  const DWORD chars = *size;

  DWORD length = chars;
  if (GetUserNameW(buffer, &length) && !IsSystemAccount(buffer)) {
    *size = length;
    return TRUE;
  }
  if (DWORD written = ReadDefaultUserName(buffer, chars); written != 0) {
    *size = written;
    return TRUE;
  }
  const DWORD needed = static_cast<DWORD>(lstrlenW(UNKNOWN_USER_NAME)) + 1;
  if (chars < needed) {
    buffer[0] = 0;
    *size = needed;
    return FALSE;
  }
  lstrcpyW(buffer, UNKNOWN_USER_NAME);
  *size = needed;
  return TRUE;
}
