// The profile (INI) functions, W forms.
#include "files/profile-api.h"

#include "core/utf.h"
#include "files/file-errors.h"
#include "files/profile-file.h"
#include "win/errors.h"
#include "win/profile.h"

namespace kemaro::platform {
namespace {

// Gives nullopt when no path can be formed or the load fails. A missing file can also arrive as a
// profile whose `exists` is false, which profile_string reports as ERROR_FILE_NOT_FOUND.
std::optional<LoadedProfile> load(const WCHAR* file) {
  auto path = profile_path(file);
  if (!path) return std::nullopt;
  return load_profile(*path);
}

// Strips trailing blanks only: "  a  " becomes "  a".
std::u16string trimmed_default(const WCHAR* fallback) {
  std::u16string text(wide_view(fallback));
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  return text;
}

// A number as the profile functions read one: optional sign, then decimal,
// or hexadecimal after "0x", octal after "0o", binary after "0b"; reading
// stops at the first character that is not a digit.
UINT parse_profile_int(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  unsigned base = 10;
  // A prefix needs a character after the zero, so "0" alone stays decimal. "0x1F" gives 31, and
  // "0x" with nothing behind it gives 0.
  if (i + 1 < text.size() && text[i] == u'0') {
    switch (text[i + 1]) {
      case u'x': case u'X': base = 16; i += 2; break;
      case u'o': case u'O': base = 8; i += 2; break;
      case u'b': case u'B': base = 2; i += 2; break;
      default: break;
    }
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    unsigned digit = (c >= u'0' && c <= u'9') ? c - u'0'
                     : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                     : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                : 99;
    // In "12ab" the 'a' counts as 10, which is not below base 10, so the result is 12. The 99
    // given to other characters ends the number in any base.
    if (digit >= base) break;
    // Wraps modulo 2^32 on overflow: "99999999999" gives 1215752191.
    value = value * base + digit;
  }
  // Unsigned negation: "-12" gives 4294967284, which is -12 when the caller reads it as an INT.
  return negative ? 0u - value : value;
}

}  // namespace

// A null section asks for the section names, whatever the key; a null key asks for the key names
// of the section. Otherwise the answer holds exactly one item, which callers read with front().
ProfileAnswer profile_string(const WCHAR* section, const WCHAR* key, const WCHAR* fallback, const WCHAR* file) {
  ProfileAnswer answer;
  auto profile = load(file);
  if (!section || !key) {
    answer.list = true;
    // An empty list, with the last error left as load set it.
    if (!profile) return answer;
    answer.items = section ? profile->document->key_names(wide_view(section)) : profile->document->section_names();
    SetLastError(profile->exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return answer;
  }
  std::optional<std::u16string> value;
  if (profile) value = profile->document->value(wide_view(section), wide_view(key));
  if (value) {
    answer.items.push_back(strip_quotes(std::move(*value)));
    SetLastError(ERROR_SUCCESS);
  } else {
    answer.items.push_back(trimmed_default(fallback));
    // Tells a default from a stored value that happens to equal it.
    SetLastError(ERROR_FILE_NOT_FOUND);
  }
  return answer;
}

ProfileAnswer profile_section(const WCHAR* section, const WCHAR* file) {
  ProfileAnswer answer;
  answer.list = true;
  auto profile = load(file);
  if (!profile || !section) return answer;
  answer.items = profile->document->section_lines(wide_view(section));
  // An existing section without lines and a missing one can both give an empty list; the last
  // error tells them apart.
  SetLastError(profile->document->has_section(wide_view(section)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return answer;
}

ProfileAnswer profile_section_names(const WCHAR* file) { return profile_string(nullptr, nullptr, nullptr, file); }

UINT profile_int(const WCHAR* section, const WCHAR* key, INT fallback, const WCHAR* file) {
  if (!section || !key) return static_cast<UINT>(fallback);
  auto profile = load(file);
  if (!profile) return static_cast<UINT>(fallback);
  auto value = profile->document->value(wide_view(section), wide_view(key));
  // An empty value counts as missing and gives the fallback, but text without digits does not:
  // "abc" parses to 0.
  if (!value || value->empty()) return static_cast<UINT>(fallback);
  return parse_profile_int(strip_quotes(std::move(*value)));
}

// The null arguments choose the operation. A null key removes the whole section, even if a value
// is given; a null value removes one key; otherwise the key is set.
BOOL write_profile_string(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  // Every write reaches the file at once, so the "flush the cache" call has
  // nothing to do.
  if (!section && !key && !value) return TRUE;
  if (!section) return fail_with(ERROR_INVALID_PARAMETER);
  auto path = profile_path(file);
  if (!path) return FALSE;
  std::u16string section_name(wide_view(section));
  // The edit runs as a callback inside update_profile, whose result is an error code with 0 for
  // success.
  DWORD error = update_profile(*path, [&](ProfileDocument& document) {
    if (!key) {
      document.remove_section(section_name);
    } else if (!value) {
      document.remove_key(section_name, wide_view(key));
    } else {
      document.set(section_name, wide_view(key), wide_view(value));
    }
  });
  return error ? fail_with(error) : TRUE;
}

}  // namespace kemaro::platform

using namespace kemaro::platform;

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                      DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  ProfileAnswer answer = profile_string(lpAppName, lpKeyName, lpDefault, lpFileName);
  // A list returns here, so the ERROR_MORE_DATA test below applies to single values only.
  if (answer.list) return copy_list_out<char16_t>(answer.items, lpReturnedString, nSize, nullptr);
  DWORD length = copy_value_out<char16_t>(answer.items.front(), lpReturnedString, nSize, nullptr);
  // Overrides the success or not-found code from profile_string when the value or default did not
  // fit.
  if (length < answer.items.front().size()) SetLastError(ERROR_MORE_DATA);
  return length;
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  return profile_int(lpAppName, lpKeyName, nDefault, lpFileName);
}

DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  // profile_section answers with a list in each case, so the items are taken without checking the
  // flag.
  return copy_list_out<char16_t>(profile_section(lpAppName, lpFileName).items, lpReturnedString, nSize, nullptr);
}

DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpszReturnBuffer || nSize == 0) return 0;
  // Null section and key make profile_string answer with a list, possibly empty, so `items` is
  // enough here too.
  return copy_list_out<char16_t>(profile_section_names(lpFileName).items, lpszReturnBuffer, nSize, nullptr);
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
  return write_profile_string(lpAppName, lpKeyName, lpString, lpFileName);
}
