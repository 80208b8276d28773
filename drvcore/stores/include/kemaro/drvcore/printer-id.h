// The printer id: a fixed 16-byte identity of each printer, kept as the
// printer data value "PRNID" (REG_BINARY). It is the MD5 of the 64-bit count
// of seconds since 1 January 1970 (little-endian) at the time the id was
// first needed, followed by the printer's name (level 1 name field) as
// UTF-16 without terminator. Made once and stored once: an existing id is
// never replaced, so a printer keeps its id when its name changes.
#pragma once

#include <windows.h>

#define PRINTER_ID_BYTES 16
#define PRINTER_ID_VALUE_NAME u"PRNID"
// The id as text: 32 upper-case hexadecimal digits and a terminator.
#define PRINTER_ID_TEXT_CHARS 33

// Makes an id from the current time and the printer's name: 1, or 0 when the
// printer information cannot be had.
BOOL MakePrinterId(HANDLE hPrinter, BYTE id[PRINTER_ID_BYTES]);

// The id the printer made with `seconds` as its creation time and `name`:
// the digest itself, for the id's users and tests.
void ComputePrinterId(ULONGLONG seconds, LPCWSTR name, BYTE id[PRINTER_ID_BYTES]);

// 1 when "PRNID" was read (16 bytes).
BOOL ReadPrinterId(HANDLE hPrinter, BYTE id[PRINTER_ID_BYTES]);

// Stores the id unless one is stored already: 1 when an id exists (nothing
// is written) or was stored, 0 when storing failed.
BOOL WritePrinterId(HANDLE hPrinter, const BYTE id[PRINTER_ID_BYTES]);

// The stored id, or a new one made and stored: 1 with the id, 0 when none
// is stored and none could be stored.
BOOL EnsurePrinterId(HANDLE hPrinter, BYTE id[PRINTER_ID_BYTES]);

// The id as 32 upper-case hexadecimal digits, byte 0 first, high nibble
// first, terminated.
void FormatPrinterId(const BYTE id[PRINTER_ID_BYTES], WCHAR text[PRINTER_ID_TEXT_CHARS]);
