// Small number helpers: unit conversions between tenths of a millimetre and
// hundredths of an inch, splitting hundredths for display, comparisons and
// parsing.
#pragma once

#include <windows.h>

// 1 when a >= b.
BOOL AtLeast(DWORD a, DWORD b);

// The decimal number at the start of `text`, as _wtoi reads it; 0 for null.
int ParseInt(LPCWSTR text);

// Tenths of a millimetre to hundredths of an inch, rounded half up, the sign
// kept: ((|v| * 1000 / 254) + 5) / 10.
LONG TenthMmToHundredthInch(LONG value);
// Hundredths of an inch to tenths of a millimetre, rounded, the sign kept:
// ((|v| * 254 / 10) + 5) / 10; results beyond the 32-bit range saturate.
LONG HundredthInchToTenthMm(LONG value);

// Splits a value in hundredths into whole = value / 100 and fraction =
// value mod 100, or (value mod 100) / 10 (tenths) with `oneDecimal`. 1, or
// 0 when an output is null.
BOOL SplitDecimal(BOOL oneDecimal, DWORD value, LPDWORD whole, LPDWORD fraction);
