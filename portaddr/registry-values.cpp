/*
 * Wraps registry access so that an absent, oversized or wrongly typed value is reported as missing
 * or replaced by a default. Both readers query through a key that RegistryKey closes on
 * destruction.
 */
#include "registry-values.h"

namespace portaddr {

RegistryKey::~RegistryKey() {
  if (key_) RegCloseKey(key_);
}

// Reopening releases the earlier key first, and clearing key_ keeps the destructor from closing it
// twice if the new open fails.
bool RegistryKey::Open(HKEY root, const char* path, REGSAM access) {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
  return RegOpenKeyExA(root, path, 0, access, &key_) == ERROR_SUCCESS;
}

bool ReadStringValue(HKEY key, const char* name, CStringA& value) {
  char buffer[260];
  DWORD type = 0, size = sizeof buffer;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      size > sizeof buffer)
    return false;
  // The registry does not guarantee that stored strings are terminated, so this is checked before
  // buffer is read as a C string.
  bool terminated = false;
  if (type == REG_SZ || type == REG_EXPAND_SZ)
    terminated = size >= 1 && buffer[size - 1] == '\0';
  else if (type == REG_MULTI_SZ)
    terminated = size >= 2 && buffer[size - 2] == '\0' && buffer[size - 1] == '\0';
  if (!terminated) return false;
  value = buffer;  // up to the first terminator: the first string of a list
  return true;
}

DWORD ReadAddrResSeconds(const char* name, DWORD default_ms) {
  RegistryKey key;
  if (!key.Open(HKEY_LOCAL_MACHINE, kAddrResKey, KEY_QUERY_VALUE)) return default_ms;
  DWORD type = 0, seconds = 0, size = sizeof seconds;
  if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&seconds), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof seconds)
    return default_ms;
  // Beyond 49 days the product would wrap; it becomes the longest finite wait.
  ULONGLONG ms = static_cast<ULONGLONG>(seconds) * 1000;
  // 4294967 seconds still fit as 4294967000 ms; one second more exceeds INFINITE and is capped.
  return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace portaddr
