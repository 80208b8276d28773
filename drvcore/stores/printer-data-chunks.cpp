// Chunked printer data values over the spooler's printer data.
#include "kemaro/drvcore/printer-data-chunks.h"

#include <algorithm>
#include <string>

namespace {

// The five named values, addressed by index.
constexpr PrinterDataValueName kPrinterDataValues[PRINTER_VALUE_COUNT] = {
    {u"FontSubTable", u"FontSubTableSize"},
    {u"SysTTFontList", u"SysTTFontListSize"},
    {u"PrinterData", u"PrinterDataSize"},
    {u"UserSettingInfo", u"UserSettingInfoSize"},
    {u"PaperMarginArray", u"PaperMarginArraySize"},
};

// Chunk numbers start at 1 and follow the base name directly: chunk 2 of "PrinterData" is
// "PrinterData2".
std::u16string ChunkName(LPCWSTR baseName, DWORD n) {
  std::u16string name(baseName);
  for (char c : std::to_string(n)) name.push_back(static_cast<char16_t>(c));
  return name;
}

// The spooler calls take value names as non-const pointers though they only read them. The pointer
// lives no longer than the string, which is why callers keep the chunk name in a local variable
// during the call.
LPWSTR Mutable(const std::u16string& text) { return const_cast<LPWSTR>(text.c_str()); }
LPWSTR Mutable(LPCWSTR text) { return const_cast<LPWSTR>(text); }

// The stored size value: 1 with the length when it exists and reads as 4
// bytes; its type is not checked.
BOOL ReadSizeValue(HANDLE hPrinter, LPCWSTR sizeName, DWORD* length) {
  DWORD type = 0, needed = 0, value = 0;
  DWORD status = GetPrinterDataW(hPrinter, Mutable(sizeName), &type, reinterpret_cast<LPBYTE>(&value),
                                 sizeof(value), &needed);
  if (status != ERROR_SUCCESS || needed != sizeof(value)) return FALSE;
  *length = value;
  return TRUE;
}

// Reads chunk n into `destination`, which must receive exactly `expected`
// bytes: a chunk stored shorter or longer than that is not part of this
// value.
BOOL ReadChunk(HANDLE hPrinter, LPCWSTR baseName, DWORD n, LPBYTE destination, DWORD expected) {
  const std::u16string name = ChunkName(baseName, n);
  DWORD type = 0, needed = 0;
  DWORD status = GetPrinterDataW(hPrinter, Mutable(name), &type, destination, expected, &needed);
  // A longer chunk fails the call for lack of room; a shorter one succeeds, and only the
  // comparison with the needed size catches it.
  return status == ERROR_SUCCESS && needed == expected;
}

// Deletes the size value, writes the chunks, then writes the size value last. A failure midway
// therefore leaves no size value, and readers report the value as missing instead of mixing old
// and new chunks. A length of 0 writes no chunks, only a size of 0.
BOOL WriteChunks(HANDLE hPrinter, LPCVOID data, DWORD length, LPCWSTR baseName, LPCWSTR sizeName) {
  if (!hPrinter || !baseName || !sizeName || (length && !data)) return FALSE;
  const DWORD count = PrinterDataChunkCount(length);
  // Checked before anything is deleted, so data that is too long leaves the stored value intact.
  if (count > PRINTER_DATA_MAX_CHUNKS) return FALSE;

  // Without a size value no reader takes the chunks while they change.
  DWORD status = DeletePrinterDataW(hPrinter, Mutable(sizeName));
  // On a first write there is no size value to delete, so "not found" counts as success.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return FALSE;

  const auto* bytes = static_cast<const BYTE*>(data);
  for (DWORD n = 1; n <= count; ++n) {
    const DWORD offset = PRINTER_DATA_CHUNK_BYTES * (n - 1);
    // Every chunk is full except possibly the last: two chunk sizes plus 5 bytes are written as
    // two full pieces and one of 5.
    const DWORD piece = std::min<DWORD>(PRINTER_DATA_CHUNK_BYTES, length - offset);
    const std::u16string name = ChunkName(baseName, n);
    if (SetPrinterDataW(hPrinter, Mutable(name), REG_BINARY, const_cast<LPBYTE>(bytes + offset), piece) !=
        ERROR_SUCCESS)
      return FALSE;
  }
  DWORD size = length;
  return SetPrinterDataW(hPrinter, Mutable(sizeName), REG_DWORD, reinterpret_cast<LPBYTE>(&size), sizeof(size)) ==
         ERROR_SUCCESS;
}

// Reads the chunks of a value of `length` bytes into `destination`.
BOOL ReadChunks(HANDLE hPrinter, LPCWSTR baseName, DWORD length, LPBYTE destination) {
  const DWORD count = PrinterDataChunkCount(length);
  for (DWORD n = 1; n <= count; ++n) {
    const DWORD offset = PRINTER_DATA_CHUNK_BYTES * (n - 1);
    const DWORD piece = std::min<DWORD>(PRINTER_DATA_CHUNK_BYTES, length - offset);
    if (!ReadChunk(hPrinter, baseName, n, destination + offset, piece)) return FALSE;
  }
  return TRUE;
}

}  // namespace

// Rounds up by division and remainder. Adding to the length before dividing could overflow for
// lengths near the DWORD maximum.
DWORD PrinterDataChunkCount(DWORD length) {
  return length / PRINTER_DATA_CHUNK_BYTES + (length % PRINTER_DATA_CHUNK_BYTES ? 1 : 0);
}

const PrinterDataValueName* GetPrinterDataValueName(int index) {
  if (index < 0 || index >= PRINTER_VALUE_COUNT) return nullptr;
  return &kPrinterDataValues[index];
}

BOOL WritePrinterDataValue(HANDLE hPrinter, LPCVOID data, DWORD length, int index) {
  const PrinterDataValueName* names = GetPrinterDataValueName(index);
  if (!names || !hPrinter || length == 0) return FALSE;
  return WriteChunks(hPrinter, data, length, names->baseName, names->sizeName);
}

// With useCallerBuffer, `*buffer` must already point to bufferSize bytes; otherwise it receives a
// new block that the caller releases with GlobalFree. The length is set only on success, but a
// caller's buffer may be partly overwritten when a later chunk fails.
BOOL ReadPrinterDataValue(HANDLE hPrinter, LPDWORD length, int index, LPVOID* buffer, DWORD bufferSize,
                          BOOL useCallerBuffer) {
  const PrinterDataValueName* names = GetPrinterDataValueName(index);
  if (!names || !hPrinter || !length || !buffer) return FALSE;
  if (useCallerBuffer && !*buffer) return FALSE;

  DWORD stored = 0;
  if (!ReadSizeValue(hPrinter, names->sizeName, &stored) || stored == 0) return FALSE;
  // The stored size is checked against the chunk limit before it is used to allocate memory or to
  // loop.
  if (PrinterDataChunkCount(stored) > PRINTER_DATA_MAX_CHUNKS) return FALSE;

  LPBYTE target = nullptr;
  if (useCallerBuffer) {
    if (stored > bufferSize) return FALSE;
    target = static_cast<LPBYTE>(*buffer);
  } else {
    target = static_cast<LPBYTE>(GlobalAlloc(GPTR, stored));
    if (!target) return FALSE;
  }
  if (!ReadChunks(hPrinter, names->baseName, stored, target)) {
    if (!useCallerBuffer) GlobalFree(target);
    return FALSE;
  }
  if (!useCallerBuffer) *buffer = target;
  *length = stored;
  return TRUE;
}

BOOL DeletePrinterDataValue(HANDLE hPrinter, int index) {
  const PrinterDataValueName* names = GetPrinterDataValueName(index);
  if (!names || !hPrinter) return FALSE;
  DWORD stored = 0;
  // Without a size value, readers already treat the value as absent, so there is nothing to delete
  // and the call succeeds.
  if (!ReadSizeValue(hPrinter, names->sizeName, &stored)) return TRUE;
  const DWORD count = PrinterDataChunkCount(stored);
  if (stored == 0 || count > PRINTER_DATA_MAX_CHUNKS) return FALSE;
  // The size value goes first, as in WriteChunks, so no reader accepts a value whose chunks are
  // partly gone. It was read beforehand because it gives the number of chunks to delete.
  if (DeletePrinterDataW(hPrinter, Mutable(names->sizeName)) != ERROR_SUCCESS) return FALSE;
  for (DWORD n = 1; n <= count; ++n) {
    const std::u16string name = ChunkName(names->baseName, n);
    if (DeletePrinterDataW(hPrinter, Mutable(name)) != ERROR_SUCCESS) return FALSE;
  }
  return TRUE;
}

BOOL WriteChunkedPrinterData(HANDLE hPrinter, LPCVOID data, DWORD length, LPCWSTR baseName, LPCWSTR sizeName) {
  return WriteChunks(hPrinter, data, length, baseName, sizeName);
}

// Unlike ReadPrinterDataValue, this accepts a stored size of 0 and returns an empty value. The
// caller releases the buffer with GlobalFree.
BOOL ReadChunkedPrinterData(HANDLE hPrinter, LPBYTE* buffer, LPDWORD length, LPCWSTR baseName, LPCWSTR sizeName) {
  if (!hPrinter || !buffer || !length || !baseName || !sizeName) return FALSE;
  DWORD stored = 0;
  if (!ReadSizeValue(hPrinter, sizeName, &stored)) return FALSE;
  if (PrinterDataChunkCount(stored) > PRINTER_DATA_MAX_CHUNKS) return FALSE;
  // At least one byte is allocated, so an empty value also comes with a real buffer to release.
  auto* target = static_cast<LPBYTE>(GlobalAlloc(GPTR, std::max<DWORD>(stored, 1)));
  if (!target) return FALSE;
  if (!ReadChunks(hPrinter, baseName, stored, target)) {
    GlobalFree(target);
    return FALSE;
  }
  *buffer = target;
  *length = stored;
  return TRUE;
}
