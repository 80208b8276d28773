// Paper margins, kept per paper size: printer-wide as the chunked printer
// data value "PaperMarginArray" (a table of 20-byte entries), and per user
// in the printer's per-user key "Paper Margin" (a 20-byte REG_BINARY value
// per paper, named by its code in decimal). Results are 16-bit: 1 success,
// negative failures.
#pragma once

#include <windows.h>

// A table entry as stored: the paper code, 2 padding bytes, four margins in
// the stored order.
struct PaperMarginEntry {
  WORD paperCode;
  WORD padding;
  LONG margins[4];
};
static_assert(sizeof(PaperMarginEntry) == 20, "a stored margin entry is 20 bytes");

// A per-user value: the paper code as 32 bits, then the four margins.
struct UserMarginValue {
  DWORD paperCode;
  LONG margins[4];
};
static_assert(sizeof(UserMarginValue) == 20, "a per-user margin value is 20 bytes");

// The printer's table in memory.
struct PaperMarginTable {
  PaperMarginEntry* entries;
  DWORD byteLength;
  DWORD count;
};

#define MARGIN_OK 1
#define MARGIN_OPEN_FAILED (-1)     // the per-user key cannot be created
#define MARGIN_NO_VALUE (-2)        // no per-user value for the paper
#define MARGIN_WRITE_FAILED (-3)
#define MARGIN_NO_MEMORY_PATH (-4)  // the path copy cannot be allocated
#define MARGIN_BAD_ARGUMENT (-5)    // an empty table, an unknown order kind or direction
#define MARGIN_NOT_FOUND (-100)     // no entry, no key path, no memory, a null table

// The default margins, in the unit of the margin settings.
#define DEFAULT_PAPER_MARGIN 46

// Margin orders of the callers: with the stored margins m0..m3, kind 1 is
// m0, m1, m3, m2 and kind 2 is m2, m3, m0, m1.
#define MARGIN_ORDER_1 1
#define MARGIN_ORDER_2 2
// Directions of ConvertMarginOrder.
#define MARGIN_TO_STORED 1
#define MARGIN_TO_CALLER 2

// A new table filled from "PaperMarginArray" (empty when it cannot be read);
// null only without memory.
PaperMarginTable* ReadMarginTable(HANDLE hPrinter);
// 1; -5 for a table without entries or length; -3 when the write failed.
SHORT SaveMarginTable(HANDLE hPrinter, const PaperMarginTable* table);
// 1; -100 for a null table.
SHORT FreeMarginTable(PaperMarginTable* table);
// The margins of a paper in the stored order: 1, or -100 when it has no
// entry (codes compare as 16-bit values).
SHORT GetMarginEntry(HANDLE hPrinter, const PaperMarginTable* table, WORD paperCode, LONG margins[4]);
// Replaces the paper's entry or appends one: 1, or -100 without memory.
SHORT PutMarginTableEntry(HANDLE hPrinter, PaperMarginTable* table, WORD paperCode, const LONG margins[4]);
// The same in the caller's order.
SHORT GetTableMargins(HANDLE hPrinter, WORD paperCode, LONG margins[4], const PaperMarginTable* table, int order);
SHORT SetMarginTableEntry(HANDLE hPrinter, WORD paperCode, const LONG margins[4], PaperMarginTable* table,
                          int order);

// The defaults (46, 46, 46, 46), as stored and in the caller's order.
void CopyDefaultMargins(LONG margins[4]);
SHORT GetDefaultMarginsOrdered(LONG margins[4], int order);

// Direction 1: the caller's values into the stored order; direction 2: the
// stored into the caller's. 1, or -5 for an unknown kind or direction.
SHORT ConvertMarginOrder(int direction, int order, LONG stored[4], LONG caller[4]);

// Opens the per-user "Paper Margin" key, creating it when missing and then
// filling it from the machine-wide key (the machine registry path followed
// by "Paper Margin" under HKEY_LOCAL_MACHINE) when that exists. 1 with the
// key (and, when asked, a GlobalAlloc copy of its path); -100 when no key
// path can be made; -1 when the key cannot be created; -4 when the path
// copy cannot be allocated.
SHORT OpenUserMarginKey(HANDLE hPrinter, LPCWSTR machinePath, HKEY* key, LPWSTR* pathCopy);
// The per-user margins of a paper in the stored order: 1, -2 when there is
// no value for it, or the open result.
SHORT ReadUserMargins(HANDLE hPrinter, LPCWSTR machinePath, WORD paperCode, LONG margins[4]);
// 1, -3 when the write failed, or the open result.
SHORT StoreUserMarginValue(HANDLE hPrinter, LPCWSTR machinePath, WORD paperCode, const LONG margins[4]);
// The same in the caller's order.
SHORT ReadUserMarginsOrdered(HANDLE hPrinter, LPCWSTR machinePath, WORD paperCode, LONG margins[4], int order);
SHORT WriteUserMargins(HANDLE hPrinter, LPCWSTR machinePath, WORD paperCode, const LONG margins[4], int order);

// Per user: the per-user key is opened (created as above when missing),
// then deleted and created again empty; the result is that of the open.
// Otherwise the printer's "PaperMarginArray" value is deleted: 1, or -100.
SHORT ClearMargins(HANDLE hPrinter, BOOL perUser, LPCWSTR machinePath);

// The margins of a paper in the caller's order, from the first source that
// has the paper: the per-user value (when `perUserFirst`), the printer's
// table, else the defaults (the result is then that of their conversion).
SHORT LookupPaperMargins(HANDLE hPrinter, WORD paperCode, LONG margins[4], LPCWSTR machinePath,
                         const PaperMarginTable* table, BOOL perUserFirst, int order);
