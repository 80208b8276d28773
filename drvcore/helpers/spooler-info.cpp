// Printer and driver information of the spooler in allocated buffers.
#include "kemaro/drvcore/spooler-info.h"

namespace {

// Asks `query` once for the size and once into a new block of that size.
template <class Query>
LPBYTE FetchInfo(Query query) {
  DWORD needed = 0;
  if (query(nullptr, 0, &needed)) return nullptr;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
  auto* buffer = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
  if (!buffer) return nullptr;
  DWORD written = 0;
  if (!query(buffer, needed, &written)) {
    GlobalFree(buffer);
    return nullptr;
  }
  return buffer;
}

}  // namespace

LPBYTE GetPrinterInfo(HANDLE hPrinter, DWORD level) {
  if (!hPrinter) return nullptr;
  return FetchInfo([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterW(hPrinter, level, buffer, size, needed);
  });
}

LPBYTE GetDriverInfo(HANDLE hPrinter, DWORD level) {
  if (!hPrinter) return nullptr;
  return FetchInfo([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterDriverW(hPrinter, nullptr, level, buffer, size, needed);
  });
}
