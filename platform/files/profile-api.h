// What the A and W forms of the profile functions share: the answers as
// whole strings, and copying them into the caller's buffer as Windows does
// (a value cut to nSize - 1, a double-NUL list cut to nSize - 2).
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::platform {

struct ProfileAnswer {
  std::vector<std::u16string> items;  // one value, or the list's entries
  bool list = false;
};

// GetPrivateProfileString: null section lists the section names, null key
// the section's keys; else the value (unquoted) or the default (its
// trailing blanks trimmed). Sets the last error.
ProfileAnswer profile_string(const WCHAR* section, const WCHAR* key, const WCHAR* fallback, const WCHAR* file);
ProfileAnswer profile_section(const WCHAR* section, const WCHAR* file);
ProfileAnswer profile_section_names(const WCHAR* file);
UINT profile_int(const WCHAR* section, const WCHAR* key, INT fallback, const WCHAR* file);
BOOL write_profile_string(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);

// `cut(text, n)` gives the largest length <= n at which the text may be cut
// (the A forms do not split a double-byte character).
template <typename Char>
using CutRule = std::function<size_t(const std::basic_string<Char>&, size_t)>;

// A value ends at its first NUL: a file's line may carry NULs, and the
// caller reads the answer as a string, so the length answered must be that
// string's (a count past the NUL handed callers text their string lacked).
template <typename Char>
size_t string_length(const std::basic_string<Char>& value) {
  return std::min(value.find(Char(0)), value.size());
}

template <typename Char>
DWORD copy_value_out(const std::basic_string<Char>& value, Char* buffer, DWORD size, const CutRule<Char>& cut) {
  if (!buffer || size == 0) return 0;
  size_t length = string_length(value);
  if (length >= size) length = cut ? cut(value, size - 1) : size - 1;
  std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length), buffer);
  buffer[length] = 0;
  return static_cast<DWORD>(length);
}

template <typename Char>
DWORD copy_list_out(const std::vector<std::basic_string<Char>>& items, Char* buffer, DWORD size,
                    const CutRule<Char>& cut) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  std::basic_string<Char> joined;
  for (const auto& item : items) {
    joined.append(item, 0, string_length(item));  // a NUL inside would split the entry in two
    joined += Char(0);
  }
  if (joined.size() + 1 <= size) {
    std::copy(joined.begin(), joined.end(), buffer);
    buffer[joined.size()] = 0;
    if (joined.empty()) buffer[1] = 0;
    return static_cast<DWORD>(joined.size());
  }
  // Cut short: what fits of nSize - 2 characters, then two zeros.
  size_t length = cut ? cut(joined, size - 2) : size - 2;
  std::copy(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(length), buffer);
  std::fill(buffer + length, buffer + size, Char(0));
  return size - 2;
}

}  // namespace kemaro::platform
