// The paper margins a favorite carries: its "PaperMargin" key.
#include <cstdio>
#include <cstring>
#include <string>

#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/favorites-store.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/user-key.h"

namespace {

// Keeps the paper margins of a favorite in the user's registry, one 16-byte binary value per paper
// named by its decimal code, plus a count. CopyFavoriteMargins fills the key from the margins of
// the model's papers; the other functions open, write, read or delete what it holds.
// ConvertMarginOrder stands between the caller's margin order and the stored one whenever margins
// are written or read.
constexpr WCHAR kCountValue[] = u"Num";
constexpr DWORD kMarginValueBytes = 16;

// Pads to two digits: 3 gives UserSel03, and 120 gives UserSel120. The part before PaperMargin
// must match the slot key that favorites-store.cpp builds.
std::u16string MarginKey(WORD n) {
  char digits[8];
  std::snprintf(digits, sizeof(digits), "%02u", static_cast<unsigned>(n));
  std::u16string key(u"Favorite\\UserSel");
  for (const char* p = digits; *p; ++p) key.push_back(static_cast<WCHAR>(*p));
  return key + u"\\PaperMargin";
}

std::u16string Decimal(DWORD value) {
  std::u16string text;
  for (char digit : std::to_string(value)) text.push_back(static_cast<WCHAR>(digit));
  return text;
}

bool ToCallerOrder(const BYTE* stored, int order, LONG margins[4]) {
  LONG values[4];
  std::memcpy(values, stored, sizeof(values));
  return ConvertMarginOrder(MARGIN_TO_CALLER, order, values, margins) == MARGIN_OK;
}

}  // namespace

BOOL OpenFavoriteMarginKey(HANDLE hPrinter, HKEY* key, WORD n) {
  return OpenUserKey(hPrinter, MarginKey(n).c_str(), key);
}

BOOL WriteFavoriteMargin(HANDLE hPrinter, WORD n, int order, LPCWSTR valueName, const LONG margins[4]) {
  if (!valueName || !margins) return FALSE;
  LONG stored[4], caller[4];
  std::memcpy(caller, margins, sizeof(caller));
  // The stored array goes third and the caller's fourth in both directions; the first argument
  // decides which one is filled.
  if (ConvertMarginOrder(MARGIN_TO_STORED, order, stored, caller) != MARGIN_OK) return FALSE;
  return WriteUserValue(hPrinter, stored, sizeof(stored), REG_BINARY, MarginKey(n).c_str(), valueName);
}

BOOL WriteFavoriteMarginCount(HANDLE hPrinter, WORD n, DWORD count) {
  return WriteUserValue(hPrinter, &count, sizeof(count), REG_DWORD, MarginKey(n).c_str(), kCountValue);
}

// A missing or short count reads as 0, the same as a favorite with no stored margins.
DWORD ReadFavoriteMarginCount(HANDLE hPrinter, WORD n) {
  DWORD count = 0, read = 0;
  if (ReadUserValue(hPrinter, &count, sizeof(count), MarginKey(n).c_str(), kCountValue, &read) != 0 ||
      read != sizeof(count))
    return 0;
  return count;
}

BOOL DeleteFavoriteMargins(HANDLE hPrinter, WORD n) { return DeleteUserKey(hPrinter, MarginKey(n).c_str()); }

// The index counts margin values only, from 0, so the count value and others of another type or
// size do not shift it. valueName needs room for FAVORITE_MARGIN_NAME_CHARS units.
BOOL ReadRegistryValueAt(HKEY key, DWORD index, LPWSTR valueName, int order, LONG margins[4]) {
  if (!key || !valueName || !margins) return FALSE;
  DWORD margin = 0;  // margin values met so far
  for (DWORD i = 0;; ++i) {
    WCHAR name[FAVORITE_MARGIN_NAME_CHARS];
    BYTE data[kMarginValueBytes];
    // RegEnumValueW overwrites both sizes, so they are set again for each value.
    DWORD nameChars = FAVORITE_MARGIN_NAME_CHARS, type = 0, size = sizeof(data);
    const LONG status = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size);
    if (status == ERROR_NO_MORE_ITEMS) return FALSE;
    if (status != ERROR_SUCCESS || type != REG_BINARY || size != kMarginValueBytes) continue;
    if (margin++ != index) continue;
    if (!ToCallerOrder(data, order, margins)) return FALSE;
    // nameChars comes back without the terminator; the added 1 brings it along.
    std::memcpy(valueName, name, (nameChars + 1) * sizeof(WCHAR));
    return TRUE;
  }
}

BOOL ReadRegistryValue(HKEY key, LPCWSTR valueName, int order, LONG margins[4]) {
  if (!key || !valueName || !margins) return FALSE;
  BYTE data[kMarginValueBytes];
  DWORD type = 0, size = sizeof(data);
  if (RegQueryValueExW(key, valueName, nullptr, &type, data, &size) != ERROR_SUCCESS || size != kMarginValueBytes)
    return FALSE;
  return ToCallerOrder(data, order, margins);
}

BOOL CopyFavoriteMargins(HANDLE hPrinter, ModelHandle* model, BOOL perUserFirst, WORD n, int order) {
  if (!model) return FALSE;
  LONG defaults[4];
  if (GetDefaultMarginsOrdered(defaults, order) != MARGIN_OK) return FALSE;
  LPWSTR machinePath = nullptr;
  // The path is optional: on failure the lookups below get null.
  if (DddReadRegistryPath(model->model, MODEL_REGISTRY_MACHINE_KEY, &machinePath) != DDD_OK) machinePath = nullptr;
  PaperMarginTable* table = ReadMarginTable(hPrinter);
  // Old values go first: papers at their defaults are not written below, so one that has returned
  // to them would otherwise keep its former entry.
  DeleteFavoriteMargins(hPrinter, n);

  bool copied = table != nullptr;
  DWORD count = 0;
  for (WORD r = 1; copied; ++r) {
    DddRecord* paper = nullptr;
    const WORD status = DddReadRecord(FALSE, model->model, model->partner, DDD_KIND_PAPER, r, &paper);
    if (status == DDD_NOT_FOUND) break;
    if (status != DDD_OK || !paper) {
      copied = false;
      break;
    }
    const WORD code = paper->key;
    DddFreeRecord(paper, -1);
    LONG margins[4];
    if (LookupPaperMargins(hPrinter, code, margins, machinePath, table, perUserFirst, order) != MARGIN_OK) {
      copied = false;
      break;
    }
    // Both arrays use the caller's order, so equal bytes mean default margins; such a paper gets
    // no value and is not counted.
    if (std::memcmp(margins, defaults, sizeof(margins)) == 0) continue;
    copied = WriteFavoriteMargin(hPrinter, n, order, Decimal(code).c_str(), margins) != FALSE;
    ++count;
  }
  // Written last and only after a full walk, so a copy that broke off writes no count.
  if (copied) copied = WriteFavoriteMarginCount(hPrinter, n, count) != FALSE;
  if (table) FreeMarginTable(table);
  if (machinePath) GlobalFree(machinePath);
  return copied;
}
