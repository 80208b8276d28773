// Environment variables, named without regard to case as on Windows: a
// name finds the process's variable of any spelling (the exact spelling
// first), and setting a variable replaces the one already there.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "core/utf.h"
#include "text/codepage.h"
#include "win/base.h"

// Serves the Windows environment calls from the process's own environ, which is handled as UTF-8
// while the work here is done in UTF-16. Reads go through lookup and writes through assign; both
// hold one lock and first find the spelling already in use. The A functions convert at the edges,
// and the deliver functions apply the two different rules for buffer sizes and return values.
extern char** environ;

namespace {

using kemaro::platform::multibyte_to_wide;
using kemaro::platform::to_utf16;
using kemaro::platform::to_utf8;
using kemaro::platform::wide_to_multibyte;
using kemaro::platform::wide_view;

// Held across both the search for a spelling and its use. It also covers the copy of getenv's
// result, whose storage a later setenv or unsetenv may change.
std::mutex environment_lock;

// Folds only ASCII letters, so Path matches PATH while bytes of non-ASCII characters must be
// identical.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The spelling the environment has for `name`, if it has the variable.
std::optional<std::string> existing_name(const std::string& name) {
  // An exact match has to win because environ may hold both Path and PATH as separate variables.
  if (std::getenv(name.c_str())) return name;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view variable(*entry);
    auto equals = variable.find('=');
    if (equals != std::string_view::npos && same_name(variable.substr(0, equals), name)) {
      return std::string(variable.substr(0, equals));
    }
  }
  return std::nullopt;
}

std::optional<std::u16string> lookup(std::u16string_view name) {
  std::lock_guard guard(environment_lock);
  auto spelled = existing_name(to_utf8(name));
  if (!spelled) return std::nullopt;
  return to_utf16(std::getenv(spelled->c_str()));
}

bool assign(std::u16string_view name, const WCHAR* value) {
  // The equals sign separates name from value in environ, so it cannot be part of a name. A null
  // name from SetEnvironmentVariableA arrives here as an empty one.
  if (name.empty() || name.find(u'=') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard guard(environment_lock);
  std::string narrow = to_utf8(name);
  auto spelled = existing_name(narrow);
  // A null value deletes the variable, and deleting one that does not exist still succeeds.
  if (!value) {
    if (spelled) unsetenv(spelled->c_str());
    return true;
  }
  // Writes under the existing spelling: setting PATH when Path exists changes Path and adds no
  // second variable.
  setenv(spelled ? spelled->c_str() : narrow.c_str(), to_utf8(wide_view(value)).c_str(), 1);
  return true;
}

// Replaces each %NAME% of a known variable by its value; any other percent
// sign stays as it is.
std::u16string expand(std::u16string_view text) {
  std::u16string result;
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find(u'%', at);
    if (open == std::u16string_view::npos) break;
    size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    result.append(text.substr(at, open - at));
    // Two adjacent percent signs enclose no name, so nothing is looked up. The lock is taken for
    // each lookup, not for the whole text.
    auto value = close > open + 1 ? lookup(text.substr(open + 1, close - open - 1)) : std::nullopt;
    if (value) {
      result += *value;
      // Scanning resumes after the closing sign, so percent signs inside an inserted value are not
      // expanded again.
      at = close + 1;
    } else {
      result += u'%';
      // Only the opening sign is consumed, as the closing one may open the next name. In "50% of
      // %HOME%", the name " of " is unknown, so "50%" is kept and the second sign then starts
      // %HOME%.
      at = open + 1;
    }
  }
  result.append(text.substr(std::min(at, text.size())));
  return result;
}

// GetEnvironmentVariable's result: the length without terminator when the
// value fits, else the size needed with it.
template <typename Unit>
DWORD deliver_value(const std::basic_string<Unit>& value, Unit* buffer, DWORD size) {
  // The value "abc" with size 3 returns 4 and writes nothing; with size 4 it is written and 3 is
  // returned.
  if (size <= value.size() || !buffer) return static_cast<DWORD>(value.size() + 1);
  std::copy(value.begin(), value.end(), buffer);
  buffer[value.size()] = 0;
  // An empty value returns 0, just as a missing variable does, so the last error is cleared to
  // tell them apart.
  if (value.empty()) SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(value.size());
}

// ExpandEnvironmentStrings' result: always the size needed, terminator
// included; the text is written only when it fits.
template <typename Unit>
DWORD deliver_expansion(const std::basic_string<Unit>& text, Unit* buffer, DWORD size) {
  // The strict comparison leaves room for the terminator: "abc" is written at size 4 but not at
  // size 3, and both return 4.
  if (buffer && size > text.size()) {
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
  }
  return static_cast<DWORD>(text.size() + 1);
}

}  // namespace

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  auto value = lpName ? lookup(wide_view(lpName)) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return deliver_value(*value, lpBuffer, nSize);
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  auto value = lpName ? lookup(multibyte_to_wide(lpName, CP_ACP)) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Converting first makes the size check count code page bytes, not UTF-16 units.
  return deliver_value(wide_to_multibyte(*value, CP_ACP), lpBuffer, nSize);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  return assign(wide_view(lpName), lpValue) ? TRUE : FALSE;
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
  std::u16string value = lpValue ? multibyte_to_wide(lpValue, CP_ACP) : std::u16string();
  // A null lpValue must remain null to delete the variable, since an empty string sets an empty
  // value.
  return assign(lpName ? multibyte_to_wide(lpName, CP_ACP) : std::u16string(), lpValue ? value.c_str() : nullptr)
             ? TRUE
             : FALSE;
}

DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
  if (!lpSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return deliver_expansion(expand(wide_view(lpSrc)), lpDst, nSize);
}

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
  if (!lpSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Expansion runs on the wide text, and the result is measured after conversion back to the code
  // page.
  return deliver_expansion(wide_to_multibyte(expand(multibyte_to_wide(lpSrc, CP_ACP)), CP_ACP), lpDst, nSize);
}
