// The spooler's printer and driver information of one printer, fetched into
// an allocated buffer.
#pragma once

#include <windows.h>

// GetPrinterW of `level` for the printer in a new zero-filled block
// (GlobalAlloc; the caller frees it with GlobalFree), or null. The size is
// asked first, without a buffer: that call must fail with
// ERROR_INSUFFICIENT_BUFFER, any other outcome gives null.
LPBYTE GetPrinterInfo(HANDLE hPrinter, DWORD level);

// GetPrinterDriverW of `level` (the current environment) likewise.
LPBYTE GetDriverInfo(HANDLE hPrinter, DWORD level);
