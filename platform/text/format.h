// The formatting engine behind wsprintf and the C run-time's printf names.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace kemaro::platform::text {

enum class FormatStyle {
  // wsprintf's: no floating point, no + or blank flag; a precision of 0 still
  // prints one digit; a character argument of 0 prints nothing; an unknown
  // type character is copied as it is.
  win32,
  // The C run-time's printf family as Windows' compilers have it.
  crt,
};

// The formatted text, cut at `max_chars` characters (the work stops there,
// so a huge field width costs nothing). `args` is read, not consumed: the
// caller still owns it.
std::u16string format(FormatStyle style, const char16_t* format, va_list args, size_t max_chars);
std::string format(FormatStyle style, const char* format, va_list args, size_t max_chars);

}  // namespace kemaro::platform::text
