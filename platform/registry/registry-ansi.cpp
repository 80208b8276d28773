// The registry functions, A forms: names, classes and string data pass
// through the ANSI code page (CP_ACP) on their way in and out; the store
// keeps everything as Unicode, as Windows does.
//
// Sizes and lengths the A forms report are those of the converted text in
// the ANSI code page, so a buffer of the size a query reported always holds
// the converted data.
#include <cstring>

#include "registry/registry-legacy.h"
#include "registry/registry-ops.h"
#include "registry/registry-output.h"
#include "text/codepage.h"
#include "win/registry.h"

using namespace kemaro::platform;
using namespace kemaro::platform::registry;

namespace {

// Null and "" both come out as empty text. A function that must refuse null therefore has to test
// the pointer before converting.
std::u16string wide(LPCSTR text) { return text ? multibyte_to_wide(text, CP_ACP) : std::u16string(); }

std::string ansi(std::u16string_view text) { return wide_to_multibyte(text, CP_ACP); }

// Stored string data as UTF-16 text (a trailing odd byte cannot be a
// character and is left out).
std::u16string stored_text(const std::vector<BYTE>& data) {
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  return text;
}

// A value's data as the A forms hand it out.
std::vector<BYTE> ansi_data(const ValueRecord& value) {
  // Only string types are converted; other data goes out byte for byte.
  if (!is_string_type(value.type)) return value.data;
  std::string text = ansi(stored_text(value.data));
  return std::vector<BYTE>(text.begin(), text.end());
}

// A value's data as the A forms store it.
std::vector<BYTE> wide_data(DWORD type, const BYTE* data, DWORD size) {
  // Null data is stored as an empty value, whatever the size says; RegSetValueExA has already
  // refused null with a nonzero size.
  if (!data) return {};
  if (!is_string_type(type)) return std::vector<BYTE>(data, data + size);
  // The view is built from the size and not from a terminator, so the nulls between the strings of
  // a REG_MULTI_SZ are part of the text to convert.
  std::u16string text = multibyte_to_wide(std::string_view(reinterpret_cast<const char*>(data), size), CP_ACP);
  std::vector<BYTE> bytes(text.size() * 2);
  if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// Has to convert to measure, because in a multibyte code page one character can take more than one
// byte.
DWORD ansi_length(std::u16string_view text) { return static_cast<DWORD>(ansi(text).size()); }

}  // namespace

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  return guarded([&]() -> LONG {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    return open_key(hKey, wide(lpSubKey), ulOptions, samDesired, *phkResult);
  });
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                            REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
  return guarded([&]() -> LONG {
    if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
    // Received in a local, so the caller's variable is written only when the key was opened or
    // created.
    DWORD disposition = 0;
    LONG r = create_key(hKey, wide(lpSubKey), wide(lpClass), dwOptions, samDesired, *phkResult, disposition);
    if (r == ERROR_SUCCESS && lpdwDisposition) *lpdwDisposition = disposition;
    return r;
  });
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  return guarded([&]() -> LONG {
    // Must come before wide(), which would turn null into the empty name and hide the difference.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return delete_key(hKey, wide(lpSubKey));
  });
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  return guarded([&]() -> LONG {
    // A buffer without a size is refused, while a size without a buffer is the usual way to ask
    // how much room is needed.
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    ValueRecord value;
    if (LONG r = query_value(hKey, wide(lpValueName), value)) return r;
    // Set before the data is copied, so the caller learns the type even when its buffer is too
    // small.
    if (lpType) *lpType = value.type;
    return put_data(ansi_data(value), value.type, 1, lpData, lpcbData);
  });
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
  return guarded([&]() -> LONG {
    // Null data with a size of 0 is accepted and stores an empty value.
    if (!lpData && cbData) return ERROR_NOACCESS;
    // dwType decides the conversion: string data is stored as UTF-16 and so usually in more bytes
    // than cbData, anything else unchanged.
    return set_value(hKey, wide(lpValueName), dwType, wide_data(dwType, lpData, cbData));
  });
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  return guarded([&] { return delete_value(hKey, wide(lpValueName)); });
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return guarded([&]() -> LONG {
    if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    KeyRecord child;
    // ERROR_SUCCESS is 0, so a nonzero result is an error and is handed straight to the caller,
    // the one that ends an enumeration included.
    if (LONG r = enum_key(hKey, dwIndex, child)) return r;
    // A name that does not fit ends the call here, before the class or the time is written.
    if (LONG r = put_name<char>(ansi(child.name), lpName, lpcchName)) return r;
    std::string class_name = ansi(child.class_name);
    // With a buffer the class is copied; with only a count its length is reported, without the
    // terminator; with neither it is skipped.
    if (lpClass) {
      if (LONG r = put_name<char>(class_name, lpClass, lpcchClass)) return r;
    } else if (lpcchClass) {
      *lpcchClass = static_cast<DWORD>(class_name.size());
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = child.written;
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return guarded([&]() -> LONG {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    ValueRecord value;
    if (LONG r = enum_value(hKey, dwIndex, value)) return r;
    // The result is kept and not returned at once, so the type and data are still handed out when
    // the name does not fit.
    LONG name_result = put_name<char>(ansi(value.name), lpValueName, lpcchValueName);
    if (lpType) *lpType = value.type;
    LONG data_result = put_data(ansi_data(value), value.type, 1, lpData, lpcbData);
    // When both fail, the error for the name wins.
    return name_result ? name_result : data_result;
  });
}

LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                             LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return guarded([&]() -> LONG {
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    KeySummary summary;
    if (LONG r = query_summary(hKey, summary)) return r;
    LONG result = ERROR_SUCCESS;
    std::string class_name = ansi(summary.self.class_name);
    if (lpClass) {
      // A class buffer that is too small does not end the query. The needed length is stored, all
      // the other figures are still filled in, and the call answers ERROR_MORE_DATA at the end.
      if (put_name<char>(class_name, lpClass, lpcchClass) != ERROR_SUCCESS) {
        *lpcchClass = static_cast<DWORD>(class_name.size());
        result = ERROR_MORE_DATA;
      }
    } else if (lpcchClass) {
      *lpcchClass = static_cast<DWORD>(class_name.size());
    }
    // These stay 0 for a key without subkeys or values.
    DWORD max_subkey = 0, max_class = 0, max_value_name = 0, max_value = 0;
    // Each name is converted and measured by itself, because the longest in Unicode need not be
    // the longest in the code page. The lengths leave out the terminator, so a buffer for a name
    // needs one more.
    for (const auto& child : summary.children) {
      max_subkey = std::max(max_subkey, ansi_length(child.name));
      max_class = std::max(max_class, ansi_length(child.class_name));
    }
    for (const auto& value : summary.values) {
      max_value_name = std::max(max_value_name, ansi_length(value.name));
      // Measures what RegQueryValueExA would hand out, not what is stored: "Printer" with its
      // terminator is 16 bytes in the store and 8 here.
      max_value = std::max(max_value, static_cast<DWORD>(ansi_data(value).size()));
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(summary.children.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = max_subkey;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = max_class;
    if (lpcValues) *lpcValues = static_cast<DWORD>(summary.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = max_value_name;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = max_value;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = summary.self.written;
    return result;
  });
}

// ---- the old forms -------------------------------------------------------

LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  // The flag is taken from the caller's own pointer and is true for null as well as for "".
  return guarded([&] { return legacy_create_key(hKey, wide(lpSubKey), !lpSubKey || !*lpSubKey, phkResult); });
}

LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return guarded([&] { return legacy_open_key(hKey, wide(lpSubKey), phkResult); });
}

LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData) {
  return guarded([&]() -> LONG {
    if (!lpData) return ERROR_INVALID_PARAMETER;
    // The text runs up to its terminator; cbData has no part in its length.
    return legacy_set_value(hKey, wide(lpSubKey), dwType, wide(lpData));
  });
}

LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
  return guarded([&]() -> LONG {
    // The size is signed in this old form. A negative one is refused because the conversion to
    // DWORD below would make -1 a size of 4294967295.
    if ((lpData && !lpcbData) || (lpcbData && *lpcbData < 0)) return ERROR_INVALID_PARAMETER;
    ValueRecord value;
    if (LONG r = legacy_query_value(hKey, wide(lpSubKey), value)) return r;
    // put_data works on a DWORD, so the size goes through a local and is copied back afterwards.
    DWORD size = lpcbData ? static_cast<DWORD>(*lpcbData) : 0;
    LONG r = put_data(ansi_data(value), value.type, 1, reinterpret_cast<LPBYTE>(lpData), lpcbData ? &size : nullptr);
    // Copied back whether or not put_data succeeded, so a size it reports along with an error
    // still reaches the caller.
    if (lpcbData) *lpcbData = static_cast<LONG>(size);
    return r;
  });
}

LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  // RegEnumKeyExA takes its count by pointer. This form has no way to return a length, so the call
  // gets a local copy that is dropped afterwards.
  DWORD count = cchName;
  return RegEnumKeyExA(hKey, dwIndex, lpName, &count, nullptr, nullptr, nullptr, nullptr);
}
