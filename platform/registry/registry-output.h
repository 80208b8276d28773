// How the registry functions hand names and data to the caller's buffers,
// in Windows' terms, for wide (W) and ANSI (A) characters alike.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "win/registry.h"

namespace kemaro::platform::registry {

inline bool is_string_type(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A name into a buffer of *count characters (terminator included). On
// success *count is the length without the terminator; a buffer too small
// gives ERROR_MORE_DATA and leaves both alone.
template <typename Char>
LONG put_name(std::basic_string_view<Char> name, Char* buffer, DWORD* count) {
  if (*count <= name.size()) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = Char(0);
  *count = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Value data into a buffer of *size bytes, with RegQueryValueEx's results:
// no buffer: *size gets the data size; a buffer too small: ERROR_MORE_DATA
// with the size needed. *size is always the stored size; a string value
// stored without its terminator (two for REG_MULTI_SZ) gets it after the
// data when the buffer has room for it, so that a caller that trusts the
// terminator does not read past the data.
inline LONG put_data(std::span<const BYTE> data, DWORD type, size_t char_size, LPBYTE buffer, LPDWORD size) {
  DWORD needed = static_cast<DWORD>(data.size());
  if (!buffer) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  if (is_string_type(type)) {
    size_t terminators = type == REG_MULTI_SZ ? 2 : 1;
    size_t end = data.size();
    size_t present = 0;
    if (end % char_size == 0) {
      while (present < terminators && end >= (present + 1) * char_size &&
             std::all_of(data.begin() + static_cast<ptrdiff_t>(end - (present + 1) * char_size),
                         data.begin() + static_cast<ptrdiff_t>(end - present * char_size),
                         [](BYTE b) { return b == 0; })) {
        ++present;
      }
    }
    size_t aligned = (end + char_size - 1) / char_size * char_size;
    size_t wanted = aligned + (terminators - present) * char_size;
    if (present < terminators && wanted <= *size) std::memset(buffer + end, 0, wanted - end);
  }
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace kemaro::platform::registry
