// Text rules of the resolver, on ANSI text of the process's ANSI code page:
// every test steps over double-byte characters whole, so a trail byte is
// never taken for a backslash, a colon or a digit.
#pragma once

#include "win/mfc.h"

namespace portaddr {

// Not empty, only decimal digits and ".", never more than three digits in a
// row, exactly three dots. Group values are not limited to 0..255 and empty
// groups pass.
bool IsDottedQuad(const char* text);

// False for the local ports LPT1: .. LPT9:, COM1: .. COM9: and FILE: (names
// without a backslash) and for the maker's two virtual ports.
bool IsResolvablePortName(const char* portName);

// Position (in bytes) of the character with index `index`, or -1 when the
// text has fewer characters.
int CharOffset(const char* text, int index);
// Number of characters.
int CharCount(const char* text);
// Position of the first `ch` at or after byte `start` (on a character), or -1.
int FindChar(const char* text, char ch, int start = 0);
bool HasChar(const char* text, char ch);

bool EqualNoCase(const char* a, const char* b);
// `text` begins (ends) with `part`, without regard to case; an end must
// start on a character of `text`.
bool StartsWithNoCase(const char* text, const char* part);
bool EndsWithNoCase(const char* text, const char* part);

// Copies at most `limit` bytes of `text` without cutting a double-byte
// character, and the terminator.
void CopyText(char* out, const char* text, size_t limit);

}  // namespace portaddr
