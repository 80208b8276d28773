// Registry reading of the resolver: the string value rule every rule uses,
// and the resolver's own settings.
#pragma once

#include "win/mfc.h"

namespace portaddr {

// HKEY_LOCAL_MACHINE: the resolver's settings ("GetIPAddress Timeout");
// HKEY_CURRENT_USER: the per-user overrides, one value per port.
constexpr const char* kAddrResKey = "SOFTWARE\\Tarvo Quenta\\Korvane\\PrinterMonitor\\AddrRes";

// A key opened for the life of the object.
class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  bool Open(HKEY root, const char* path, REGSAM access);
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The value, read into 260 bytes, when the query succeeds and it is REG_SZ
// or REG_EXPAND_SZ ending in its terminator, or REG_MULTI_SZ of at least two
// bytes ending in two (its first string). Anything else is missing.
bool ReadStringValue(HKEY key, const char* name, CStringA& value);

// The REG_DWORD `name` under HKEY_LOCAL_MACHINE\<kAddrResKey>, in seconds,
// as milliseconds; `default_ms` when the key or a 4-byte REG_DWORD is
// missing.
DWORD ReadAddrResSeconds(const char* name, DWORD default_ms);

}  // namespace portaddr
