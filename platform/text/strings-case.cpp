// Case mapping and character classes: CharUpper/CharLower in their string,
// buffer and single-character forms, and the IsChar functions.
#include <locale.h>
#include <wctype.h>

#include <string>

#include "text/case-map.h"
#include "text/codepage.h"
#include "win/text.h"

namespace kemaro::platform::text {
namespace {

// glibc's Unicode tables, independent of the process's own locale. Without
// C.UTF-8 (it ships with libc-bin) only ASCII and Latin-1 are known.
locale_t unicode_locale() {
  // The static is set once, even when several threads arrive together. A failed newlocale leaves
  // null here for good, so the callers' own Latin-1 rules then apply for the whole run.
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// D7 and F7 are the multiplication and division signs in the middle of the letters; AA, B5 and BA
// are the two ordinal signs and the micro sign, which lie below the main range.
bool latin1_letter(WCHAR c) { return (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0xAA || c == 0xB5 || c == 0xBA; }

bool is_surrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDFFF; }

// The result has to fit the one code unit it replaces, so a mapping above 0xFFFF leaves the
// character as it was.
WCHAR mapped_or_same(WCHAR c, wint_t mapped) { return mapped <= 0xFFFF ? static_cast<WCHAR>(mapped) : c; }

}  // namespace

WCHAR to_upper(WCHAR c) {
  if (c < 0x80) return ascii_upper(c);
  if (is_surrogate(c)) return c;
  if (locale_t l = unicode_locale()) return mapped_or_same(c, towupper_l(c, l));
  // Latin-1 pairs lie 0x20 apart: 0xE9 becomes 0xC9. 0xFF is left out because its capital, U+0178,
  // is outside Latin-1.
  return c >= 0xE0 && c <= 0xFE && c != 0xF7 ? static_cast<WCHAR>(c - 0x20) : c;
}

WCHAR to_lower(WCHAR c) {
  if (c < 0x80) return ascii_lower(c);
  if (is_surrogate(c)) return c;
  if (locale_t l = unicode_locale()) return mapped_or_same(c, towlower_l(c, l));
  return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? static_cast<WCHAR>(c + 0x20) : c;
}

bool is_alpha(WCHAR c) {
  // Setting bit 0x20 folds capitals onto small letters: 'A' 0x41 becomes 0x61. The neighbours stay
  // outside: '@' becomes 0x60 and '[' becomes 0x7B.
  if (c < 0x80) return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
  if (is_surrogate(c)) return false;
  if (locale_t l = unicode_locale()) return iswalpha_l(c, l);
  return latin1_letter(c);
}

bool is_digit(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF19); }

bool is_upper(WCHAR c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z';
  if (locale_t l = unicode_locale(); l && !is_surrogate(c)) return iswupper_l(c, l);
  // Surrogates also arrive here when the locale exists. to_lower returns them unchanged, so the
  // answer is false.
  return to_lower(c) != c;
}

bool is_lower(WCHAR c) {
  if (c < 0x80) return c >= u'a' && c <= u'z';
  if (locale_t l = unicode_locale(); l && !is_surrogate(c)) return iswlower_l(c, l);
  return to_upper(c) != c;
}

bool is_space(WCHAR c) {
  // These are tested before the locale is asked, since glibc does not class the no-break space
  // 0xA0 as a space.
  if (c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x3000) return true;
  if (c < 0x80 || is_surrogate(c)) return false;
  if (locale_t l = unicode_locale()) return iswspace_l(c, l);
  return false;
}

bool is_punct(WCHAR c) {
  if (c < 0x80) return c > 0x20 && c < 0x7F && !is_alpha(c) && !is_digit(c);
  if (is_surrogate(c)) return false;
  if (locale_t l = unicode_locale()) return iswpunct_l(c, l);
  return c < 0xC0 && c > 0xA0;
}

}  // namespace kemaro::platform::text

namespace text = kemaro::platform::text;

namespace {

using WideMap = WCHAR (*)(WCHAR);

// A single character passed in place of a pointer: the bits above the low
// word are zero.
bool holds_one_character(const void* p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

void map_wide(LPWSTR text, size_t count, WideMap map) {
  for (size_t i = 0; i < count; ++i) text[i] = map(text[i]);
}

// One ANSI byte through the ANSI code page: a byte whose mapped character
// has no single byte stays as it is.
char map_ansi_byte(char byte, WideMap map) {
  // ASCII skips both code page conversions below.
  if (static_cast<unsigned char>(byte) < 0x80) return static_cast<char>(map(static_cast<WCHAR>(byte)));
  auto wide = kemaro::platform::multibyte_to_wide_exact(std::string_view(&byte, 1), CP_ACP);
  if (!wide || wide->size() != 1) return byte;
  // In 1252, 0xE9 decodes to U+00E9, maps to U+00C9 and returns as 0xC9. The exact conversion
  // refuses a best fit, so a near match cannot replace the byte.
  std::u16string mapped(1, map((*wide)[0]));
  auto back = kemaro::platform::wide_to_multibyte_exact(mapped, CP_ACP);
  return back && back->size() == 1 ? (*back)[0] : byte;
}

// ANSI text in place, double-byte characters left alone.
DWORD map_ansi(LPSTR text, size_t count, WideMap map) {
  const UINT acp = kemaro::platform::resolve_code_page(CP_ACP);
  for (size_t i = 0; i < count; ++i) {
    // A trail byte can have the value of an ASCII letter, such as 0x61, and mapping it would turn
    // the pair into another character. A lead byte at the very end has no partner within count and
    // goes through the single-byte path.
    if (kemaro::platform::is_lead_byte(acp, static_cast<unsigned char>(text[i])) && i + 1 < count) {
      ++i;
      continue;
    }
    text[i] = map_ansi_byte(text[i], map);
  }
  return static_cast<DWORD>(count);
}

LPWSTR char_case_w(LPWSTR lpsz, WideMap map) {
  // A null pointer also counts as one character, number 0, so it is not dereferenced.
  if (holds_one_character(lpsz))
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(map(static_cast<WCHAR>(reinterpret_cast<ULONG_PTR>(lpsz)))));
  map_wide(lpsz, std::u16string_view(lpsz).size(), map);
  return lpsz;
}

LPSTR char_case_a(LPSTR lpsz, WideMap map) {
  if (holds_one_character(lpsz)) {
    char c = static_cast<char>(reinterpret_cast<ULONG_PTR>(lpsz) & 0xFF);
    // Going through unsigned char keeps a byte such as 0xC9 from being sign-extended into the high
    // bits of the returned pointer.
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<unsigned char>(map_ansi_byte(c, map))));
  }
  map_ansi(lpsz, std::char_traits<char>::length(lpsz), map);
  return lpsz;
}

// The class of an ANSI character: its character in the ANSI code page.
template <class Test>
BOOL ansi_class(CHAR ch, Test test) {
  // A lead byte is half a character and belongs to no class.
  if (kemaro::platform::is_lead_byte(CP_ACP, static_cast<unsigned char>(ch))) return FALSE;
  auto wide = kemaro::platform::multibyte_to_wide_exact(std::string_view(&ch, 1), CP_ACP);
  return wide && wide->size() == 1 && test((*wide)[0]) ? TRUE : FALSE;
}

bool alpha_numeric(WCHAR c) { return text::is_alpha(c) || text::is_digit(c); }

}  // namespace

LPWSTR WINAPI CharUpperW(LPWSTR lpsz) { return char_case_w(lpsz, text::to_upper); }
LPWSTR WINAPI CharLowerW(LPWSTR lpsz) { return char_case_w(lpsz, text::to_lower); }
LPSTR WINAPI CharUpperA(LPSTR lpsz) { return char_case_a(lpsz, text::to_upper); }
LPSTR WINAPI CharLowerA(LPSTR lpsz) { return char_case_a(lpsz, text::to_lower); }

// The length alone bounds the work: a zero inside the buffer does not stop it, and no terminator
// is needed.
DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  map_wide(lpsz, cchLength, text::to_upper);
  return cchLength;
}

DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  map_wide(lpsz, cchLength, text::to_lower);
  return cchLength;
}

DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) { return lpsz ? map_ansi(lpsz, cchLength, text::to_upper) : 0; }
DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength) { return lpsz ? map_ansi(lpsz, cchLength, text::to_lower) : 0; }

BOOL WINAPI IsCharAlphaW(WCHAR ch) { return text::is_alpha(ch); }
BOOL WINAPI IsCharAlphaNumericW(WCHAR ch) { return alpha_numeric(ch); }
BOOL WINAPI IsCharUpperW(WCHAR ch) { return text::is_upper(ch); }
BOOL WINAPI IsCharLowerW(WCHAR ch) { return text::is_lower(ch); }
BOOL WINAPI IsCharSpaceW(WCHAR wch) { return text::is_space(wch); }
BOOL WINAPI IsCharAlphaA(CHAR ch) { return ansi_class(ch, text::is_alpha); }
BOOL WINAPI IsCharAlphaNumericA(CHAR ch) { return ansi_class(ch, alpha_numeric); }
BOOL WINAPI IsCharUpperA(CHAR ch) { return ansi_class(ch, text::is_upper); }
BOOL WINAPI IsCharLowerA(CHAR ch) { return ansi_class(ch, text::is_lower); }
BOOL WINAPI IsCharSpaceA(CHAR wch) { return ansi_class(wch, text::is_space); }
