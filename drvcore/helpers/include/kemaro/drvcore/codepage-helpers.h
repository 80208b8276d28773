// Conversions between UTF-16 and narrow text in a chosen code page (double-
// byte aware) or UTF-8, for the model database reader, the PJL job header
// and the user interface.
//
// Every buffer these functions allocate is zero-filled and comes from
// GlobalAlloc; the caller frees it with GlobalFree.
#pragma once

#include <windows.h>

// `codePage` when it is UTF-8 (65001) or a code page the system knows
// (GetCPInfo succeeds; 0 is never one), else the system's ANSI code page.
UINT ResolveCodePage(UINT codePage);

// The characters of the zero-terminated narrow `text`: a lead byte of a
// double-byte character (IsDBCSLeadByteEx) and its trail byte count as one,
// a lead byte right before the terminator counts alone, any other byte is one
// character. With `output` and a `size` above 0 the text is converted into
// `output`, at most size - 1 UTF-16 units (never half a surrogate pair), and
// terminated. Code page 0 is the ANSI code page. The character count; 0 for a
// null text.
int CodePageToWideCount(UINT codePage, LPWSTR output, LPCSTR text, int size);

// The text in a new UTF-16 buffer of (count + 1) characters (code page
// resolved first); `*count` (when given) the character count. Null for a
// null text or without memory.
LPWSTR CodePageToWideAlloc(UINT codePage, LPCSTR text, int* count);

// The narrow form of `text` in `codePage` (resolved first). With `size` 0 the
// bytes it needs with its terminator. Otherwise it is written into `output`
// and terminated: the bytes written with the terminator, all of them when
// they fit and else as many whole characters as fit in size - 1 bytes. 0 for
// a null text, a negative size, or a size without output.
int WideToMultiByteCp(UINT codePage, LPCWSTR text, LPSTR output, int size);

// The narrow form of `text` in a new buffer of the bytes needed + 1. Null for
// a null text or without memory.
LPSTR WideToCodePageAlloc(UINT codePage, LPCWSTR text);

// WideToMultiByteCp for UTF-8.
int WideToUtf8(LPCWSTR text, LPSTR output, int size);

// The UTF-8 form of `text` in a new buffer; `*size` (when given) the buffer's
// size, the bytes with the terminator. Null for a null text or without memory.
LPSTR WideToUtf8Alloc(LPCWSTR text, int* size);

// An ANSI text in UTF-8, in a new buffer sized as WideToUtf8Alloc's.
LPSTR AnsiToUtf8Alloc(LPCSTR text, int* size);

// `text` in `codePage` (resolved first) in a new buffer: 1 with the buffer in
// `*output` and its length in bytes without the terminator in `*length`; 0 on
// a null argument or a failed conversion (nothing is allocated then).
BOOL WideToMultiByteAlloc(LPCWSTR text, LPSTR* output, int* length, UINT codePage);

// The narrow `text` of `codePage` (resolved first) in a new UTF-16 buffer: 1
// with the buffer in `*output` and its length in characters with the
// terminator in `*length`; 0 on a null argument or a failed conversion.
BOOL MultiByteToWideAlloc(LPCSTR text, LPWSTR* output, int* length, UINT codePage);
