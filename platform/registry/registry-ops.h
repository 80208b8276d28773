// The registry's operations in plain C++ terms, shared by the W forms, the
// A forms and the old forms of the Windows functions. Each runs as one
// transaction of the store and returns a Windows error code.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "registry/registry-store.h"

namespace kemaro::platform::registry {

LONG open_key(HKEY base, std::u16string_view path, DWORD options, REGSAM desired, HKEY& result);
// `disposition` receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LONG create_key(HKEY base, std::u16string_view path, std::u16string_view class_name, DWORD options,
                REGSAM desired, HKEY& result, DWORD& disposition);
LONG close_key(HKEY key);
LONG delete_key(HKEY base, std::u16string_view path);
LONG flush_key(HKEY key);

LONG query_value(HKEY key, std::u16string_view name, ValueRecord& value);
LONG set_value(HKEY key, std::u16string_view name, DWORD type, std::span<const BYTE> data);
LONG delete_value(HKEY key, std::u16string_view name);

LONG enum_key(HKEY key, DWORD index, KeyRecord& child);
LONG enum_value(HKEY key, DWORD index, ValueRecord& value);

struct KeySummary {
  KeyRecord self;
  std::vector<KeyRecord> children;
  std::vector<ValueRecord> values;
};
LONG query_summary(HKEY key, KeySummary& summary);
// Every value of a key, in one transaction.
LONG query_values(HKEY key, std::vector<ValueRecord>& values);

// Runs `body`, turning an allocation failure into ERROR_NOT_ENOUGH_MEMORY:
// no exception leaves the layer's C functions.
template <typename Body>
LONG guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

}  // namespace kemaro::platform::registry
