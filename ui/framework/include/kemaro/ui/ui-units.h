// Units of the settings user interface: the scaled settings between their
// stored and displayed forms, inches for lengths, and the size-unit flags of
// a session.
#pragma once

#include <windows.h>

struct UiSession;

#define SCALE_TO_STORED 1     // displayed form to stored form
#define SCALE_TO_DISPLAYED 2  // stored form to displayed form

// Converts a scaled setting. The value is read as 32 bits for settings 392
// to 403 and as a signed 16-bit value for every other setting (`valueType`
// is not consulted). Settings 268, 269, 311 and 324 are stored in tenths:
// direction 1 multiplies by 10, any other direction divides by 10
// (truncating). Settings 392-403 are stored as a base (1 for 392, 395, 398,
// 401; 256 for 393, 396, 399, 402; 65,536 for 394, 397, 400, 403) times a
// power of two and displayed as an exponent: direction 1 turns an exponent
// d into base x 2^(d + 3), or base / 2 for d < -3 (capped at 0x7FFFFFFF);
// another direction turns a magnitude m into -4 when m < base, else the
// smallest e from -3 up with base x 2^(e + 3) >= m. 1 converted; 0 for any
// other setting (or a null argument), with `*out` = the value unchanged.
BOOL ScaleSettingValue(WORD direction, WORD settingId, WORD valueType, LPCVOID value, LONG* out);

// Tenths of a millimetre to hundredths of an inch (rounded half up, the sign
// kept); clamped to -19..19 for settings 268, 269 and 324.
LONG ToInchUnits(LONG value, WORD settingId);
// Hundredths of an inch to tenths of a millimetre.
LONG FromInchUnits(LONG value);

// The session's two size-unit flags: [0] is 1 when the model has capability
// bit 34 and the session's measurement system is the U.S. one, [1] is 1
// when the model has capability bit 35. Flag 0 makes size texts use inches,
// flag 1 rounds inch values to tens. 1, or 0 for a null argument or a
// measurement system other than 0 (metric) or 1 (U.S.).
BOOL GetUnitModeFlags(const UiSession* session, DWORD flags[2]);
