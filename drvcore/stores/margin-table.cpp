// The printer-wide paper margin table, kept as "PaperMarginArray".
#include <cstring>

#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/printer-data-chunks.h"

namespace {

// The result points into the table's own array, so it holds only until PutMarginTableEntry
// replaces that array with a larger one. If a paper code occurs twice, the first entry wins.
PaperMarginEntry* FindEntry(const PaperMarginTable* table, WORD paperCode) {
  if (!table || !table->entries) return nullptr;
  for (DWORD i = 0; i < table->count; ++i)
    if (table->entries[i].paperCode == paperCode) return &table->entries[i];
  return nullptr;
}

}  // namespace

// Returns null only when the table record itself cannot be allocated. A stored value that is
// absent or unreadable gives an empty table, which PutMarginTableEntry can fill. FreeMarginTable
// releases the result.
PaperMarginTable* ReadMarginTable(HANDLE hPrinter) {
  auto* table = static_cast<PaperMarginTable*>(GlobalAlloc(GPTR, sizeof(PaperMarginTable)));
  if (!table) return nullptr;
  LPVOID stored = nullptr;
  DWORD length = 0;
  if (ReadPrinterDataValue(hPrinter, &length, PRINTER_VALUE_PAPER_MARGIN_ARRAY, &stored, 0, FALSE)) {
    // Whole entries only: a length of two entries plus one byte counts as 2, and the odd byte is
    // ignored.
    const DWORD count = length / sizeof(PaperMarginEntry);
    if (count) {
      // The table takes over the buffer that ReadPrinterDataValue allocated with GlobalAlloc; it
      // is not copied.
      table->entries = static_cast<PaperMarginEntry*>(stored);
      table->count = count;
      table->byteLength = count * sizeof(PaperMarginEntry);
    } else {
      GlobalFree(stored);
    }
  }
  return table;
}

SHORT SaveMarginTable(HANDLE hPrinter, const PaperMarginTable* table) {
  if (!table || !table->entries || table->count == 0 || table->byteLength == 0) return MARGIN_BAD_ARGUMENT;
  const DWORD length = table->count * sizeof(PaperMarginEntry);
  return WritePrinterDataValue(hPrinter, table->entries, length, PRINTER_VALUE_PAPER_MARGIN_ARRAY)
             ? MARGIN_OK
             : MARGIN_WRITE_FAILED;
}

SHORT FreeMarginTable(PaperMarginTable* table) {
  if (!table) return MARGIN_NOT_FOUND;
  if (table->entries) GlobalFree(table->entries);
  GlobalFree(table);
  return MARGIN_OK;
}

SHORT GetMarginEntry(HANDLE hPrinter, const PaperMarginTable* table, WORD paperCode, LONG margins[4]) {
  const PaperMarginEntry* entry = FindEntry(table, paperCode);
  if (!entry || !margins) return MARGIN_NOT_FOUND;
  std::memcpy(margins, entry->margins, sizeof(entry->margins));
  return MARGIN_OK;
}

SHORT PutMarginTableEntry(HANDLE hPrinter, PaperMarginTable* table, WORD paperCode, const LONG margins[4]) {
  if (!table || !margins) return MARGIN_NOT_FOUND;
  PaperMarginEntry* entry = FindEntry(table, paperCode);
  if (!entry) {
    const DWORD count = table->count + 1;
    // The larger array is allocated before the old one is released, so a failed allocation leaves
    // the table as it was.
    auto* grown = static_cast<PaperMarginEntry*>(GlobalAlloc(GPTR, count * sizeof(PaperMarginEntry)));
    if (!grown) return MARGIN_NOT_FOUND;
    if (table->entries) {
      std::memcpy(grown, table->entries, table->count * sizeof(PaperMarginEntry));
      GlobalFree(table->entries);
    }
    table->entries = grown;
    table->count = count;
    table->byteLength = count * sizeof(PaperMarginEntry);
    entry = &grown[count - 1];
    entry->paperCode = paperCode;
  }
  std::memcpy(entry->margins, margins, sizeof(entry->margins));
  return MARGIN_OK;
}

// Reads into a local array first, so the caller's margins stay untouched when the paper code has
// no entry.
SHORT GetTableMargins(HANDLE hPrinter, WORD paperCode, LONG margins[4], const PaperMarginTable* table, int order) {
  LONG stored[4];
  const SHORT found = GetMarginEntry(hPrinter, table, paperCode, stored);
  if (found != MARGIN_OK) return found;
  return ConvertMarginOrder(MARGIN_TO_CALLER, order, stored, margins);
}

// Changes the table in memory only; SaveMarginTable stores it. With order kind 2, caller values
// 10, 20, 30, 40 go to stored positions 2, 3, 0, 1, so the entry holds 30, 40, 10, 20.
SHORT SetMarginTableEntry(HANDLE hPrinter, WORD paperCode, const LONG margins[4], PaperMarginTable* table,
                          int order) {
  if (!margins) return MARGIN_BAD_ARGUMENT;
  LONG stored[4], caller[4];
  // ConvertMarginOrder takes both arrays as non-const, so it gets a copy of the caller's values.
  std::memcpy(caller, margins, sizeof(caller));
  const SHORT converted = ConvertMarginOrder(MARGIN_TO_STORED, order, stored, caller);
  if (converted != MARGIN_OK) return converted;
  return PutMarginTableEntry(hPrinter, table, paperCode, stored);
}
