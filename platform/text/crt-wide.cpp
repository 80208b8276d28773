// The wide C library on WCHAR: glibc's wcs functions work on its 32-bit
// wchar_t, so these are our own (C++ overloads where glibc has the name).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/case-map.h"
#include "win/text.h"

namespace text = kemaro::platform::text;
using Traits = std::char_traits<WCHAR>;

// Implements string functions over 16-bit units, in three groups: the standard names, the
// Windows-only names and the bounded copies. The standard names do not check for null and trust
// the caller for room and termination. The case-insensitive comparison reports null through errno,
// while the bounded copies return an error code and, given a usable destination, leave it empty on
// failure. Character classes and case conversion are delegated to the helpers of case-map.h.
size_t wcslen(const WCHAR* str) { return Traits::length(str); }

// The bound is tested before the read, so str need not be terminated within maxlen units. The
// bounded functions below rely on this.
size_t wcsnlen(const WCHAR* str, size_t maxlen) {
  size_t n = 0;
  while (n < maxlen && str[n]) ++n;
  return n;
}

WCHAR* wcscpy(WCHAR* dest, const WCHAR* src) { return Traits::copy(dest, src, Traits::length(src) + 1); }

// Fills the rest with zeros, but adds no terminator when src has count units or more: abc with
// count 3 leaves dest unterminated.
WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count) {
  size_t n = wcsnlen(src, count);
  Traits::copy(dest, src, n);
  Traits::assign(dest + n, count - n, u'\0');
  return dest;
}

WCHAR* wcscat(WCHAR* dest, const WCHAR* src) {
  wcscpy(dest + Traits::length(dest), src);
  return dest;
}

// Unlike wcsncpy this terminates the result, so dest needs room for up to count + 1 units after
// its present text.
WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count) {
  WCHAR* end = dest + Traits::length(dest);
  size_t n = wcsnlen(src, count);
  Traits::copy(end, src, n);
  end[n] = u'\0';
  return dest;
}

// Orders by unsigned 16-bit unit, not by code point: a surrogate pair sorts before U+E000 and
// above.
int wcscmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) return 0;
  }
  return 0;
}

// The match is tested before the end, so searching for the zero character finds the terminator.
const WCHAR* wcschr(const WCHAR* str, WCHAR c) {
  for (;; ++str) {
    if (*str == c) return str;
    if (!*str) return nullptr;
  }
}
// The cast to const picks the other overload; without it the function would call itself.
WCHAR* wcschr(WCHAR* str, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(str), c)); }

const WCHAR* wcsrchr(const WCHAR* str, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++str) {
    if (*str == c) found = str;
    if (!*str) return found;
  }
}
WCHAR* wcsrchr(WCHAR* str, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(str), c)); }

// An empty search text is found at index 0, which returns str itself.
const WCHAR* wcsstr(const WCHAR* str, const WCHAR* search) {
  std::u16string_view haystack(str);
  size_t at = haystack.find(std::u16string_view(search));
  return at == std::u16string_view::npos ? nullptr : str + at;
}
WCHAR* wcsstr(WCHAR* str, const WCHAR* search) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(str), search));
}

const WCHAR* wcspbrk(const WCHAR* str, const WCHAR* accept) {
  for (; *str; ++str)
    if (Traits::find(accept, Traits::length(accept), *str)) return str;
  return nullptr;
}
WCHAR* wcspbrk(WCHAR* str, const WCHAR* accept) {
  return const_cast<WCHAR*>(wcspbrk(static_cast<const WCHAR*>(str), accept));
}

// The length of accept leaves out its terminator, and str's own terminator is tested first, so the
// count cannot run past the end.
size_t wcsspn(const WCHAR* str, const WCHAR* accept) {
  size_t n = 0, len = Traits::length(accept);
  while (str[n] && Traits::find(accept, len, str[n])) ++n;
  return n;
}

size_t wcscspn(const WCHAR* str, const WCHAR* reject) {
  size_t n = 0, len = Traits::length(reject);
  while (str[n] && !Traits::find(reject, len, str[n])) ++n;
  return n;
}

WCHAR towupper(WCHAR c) { return text::ascii_upper(c); }
WCHAR towlower(WCHAR c) { return text::ascii_lower(c); }
int iswalpha(WCHAR c) { return text::is_alpha(c); }
int iswdigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
int iswalnum(WCHAR c) { return text::is_alpha(c) || iswdigit(c); }
int iswspace(WCHAR c) { return text::is_space(c); }
int iswupper(WCHAR c) { return text::is_upper(c); }
int iswlower(WCHAR c) { return text::is_lower(c); }
// Setting bit 0x20 folds A-F onto a-f: 0x41 becomes 0x61.
int iswxdigit(WCHAR c) { return iswdigit(c) || ((c | 0x20) >= u'a' && (c | 0x20) <= u'f'); }
int iswpunct(WCHAR c) { return text::is_punct(c); }

// ---- Windows-only names ---------------------------------------------------
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }

// Both sides are folded to lower case, which decides how the characters between Z and a sort: _
// (0x5F) comes before A, compared as 0x61. Null gives INT32_MAX, a value no real comparison
// returns.
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  if (!a || !b) {
    errno = EINVAL;
    return INT32_MAX;
  }
  for (size_t i = 0; i < count; ++i) {
    WCHAR x = text::ascii_lower(a[i]);
    WCHAR y = text::ascii_lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

WCHAR* _wcsupr(WCHAR* str) {
  for (WCHAR* p = str; p && *p; ++p) *p = text::ascii_upper(*p);
  return str;
}

WCHAR* _wcslwr(WCHAR* str) {
  for (WCHAR* p = str; p && *p; ++p) *p = text::ascii_lower(*p);
  return str;
}

// The copy comes from malloc, so the caller releases it with free. Null means a null str or no
// memory.
WCHAR* _wcsdup(const WCHAR* str) {
  if (!str) return nullptr;
  size_t bytes = (Traits::length(str) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(std::malloc(bytes));
  if (copy) std::memcpy(copy, str, bytes);
  return copy;
}

// ---- bounded copies -----------------------------------------------------------
errno_t wcscpy_s(WCHAR* dest, size_t destsz, const WCHAR* src) {
  if (!dest || destsz == 0) return EINVAL;
  if (!src) {
    *dest = u'\0';
    return EINVAL;
  }
  // Looking at no more than destsz units is enough: abc fits a destsz of 4, while with 3 no
  // terminator is found and the copy is refused.
  size_t n = wcsnlen(src, destsz);
  if (n >= destsz) {
    *dest = u'\0';
    return ERANGE;
  }
  Traits::copy(dest, src, n + 1);
  return 0;
}

errno_t wcsncpy_s(WCHAR* dest, size_t destsz, const WCHAR* src, size_t count) {
  if (!dest || destsz == 0) return EINVAL;
  if (!src) {
    *dest = u'\0';
    return count == 0 ? 0 : EINVAL;
  }
  // With destsz 4 and source abcdef, count 3 stores abc and succeeds, count 4 empties dest with
  // ERANGE, and _TRUNCATE stores abc and returns STRUNCATE.
  size_t n = wcsnlen(src, count == _TRUNCATE ? destsz : count);
  if (n >= destsz) {
    if (count == _TRUNCATE) {
      Traits::copy(dest, src, destsz - 1);
      dest[destsz - 1] = u'\0';
      return STRUNCATE;
    }
    *dest = u'\0';
    return ERANGE;
  }
  Traits::copy(dest, src, n);
  dest[n] = u'\0';
  return 0;
}

errno_t wcscat_s(WCHAR* dest, size_t destsz, const WCHAR* src) {
  if (!dest || destsz == 0) return EINVAL;
  size_t used = wcsnlen(dest, destsz);
  if (used == destsz || !src) {  // an unterminated destination
    *dest = u'\0';
    return EINVAL;
  }
  size_t n = Traits::length(src);
  // The terminator needs a place too: with destsz 6, abc plus de fits, but abc plus def does not,
  // and the text already in dest is lost.
  if (used + n >= destsz) {
    *dest = u'\0';
    return ERANGE;
  }
  Traits::copy(dest + used, src, n + 1);
  return 0;
}
