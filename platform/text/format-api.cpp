// wsprintf and the C run-time's bounded printf names over the formatting
// engine. None of them writes past the size it is given.
#include <algorithm>
#include <cerrno>
#include <string>

#include "text/format.h"
#include "win/errors.h"
#include "win/text.h"

using kemaro::platform::text::FormatStyle;

namespace {

// wsprintf's buffer holds at most 1,024 characters with the terminator.
constexpr size_t kWsprintfLimit = 1024;
// A text a size query may still measure.
constexpr size_t kMeasureLimit = size_t{1} << 24;

template <class Char>
int wsprintf_into(Char* out, const Char* format, va_list args) {
  if (!out || !format) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (out) *out = Char{};
    return 0;
  }
  auto text = kemaro::platform::text::format(FormatStyle::win32, format, args, kWsprintfLimit - 1);
  std::char_traits<Char>::copy(out, text.data(), text.size());
  out[text.size()] = Char{};
  return static_cast<int>(text.size());
}

// _snprintf: at most `count` characters; the terminator only when there is
// room for it; -1 when the text was cut. A null buffer with count 0 asks
// for the length.
template <class Char>
int snprintf_into(Char* buffer, size_t count, const Char* format, va_list args) {
  if (!format || (!buffer && count)) {
    errno = EINVAL;
    return -1;
  }
  size_t limit = buffer ? count + 1 : kMeasureLimit;
  auto text = kemaro::platform::text::format(FormatStyle::crt, format, args, limit);
  if (!buffer) return text.size() < kMeasureLimit ? static_cast<int>(text.size()) : -1;
  if (text.size() > count) {
    std::char_traits<Char>::copy(buffer, text.data(), count);
    return -1;
  }
  std::char_traits<Char>::copy(buffer, text.data(), text.size());
  if (text.size() < count) buffer[text.size()] = Char{};
  return static_cast<int>(text.size());
}

// sprintf_s: the whole text and its terminator, or an empty buffer and -1.
template <class Char>
int sprintf_s_into(Char* buffer, size_t size, const Char* format, va_list args) {
  if (!buffer || size == 0 || !format) {
    errno = EINVAL;
    if (buffer && size) *buffer = Char{};
    return -1;
  }
  auto text = kemaro::platform::text::format(FormatStyle::crt, format, args, size);
  if (text.size() >= size) {
    errno = ERANGE;
    *buffer = Char{};
    return -1;
  }
  std::char_traits<Char>::copy(buffer, text.data(), text.size());
  buffer[text.size()] = Char{};
  return static_cast<int>(text.size());
}

// ISO swprintf: at most count - 1 characters and a terminator; a negative
// result when the text was cut.
int iso_swprintf_into(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  if (!buffer || count == 0 || !format) {
    errno = EINVAL;
    return -1;
  }
  auto text = kemaro::platform::text::format(FormatStyle::crt, format, args, count);
  size_t n = std::min(text.size(), count - 1);
  std::char_traits<WCHAR>::copy(buffer, text.data(), n);
  buffer[n] = u'\0';
  return text.size() < count ? static_cast<int>(text.size()) : -1;
}

}  // namespace

int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) { return wsprintf_into(lpOut, lpFmt, arglist); }

int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) { return wsprintf_into(lpOut, lpFmt, arglist); }

int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list args;
  va_start(args, lpFmt);
  int n = wsprintf_into(lpOut, lpFmt, args);
  va_end(args);
  return n;
}

int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
  va_list args;
  va_start(args, lpFmt);
  int n = wsprintf_into(lpOut, lpFmt, args);
  va_end(args);
  return n;
}

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return snprintf_into(buffer, count, format, args);
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = snprintf_into(buffer, count, format, args);
  va_end(args);
  return n;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return snprintf_into(buffer, count, format, args);
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = snprintf_into(buffer, count, format, args);
  va_end(args);
  return n;
}

int vswprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, va_list args) {
  return sprintf_s_into(buffer, sizeOfBuffer, format, args);
}

int swprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = sprintf_s_into(buffer, sizeOfBuffer, format, args);
  va_end(args);
  return n;
}

int sprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = sprintf_s_into(buffer, sizeOfBuffer, format, args);
  va_end(args);
  return n;
}

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return iso_swprintf_into(buffer, count, format, args);
}

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = iso_swprintf_into(buffer, count, format, args);
  va_end(args);
  return n;
}
