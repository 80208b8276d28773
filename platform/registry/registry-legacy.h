// The old registry functions' work, shared by their W and A forms.
#pragma once

#include <string_view>

#include "registry/registry-store.h"

namespace kemaro::platform::registry {

LONG legacy_create_key(HKEY hKey, std::u16string_view subkey, bool no_subkey, PHKEY phkResult);
LONG legacy_open_key(HKEY hKey, std::u16string_view subkey, PHKEY phkResult);
LONG legacy_set_value(HKEY hKey, std::u16string_view subkey, DWORD dwType, std::u16string_view text);
LONG legacy_query_value(HKEY hKey, std::u16string_view subkey, ValueRecord& value);

}  // namespace kemaro::platform::registry
