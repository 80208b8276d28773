// Which Windows the driver runs on, in the classes that decide DEVMODE
// fields, text encodings and font handling.
#pragma once

#include <windows.h>

// Windows version codes.
#define OS_VERSION_9X_OLD 0x100    // 9x family, major version below 4
#define OS_VERSION_WIN95 0x101     // 9x family 4.0
#define OS_VERSION_WIN98 0x102     // 9x family 4.x (x > 0) or above: Windows 98, Me
#define OS_VERSION_NT_OLD 0x200    // NT family, major version below 4
#define OS_VERSION_NT4 0x201       // NT family 4.x
#define OS_VERSION_WIN2000 0x202   // NT family 5 and above: Windows 2000 and later

// The word GetOsBuildClass writes for class 1.
#define OS_BUILD_CLASS_WORD 512

// 1 with the version code in `*code` (0 for a platform of neither family);
// -1 when the version cannot be read or `code` is null.
int GetOsVersionCode(LPWORD code);

// -1 when the version code cannot be had; 0 for the codes 0x100, 0x101,
// 0x200 and 0x201 (`*word` left as it is); 1 for every other code, with 512
// written to `*word` (when given).
int GetOsBuildClass(LPWORD word);

// Whether the system is Windows 5.1 (XP) or later; asked once per process.
BOOL IsXpOrLater();
