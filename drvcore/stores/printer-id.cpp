// The printer id: made with MD5, stored as printer data "PRNID".
#include "kemaro/drvcore/printer-id.h"

#include <ctime>

#include "kemaro/drvcore/md5.h"
#include "kemaro/drvcore/spooler-info.h"

namespace {

// The printer data calls take the value name as a non-const LPWSTR but only read it, so the cast
// is kept in this one place.
LPWSTR ValueName() { return const_cast<LPWSTR>(PRINTER_ID_VALUE_NAME); }

ULONGLONG SecondsSince1970() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // FILETIME counts 100 ns from 1601; 11,644,473,600 s lie between the two.
  const ULONGLONG ticks = ULONGLONG{now.dwHighDateTime} << 32 | now.dwLowDateTime;
  return ticks / 10000000ULL - 11644473600ULL;
}

}  // namespace

// Hashes the eight time bytes, lowest first, then each UTF-16 unit of the name, low byte first and
// without the terminator. Splitting by hand fixes the byte order: seconds 0x0102 enters as 02 01
// and six zero bytes. A null name leaves the time alone as input.
void ComputePrinterId(ULONGLONG seconds, LPCWSTR name, BYTE id[PRINTER_ID_BYTES]) {
  BYTE time[8];
  for (int i = 0; i < 8; ++i) time[i] = static_cast<BYTE>(seconds >> (8 * i));
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, time, sizeof(time));
  if (name) {
    for (const WCHAR* p = name; *p; ++p) {
      const BYTE unit[2] = {static_cast<BYTE>(*p & 0xFF), static_cast<BYTE>(*p >> 8)};
      MD5Update(&context, unit, 2);
    }
  }
  MD5Final(&context, id);
}

BOOL MakePrinterId(HANDLE hPrinter, BYTE id[PRINTER_ID_BYTES]) {
  if (!id) return FALSE;
  auto* info = reinterpret_cast<PRINTER_INFO_1W*>(GetPrinterInfo(hPrinter, 1));
  if (!info) return FALSE;
  // The name is read from the info block, so the hash must be done before that block is freed.
  ComputePrinterId(SecondsSince1970(), info->pName, id);
  GlobalFree(info);
  return TRUE;
}

BOOL ReadPrinterId(HANDLE hPrinter, BYTE id[PRINTER_ID_BYTES]) {
  if (!hPrinter || !id) return FALSE;
  // Reading into a local buffer leaves the caller's id untouched when the value is missing or has
  // another length.
  BYTE value[PRINTER_ID_BYTES];
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(hPrinter, ValueName(), &type, value, sizeof(value), &needed) != ERROR_SUCCESS ||
      needed != PRINTER_ID_BYTES)
    return FALSE;
  for (int i = 0; i < PRINTER_ID_BYTES; ++i) id[i] = value[i];
  return TRUE;
}

BOOL WritePrinterId(HANDLE hPrinter, const BYTE id[PRINTER_ID_BYTES]) {
  if (!hPrinter || !id) return FALSE;
  BYTE stored[PRINTER_ID_BYTES];
  // An id already stored is kept and still counts as success, so TRUE does not mean that this id
  // was written. EnsurePrinterId reads the value back for that reason.
  if (ReadPrinterId(hPrinter, stored)) return TRUE;
  return SetPrinterDataW(hPrinter, ValueName(), REG_BINARY, const_cast<LPBYTE>(id), PRINTER_ID_BYTES) ==
         ERROR_SUCCESS;
}

BOOL EnsurePrinterId(HANDLE hPrinter, BYTE id[PRINTER_ID_BYTES]) {
  if (ReadPrinterId(hPrinter, id)) return TRUE;
  BYTE made[PRINTER_ID_BYTES];
  if (!MakePrinterId(hPrinter, made) || !WritePrinterId(hPrinter, made)) return FALSE;
  // Another writer may have stored its id first: the stored one counts.
  return ReadPrinterId(hPrinter, id);
}

// Two digits per byte, high half first, so 0x3F becomes "3F"; the terminator takes the one extra
// character.
void FormatPrinterId(const BYTE id[PRINTER_ID_BYTES], WCHAR text[PRINTER_ID_TEXT_CHARS]) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < PRINTER_ID_BYTES; ++i) {
    text[2 * i] = static_cast<WCHAR>(kDigits[id[i] >> 4]);
    text[2 * i + 1] = static_cast<WCHAR>(kDigits[id[i] & 0xF]);
  }
  text[2 * PRINTER_ID_BYTES] = 0;
}
