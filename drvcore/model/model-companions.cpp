// The companion files and registry paths a model database names.
#include "kemaro/drvcore/model-handle.h"

namespace {

// Where each companion file kind's name is kept: tables 17..22 for kinds
// 0..5 (element 0), table 36 elements 0..7 for kinds 6..13.
struct FileNamePlace {
  WORD firstKind;
  WORD lastKind;
  WORD table;
  bool elementByKind;  // element kind - firstKind of `table`, else element 0 of table + kind - firstKind
};

constexpr FileNamePlace kFileNamePlaces[] = {
    {0, 5, DDD_TABLE_FILES, false},
    {6, 13, DDD_TABLE_MORE_FILES, true},
};

// which -> table of the registry path.
constexpr WORD kRegistryPathTables[] = {DDD_TABLE_MACHINE_KEY, DDD_TABLE_USER_KEY};

}  // namespace

WORD DddReadFileName(DddStream* model, WORD kind, LPWSTR* text) {
  if (text) *text = nullptr;
  if (!model || !text) return DDD_ERROR;
  for (const FileNamePlace& place : kFileNamePlaces) {
    if (kind < place.firstKind || kind > place.lastKind) continue;
    const WORD offset = static_cast<WORD>(kind - place.firstKind);
    const WORD table = place.elementByKind ? place.table : static_cast<WORD>(place.table + offset);
    const WORD element = place.elementByKind ? offset : 0;
    WORD length = 0;
    const WORD status = DddReadTableString(model, table, element, text, &length);
    if (status != DDD_OK) return status;
    // The callers join the name to the driver directory: a name with a
    // directory, a drive or ".." would lead out of it.
    if (!DddIsPlainFileName(*text)) {
      DddFreeBuffer(*text);
      *text = nullptr;
      return DDD_ERROR;
    }
    return DDD_OK;
  }
  return DDD_ERROR;
}

WORD DddReadRegistryPath(DddStream* model, WORD which, LPWSTR* text) {
  if (text) *text = nullptr;
  if (!model || !text || which >= sizeof(kRegistryPathTables) / sizeof(kRegistryPathTables[0])) return DDD_ERROR;
  WORD length = 0;
  return DddReadTableString(model, kRegistryPathTables[which], 0, text, &length);
}
