// The entry points of the colour engine library, as the rendering library
// binds them by name at run time and as the engine stand-in exports them.
// Every result but the handle of KCE_LoadKCE32 is looked at as a 16-bit
// value by the caller.
#pragma once

#include <windows.h>

extern "C" {
// The engine loads its data from `dataFile`; a non-zero handle, 0 for none.
typedef DWORD(WINAPI* KCE_LoadKCE32_t)(LPCWSTR dataFile);
typedef int(WINAPI* KCE_FreeKCE32_t)(DWORD handle);
// A series of images begins; `mode` chooses what the engine does with it.
typedef int(WINAPI* KCE_CreateParam_Begin32_t)(DWORD handle, BYTE mode);
// One image of the series to analyse: width x height pixels of three bytes
// each (blue, green, red), rows packed one after the other.
typedef int(WINAPI* KCE_CreateParam32_t)(DWORD handle, const BYTE* pixels, WORD width, WORD height);
// The series is complete: 0 the images are to be converted, 1 the engine
// has nothing to do for them, anything else a failure.
typedef int(WINAPI* KCE_CreateParam_End32_t)(DWORD handle);
typedef int(WINAPI* KCE_DeleteParam32_t)(DWORD handle);
// Converts one image of the series into `destination` (the same size).
typedef int(WINAPI* KCE_ColorConvert32_t)(DWORD handle, const BYTE* source, BYTE* destination, WORD width,
                                          WORD height);
}
