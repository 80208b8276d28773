// The font substitution list: a UTF-16 multi-string of pairs, each string
// terminated by one 0 unit, first the font a document uses, then the device
// font that replaces it; an empty string ends the list. Its size is the
// byte count up to and including that final 0 unit (an empty list is 2
// bytes). The printer keeps it as the chunked printer data value
// "FontSubTable"; the model database gives the defaults (each device font
// record's names, each mapped to the record's own name).
//
// A stored list is outside input: one that does not end within its stored
// length counts as not stored. Lists are handed out as new GlobalAlloc
// blocks (or null) that the caller frees with GlobalFree.
#pragma once

#include <windows.h>

struct ModelHandle;

// A new pair's key and value hold together at most this many UTF-16 units
// with both terminators.
#define FONT_SUB_PAIR_MAX_UNITS 76

// The byte size of a well-formed list, or 0 when it does not end within
// `maxBytes` bytes.
DWORD MultiStringSize(LPCWSTR list, DWORD maxBytes);

// The model's defaults: for each device font record (kind 11) and each name
// in its name list, that name and then the record's own name. Null on a
// read error of the model database.
LPWSTR ReadFontSubDefaults(ModelHandle* model);
// The stored "FontSubTable" when it exists and reads whole, else the
// model's defaults (not stored).
LPWSTR ReadFontSubTable(HANDLE hPrinter);
// The stored list, or null.
LPWSTR ReadStoredFontSubTable(HANDLE hPrinter);
// Stores the list with its size as "FontSubTable".
BOOL WriteFontSubTable(HANDLE hPrinter, LPCWSTR list);
// 1 when a list is stored; otherwise the model's defaults are stored and
// the result is that of the write.
BOOL EnsureFontSubTable(HANDLE hPrinter, ModelHandle* model);

// The value string of the pair whose first string equals `key` (unit by
// unit), or null.
LPCWSTR MultiStringFind(LPCWSTR list, LPCWSTR key);
// A new list with the pair of `key` set to `value` (its place kept),
// removed (null or empty value: an empty string would end the list) or
// added at the end; a copy when the key is absent
// and no value is given. Null for a null list or key, without memory, or for
// a new pair longer than FONT_SUB_PAIR_MAX_UNITS. The old list stays the
// caller's.
LPWSTR MultiStringReplace(LPCWSTR list, LPCWSTR key, LPCWSTR value);
