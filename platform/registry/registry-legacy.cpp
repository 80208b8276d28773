// The old registry functions kept for 16-bit Windows' programs: keys opened
// with MAXIMUM_ALLOWED, and RegSetValue/RegQueryValue working on the default
// value of a subkey as REG_SZ text.
#include "core/utf.h"
#include "registry/registry-keys.h"
#include "registry/registry-legacy.h"
#include "registry/registry-ops.h"
#include "registry/registry-output.h"
#include "win/registry.h"

using namespace kemaro::platform;
using namespace kemaro::platform::registry;

namespace {

// Closes a key this file opened for one call.
struct ScopedKey {
  HKEY key = nullptr;
  bool owned = false;
  ~ScopedKey() {
    if (owned) close_key(key);
  }
};

// The key RegSetValue/RegQueryValue work on: the subkey, or `base` itself.
LONG target_key(HKEY base, std::u16string_view subkey, bool create, ScopedKey& target) {
  if (subkey.empty()) {
    target.key = base;
    return ERROR_SUCCESS;
  }
  DWORD disposition = 0;
  LONG r = create ? create_key(base, subkey, u"", 0, KEY_SET_VALUE, target.key, disposition)
                  : open_key(base, subkey, 0, KEY_QUERY_VALUE, target.key);
  target.owned = r == ERROR_SUCCESS;
  return r;
}

}  // namespace

namespace kemaro::platform::registry {

// Shared by the W and A forms of the old functions; text is UTF-16 here.
LONG legacy_create_key(HKEY hKey, std::u16string_view subkey, bool no_subkey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // A predefined key without a subkey comes back as it was passed.
  if (no_subkey && is_predefined_key(hKey)) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  DWORD disposition = 0;
  return create_key(hKey, subkey, u"", 0, MAXIMUM_ALLOWED, *phkResult, disposition);
}

LONG legacy_open_key(HKEY hKey, std::u16string_view subkey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (subkey.empty()) {
    // Without a subkey the same handle comes back, once it is known good.
    OpenKey key;
    if (LONG r = resolve_key(hKey, key)) return r;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return open_key(hKey, subkey, 0, MAXIMUM_ALLOWED, *phkResult);
}

LONG legacy_set_value(HKEY hKey, std::u16string_view subkey, DWORD dwType, std::u16string_view text) {
  if (dwType != REG_SZ) return ERROR_INVALID_PARAMETER;
  ScopedKey target;
  if (LONG r = target_key(hKey, subkey, true, target)) return r;
  // The data is the text with its terminator; the caller's size is ignored.
  std::u16string stored(text);
  stored.push_back(u'\0');
  auto bytes = reinterpret_cast<const BYTE*>(stored.data());
  return set_value(target.key, u"", REG_SZ, std::span<const BYTE>(bytes, stored.size() * sizeof(WCHAR)));
}

// The default value's text, or an empty text when the key has none.
LONG legacy_query_value(HKEY hKey, std::u16string_view subkey, ValueRecord& value) {
  ScopedKey target;
  if (LONG r = target_key(hKey, subkey, false, target)) return r;
  LONG r = query_value(target.key, u"", value);
  if (r == ERROR_FILE_NOT_FOUND) {
    value.type = REG_SZ;
    value.data.assign(sizeof(WCHAR), 0);
    return ERROR_SUCCESS;
  }
  if (r) return r;
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  return ERROR_SUCCESS;
}

}  // namespace kemaro::platform::registry

LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return guarded([&] { return legacy_create_key(hKey, wide_view(lpSubKey), !lpSubKey || !*lpSubKey, phkResult); });
}

LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return guarded([&] { return legacy_open_key(hKey, wide_view(lpSubKey), phkResult); });
}

LONG WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD cbData) {
  return guarded([&]() -> LONG {
    if (!lpData) return ERROR_INVALID_PARAMETER;
    return legacy_set_value(hKey, wide_view(lpSubKey), dwType, wide_view(lpData));
  });
}

LONG WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData) {
  return guarded([&]() -> LONG {
    if ((lpData && !lpcbData) || (lpcbData && *lpcbData < 0)) return ERROR_INVALID_PARAMETER;
    ValueRecord value;
    if (LONG r = legacy_query_value(hKey, wide_view(lpSubKey), value)) return r;
    DWORD size = lpcbData ? static_cast<DWORD>(*lpcbData) : 0;
    LONG r = put_data(value.data, value.type, sizeof(WCHAR), reinterpret_cast<LPBYTE>(lpData),
                      lpcbData ? &size : nullptr);
    if (lpcbData) *lpcbData = static_cast<LONG>(size);
    return r;
  });
}

LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  DWORD count = cchName;
  return RegEnumKeyExW(hKey, dwIndex, lpName, &count, nullptr, nullptr, nullptr, nullptr);
}
