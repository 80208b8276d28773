// Small helpers of the rendering library: the cached paper region, a typed
// setting write, the settings extension copy, bounded text copies and
// conversions, a block resize and the paths of the model's companion files.
#pragma once

#include <windows.h>

// Region 1 (Letter) or 2 (the rest) becomes the cached paper region: 1;
// any other value changes nothing: 0.
BOOL SetPaperRegion(WORD region);
// The region SetPaperRegion cached, else the locale's (GetPaperRegion).
WORD RendererPaperRegion();

// Writes one setting with the size of its type (2 bytes for types 1-3, 4 for
// 4-6, 1 for 8, 0 otherwise); the status of the write.
WORD SetSettingTyped(PDEVMODEW settings, LPVOID printerData, WORD settingId, WORD type, ...);

// Copies the 3,836-byte settings extension; the DEVMODE part is untouched.
void CopySettingsExtension(PDEVMODEW destination, const DEVMODEW* source);

// A zeroed GlobalAlloc block of `newSize` with min(length, newSize) bytes of
// `block`, which is freed; null on failure (the old block stays valid).
LPVOID ResizeBlock(LPVOID block, DWORD length, DWORD newSize);

// At most count - 1 characters and a zero, the rest zero-filled.
void CopyWideBounded(LPWSTR destination, LPCWSTR source, DWORD count);
// ANSI (GetACP) to UTF-16 into `size` bytes: 2 x the characters written.
int AnsiToWideInto(LPWSTR destination, DWORD size, LPDWORD written, LPCSTR text, int length);
// The whole text with its zero into `length` characters (<= 0: the text's
// length + 1); the last character is set to zero.
LPWSTR AnsiToWideBuffer(LPWSTR destination, LPCSTR text, int length);

DWORD IdentityFormIndex(DWORD index);

// The driver DLL's directory with its trailing "\" (GlobalAlloc; the caller
// frees it), or null.
LPWSTR DriverDirectoryOfPrinter(HANDLE printer);
// That directory joined with the model's companion file of `kind`, or null.
LPWSTR GetDriverFilePath(HANDLE printer, WORD kind);
