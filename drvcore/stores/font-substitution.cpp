// The font substitution list: defaults from the model, the stored table and
// the pair operations.
#include "kemaro/drvcore/font-substitution.h"

#include <cstring>
#include <string>
#include <vector>

#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/printer-data-chunks.h"

namespace {

// Builds, stores and edits the font substitution list, a run of key and value strings closed by an
// empty string, where the key is a font name and the value the device font that replaces it. Lists
// are assembled in a string with embedded terminators and copied into a GlobalAlloc buffer that
// the caller frees. ReadFontSubTable prefers the stored list and falls back to the model's
// defaults, while EnsureFontSubTable writes those defaults when nothing usable is stored. The pair
// functions need a closed list, which MultiStringSize establishes for stored data.
LPWSTR HandOut(const std::u16string& units) {
  auto* list = static_cast<LPWSTR>(GlobalAlloc(GPTR, units.size() * sizeof(WCHAR)));
  if (list) std::memcpy(list, units.data(), units.size() * sizeof(WCHAR));
  return list;
}

// The pairs of a well-formed list, as (key, value) views into it.
std::vector<std::pair<std::u16string_view, std::u16string_view>> Pairs(LPCWSTR list) {
  std::vector<std::pair<std::u16string_view, std::u16string_view>> pairs;
  for (LPCWSTR at = list; *at;) {
    const std::u16string_view key(at);
    at += key.size() + 1;
    const std::u16string_view value(at);
    if (value.empty()) break;  // a key without a value ends the list
    at += value.size() + 1;
    pairs.emplace_back(key, value);
  }
  return pairs;
}

void AppendPair(std::u16string& out, std::u16string_view key, std::u16string_view value) {
  out.append(key);
  out.push_back(0);
  out.append(value);
  out.push_back(0);
}

}  // namespace

// Returns the size in bytes with the closing empty string, or 0 if that does not come within
// maxBytes. "A", "B" and the end take 5 units, so 10 bytes; an empty list gives 2.
DWORD MultiStringSize(LPCWSTR list, DWORD maxBytes) {
  if (!list) return 0;
  const DWORD units = maxBytes / sizeof(WCHAR);
  // Strings follow one another until an empty one.
  DWORD at = 0;
  while (at < units) {
    if (list[at] == 0) return (at + 1) * sizeof(WCHAR);
    while (at < units && list[at]) ++at;
    ++at;  // past the string's terminator
  }
  return 0;
}

LPWSTR ReadFontSubDefaults(ModelHandle* model) {
  if (!model) return nullptr;
  std::u16string out;
  // Records and their font names are both numbered from 1. Running out of records is the normal
  // end, while another error gives up the whole list.
  for (WORD r = 1;; ++r) {
    DddRecord* record = nullptr;
    const WORD status = DddReadRecord(FALSE, model->model, model->partner, DDD_KIND_FONT, r, &record);
    if (status == DDD_NOT_FOUND) break;
    if (status != DDD_OK || !record) return nullptr;
    LPCWSTR deviceFont = DddRecordName(record);
    for (WORD n = 1; deviceFont && *deviceFont; ++n) {
      LPCWSTR name = nullptr;
      if (DddFontListString(record, n, &name) != DDD_OK) break;
      // Several names may lead to one device font: names a and b of font X give the pairs a, X and
      // b, X. The texts are copied here, before the record is freed.
      if (name && *name) AppendPair(out, name, deviceFont);
    }
    DddFreeRecord(record, -1);
  }
  out.push_back(0);
  return HandOut(out);
}

LPWSTR ReadStoredFontSubTable(HANDLE hPrinter) {
  LPVOID stored = nullptr;
  DWORD length = 0;
  if (!ReadPrinterDataValue(hPrinter, &length, PRINTER_VALUE_FONT_SUB_TABLE, &stored, 0, FALSE)) return nullptr;
  // A stored value without a proper end is treated as absent. An empty but closed list passes, so
  // a user's emptied table is not replaced by defaults.
  if (MultiStringSize(static_cast<LPCWSTR>(stored), length) == 0) {
    GlobalFree(stored);
    return nullptr;
  }
  return static_cast<LPWSTR>(stored);
}

LPWSTR ReadFontSubTable(HANDLE hPrinter) {
  if (LPWSTR stored = ReadStoredFontSubTable(hPrinter)) return stored;
  ModelHandle* model = ModelOpen(hPrinter);
  if (!model) return nullptr;
  LPWSTR defaults = ReadFontSubDefaults(model);
  ModelClose(model);
  return defaults;
}

BOOL WriteFontSubTable(HANDLE hPrinter, LPCWSTR list) {
  // A list longer than a chunked value cannot be stored anyway.
  const DWORD size = MultiStringSize(list, PRINTER_DATA_MAX_BYTES);
  if (size == 0) return FALSE;
  return WritePrinterDataValue(hPrinter, list, size, PRINTER_VALUE_FONT_SUB_TABLE);
}

BOOL EnsureFontSubTable(HANDLE hPrinter, ModelHandle* model) {
  // The stored list is read only to see that it is usable; the model is needed only when it is
  // not.
  if (LPWSTR stored = ReadStoredFontSubTable(hPrinter)) {
    GlobalFree(stored);
    return TRUE;
  }
  LPWSTR defaults = ReadFontSubDefaults(model);
  if (!defaults) return FALSE;
  const BOOL written = WriteFontSubTable(hPrinter, defaults);
  GlobalFree(defaults);
  return written;
}

// The result points into list and lives only as long as it does. Keys must match exactly, case
// included, and values are stepped over, so a value equal to key is not found.
LPCWSTR MultiStringFind(LPCWSTR list, LPCWSTR key) {
  if (!list || !key) return nullptr;
  for (LPCWSTR at = list; *at;) {
    const std::u16string_view first(at);
    at += first.size() + 1;
    if (first == key) return at;
    if (!*at) return nullptr;
    at += std::u16string_view(at).size() + 1;
  }
  return nullptr;
}

// Returns a new list and leaves the old one alone. Each pair with the key gets the new value in
// its place, or is dropped when value is null or empty; an unknown key is appended.
LPWSTR MultiStringReplace(LPCWSTR list, LPCWSTR key, LPCWSTR value) {
  if (!list || !key) return nullptr;
  // An empty value would end the list early: it removes the pair.
  if (value && !*value) value = nullptr;
  std::u16string out;
  bool found = false;
  for (const auto& [first, second] : Pairs(list)) {
    if (first == key) {
      found = true;
      if (value) AppendPair(out, first, value);
    } else {
      AppendPair(out, first, second);
    }
  }
  if (!found && value) {
    // The 2 stands for both terminators: "Arial" and "Helvetica" need 5 + 9 + 2 = 16 units. The
    // limit applies to appended pairs, not to replaced values.
    const size_t units = std::char_traits<char16_t>::length(key) + std::char_traits<char16_t>::length(value) + 2;
    if (units > FONT_SUB_PAIR_MAX_UNITS) return nullptr;
    AppendPair(out, key, value);
  }
  out.push_back(0);
  return HandOut(out);
}
