// Sized values of store kind 3 in the printer's per-user key.
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/record-store.h"
#include "kemaro/drvcore/user-key.h"

BOOL WriteUserSizedValue(HANDLE hPrinter, LPCVOID data, DWORD length, LPCWSTR valueName, LPCWSTR sizeName) {
  if (!hPrinter || !valueName || !sizeName || (length && !data)) return FALSE;
  // The value first: until the size value matches it, readers see none.
  if (!WriteUserValue(hPrinter, data, length, REG_BINARY, nullptr, valueName)) return FALSE;
  DWORD size = length;
  return WriteUserValue(hPrinter, &size, sizeof(size), REG_DWORD, nullptr, sizeName);
}

BOOL ReadUserSizedValue(HANDLE hPrinter, LPBYTE* buffer, LPDWORD length, LPCWSTR valueName, LPCWSTR sizeName) {
  if (!hPrinter || !buffer || !length || !valueName || !sizeName) return FALSE;
  DWORD size = 0, read = 0;
  if (ReadUserValue(hPrinter, &size, sizeof(size), nullptr, sizeName, &read) != 0 || read != sizeof(size))
    return FALSE;
  // The values kept this way are no larger than a chunked value may be.
  if (size > PRINTER_DATA_MAX_BYTES) return FALSE;
  auto* value = static_cast<LPBYTE>(GlobalAlloc(GPTR, size ? size : 1));
  if (!value) return FALSE;
  read = 0;
  if (size && (ReadUserValue(hPrinter, value, size, nullptr, valueName, &read) != 0 || read != size)) {
    GlobalFree(value);
    return FALSE;
  }
  *buffer = value;
  *length = size;
  return TRUE;
}
