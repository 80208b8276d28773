// The user setting record: 980 bytes (version 3) of per-user settings of the
// printer data block, kept per user as "UserSettingInfo" in the printer's
// per-user key, or for store kind 3 as the chunked printer data value
// "UserSettingInfo". Older records (versions 1 and 2) are converted over the
// defaults.
//
// | offset | size | contents                                                 |
// |--------|------|----------------------------------------------------------|
// | 0      | 2    | version, 3                                               |
// | 2..7   | 6    | settings 8203, 8204, 5137 (16-bit each)                  |
// | 8      | 64   | model name, at most 31 characters                        |
// | 72     | 2    | length of part 1: 354                                    |
// | 74     | 354  | part 1: settings 5129, 5130, 5146, 5147, 5159            |
// | 428    | 2    | length of part 2: 548                                    |
// | 432    | 548  | part 2: settings 5150 ... 5185, then 5186 at 978          |
// | 979    | 1    | bit setting 4128 when the record was made                |
#pragma once

#include <windows.h>

#define USER_SETTING_RECORD_BYTES 980
#define USER_SETTING_RECORD_VERSION 3
#define USER_SETTING_V2_BYTES 556
#define USER_SETTING_PART1_OFFSET 74
#define USER_SETTING_PART1_BYTES 354
#define USER_SETTING_PART2_OFFSET 432
#define USER_SETTING_PART2_BYTES 548

// Kinds of ReadUserSettingInfo / WriteUserSettingInfo / ApplyUserSettingInfo.
#define USER_SETTING_KIND_WHOLE 0    // write: the whole record per user; apply: both parts
#define USER_SETTING_KIND_PART2 1    // write: part 1 kept from the stored record; apply: part 2
#define USER_SETTING_KIND_PART1 2    // write: part 2 kept from the stored record; apply: part 1
#define USER_SETTING_KIND_PRINTER 3  // the printer data value; apply: part 1

// A zeroed version 3 record with both part lengths, every listed field read
// from the printer data block, the model name and byte 979: 1 when the
// model name was found, 0 otherwise or when a field could not be read.
BOOL BuildUserSettingInfo(HANDLE hPrinter, LPVOID printerData, BYTE* record);
// Sets the listed fields to their defaults (5150 and 5174 to string 5052 of
// the resource module, the other texts empty, 5146, 5165, 5178 and 5183 to
// 0, 5169, 5171 and 5173 to 1, byte 979 to 0, byte 978 to DeriveUserFlag of
// the printer's stored printer data block); the header is left as it was.
BOOL DefaultUserSettingInfo(HANDLE hPrinter, BYTE* record);
// Reads the record of `kind` over the defaults (a stored record of unknown
// version, or shorter than its version's length, leaves the defaults): 0
// only when the per-user value cannot be looked for (no model or base path),
// else 1.
BOOL ReadUserSettingInfo(HANDLE hPrinter, BYTE* record, int kind);
// Stores the record by kind: 3 as printer data; 0 whole per user; 1 (2)
// first takes part 1 (part 2) of the stored per-user record into `record`.
BOOL WriteUserSettingInfo(HANDLE hPrinter, BYTE* record, int kind);
// Writes the record's listed fields of the kind's parts into the printer
// data block, first bringing byte 979 (and 978) of the record, and of the
// stored record, in line with the block's bit setting 4128. 0 at the first
// failed write.
BOOL ApplyUserSettingInfo(HANDLE hPrinter, LPVOID printerData, BYTE* record, int kind);
// Converts a stored record of `storedBytes` bytes by its version over
// `record`: 1, or 0 for an unknown version or a record too short for it.
BOOL ConvertUserSettingBlock(const BYTE* stored, DWORD storedBytes, BYTE* record);
// 1 when setting 5187 is 1, or 5187 is 0 and 5186 is 1; else 0.
BYTE DeriveUserFlag(LPVOID printerData);
