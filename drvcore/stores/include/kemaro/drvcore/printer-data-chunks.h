// Chunked printer data values: one logical value kept with the spooler as a
// size value (base name + "Size", REG_DWORD, the length in bytes) and the
// chunks base name + 1, 2, ... (REG_BINARY) of at most 768 bytes each, at
// most 99 chunks (76,032 bytes).
//
// A value is written chunks first and size value last, after the old size
// value has been removed; a reader takes the value only when the size value
// exists and every chunk it names has exactly its expected length. So a
// write that fails part way, or a size value whose chunks belong to another
// write, reads as a missing value, never as a whole one. Chunks left over
// from a longer earlier value are not deleted and never read.
//
// Writing printer data needs a printer handle with administer rights (the
// driver opens the printer with PRINTER_ALL_ACCESS where it stores data).
// Results: 1 success, 0 failure; buffers handed out are zero-filled
// GlobalAlloc blocks that the caller frees with GlobalFree.
#pragma once

#include <windows.h>

#define PRINTER_DATA_CHUNK_BYTES 768
#define PRINTER_DATA_MAX_CHUNKS 99
#define PRINTER_DATA_MAX_BYTES (PRINTER_DATA_CHUNK_BYTES * PRINTER_DATA_MAX_CHUNKS)

// Indexes of the named chunked values (PrinterDataValueTable).
#define PRINTER_VALUE_FONT_SUB_TABLE 0      // "FontSubTable": font substitution list
#define PRINTER_VALUE_SYS_TT_FONT_LIST 1    // "SysTTFontList": not used by the driver
#define PRINTER_VALUE_PRINTER_DATA 2        // "PrinterData": printer data block
#define PRINTER_VALUE_USER_SETTING_INFO 3   // "UserSettingInfo": user setting record
#define PRINTER_VALUE_PAPER_MARGIN_ARRAY 4  // "PaperMarginArray": paper margin table
#define PRINTER_VALUE_COUNT 5

struct PrinterDataValueName {
  LPCWSTR baseName;
  LPCWSTR sizeName;
};

// The base and size value names of value `index`, or null for an index
// outside 0..4.
const PrinterDataValueName* GetPrinterDataValueName(int index);

// Writes value `index`; needs a printer handle and a non-zero length.
BOOL WritePrinterDataValue(HANDLE hPrinter, LPCVOID data, DWORD length, int index);

// Reads value `index`: `*length` gets the stored length (never 0). With
// `useCallerBuffer` the value goes into the caller's buffer `*buffer` of
// `bufferSize` bytes (a larger value is refused); otherwise `*buffer` gets a
// new block of the stored length.
BOOL ReadPrinterDataValue(HANDLE hPrinter, LPDWORD length, int index, LPVOID* buffer, DWORD bufferSize,
                          BOOL useCallerBuffer);

// Deletes value `index`: the size value first, then chunks 1 .. count. 1 when
// every deletion succeeds and also when there is no size value at all; 0 at
// the first failed deletion, for a stored length of 0 and for a size value
// naming more than 99 chunks.
BOOL DeletePrinterDataValue(HANDLE hPrinter, int index);

// The same scheme for any pair of names ("N_Dev"/"N_DevSize",
// "TMBInfo"/"TMBInfoSize"). A length of 0 stores only the size value. The
// reader always hands out a new block, a 1-byte empty one for a stored
// length of 0.
BOOL WriteChunkedPrinterData(HANDLE hPrinter, LPCVOID data, DWORD length, LPCWSTR baseName, LPCWSTR sizeName);
BOOL ReadChunkedPrinterData(HANDLE hPrinter, LPBYTE* buffer, LPDWORD length, LPCWSTR baseName, LPCWSTR sizeName);

// The chunk count of a length: ceil(length / 768).
DWORD PrinterDataChunkCount(DWORD length);
