// The values a local bidirectional port's language monitor leaves in the
// printer's data (outside input: the monitor is another program): the
// "LM_InputTray" tray list and the typed "LM_<attribute>" values, and the
// tray capacity levels derived from both sources.
#pragma once

#include <windows.h>

// "LM_InputTray": a 32-bit tray count (0xFFFFFFFF: no data), then `count`
// records of eight 32-bit fields.
#define LM_NO_DATA 0xFFFFFFFFu
#define LM_TRAY_FIELDS 8
#define LM_TRAY_RECORD_BYTES 32
enum LmTrayField : int {
  LM_FIELD_TRAY_NUMBER = 0,  // 1 for the first tray
  LM_FIELD_CAPACITY_KIND = 1,
  LM_FIELD_CAPACITY_DETAIL = 2,
  LM_FIELD_MEDIA_TYPE = 3,
  LM_FIELD_FEED_DIMENSION = 5,
  LM_FIELD_CROSS_DIMENSION = 6,
  LM_FIELD_MEDIA_DIRECTION = 7,
};

// A view of a tray list inside the caller's bytes.
struct LmInputTray {
  DWORD count;       // the stated count
  BOOL indexed;      // the records are all there: size >= 4 + 32 x count
  const BYTE* records;
};

// 1 when `size` holds at least the count and the count is not "no data".
// The records may be read only when `indexed` is set.
BOOL ParseLmInputTray(const BYTE* data, DWORD size, LmInputTray* tray);
// Field `field` of record `index` (from 0): 0 when the list is not indexed
// or the index is not below the count.
BOOL LmTrayFieldAt(const LmInputTray* tray, DWORD index, int field, DWORD* value);
// The record whose tray number is `number`; 0 when none.
BOOL LmFindTrayNumber(const LmInputTray* tray, DWORD number, DWORD* index);

// The monitor's media type name of a code ("Anything" for codes it has no
// name for).
LPCWSTR LmMediaTypeName(DWORD code);

// The capacity level of a tray of the monitor's list (tray number index + 1),
// as the device query answers "InputTrayMaxCapacityLevel"; for index 1 the
// answer is 1 when the level is not 3, else 0.
LONG LmCapacityLevel(const LmInputTray* tray, DWORD index);
// The same from the device's capacity in sheets and the tray's model name.
LONG DeviceCapacityLevel(LONG capacity, LPCWSTR trayModelName, DWORD index);
// "InTrayEx1" (count 3 or 5) and "InTrayEx2" (count above 3).
LONG InTrayExtension(DWORD count, int which);

// A typed "LM_" value: kind 1 exactly 2 bytes, kinds 4 and 5 exactly 4, kind
// 6 exactly 512 bytes of UTF-16 with its terminator within the first 256
// code units (copied into `text`, 256 units). 1 when the value has its
// kind's form.
BOOL ParseLmTypedValue(int kind, const BYTE* data, DWORD size, LONG* number, LPWSTR text);
