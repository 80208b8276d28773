// The narrow C run-time names that only Windows has: comparison without
// regard to case and case conversion in the "C" locale (A-Z only).
#include <cerrno>
#include <cstdint>

#include "text/case-map.h"
#include "win/text.h"

namespace text = kemaro::platform::text;

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }

int _strnicmp(const char* a, const char* b, size_t count) {
  if (!a || !b) {
    errno = EINVAL;
    return INT32_MAX;
  }
  for (size_t i = 0; i < count; ++i) {
    auto x = static_cast<unsigned char>(text::ascii_lower(a[i]));
    auto y = static_cast<unsigned char>(text::ascii_lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

char* _strupr(char* str) {
  for (char* p = str; p && *p; ++p) *p = text::ascii_upper(*p);
  return str;
}

char* _strlwr(char* str) {
  for (char* p = str; p && *p; ++p) *p = text::ascii_lower(*p);
  return str;
}
