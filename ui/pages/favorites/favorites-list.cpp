// The favorites list of the paper page over the core's favorites store.
#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <cwchar>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/favorites-store.h>
#include <kemaro/drvcore/margin-store.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "favorites-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Builds the session's list of favorites from the stored order and carries a chosen favorite's
// paper margins until they are written. LoadFavoritesList replaces the session's list, reading
// each slot of the order into an entry that the list then owns. StageFavoriteMargins copies one
// slot's margins into memory, and WriteStagedMargins later sends them to the user's margins or the
// printer's margin table. Freeing the list drops margins that are still staged, so they must be
// written first.
void FreeEntry(FavoriteEntry* entry) {
  if (!entry) return;
  if (entry->comment) GlobalFree(entry->comment);
  GlobalFree(entry);
}

// Null text gives an allocated empty string, so a null result means only that memory ran out. GPTR
// zeroes the block, which supplies the terminator.
LPWSTR CopyText(LPCWSTR text) {
  const size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy && length) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

}  // namespace

FavoritesList* GetFavoritesList(UiSession* ui) { return ui ? static_cast<FavoritesList*>(ui->favorites) : nullptr; }

LONG FavoriteCount(const FavoritesList* list) { return list && list->entries ? KeyedListCount(list->entries) : 0; }

FavoriteEntry* FavoriteAt(const FavoritesList* list, LONG position) {
  if (!list || !list->entries || position < 0) return nullptr;
  return static_cast<FavoriteEntry*>(KeyedListAt(list->entries, position));
}

// Entries are freed while the keyed list can still be walked. Clearing the session's pointer at
// the end makes a second call harmless.
void FreeFavoritesList(UiSession* ui) {
  FavoritesList* list = GetFavoritesList(ui);
  if (!list) return;
  for (LONG i = 0; i < FavoriteCount(list); ++i) FreeEntry(FavoriteAt(list, i));
  KeyedListDestroy(&list->entries);
  if (list->settings) GlobalFree(list->settings);
  DropStagedMargins(list);
  GlobalFree(list);
  ui->favorites = nullptr;
}

BOOL LoadFavoritesList(UiSession* ui, LPBYTE settings, LPBYTE printerData) {
  if (!ui) return FALSE;
  FreeFavoritesList(ui);
  auto* list = static_cast<FavoritesList*>(GlobalAlloc(GPTR, sizeof(FavoritesList)));
  if (!list) return FALSE;
  // Attached before the remaining steps, so an early return leaves the list with the session and
  // the next FreeFavoritesList releases it.
  ui->favorites = list;
  list->entries = KeyedListCreate();
  if (!list->entries) return FALSE;
  WORD kind = 0, options = 0, error = 0;
  LPCWSTR featureName = nullptr;
  DddRecord* feature = nullptr;
  if (!ui->model || !ModelGetFeature(ui->model, FAVORITES_FEATURE, &kind, &options, &featureName, &feature, &error)) {
    return TRUE;  // no presets, no favorites: the combo stays empty
  }
  if (feature) ModelReleaseRecord(feature);
  list->presetCount = options;
  // Bounds the order array and the loop below: 5 options give 28 slots.
  list->capacity = static_cast<WORD>(options + 23);
  auto* order = static_cast<WORD*>(GlobalAlloc(GPTR, list->capacity * sizeof(WORD)));
  if (!order) return TRUE;
  auto* dm = reinterpret_cast<PDEVMODEW>(settings);
  if (!ReadFavoriteIndex(ui->printer, order, list->capacity)) {
    // Nothing stored yet: the model's presets become the list.
    WORD selected = 0;
    // Fills `order` for the loop below; the selected position is then reset to 0 to match the new
    // list.
    StorePredefinedFavorites(ui->printer, ui->model, ui->printerName, order, &selected, list->capacity);
    WriteSettingLong(settings, printerData, FAVORITE_POSITION_SETTING, SETTING_TYPE_BYTE, 0);
  }
  auto* buffer = static_cast<PDEVMODEW>(GlobalAlloc(GPTR, FULL_SETTINGS_BUFFER_BYTES));
  // The order ends at its first zero or at the capacity. One settings buffer serves every read, as
  // only name, comment and flag are kept.
  for (WORD i = 0; buffer && i < list->capacity && order[i]; ++i) {
    WCHAR name[FAVORITE_NAME_CHARS] = {}, comment[FAVORITE_COMMENT_CHARS] = {};
    DWORD flag = 0;
    // An unreadable favorite is skipped, so a list position can be lower than its index in
    // `order`.
    if (!ReadFavorite(ui->printer, dm, printerData, order[i], buffer, name, comment, &flag, list->capacity)) continue;
    auto* entry = static_cast<FavoriteEntry*>(GlobalAlloc(GPTR, sizeof(FavoriteEntry)));
    if (!entry) break;
    std::memcpy(entry->name, name, sizeof(WCHAR) * (FAVORITE_ENTRY_NAME_CHARS - 1));
    entry->name[FAVORITE_ENTRY_NAME_CHARS - 1] = 0;
    entry->comment = CopyText(comment);
    entry->flag = flag;
    entry->slot = order[i];
    // From here the list owns the entry; on failure it is freed here and the entries already added
    // stay.
    if (!entry->comment || !KeyedListPushFront(list->entries, order[i], 0, entry)) {
      FreeEntry(entry);
      break;
    }
  }
  if (buffer) GlobalFree(buffer);
  GlobalFree(order);
  return TRUE;
}

BOOL ParseMarginValueName(LPCWSTR name, WORD* paperCode) {
  if (!name || !name[0] || !paperCode) return FALSE;
  DWORD code = 0;
  for (const WCHAR* c = name; *c; ++c) {
    if (*c < u'0' || *c > u'9') return FALSE;
    code = code * 10 + static_cast<DWORD>(*c - u'0');
    // Checked per digit so that `code` cannot overflow: "65535" passes, "65536" is refused at its
    // last digit, and "009" gives 9.
    if (code > 0xFFFF) return FALSE;
  }
  *paperCode = static_cast<WORD>(code);
  return TRUE;
}

void DropStagedMargins(FavoritesList* list) {
  if (!list) return;
  if (list->staged) GlobalFree(list->staged);
  list->staged = nullptr;
  list->stagedCount = 0;
}

// All or nothing: if the second of three values has a name like "A4", the first is dropped too and
// the result is FALSE.
BOOL StageFavoriteMargins(FavoritesList* list, HANDLE printer, WORD slot, BOOL perUser, int order) {
  if (!list) return FALSE;
  DropStagedMargins(list);
  const DWORD count = ReadFavoriteMarginCount(printer, slot);
  if (count == 0) return TRUE;
  HKEY key = nullptr;
  if (!OpenFavoriteMarginKey(printer, &key, slot)) return FALSE;
  list->staged = static_cast<StagedMargin*>(GlobalAlloc(GPTR, count * sizeof(StagedMargin)));
  bool ok = list->staged != nullptr;
  for (DWORD i = 0; ok && i < count; ++i) {
    WCHAR name[FAVORITE_MARGIN_NAME_CHARS] = {};
    StagedMargin& staged = list->staged[i];
    ok = ReadRegistryValueAt(key, i, name, order, staged.margins) && ParseMarginValueName(name, &staged.paperCode);
    if (ok) list->stagedCount = i + 1;
  }
  RegCloseKey(key);
  if (!ok) DropStagedMargins(list);
  // Kept for WriteStagedMargins, which must pass the same order the margins were read in.
  list->stagedPerUser = perUser;
  list->stagedOrder = order;
  return ok;
}

BOOL WriteStagedMargins(FavoritesList* list, HANDLE printer, LPCWSTR registryPath) {
  if (!list || !list->stagedCount) return TRUE;
  bool ok = true;
  // Only the printer's margins go through a table; a user's margins are written one paper at a
  // time.
  PaperMarginTable* table = list->stagedPerUser ? nullptr : ReadMarginTable(printer);
  if (!list->stagedPerUser && !table) ok = false;
  for (DWORD i = 0; ok && i < list->stagedCount; ++i) {
    const StagedMargin& m = list->staged[i];
    ok = (list->stagedPerUser ? WriteUserMargins(printer, registryPath, m.paperCode, m.margins, list->stagedOrder)
                              : SetMarginTableEntry(printer, m.paperCode, m.margins, table, list->stagedOrder)) ==
         MARGIN_OK;
  }
  // Saved once, after every entry was set; user margins written before a failure stay written.
  if (ok && table) ok = SaveMarginTable(printer, table) == MARGIN_OK;
  if (table) FreeMarginTable(table);
  // Dropped after a failure too, so a repeated call has nothing to write and returns TRUE.
  DropStagedMargins(list);
  return ok;
}

// Changes the buffer in place; a caller that still needs the codes passes a copy, as StoreLastUsed
// does.
void ClearJobOnlyCodes(LPBYTE settings, LPBYTE printerData) {
  auto* devmode = reinterpret_cast<PDEVMODEW>(settings);
  // The secure and box codes and their encoded forms, whatever their type.
  for (WORD id : {static_cast<WORD>(5130), static_cast<WORD>(436), static_cast<WORD>(5159), static_cast<WORD>(1858)}) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    // The stored type, read here, decides how the code is cleared; a setting that cannot be read
    // is skipped.
    if (DeviceDataGetValue(id, devmode, printerData, &type, &length, &slot) != DEVICE_DATA_OK) continue;
    if (type == SETTING_TYPE_TEXT) {
      SetSettingAs(devmode, printerData, id, SETTING_TYPE_TEXT, u"");
    } else if (type != SETTING_TYPE_LOGFONT) {
      SETTING_VALUE zero = 0;
      // The zero is written with the size of the setting's own type; a LOGFONT setting is left
      // untouched.
      DeviceDataSetValue(id, devmode, printerData, type, SettingValueSize(&zero, type, -1), &zero);
    }
  }
}
