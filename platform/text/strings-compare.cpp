// Comparison in the manner of Windows' word sort (CompareString, lstrcmp,
// lstrcmpi): symbols before digits before letters; letters by their base
// letter first, then by accent, then lower case before upper case; the
// hyphen and the apostrophe count only when everything else is equal.
// Ordinal comparison (CompareStringOrdinal) compares code units.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "text/case-map.h"
#include "text/codepage.h"
#include "win/errors.h"
#include "win/text.h"

namespace text = kemaro::platform::text;

namespace {

// The base letters of Latin-1's and Latin Extended-A's letters, from U+00C0;
// a blank marks a character that is not an accented letter.
constexpr char kLatinBase[] =
    "aaaaaaaceeeeiiiidnooooo ouuuuy s"  // U+00C0..U+00DF
    "aaaaaaaceeeeiiiidnooooo ouuuuy y"  // U+00E0..U+00FF
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkklllllll"  // U+0100..U+013F
    "lllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";  // U+0140..U+017F

constexpr unsigned kLatinFirst = 0xC0;
constexpr unsigned kLatinLast = kLatinFirst + sizeof kLatinBase - 2;

enum Class : uint32_t { kSymbol = 0, kDigit = 1, kLetter = 2 };

struct Key {
  std::vector<uint32_t> primary;
  std::vector<uint16_t> secondary;  // accents, one per primary
  std::vector<uint8_t> tertiary;    // case, kana type and width, one per primary
  std::vector<uint32_t> special;    // hyphens and apostrophes: position << 16 | character
};

bool is_nonspacing(WCHAR c) { return (c >= 0x0300 && c <= 0x036F) || c == 0x3099 || c == 0x309A; }

// What one code unit contributes to a sort key.
struct Unit {
  enum Kind { kNothing, kAccent, kSpecial, kElement } kind;
  WCHAR c;             // after width and kana folding
  uint32_t primary;    // kElement
  uint16_t secondary;  // kElement
  uint8_t tertiary;    // kElement
};

Unit classify(WCHAR c, DWORD flags) {
  if (c == 0) return {Unit::kNothing, c, 0, 0, 0};
  uint8_t tertiary = 0;
  if (c >= 0xFF01 && c <= 0xFF5E) {  // full-width ASCII
    c = static_cast<WCHAR>(c - 0xFEE0);
    if (!(flags & NORM_IGNOREWIDTH)) tertiary |= 4;
  } else if (c == 0x3000) {
    c = u' ';
    if (!(flags & NORM_IGNOREWIDTH)) tertiary |= 4;
  }
  if (c >= 0x3041 && c <= 0x3096) {  // hiragana sorts with katakana
    c = static_cast<WCHAR>(c + 0x60);
    if (!(flags & NORM_IGNOREKANATYPE)) tertiary |= 2;
  }
  if (is_nonspacing(c)) return {Unit::kAccent, c, 0, 0, 0};  // an accent of the character before it
  if (!(flags & SORT_STRINGSORT) && (c == u'-' || c == u'\'' || c == 0x2010 || c == 0x2019))
    return {Unit::kSpecial, c, 0, 0, 0};
  WCHAR lower = text::to_lower(c);
  if (text::is_upper(c) || lower != c) tertiary |= 1;
  uint32_t primary;
  uint16_t secondary = 0;
  if (text::is_digit(c)) {
    primary = kDigit << 24 | static_cast<uint32_t>(c >= 0xFF10 ? c - 0xFF10 : c - u'0');
  } else if (text::is_alpha(c)) {
    WCHAR base = lower;
    if (lower >= kLatinFirst && lower <= kLatinLast && kLatinBase[lower - kLatinFirst] != ' ') {
      base = static_cast<WCHAR>(kLatinBase[lower - kLatinFirst]);
      if (base != lower) secondary = lower;
    }
    primary = kLetter << 24 | base;
  } else {
    if (flags & NORM_IGNORESYMBOLS) return {Unit::kNothing, c, 0, 0, 0};
    primary = kSymbol << 24 | c;
  }
  return {Unit::kElement, c, primary, secondary, tertiary};
}

Key sort_key(std::u16string_view s, DWORD flags) {
  Key key;
  key.primary.reserve(s.size());
  key.secondary.reserve(s.size());
  key.tertiary.reserve(s.size());
  for (WCHAR c : s) {
    const Unit unit = classify(c, flags);
    switch (unit.kind) {
      case Unit::kNothing:
        break;
      case Unit::kAccent:
        if (!key.secondary.empty()) key.secondary.back() = static_cast<uint16_t>(key.secondary.back() + unit.c);
        break;
      case Unit::kSpecial:
        key.special.push_back(static_cast<uint32_t>(key.primary.size()) << 16 | unit.c);
        break;
      case Unit::kElement:
        key.primary.push_back(unit.primary);
        key.secondary.push_back(unit.secondary);
        key.tertiary.push_back(unit.tertiary);
        break;
    }
  }
  return key;
}

// The primary weights of both strings, compared as they are made: most
// comparisons are decided within a few characters, without building keys.
// 0 means the primaries are all equal and the later levels decide.
int compare_primaries(std::u16string_view a, std::u16string_view b, DWORD flags) {
  size_t ia = 0, ib = 0;
  for (;;) {
    Unit ua{Unit::kNothing, 0, 0, 0, 0}, ub{Unit::kNothing, 0, 0, 0, 0};
    while (ia < a.size() && (ua = classify(a[ia++], flags)).kind != Unit::kElement) {}
    while (ib < b.size() && (ub = classify(b[ib++], flags)).kind != Unit::kElement) {}
    const bool haveA = ua.kind == Unit::kElement, haveB = ub.kind == Unit::kElement;
    if (!haveA || !haveB) return haveA == haveB ? 0 : haveA ? 1 : -1;
    if (ua.primary != ub.primary) return ua.primary < ub.primary ? -1 : 1;
  }
}

template <class T>
int compare_sequences(const std::vector<T>& a, const std::vector<T>& b) {
  auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (ia == a.end() && ib == b.end()) return 0;
  if (ia == a.end()) return -1;
  if (ib == b.end()) return 1;
  return *ia < *ib ? -1 : 1;
}

int compare_linguistic(std::u16string_view a, std::u16string_view b, DWORD flags) {
  if (a == b) return 0;
  if (int r = compare_primaries(a, b, flags)) return r;
  Key ka = sort_key(a, flags);
  Key kb = sort_key(b, flags);
  if (int r = compare_sequences(ka.primary, kb.primary)) return r;
  if (!(flags & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC)))
    if (int r = compare_sequences(ka.secondary, kb.secondary)) return r;
  auto strip = [&](std::vector<uint8_t>& t) {
    for (auto& v : t)
      if (flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE)) v &= static_cast<uint8_t>(~1u);
  };
  strip(ka.tertiary);
  strip(kb.tertiary);
  if (int r = compare_sequences(ka.tertiary, kb.tertiary)) return r;
  if (flags & NORM_IGNORESYMBOLS) return 0;
  return compare_sequences(ka.special, kb.special);
}

int fail_zero(DWORD error) {
  SetLastError(error);
  return 0;
}

// SORT_DIGITSASNUMBERS (numeric order of digit runs) is not done and so
// refused with ERROR_INVALID_FLAGS, as a Windows release before it would.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT |
                                NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | NORM_LINGUISTIC_CASING;

std::u16string_view counted(LPCWSTR s, int count) {
  return count < 0 ? std::u16string_view(s) : std::u16string_view(s, static_cast<size_t>(count));
}

int to_cstr(int r) { return r < 0 ? CSTR_LESS_THAN : r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL; }

}  // namespace

int WINAPI CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                          int cchCount2) {
  if (!lpString1 || !lpString2) return fail_zero(ERROR_INVALID_PARAMETER);
  if (dwCmpFlags & ~kCompareFlags) return fail_zero(ERROR_INVALID_FLAGS);
  return to_cstr(compare_linguistic(counted(lpString1, cchCount1), counted(lpString2, cchCount2), dwCmpFlags));
}

int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                          int cchCount2) {
  if (!lpString1 || !lpString2) return fail_zero(ERROR_INVALID_PARAMETER);
  auto view = [](LPCSTR s, int count) {
    return count < 0 ? std::string_view(s) : std::string_view(s, static_cast<size_t>(count));
  };
  std::u16string a = kemaro::platform::multibyte_to_wide(view(lpString1, cchCount1), CP_ACP);
  std::u16string b = kemaro::platform::multibyte_to_wide(view(lpString2, cchCount2), CP_ACP);
  return CompareStringW(Locale, dwCmpFlags, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size()));
}

int WINAPI CompareStringOrdinal(LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2, int cchCount2,
                                BOOL bIgnoreCase) {
  if (!lpString1 || !lpString2) return fail_zero(ERROR_INVALID_PARAMETER);
  auto a = counted(lpString1, cchCount1);
  auto b = counted(lpString2, cchCount2);
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = bIgnoreCase ? text::to_upper(a[i]) : a[i];
    WCHAR y = bIgnoreCase ? text::to_upper(b[i]) : b[i];
    if (x != y) return x < y ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  return to_cstr(a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0);
}

// lstrcmp and lstrcmpi: a null string sorts before every other string.
namespace {

template <class Char, class Compare>
int null_aware(const Char* a, const Char* b, Compare compare) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return compare(a, b) - CSTR_EQUAL;
}

}  // namespace

int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  return null_aware(lpString1, lpString2,
                    [](LPCWSTR a, LPCWSTR b) { return CompareStringW(LOCALE_USER_DEFAULT, 0, a, -1, b, -1); });
}

int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  return null_aware(lpString1, lpString2, [](LPCWSTR a, LPCWSTR b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1);
  });
}

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
  return null_aware(lpString1, lpString2,
                    [](LPCSTR a, LPCSTR b) { return CompareStringA(LOCALE_USER_DEFAULT, 0, a, -1, b, -1); });
}

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  return null_aware(lpString1, lpString2, [](LPCSTR a, LPCSTR b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1);
  });
}
