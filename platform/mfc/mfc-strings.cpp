// The code-page and case work of CStringT, for ANSI (the process's ANSI
// code page, double-byte aware) and for UTF-16.
#include <cwchar>
#include <vector>

#include "win/mfc.h"

namespace kemaro::mfc::detail {

// Supplies the string operations in pairs, one for char text and one for UTF-16, so that overload
// resolution picks the form by character type. Conversion and formatting measure the result first,
// size a buffer, and then write it. The case functions work in place up to the first NUL, and the
// case-blind comparison runs them on copies. Resource strings are read as UTF-16, and the narrow
// loader converts from that.
size_t length(const char* text) { return std::char_traits<char>::length(text); }
size_t length(const WCHAR* text) { return std::char_traits<WCHAR>::length(text); }

// A lead byte counts as two units only when a trail byte follows. Just before the terminator it
// counts as one, so stepping by this result does not jump over the NUL.
size_t char_units(const char* text) {
  return IsDBCSLeadByte(static_cast<BYTE>(text[0])) && text[1] != '\0' ? 2 : 1;
}
size_t char_units(const WCHAR*) { return 1; }

void make_upper(std::string& text) { CharUpperBuffA(text.data(), static_cast<DWORD>(length(text.c_str()))); }
void make_upper(std::u16string& text) { CharUpperBuffW(text.data(), static_cast<DWORD>(length(text.c_str()))); }
void make_lower(std::string& text) { CharLowerBuffA(text.data(), static_cast<DWORD>(length(text.c_str()))); }
void make_lower(std::u16string& text) { CharLowerBuffW(text.data(), static_cast<DWORD>(length(text.c_str()))); }

// Character by character after upper-casing both, as the run-time's
// case-blind comparison does; no word-sort weights.
template <typename String, typename CharT>
int compare_upper(const CharT* a, const CharT* b) {
  String left(a), right(b);
  make_upper(left);
  make_upper(right);
  int c = left.compare(right);
  // Only the sign of compare is meaningful, so it is reduced to -1, 0 or 1.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
int compare_no_case(const char* a, const char* b) { return compare_upper<std::string>(a, b); }
int compare_no_case(const WCHAR* a, const WCHAR* b) { return compare_upper<std::u16string>(a, b); }

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_space(WCHAR c) { return IsCharSpaceW(c) != FALSE; }

void convert(const char* from, std::u16string& to) {
  int length = MultiByteToWideChar(CP_ACP, 0, from, -1, nullptr, 0);
  // Passing -1 makes the count include the terminator, so "abc" needs 4 units. If the conversion
  // fails, a single NUL remains and the resize below leaves an empty string.
  to.assign(length > 0 ? length : 1, u'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, from, -1, to.data(), length);
  to.resize(std::char_traits<WCHAR>::length(to.c_str()));
}

void convert(const WCHAR* from, std::string& to) {
  int length = WideCharToMultiByte(CP_ACP, 0, from, -1, nullptr, 0, nullptr, nullptr);
  to.assign(length > 0 ? length : 1, '\0');
  if (length > 0) WideCharToMultiByte(CP_ACP, 0, from, -1, to.data(), length, nullptr, nullptr);
  to.resize(std::char_traits<char>::length(to.c_str()));
}

namespace {

int measure(const char* format, va_list args) { return _vsnprintf(nullptr, 0, format, args); }
int measure(const WCHAR* format, va_list args) { return _vsnwprintf(nullptr, 0, format, args); }
int print(char* out, size_t count, const char* format, va_list args) { return _vsnprintf(out, count, format, args); }
int print(WCHAR* out, size_t count, const WCHAR* format, va_list args) {
  return _vsnwprintf(out, count, format, args);
}

template <typename String, typename CharT>
void format_into(String& out, const CharT* format, va_list args) {
  if (!format) {
    out.clear();
    return;
  }
  va_list counting;
  // Measuring uses up a va_list, so each pass walks its own copy.
  va_copy(counting, args);
  int length = measure(format, counting);
  va_end(counting);
  if (length < 0) {
    out.clear();
    return;
  }
  // One unit extra for the terminator: "%d" with 1234 measures 4, prints into 5 and is trimmed
  // back to 4.
  String text(static_cast<size_t>(length) + 1, CharT{});
  va_list printing;
  va_copy(printing, args);
  print(text.data(), text.size(), format, printing);
  va_end(printing);
  text.resize(static_cast<size_t>(length));
  // Replaced only after printing, so an argument may point into the old text of out.
  out = std::move(text);
}

}  // namespace

void format(std::string& out, const char* format, va_list args) { format_into(out, format, args); }
void format(std::u16string& out, const WCHAR* format, va_list args) { format_into(out, format, args); }

// A string table entry holds at most 65535 units.
bool load_string(HINSTANCE module, UINT id, std::u16string& out) {
  const WCHAR* text = nullptr;
  // A buffer size of 0 makes LoadStringW hand back a pointer to the resource itself. That text
  // need not end in NUL, so the returned length must be used.
  int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return false;
  out.assign(text, static_cast<size_t>(length));
  return true;
}

bool load_string(HINSTANCE module, UINT id, std::string& out) {
  std::u16string wide;
  if (!load_string(module, id, wide)) return false;
  convert(wide.c_str(), out);
  return true;
}

}  // namespace kemaro::mfc::detail
