// The profile (INI) functions, A forms: texts through the ANSI code page,
// sizes and results in bytes.
#include <vector>

#include "files/ansi-text.h"
#include "files/profile-api.h"
#include "win/errors.h"
#include "win/profile.h"

using namespace kemaro::platform;

namespace {

// Converts before copying, because `size` counts bytes and a character may take more than one in
// the ANSI code page.
DWORD copy_answer_out(const ProfileAnswer& answer, LPSTR buffer, DWORD size) {
  CutRule<char> cut = ansi_cut;
  if (answer.list) {
    std::vector<std::string> items;
    for (const auto& item : answer.items) items.push_back(ansi_out(item));
    return copy_list_out<char>(items, buffer, size, cut);
  }
  // An answer that is not a list holds exactly one item, the value or the default.
  std::string value = ansi_out(answer.items.front());
  DWORD length = copy_value_out<char>(value, buffer, size, cut);
  // Replaces the last error profile_string set, so a shortened value reports ERROR_MORE_DATA even
  // when the key was found.
  if (length < value.size()) SetLastError(ERROR_MORE_DATA);
  return length;
}

}  // namespace

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  // The converted texts are named locals so that they last through the call below. Null and empty
  // must stay apart: a null section or key asks for a list of names.
  auto section = ansi_in(lpAppName), key = ansi_in(lpKeyName), fallback = ansi_in(lpDefault),
       file = ansi_in(lpFileName);
  return copy_answer_out(profile_string(or_null(section), or_null(key), or_null(fallback), or_null(file)),
                         lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  auto section = ansi_in(lpAppName), key = ansi_in(lpKeyName), file = ansi_in(lpFileName);
  // The number is parsed from the UTF-16 text, so nothing is converted back.
  return profile_int(or_null(section), or_null(key), nDefault, or_null(file));
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  auto section = ansi_in(lpAppName), file = ansi_in(lpFileName);
  return copy_answer_out(profile_section(or_null(section), or_null(file)), lpReturnedString, nSize);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  // Null has a meaning here too: a null key removes the section, a null value removes the key.
  auto section = ansi_in(lpAppName), key = ansi_in(lpKeyName), value = ansi_in(lpString), file = ansi_in(lpFileName);
  return write_profile_string(or_null(section), or_null(key), or_null(value), or_null(file));
}
