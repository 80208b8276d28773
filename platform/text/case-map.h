// Unicode character classes and case mapping for the Windows string
// functions (CharUpper, IsCharAlpha, CompareString). They come from glibc's
// C.UTF-8 locale, whatever locale the process runs in; the C run-time names
// (towupper, _wcsicmp) use the ASCII mapping of the "C" locale instead.
#pragma once

#include "win/types.h"

namespace kemaro::platform::text {

WCHAR to_upper(WCHAR c);
WCHAR to_lower(WCHAR c);
bool is_alpha(WCHAR c);
bool is_digit(WCHAR c);
bool is_upper(WCHAR c);
bool is_lower(WCHAR c);
bool is_space(WCHAR c);
bool is_punct(WCHAR c);

// The "C" locale's mapping: only A-Z and a-z change.
constexpr WCHAR ascii_upper(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 0x20) : c; }
constexpr WCHAR ascii_lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 0x20) : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

}  // namespace kemaro::platform::text
