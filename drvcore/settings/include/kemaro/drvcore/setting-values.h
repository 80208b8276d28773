// Settings as small typed values, typed reads and writes of one setting,
// and the effective value a job uses.
//
// A value slot is 8 bytes: a number in the low bytes (its width given by the
// setting value type) or a pointer to a UTF-16 text or a 92-byte LOGFONTW
// record inside the caller's buffer. Widths by type: 1, 4, 5 and 10 are 32
// bits (5 unsigned), 2 signed 16 bits, 3 unsigned 16 bits, 8 one byte, 6 a
// text pointer, 9 a record pointer.
#pragma once

#include <windows.h>

// Setting value types.
#define SETTING_TYPE_LONG 1
#define SETTING_TYPE_SHORT 2
#define SETTING_TYPE_WORD 3
#define SETTING_TYPE_INT 4
#define SETTING_TYPE_DWORD 5
#define SETTING_TYPE_TEXT 6
#define SETTING_TYPE_BYTE 8
#define SETTING_TYPE_LOGFONT 9
#define SETTING_TYPE_FONTLONG 10

// A value slot; functions take a pointer to one as LPVOID.
typedef ULONGLONG SETTING_VALUE;

// Results of GetSettingActiveState.
#define SETTING_IN_FORCE 1
#define SETTING_SWITCHED_OFF 2
#define SETTING_STATE_UNKNOWN 3

// Status of GetEffectiveSettingValue on any failure.
#define EFFECTIVE_VALUE_FAILED 3

// ---- typed values ------------------------------------------------------------

// Bytes of a value: 4 for types 1, 4, 5, 10; 2 for 2 and 3; 1 for 8; 92 for
// 9; for 6 `knownSize` unless it is -1, else 2 x characters + 2 of the text
// the slot points to (0 for a null slot or pointer); 0 for other types.
DWORD SettingValueSize(LPCVOID slot, WORD type, LONG knownSize);

// The low 16 bits of a value of type 1-5 or 10, the byte of type 8; 0 for
// other types or a null value.
WORD ReadTypedShort(WORD type, LPCVOID value);
// A value as 32 bits: 1, 4, 5, 10 as stored, 2 sign-extended, 3 and 8
// zero-extended; 0 otherwise.
LONG ReadTypedInt(WORD type, LPCVOID value);
DWORD ReadTypedUInt(WORD type, LPCVOID value);

// Clears the slot's low 32 bits and stores the value at `source` in the
// type's width, or for type 6 the pointer `source` itself. 1, or 0 for a null
// argument or a type without a store.
BOOL StoreTypedValue(WORD type, LPVOID slot, LPCVOID source);

// Compares the values in two slots by type: 0 equal, 1 A greater, -1 A
// smaller; 2 for a null slot, a null text pointer or a type without a compare
// (9). Texts compare code unit by code unit.
SHORT CompareTypedValues(WORD type, LPCVOID slotA, LPCVOID slotB);

// ---- one setting -------------------------------------------------------------

// Writes the value in `slot` (a number, or a text or record pointer) with
// `size` bytes (-1: SettingValueSize of the value). 1 when the write gave 0.
BOOL SetSettingValue(WORD settingId, PDEVMODEW pDevmode, LPVOID pPrinterData, LONG size, WORD type, LPVOID slot);

// The setting's value read as `expectedType` (types 1-5 and 8 zero-extended,
// 6 the text pointer), or 0 when the read fails or gives another width.
ULONG_PTR GetSettingAs(PDEVMODEW pDevmode, LPVOID pPrinterData, WORD settingId, WORD type);

// Writes the variable argument (an int for the number types, a const WCHAR*
// for type 6). 0 when written; -1 for a null DEVMODE, a type that cannot be
// written this way, or a write that failed.
int SetSettingAs(PDEVMODEW pDevmode, LPVOID pPrinterData, WORD settingId, WORD type, ...);

// ---- effective values ----------------------------------------------------------

// 1 the setting is in force, 2 another setting switches it off, 3 a
// controlling setting could not be read.
int GetSettingActiveState(WORD settingId, PDEVMODEW pDevmode, LPVOID pPrinterData);

// The value a job uses: switched-off settings read as zero (346 unless the
// print quality is 600; 8205 is 0x01010802 while 336 is 1). 0 with the value,
// 3 on any failure.
WORD GetEffectiveSettingValue(WORD settingId, PDEVMODEW pDevmode, LPVOID pPrinterData, PWORD pwType,
                              PDWORD pdwLength, LPVOID pValue);

// The effective value's slot as one number (zero-extended), or -1.
LONGLONG GetEffectiveSetting(PDEVMODEW pDevmode, LPVOID pPrinterData, WORD settingId);

// ---- colour choices -------------------------------------------------------------

// The colour (0x00BBGGRR) of colour choice table index 0..6; with index -1
// the index of choice code 1..8. 1 with the colour, 0 when the code is not a
// choice or has no fixed colour (8, the user's own).
BOOL GetColorChoiceRgb(WORD code, COLORREF* pColor, int index);

// ---- model ------------------------------------------------------------------

struct ModelHandle;

// Whether the printer's model prints colour: 1 monochrome, 2 colour, 0xFFFF
// when the model database does not say (or there is no model).
WORD GetModelColorKind(ModelHandle* handle);
