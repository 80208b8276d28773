// portaddr32: the port address resolver. From the name of a spooler port,
// the network address of the printer behind it. Callers load the library by
// name (LoadLibraryA("portaddr32.dll")) and bind these exports; each lookup
// export writes the address text, at most 259 characters and its
// terminator, into a caller's buffer of 260 bytes. Before freeing the
// library a caller calls WaitForRunningThreads.
#pragma once

#include "win/types.h"

// The kind of address a lookup found.
enum AddressKind : int {
  kAddressIPv4 = 0,         // dotted decimal text
  kAddressIPX = 1,          // IPX text of the maker's direct-print port (9x) or the per-user override
  kAddressNetWareIPX = 2,   // "nnnnnnnn:hhhhhhhhhhhh" of a NetWare print server
  kAddressNone = 4,         // the empty text
};

constexpr size_t kPortAddressBufferBytes = 260;

KEMARO_API int GetAddressFromPort(const char* portName, char* address);
KEMARO_API int GetIPAddressFromPort(const char* portName, char* address);
KEMARO_API int GetIPXAddressFromPort(const char* portName, char* address);
KEMARO_API int WaitForRunningThreads();

typedef int (*PFN_GetAddressFromPort)(const char* portName, char* address);
typedef int (*PFN_WaitForRunningThreads)();
