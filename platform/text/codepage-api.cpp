// The code-page functions of the Windows API over the code-page tables.
#include <algorithm>
#include <cstring>

#include "core/utf.h"
#include "text/codepage-table.h"
#include "win/errors.h"

using kemaro::platform::text::CodePage;
using kemaro::platform::text::CodePageKind;
using kemaro::platform::text::find_code_page;
using kemaro::platform::text::resolve;

namespace {

// Records the error and returns the zero value of T unless another is given: FALSE for BOOL, 0 for
// int, which are the failure answers of the functions below.
template <class T>
T fail(DWORD error, T result = T{}) {
  SetLastError(error);
  return result;
}

// A code page known by its number (CP_ACP and friends resolved), or null
// with ERROR_INVALID_PARAMETER.
const CodePage* code_page_or_error(UINT code_page) {
  const CodePage* page = find_code_page(code_page);
  if (!page) SetLastError(ERROR_INVALID_PARAMETER);
  return page;
}

// The array references fix the sizes, so CPINFO and both CPINFOEX forms can share this. The lead
// bytes come out as first/last pairs, with zeros after them: 932 gives 81 9F E0 FC 00 and so on.
void fill_info(const CodePage& page, UINT& max_char_size, BYTE (&default_char)[MAX_DEFAULTCHAR],
               BYTE (&lead_bytes)[MAX_LEADBYTES]) {
  max_char_size = page.max_char_size();
  default_char[0] = '?';
  default_char[1] = 0;
  std::fill(std::begin(lead_bytes), std::end(lead_bytes), BYTE{0});
  // Only double-byte pages have lead bytes. UTF-8 also uses several bytes for a character but
  // reports an empty list.
  if (page.kind() != CodePageKind::double_byte) return;
  size_t k = 0;
  for (const auto& range : page.row().lead) {
    // A {0, 0} range is padding in the catalogue row, as in 936, which has one real range and one
    // empty one.
    if (range.last == 0) continue;
    lead_bytes[k++] = range.first;
    lead_bytes[k++] = range.last;
  }
}

// These are the marks that CharNextW and CharPrevW keep with the character before them. The set is
// smaller than the one encode() discards, so the two are not interchangeable.
bool is_nonspacing(WCHAR c) { return (c >= 0x0300 && c <= 0x036F) || c == 0x3099 || c == 0x309A; }
bool is_high_surrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The next character of ANSI text in a code page.
LPSTR next_char(const CodePage* page, LPCSTR p) {
  if (!p) return nullptr;
  if (*p == '\0') return const_cast<LPSTR>(p);
  // A null page skips this test and moves by one byte. The check of p[1] keeps a lead byte at the
  // end of the string from carrying the walk past the terminator.
  if (page && page->kind() == CodePageKind::double_byte && page->is_lead(static_cast<unsigned char>(p[0])) &&
      p[1] != '\0')
    return const_cast<LPSTR>(p + 2);
  return const_cast<LPSTR>(p + 1);
}

// Walks forward from the start, because a byte alone does not tell whether it is a trail: in 932,
// 0x5C is a backslash or the second half of a character. For 83 5C 41 with current at 41, the
// first step already reaches current, so the answer is start.
LPSTR prev_char(const CodePage* page, LPCSTR start, LPCSTR current) {
  if (!start || !current || current <= start) return const_cast<LPSTR>(start);
  LPCSTR p = start;
  for (;;) {
    LPCSTR next = next_char(page, p);
    // next_char stays put on a NUL, so without this step the loop would never end.
    if (next == p) next = p + 1;  // a NUL inside the range
    // When current points into the middle of a pair, this gives the beginning of that pair.
    if (next >= current) return const_cast<LPSTR>(p);
    p = next;
  }
}

}  // namespace

// The configured ANSI page, or 1252 when that one cannot be used or is the symbol page.
UINT WINAPI GetACP(void) { return resolve(CP_ACP); }

// Follows from the ANSI page through its catalogue row: with 1250 as the ANSI page this is 852.
UINT WINAPI GetOEMCP(void) { return resolve(CP_OEMCP); }

BOOL WINAPI IsValidCodePage(UINT CodePage) {
  // The placeholders CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP are not
  // code pages of their own.
  if (CodePage <= CP_THREAD_ACP) return FALSE;
  // The lookup builds the page on first use, so a listed page whose converter glibc cannot open
  // also answers FALSE.
  return find_code_page(CodePage) ? TRUE : FALSE;
}

BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  if (!lpCPInfo) return fail<BOOL>(ERROR_INVALID_PARAMETER);
  const auto* page = code_page_or_error(CodePage);
  if (!page) return FALSE;
  fill_info(*page, lpCPInfo->MaxCharSize, lpCPInfo->DefaultChar, lpCPInfo->LeadByte);
  return TRUE;
}

BOOL WINAPI GetCPInfoExW(UINT CodePage, DWORD dwFlags, LPCPINFOEXW lpCPInfoEx) {
  if (!lpCPInfoEx) return fail<BOOL>(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return fail<BOOL>(ERROR_INVALID_FLAGS);
  const auto* page = code_page_or_error(CodePage);
  if (!page) return FALSE;
  fill_info(*page, lpCPInfoEx->MaxCharSize, lpCPInfoEx->DefaultChar, lpCPInfoEx->LeadByte);
  lpCPInfoEx->UnicodeDefaultChar = page->row().unicode_default;
  // The resolved number, so a query for CP_ACP tells the caller which page it stands for.
  lpCPInfoEx->CodePage = page->id();
  std::u16string name = kemaro::platform::to_utf16(page->row().name);
  // Clearing the whole array first, then copying at most MAX_PATH - 1 units, leaves the name
  // terminated.
  std::fill(std::begin(lpCPInfoEx->CodePageName), std::end(lpCPInfoEx->CodePageName), u'\0');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), MAX_PATH - 1), lpCPInfoEx->CodePageName);
  return TRUE;
}

BOOL WINAPI GetCPInfoExA(UINT CodePage, DWORD dwFlags, LPCPINFOEXA lpCPInfoEx) {
  if (!lpCPInfoEx) return fail<BOOL>(ERROR_INVALID_PARAMETER);
  CPINFOEXW wide{};
  // The wide form checks the flags and the page and sets the error. The caller's structure is not
  // touched until it has succeeded.
  if (!GetCPInfoExW(CodePage, dwFlags, &wide)) return FALSE;
  lpCPInfoEx->MaxCharSize = wide.MaxCharSize;
  std::copy(std::begin(wide.DefaultChar), std::end(wide.DefaultChar), lpCPInfoEx->DefaultChar);
  std::copy(std::begin(wide.LeadByte), std::end(wide.LeadByte), lpCPInfoEx->LeadByte);
  lpCPInfoEx->UnicodeDefaultChar = wide.UnicodeDefaultChar;
  lpCPInfoEx->CodePage = wide.CodePage;
  // The names are ASCII.
  std::string name = kemaro::platform::to_utf8(kemaro::platform::wide_view(wide.CodePageName));
  std::fill(std::begin(lpCPInfoEx->CodePageName), std::end(lpCPInfoEx->CodePageName), '\0');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), MAX_PATH - 1), lpCPInfoEx->CodePageName);
  return TRUE;
}

BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  const auto* page = code_page_or_error(CodePage);
  if (!page) return FALSE;
  // A known page of another kind answers FALSE without setting an error; only an unknown page sets
  // one.
  return page->kind() == CodePageKind::double_byte && page->is_lead(TestChar) ? TRUE : FALSE;
}

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  // A length of -1 means terminated text, while 0 and other negative values are refused. A null
  // output buffer is accepted only with a size of 0.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      (cchWideChar > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)))
    return fail<int>(ERROR_INVALID_PARAMETER);
  const auto* page = code_page_or_error(CodePage);
  if (!page) return 0;
  DWORD allowed = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if (page->kind() == CodePageKind::utf8) allowed = MB_ERR_INVALID_CHARS;
  if (page->kind() == CodePageKind::symbol) allowed = 0;
  // Besides flags the page does not take, MB_PRECOMPOSED and MB_COMPOSITE together are refused, as
  // they exclude each other.
  if ((dwFlags & ~allowed) || (dwFlags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE))
    return fail<int>(ERROR_INVALID_FLAGS);

  // With -1 the terminator is converted and counted too, so "AB" gives 3. With an explicit length
  // no terminator is added, and a NUL inside the text is converted like any other byte.
  size_t length = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  bool strict = dwFlags & MB_ERR_INVALID_CHARS;
  auto result = kemaro::platform::text::decode(*page, {lpMultiByteStr, length}, strict);
  // Checked before any output, so the caller's buffer is unchanged after this error.
  if (strict && result.invalid) return fail<int>(ERROR_NO_UNICODE_TRANSLATION);
  const size_t needed = result.text.size();
  // A size of 0 asks for the required length, which comes from a full conversion.
  if (cchWideChar == 0) return static_cast<int>(needed);
  if (needed > static_cast<size_t>(cchWideChar)) {
    // The buffer is filled with what fits, without a terminator, although the call returns 0.
    std::copy_n(result.text.begin(), cchWideChar, lpWideCharStr);
    return fail<int>(ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy(result.text.begin(), result.text.end(), lpWideCharStr);
  return static_cast<int>(needed);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      (cbMultiByte > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)))
    return fail<int>(ERROR_INVALID_PARAMETER);
  const auto* page = code_page_or_error(CodePage);
  if (!page) return 0;
  DWORD allowed = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
  // This comes before the flag check, so a default character with UTF-8 reports
  // ERROR_INVALID_PARAMETER even when the flags are wrong as well.
  if (page->kind() == CodePageKind::utf8) {
    allowed = WC_ERR_INVALID_CHARS;
    // UTF-8 has no default character.
    if (lpDefaultChar || lpUsedDefaultChar) return fail<int>(ERROR_INVALID_PARAMETER);
  }
  if (page->kind() == CodePageKind::symbol) allowed = 0;
  if (dwFlags & ~allowed) return fail<int>(ERROR_INVALID_FLAGS);

  size_t length = cchWideChar < 0 ? std::u16string_view(lpWideCharStr).size() + 1 : static_cast<size_t>(cchWideChar);
  kemaro::platform::text::EncodeOptions options;
  // Best fit is on unless refused: in 932, U+00A5 becomes 0x5C, and with WC_NO_BEST_FIT_CHARS it
  // becomes the default character.
  options.best_fit = !(dwFlags & WC_NO_BEST_FIT_CHARS);
  // WC_DISCARDNS counts only together with WC_COMPOSITECHECK.
  options.discard_nonspacing = (dwFlags & WC_COMPOSITECHECK) && (dwFlags & WC_DISCARDNS);
  options.strict = dwFlags & WC_ERR_INVALID_CHARS;
  // An empty string stands for a NUL byte as the default character, hence the length of 1; a
  // length of 0 would make encode() fall back to '?'. Two bytes are enough for a lead and its
  // trail.
  if (lpDefaultChar) options.default_char = {lpDefaultChar, lpDefaultChar[0] ? strnlen(lpDefaultChar, 2) : 1};
  auto result = kemaro::platform::text::encode(*page, {lpWideCharStr, length}, options);
  if (options.strict && result.invalid) return fail<int>(ERROR_NO_UNICODE_TRANSLATION);
  // Set before the size checks, so a length query and a buffer that is too small report it too.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = result.used_default ? TRUE : FALSE;
  const size_t needed = result.bytes.size();
  if (cbMultiByte == 0) return static_cast<int>(needed);
  if (needed > static_cast<size_t>(cbMultiByte)) {
    // What fits, never half of a double-byte character.
    size_t keep = 0;
    // Sizes are found from the front, since a trail byte can look like a lead. In 932, 41 83 5C
    // into two bytes keeps only 41, because the pair would end at 3.
    for (size_t i = 0; i < needed;) {
      auto b = static_cast<unsigned char>(result.bytes[i]);
      size_t size = page->kind() == CodePageKind::double_byte && page->is_lead(b) ? 2 : 1;
      if (i + size > static_cast<size_t>(cbMultiByte)) break;
      i += size;
      keep = i;
    }
    std::copy_n(result.bytes.begin(), keep, lpMultiByteStr);
    return fail<int>(ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy(result.bytes.begin(), result.bytes.end(), lpMultiByteStr);
  return static_cast<int>(needed);
}

// ---- walking text ------------------------------------------------------------
LPSTR WINAPI CharNextA(LPCSTR lpsz) { return next_char(find_code_page(CP_ACP), lpsz); }

LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent) {
  return prev_char(find_code_page(CP_ACP), lpszStart, lpszCurrent);
}

LPSTR WINAPI CharNextExA(WORD CodePage, LPCSTR lpCurrentChar, DWORD dwFlags) {
  // An unknown code page walks byte by byte rather than not at all, so
  // that a caller's loop still ends.
  const auto* page = code_page_or_error(CodePage);
  // With an unknown page the error is set, yet the pointer still moves.
  return next_char(page, lpCurrentChar);
}

LPSTR WINAPI CharPrevExA(WORD CodePage, LPCSTR lpStart, LPCSTR lpCurrentChar, DWORD dwFlags) {
  const auto* page = code_page_or_error(CodePage);
  return prev_char(page, lpStart, lpCurrentChar);
}

LPWSTR WINAPI CharNextW(LPCWSTR lpsz) {
  if (!lpsz) return nullptr;
  if (*lpsz == u'\0') return const_cast<LPWSTR>(lpsz);
  LPCWSTR p = lpsz + 1;
  // lpsz[0] is not the terminator here, so reading the unit after it stays inside the string. For
  // 'e', U+0301, 'x' the result points at 'x'.
  if (is_high_surrogate(lpsz[0]) && is_low_surrogate(*p)) ++p;
  while (*p && is_nonspacing(*p)) ++p;
  return const_cast<LPWSTR>(p);
}

LPWSTR WINAPI CharPrevW(LPCWSTR lpszStart, LPCWSTR lpszCurrent) {
  if (!lpszStart || !lpszCurrent || lpszCurrent <= lpszStart) return const_cast<LPWSTR>(lpszStart);
  // Unlike ANSI text, UTF-16 can be walked backwards, because a unit's value alone tells a mark or
  // a surrogate half.
  LPCWSTR p = lpszCurrent - 1;
  while (p > lpszStart && is_nonspacing(*p)) --p;
  // The marks are skipped first, so that a mark after a surrogate pair leads back to the pair's
  // high half. The bound check keeps p[-1] from reading before the start.
  if (p > lpszStart && is_low_surrogate(*p) && is_high_surrogate(p[-1])) --p;
  return const_cast<LPWSTR>(p);
}
