// The registry functions, W forms.
#include "core/utf.h"
#include "registry/registry-ops.h"
#include "registry/registry-output.h"
#include "win/registry.h"

using namespace kemaro::platform;
using namespace kemaro::platform::registry;

// Wide-character entry points that check the caller's pointers, turn strings into UTF-16 views and
// pass the work to the key and value operations. Each body runs as a lambda inside guarded, which
// yields the LONG status. The query and enumeration functions fetch a record into a local first,
// so a failed lookup leaves the caller's buffers untouched; put_name and put_data then copy the
// results out. Optional output pointers are tested one by one before they are written.
LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  return guarded([&]() -> LONG {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    return open_key(hKey, wide_view(lpSubKey), ulOptions, samDesired, *phkResult);
  });
}

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                            REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
  return guarded([&]() -> LONG {
    // A null subkey is refused, but an empty one goes through: it splits into no components, so
    // create_key opens the base key again under a new handle.
    if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
    // create_key needs a DWORD to refer to, while lpdwDisposition may be null; the local bridges
    // the two and is copied out only on success.
    DWORD disposition = 0;
    LONG r = create_key(hKey, wide_view(lpSubKey), wide_view(lpClass), dwOptions, samDesired, *phkResult,
                        disposition);
    if (r == ERROR_SUCCESS && lpdwDisposition) *lpdwDisposition = disposition;
    return r;
  });
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  return guarded([&] { return close_key(hKey); });
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return guarded([&]() -> LONG {
    // Null is refused because an empty path has a meaning of its own in delete_key: it names the
    // key behind hKey itself.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return delete_key(hKey, wide_view(lpSubKey));
  });
}

LONG WINAPI RegFlushKey(HKEY hKey) {
  return guarded([&] { return flush_key(hKey); });
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  return guarded([&]() -> LONG {
    // Without lpcbData nothing would tell how large the lpData buffer is. Both may be null when
    // the caller wants just the type or a check that the value exists.
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    ValueRecord value;
    if (LONG r = query_value(hKey, wide_view(lpValueName), value)) return r;
    // Set before the copy, so the caller learns the type even when put_data returns an error.
    if (lpType) *lpType = value.type;
    return put_data(value.data, value.type, sizeof(WCHAR), lpData, lpcbData);
  });
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
  return guarded([&]() -> LONG {
    // Null data is accepted only with a size of zero and is then passed on as an empty span, which
    // gives the value no bytes.
    if (!lpData && cbData) return ERROR_NOACCESS;
    return set_value(hKey, wide_view(lpValueName), dwType, std::span<const BYTE>(lpData, lpData ? cbData : 0));
  });
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return guarded([&] { return delete_value(hKey, wide_view(lpValueName)); });
}

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return guarded([&]() -> LONG {
    // The name buffer and its count are both required; the class buffer is optional but cannot
    // come without its count.
    if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    KeyRecord child;
    if (LONG r = enum_key(hKey, dwIndex, child)) return r;
    // An error here ends the call, leaving the class and the write time unset.
    if (LONG r = put_name<WCHAR>(child.name, lpName, lpcchName)) return r;
    // With a count but no class buffer, the count receives the class length without a terminator.
    if (lpClass) {
      if (LONG r = put_name<WCHAR>(child.class_name, lpClass, lpcchClass)) return r;
    } else if (lpcchClass) {
      *lpcchClass = static_cast<DWORD>(child.class_name.size());
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = child.written;
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return guarded([&]() -> LONG {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    ValueRecord value;
    if (LONG r = enum_value(hKey, dwIndex, value)) return r;
    // The name's error is held back so that type and data are still delivered; if both copies
    // fail, the name's error is the one returned.
    LONG name_result = put_name<WCHAR>(value.name, lpValueName, lpcchValueName);
    if (lpType) *lpType = value.type;
    LONG data_result = put_data(value.data, value.type, sizeof(WCHAR), lpData, lpcbData);
    return name_result ? name_result : data_result;
  });
}

LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                             LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return guarded([&]() -> LONG {
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    KeySummary summary;
    if (LONG r = query_summary(hKey, summary)) return r;
    // Kept to the end instead of returned at once: a class buffer that is too short still leaves
    // the caller with all the counts and sizes.
    LONG result = ERROR_SUCCESS;
    if (lpClass) {
      if (put_name<WCHAR>(summary.self.class_name, lpClass, lpcchClass) != ERROR_SUCCESS) {
        // RegQueryInfoKey, unlike the enumerations, reports the length.
        *lpcchClass = static_cast<DWORD>(summary.self.class_name.size());
        result = ERROR_MORE_DATA;
      }
    } else if (lpcchClass) {
      *lpcchClass = static_cast<DWORD>(summary.self.class_name.size());
    }
    // Name and class maxima count UTF-16 units without a terminator, despite the "cb" in the
    // parameters; only max_value is in bytes. Subkeys "ab" and "abcd" give max_subkey 4, so a
    // buffer for them needs 5 WCHARs. With no subkeys or values the maxima stay 0.
    DWORD max_subkey = 0, max_class = 0, max_value_name = 0, max_value = 0;
    for (const auto& child : summary.children) {
      max_subkey = std::max(max_subkey, static_cast<DWORD>(child.name.size()));
      max_class = std::max(max_class, static_cast<DWORD>(child.class_name.size()));
    }
    for (const auto& value : summary.values) {
      max_value_name = std::max(max_value_name, static_cast<DWORD>(value.name.size()));
      max_value = std::max(max_value, static_cast<DWORD>(value.data.size()));
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(summary.children.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = max_subkey;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = max_class;
    if (lpcValues) *lpcValues = static_cast<DWORD>(summary.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = max_value_name;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = max_value;
    // Keys carry no security descriptor of their own here.
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = summary.self.written;
    return result;
  });
}
