// The three settings buffers as whole blocks: the driver DEVMODE (1,532
// bytes), the settings buffer (the DEVMODE followed by the 3,836-byte
// settings extension, 5,368 bytes) and the printer data block (4,472 bytes).
// The caller owns each buffer; values inside are reached only by setting id
// through kemarodm.
#pragma once

#include <windows.h>

// Kind codes: 1 the driver DEVMODE alone; any other code (0 by convention)
// the full settings buffer.
#define SETTINGS_KIND_FULL 0
#define SETTINGS_KIND_DEVMODE 1

#define DRIVER_DEVMODE_BYTES 1532
#define SETTINGS_EXTENSION_BYTES 3836
#define FULL_SETTINGS_BUFFER_BYTES 5368
#define PRINTER_DATA_BLOCK_BYTES 4472

// 1,532 for kind 1, else 5,368.
DWORD SettingsBufferSize(int kind);

// A zero-filled block of SettingsBufferSize(kind) bytes (GlobalAlloc), or
// null.
PDEVMODEW AllocSettingsBuffer(int kind);
// Frees a block of AllocSettingsBuffer (null is allowed).
void FreeSettingsBuffer(LPVOID block);
// Copies / zeroes SettingsBufferSize(kind) bytes; null blocks are left alone.
void CopySettingsBuffer(LPVOID destination, LPCVOID source, int kind);
void ClearSettingsBuffer(LPVOID block, int kind);

// Whether two settings buffers hold the same settings, as the favorites list
// asks: every DEVMODE and extension setting compared by its reported type,
// except the fields that do not make a favorite (names, sizes, versions,
// the bit words, the copies of other settings), the stamp settings while
// neither buffer names a stamp, and the settings 270, 271 and 345 while the
// printer data block's 5186 or 5187 fixes them. 1 equal, 0 different or a
// read failed.
BOOL CompareSettingsBuffers(PDEVMODEW settingsA, PDEVMODEW settingsB, LPVOID pPrinterData);
