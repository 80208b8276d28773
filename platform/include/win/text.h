// Text: code pages (ANSI, OEM, the double-byte pages and UTF-8), the string
// functions of the Windows API, and the wide-character C library on WCHAR.
//
// WCHAR is char16_t while the C library's wchar_t is 32 bits wide on Linux, so
// the wide C-library functions are our own. Where glibc already declares a
// function of the same name for wchar_t (wcslen, wcscpy, towupper, ...), ours
// is a C++ overload on const WCHAR* and is not extern "C"; the names Windows
// alone has (_wcsicmp, _wtoi, _itow, ...) are plain extern "C" functions.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cwchar>
#include <cwctype>

#include "win/types.h"

// The C calling convention of the variadic functions (one convention here).
#ifndef WINAPIV
#define WINAPIV
#endif

// ---- code pages ----------------------------------------------------------
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;

typedef struct _cpinfoexA {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
  WCHAR UnicodeDefaultChar;
  UINT CodePage;
  CHAR CodePageName[MAX_PATH];
} CPINFOEXA, *LPCPINFOEXA;

typedef struct _cpinfoexW {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
  WCHAR UnicodeDefaultChar;
  UINT CodePage;
  WCHAR CodePageName[MAX_PATH];
} CPINFOEXW, *LPCPINFOEXW;
typedef CPINFOEXW CPINFOEX;
typedef LPCPINFOEXW LPCPINFOEX;

static_assert(sizeof(CPINFO) == 20);
static_assert(sizeof(CPINFOEXA) == 284);
static_assert(sizeof(CPINFOEXW) == 544);
static_assert(offsetof(CPINFOEXW, CodePage) == 20);

WINBASEAPI UINT WINAPI GetACP(void);
WINBASEAPI UINT WINAPI GetOEMCP(void);
WINBASEAPI BOOL WINAPI IsValidCodePage(UINT CodePage);
WINBASEAPI BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);
WINBASEAPI BOOL WINAPI GetCPInfoExA(UINT CodePage, DWORD dwFlags, LPCPINFOEXA lpCPInfoEx);
WINBASEAPI BOOL WINAPI GetCPInfoExW(UINT CodePage, DWORD dwFlags, LPCPINFOEXW lpCPInfoEx);
WINBASEAPI BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
WINBASEAPI BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);

WINBASEAPI int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar);
WINBASEAPI int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar);

// Walking ANSI text character by character (double-byte aware).
WINBASEAPI LPSTR WINAPI CharNextA(LPCSTR lpsz);
WINBASEAPI LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
WINBASEAPI LPSTR WINAPI CharNextExA(WORD CodePage, LPCSTR lpCurrentChar, DWORD dwFlags);
WINBASEAPI LPSTR WINAPI CharPrevExA(WORD CodePage, LPCSTR lpStart, LPCSTR lpCurrentChar, DWORD dwFlags);
WINBASEAPI LPWSTR WINAPI CharNextW(LPCWSTR lpsz);
WINBASEAPI LPWSTR WINAPI CharPrevW(LPCWSTR lpszStart, LPCWSTR lpszCurrent);

// ---- string functions ----------------------------------------------------
WINBASEAPI int WINAPI lstrlenA(LPCSTR lpString);
WINBASEAPI int WINAPI lstrlenW(LPCWSTR lpString);
WINBASEAPI LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
WINBASEAPI LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
WINBASEAPI LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
WINBASEAPI LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
WINBASEAPI LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
WINBASEAPI int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
WINBASEAPI int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);

// Locales for the comparison functions; the locale area may define them too.
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif
#ifndef LOCALE_INVARIANT
#define LOCALE_INVARIANT 0x007F
#endif
#ifndef LOCALE_NEUTRAL
#define LOCALE_NEUTRAL 0x0000
#endif

#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define SORT_DIGITSASNUMBERS 0x00000008
#define LINGUISTIC_IGNORECASE 0x00000010
#define LINGUISTIC_IGNOREDIACRITIC 0x00000020
#define SORT_STRINGSORT 0x00001000
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define NORM_LINGUISTIC_CASING 0x08000000

WINBASEAPI int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                                     int cchCount2);
WINBASEAPI int WINAPI CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1,
                                     LPCWSTR lpString2, int cchCount2);
WINBASEAPI int WINAPI CompareStringOrdinal(LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2, int cchCount2,
                                           BOOL bIgnoreCase);

// Case mapping. A pointer whose bits above the low 16 are zero holds one
// character, which comes back converted in the low word.
WINBASEAPI LPSTR WINAPI CharUpperA(LPSTR lpsz);
WINBASEAPI LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
WINBASEAPI LPSTR WINAPI CharLowerA(LPSTR lpsz);
WINBASEAPI LPWSTR WINAPI CharLowerW(LPWSTR lpsz);
WINBASEAPI DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
WINBASEAPI DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
WINBASEAPI DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
WINBASEAPI DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);

WINBASEAPI BOOL WINAPI IsCharAlphaA(CHAR ch);
WINBASEAPI BOOL WINAPI IsCharAlphaW(WCHAR ch);
WINBASEAPI BOOL WINAPI IsCharAlphaNumericA(CHAR ch);
WINBASEAPI BOOL WINAPI IsCharAlphaNumericW(WCHAR ch);
WINBASEAPI BOOL WINAPI IsCharUpperA(CHAR ch);
WINBASEAPI BOOL WINAPI IsCharUpperW(WCHAR ch);
WINBASEAPI BOOL WINAPI IsCharLowerA(CHAR ch);
WINBASEAPI BOOL WINAPI IsCharLowerW(WCHAR ch);
WINBASEAPI BOOL WINAPI IsCharSpaceA(CHAR wch);
WINBASEAPI BOOL WINAPI IsCharSpaceW(WCHAR wch);

// Formatting with wsprintf's formats: %[-][#][0][width][.precision]type with
// c C d i u x X s S p, the h l I64 prefixes (l is 32 bits, as Windows' long),
// and no floating point. At most 1,024 characters including the terminator
// are written. "*" for the width or precision takes an int argument.
WINBASEAPI int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
WINBASEAPI int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
WINBASEAPI int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
WINBASEAPI int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);

// ---- the C run-time library's Windows-only names --------------------------
// Case-insensitive comparison and case conversion here follow the C
// run-time's "C" locale: only A-Z and a-z change case.
WINBASEAPI int _wtoi(const WCHAR* str);
WINBASEAPI LONG _wtol(const WCHAR* str);
WINBASEAPI LONGLONG _wtoi64(const WCHAR* str);
WINBASEAPI int _wcsicmp(const WCHAR* string1, const WCHAR* string2);
WINBASEAPI int _wcsnicmp(const WCHAR* string1, const WCHAR* string2, size_t count);
WINBASEAPI WCHAR* _wcsupr(WCHAR* str);
WINBASEAPI WCHAR* _wcslwr(WCHAR* str);
WINBASEAPI WCHAR* _wcsdup(const WCHAR* str);  // free() it
WINBASEAPI WCHAR* _itow(int value, WCHAR* buffer, int radix);
WINBASEAPI WCHAR* _ltow(LONG value, WCHAR* buffer, int radix);
WINBASEAPI WCHAR* _ultow(ULONG value, WCHAR* buffer, int radix);
WINBASEAPI WCHAR* _i64tow(LONGLONG value, WCHAR* buffer, int radix);
WINBASEAPI WCHAR* _ui64tow(ULONGLONG value, WCHAR* buffer, int radix);

WINBASEAPI int _stricmp(const char* string1, const char* string2);
WINBASEAPI int _strnicmp(const char* string1, const char* string2, size_t count);
WINBASEAPI char* _strupr(char* str);
WINBASEAPI char* _strlwr(char* str);
WINBASEAPI char* _itoa(int value, char* buffer, int radix);
WINBASEAPI char* _ltoa(LONG value, char* buffer, int radix);
WINBASEAPI char* _ultoa(ULONG value, char* buffer, int radix);
WINBASEAPI char* _i64toa(LONGLONG value, char* buffer, int radix);
WINBASEAPI char* _ui64toa(ULONGLONG value, char* buffer, int radix);

// Bounded copies of the secure C run-time: a destination too small gets an
// empty string and ERANGE (STRUNCATE with _TRUNCATE); null arguments EINVAL.
typedef int errno_t;
#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif
WINBASEAPI errno_t wcscpy_s(WCHAR* dest, size_t destsz, const WCHAR* src);
WINBASEAPI errno_t wcsncpy_s(WCHAR* dest, size_t destsz, const WCHAR* src, size_t count);
WINBASEAPI errno_t wcscat_s(WCHAR* dest, size_t destsz, const WCHAR* src);

// printf-family formatting of the C run-time: the wsprintf formats plus
// floating point (e f g E G), the + and blank flags and the ll z prefixes;
// %s is a wide string in the wide forms and a narrow one in the narrow forms.
// _snwprintf/_snprintf: at most count characters; -1 when the text did not
// fit, and then no terminator. swprintf_s/sprintf_s: -1 and an empty buffer
// when the text does not fit.
WINBASEAPI int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
WINBASEAPI int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
WINBASEAPI int swprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, ...);
WINBASEAPI int vswprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, va_list args);
WINBASEAPI int _snprintf(char* buffer, size_t count, const char* format, ...);
WINBASEAPI int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
WINBASEAPI int sprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, ...);

#ifdef __cplusplus
// ---- the wide C library on WCHAR -----------------------------------------
// Overloads of glibc's wchar_t functions (C++ linkage, exported).
KEMARO_EXPORT size_t wcslen(const WCHAR* str);
KEMARO_EXPORT size_t wcsnlen(const WCHAR* str, size_t maxlen);
KEMARO_EXPORT WCHAR* wcscpy(WCHAR* dest, const WCHAR* src);
KEMARO_EXPORT WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count);
KEMARO_EXPORT WCHAR* wcscat(WCHAR* dest, const WCHAR* src);
KEMARO_EXPORT WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count);
KEMARO_EXPORT int wcscmp(const WCHAR* string1, const WCHAR* string2);
KEMARO_EXPORT int wcsncmp(const WCHAR* string1, const WCHAR* string2, size_t count);
KEMARO_EXPORT const WCHAR* wcschr(const WCHAR* str, WCHAR c);
KEMARO_EXPORT WCHAR* wcschr(WCHAR* str, WCHAR c);
KEMARO_EXPORT const WCHAR* wcsrchr(const WCHAR* str, WCHAR c);
KEMARO_EXPORT WCHAR* wcsrchr(WCHAR* str, WCHAR c);
KEMARO_EXPORT const WCHAR* wcsstr(const WCHAR* str, const WCHAR* search);
KEMARO_EXPORT WCHAR* wcsstr(WCHAR* str, const WCHAR* search);
KEMARO_EXPORT const WCHAR* wcspbrk(const WCHAR* str, const WCHAR* accept);
KEMARO_EXPORT WCHAR* wcspbrk(WCHAR* str, const WCHAR* accept);
KEMARO_EXPORT size_t wcsspn(const WCHAR* str, const WCHAR* accept);
KEMARO_EXPORT size_t wcscspn(const WCHAR* str, const WCHAR* reject);
// As Windows: long is 32 bits; out-of-range values give LONG_MAX/LONG_MIN
// (ULONG_MAX) and errno ERANGE.
KEMARO_EXPORT LONG wcstol(const WCHAR* str, WCHAR** end, int base);
KEMARO_EXPORT ULONG wcstoul(const WCHAR* str, WCHAR** end, int base);
// The bounded ISO form only (the unbounded two-argument form of old
// Windows compilers is left out on purpose).
KEMARO_EXPORT int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
KEMARO_EXPORT int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);

// Character classes: Unicode's; case mapping: the "C" locale's (A-Z only).
KEMARO_EXPORT WCHAR towupper(WCHAR c);
KEMARO_EXPORT WCHAR towlower(WCHAR c);
KEMARO_EXPORT int iswalpha(WCHAR c);
KEMARO_EXPORT int iswdigit(WCHAR c);
KEMARO_EXPORT int iswalnum(WCHAR c);
KEMARO_EXPORT int iswspace(WCHAR c);
KEMARO_EXPORT int iswupper(WCHAR c);
KEMARO_EXPORT int iswlower(WCHAR c);
KEMARO_EXPORT int iswxdigit(WCHAR c);
KEMARO_EXPORT int iswpunct(WCHAR c);
#endif

// ---- generic names: the system is built Unicode ----------------------------
#ifndef __TEXT
#define __TEXT(quote) u##quote
#endif
#ifndef TEXT
#define TEXT(quote) __TEXT(quote)
#endif

#define GetCPInfoEx GetCPInfoExW
#define CharNext CharNextW
#define CharPrev CharPrevW
#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#define CompareString CompareStringW
#define CharUpper CharUpperW
#define CharLower CharLowerW
#define CharUpperBuff CharUpperBuffW
#define CharLowerBuff CharLowerBuffW
#define IsCharAlpha IsCharAlphaW
#define IsCharAlphaNumeric IsCharAlphaNumericW
#define IsCharUpper IsCharUpperW
#define IsCharLower IsCharLowerW
#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
