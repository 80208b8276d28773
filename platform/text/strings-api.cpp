// lstrlen, lstrcpy, lstrcpyn and lstrcat. A null string has length 0 and a
// copy from or to null gives null, as Windows answers them.
#include <algorithm>
#include <string>

#include "win/text.h"

namespace {

template <class Char>
int length_of(const Char* s) {
  return s ? static_cast<int>(std::char_traits<Char>::length(s)) : 0;
}

template <class Char>
Char* copy(Char* dest, const Char* src) {
  if (!dest || !src) return nullptr;
  std::char_traits<Char>::move(dest, src, std::char_traits<Char>::length(src) + 1);
  return dest;
}

// At most max - 1 characters and always a terminator; max counts the
// terminator.
template <class Char>
Char* copy_n(Char* dest, const Char* src, int max) {
  if (!dest || !src) return nullptr;
  if (max <= 0) return dest;
  size_t n = 0;
  while (n + 1 < static_cast<size_t>(max) && src[n]) ++n;
  std::char_traits<Char>::move(dest, src, n);
  dest[n] = Char{};
  return dest;
}

template <class Char>
Char* append(Char* dest, const Char* src) {
  if (!dest || !src) return nullptr;
  copy(dest + std::char_traits<Char>::length(dest), src);
  return dest;
}

}  // namespace

int WINAPI lstrlenA(LPCSTR lpString) { return length_of(lpString); }
int WINAPI lstrlenW(LPCWSTR lpString) { return length_of(lpString); }
LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) { return copy(lpString1, lpString2); }
LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) { return copy(lpString1, lpString2); }
LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  return copy_n(lpString1, lpString2, iMaxLength);
}
LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  return copy_n(lpString1, lpString2, iMaxLength);
}
LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) { return append(lpString1, lpString2); }
LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) { return append(lpString1, lpString2); }
