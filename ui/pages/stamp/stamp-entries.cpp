// The stamp as the settings carry it (nine settings) and as the user's
// stamp store keeps it (one StampRecord), and the reconciliation of the two
// when the stamp page opens.
#include <windows.h>

#include <cstring>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/stamp-store.h>

#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "stamp-internal.h"

namespace {

// The text settings and the option list have names here; the numeric stamp settings and the font
// appear as bare ids in both ReadStampEntry and WriteStampEntry. The two functions must keep using
// the same id for the same record field, or a stamp would not survive being written and read back.
constexpr WORD kName = 297;
constexpr WORD kList = 298;
constexpr WORD kText = 299;

// The slot is zeroed first, so it never holds garbage after a failed lookup. The lookup reports
// success as 0, which is turned into true here.
bool ReadSlot(PDEVMODEW settings, LPVOID printerData, WORD id, WORD* type, SETTING_VALUE* slot) {
  DWORD length = 0;
  *slot = 0;
  return DeviceDataGetValue(id, settings, printerData, type, &length, slot) == 0;
}

// For text the slot carries a pointer, so the type is checked before the cast. N comes from the
// array passed in: a 33-element array takes at most 32 characters, and longer text is cut.
// Clearing the whole array first supplies the terminator. A null pointer counts as empty text and
// still returns true.
template <size_t N>
bool ReadText(PDEVMODEW settings, LPVOID printerData, WORD id, WCHAR (&out)[N]) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  if (!ReadSlot(settings, printerData, id, &type, &slot) || type != SETTING_TYPE_TEXT) return false;
  const auto* text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot));
  std::memset(out, 0, sizeof out);
  for (size_t i = 0; text && text[i] && i + 1 < N; ++i) out[i] = text[i];
  return true;
}

// Narrows the slot to the width of the setting's own type. A SHORT goes through WORD and is not
// sign-extended, so -1 arrives as 65535. Text and font slots hold pointers and are refused; every
// other type gives its low 32 bits.
bool ReadNumber(PDEVMODEW settings, LPVOID printerData, WORD id, DWORD* out) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  if (!ReadSlot(settings, printerData, id, &type, &slot)) return false;
  switch (type) {
    case SETTING_TYPE_BYTE: *out = static_cast<BYTE>(slot); return true;
    case SETTING_TYPE_SHORT:
    case SETTING_TYPE_WORD: *out = static_cast<WORD>(slot); return true;
    case SETTING_TYPE_TEXT:
    case SETTING_TYPE_LOGFONT: return false;
    default: *out = static_cast<DWORD>(slot); return true;
  }
}

bool WriteNumber(PDEVMODEW settings, LPVOID printerData, WORD id, WORD type, DWORD value) {
  SETTING_VALUE slot = value;
  return SetSettingValue(id, settings, printerData, -1, type, &slot) != FALSE;
}

bool WriteText(PDEVMODEW settings, LPVOID printerData, WORD id, LPCWSTR text) {
  SETTING_VALUE slot = reinterpret_cast<ULONG_PTR>(text);
  return SetSettingValue(id, settings, printerData, -1, SETTING_TYPE_TEXT, &slot) != FALSE;
}

}  // namespace

HANDLE StampPrinter(HWND window) {
  UiSession* ui = GetUiSession(window);
  return ui ? ui->printer : nullptr;
}

// Fields are filled as they are read, so after FALSE the record may be half filled and must not be
// used.
BOOL ReadStampEntry(HWND, ModelHandle*, PDEVMODEW settings, LPVOID printerData, StampRecord* record) {
  if (!settings || !record) return FALSE;
  std::memset(record, 0, sizeof *record);
  DWORD choice = 0;
  if (!ReadText(settings, printerData, kName, record->name) || !ReadText(settings, printerData, kText, record->text) ||
      !ReadNumber(settings, printerData, 301, &record->color) ||
      !ReadNumber(settings, printerData, 1287, &record->flag1287))
    return FALSE;
  DWORD frame = 0, position = 0;
  if (!ReadNumber(settings, printerData, 302, &frame) || !ReadNumber(settings, printerData, 303, &position) ||
      !ReadNumber(settings, printerData, 1288, &record->flag1288) ||
      !ReadNumber(settings, printerData, 300, &choice))
    return FALSE;
  record->frame = static_cast<WORD>(frame);
  record->position = static_cast<WORD>(position);
  record->colorChoice = choice & 0xFFFF;
  WORD type = 0;
  SETTING_VALUE slot = 0;
  // The slot must be a non-null font pointer, because the next step copies a whole LOGFONTW from
  // it. The copy leaves the record independent of the settings buffer.
  if (!ReadSlot(settings, printerData, 304, &type, &slot) || type != SETTING_TYPE_LOGFONT || !slot) return FALSE;
  std::memcpy(&record->font, reinterpret_cast<const void*>(static_cast<ULONG_PTR>(slot)), sizeof(LOGFONTW));
  return TRUE;
}

LONG WriteStampEntry(LPCWSTR name, HWND window, LONG mode, ModelHandle* model, PDEVMODEW settings,
                     LPVOID printerData) {
  if (!settings) return -1;
  // An empty name is treated like no name, so LoadStamp sees null in both cases.
  if (name && !*name) name = nullptr;
  StampRecord record{};
  const WORD loaded = LoadStamp(StampPrinter(window), name, &record, mode == STAMP_LOAD_BUILT_IN, model);
  if (loaded != STAMP_OK) return -3;
  // Only the name and text are blanked; color, frame, position and font stay as loaded, so a
  // cleared stamp still has usable attributes.
  if (mode == STAMP_LOAD_CLEARED) {
    record.name[0] = 0;
    record.text[0] = 0;
  }
  SETTING_VALUE font = reinterpret_cast<ULONG_PTR>(&record.font);
  // The chain stops at the first failed write and -1 is returned; settings written before that
  // point keep their new values.
  const bool ok = WriteText(settings, printerData, kName, record.name) &&
                  WriteText(settings, printerData, kText, record.text) &&
                  WriteNumber(settings, printerData, 301, SETTING_TYPE_DWORD, record.color) &&
                  WriteNumber(settings, printerData, 1287, SETTING_TYPE_LONG, record.flag1287) &&
                  WriteNumber(settings, printerData, 302, SETTING_TYPE_WORD, record.frame) &&
                  WriteNumber(settings, printerData, 303, SETTING_TYPE_WORD, record.position) &&
                  WriteNumber(settings, printerData, 1288, SETTING_TYPE_LONG, record.flag1288) &&
                  WriteNumber(settings, printerData, 300, SETTING_TYPE_WORD, record.colorChoice & 0xFFFF) &&
                  SetSettingValue(304, settings, printerData, sizeof(LOGFONTW), SETTING_TYPE_LOGFONT, &font);
  return ok ? 0 : -1;
}

// With a name, the string is formatted into an allocated buffer that is freed after the box
// closes. If formatting fails no box appears and the answer is -1, which callers testing for IDOK
// take as a refusal.
int StampMessage(HWND owner, LONG textId, LPCWSTR name, UINT style) {
  if (!name) return ShowStringMessageBox(owner, IDS_STAMP_CAPTION, nullptr, style, textId, nullptr);
  LPWSTR text = nullptr;
  if (!LoadFormattedString(owner, &text, 512, textId, name) || !text) return -1;
  const int answer = ShowStringMessageBox(owner, IDS_STAMP_CAPTION, nullptr, style, ITEM_NO_STRING, text);
  GlobalFree(text);
  return answer;
}

void AddChangedSettings(CallbackContext* context, const WORD* ids, LONG count) {
  if (!context || !ids || count <= 0) return;
  LONG existing = 0;
  const WORD* old = CtxGetChangedList(context);
  for (const WORD* p = old; p && *p; ++p) ++existing;
  // Sized for no duplicates plus a terminator; GPTR zeroes the block, so the list ends in 0
  // however many ids are dropped. With old {297} and new {297, 298}, four WORDs are allocated and
  // hold 297, 298, 0, 0.
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD) * static_cast<size_t>(existing + count + 1)));
  if (!list) return;
  LONG n = 0;
  for (LONG i = 0; i < existing; ++i) list[n++] = old[i];
  // The search covers everything added so far, so an id repeated within `ids` is also dropped.
  for (LONG i = 0; i < count; ++i) {
    bool seen = false;
    for (LONG j = 0; j < n && !seen; ++j) seen = list[j] == ids[i];
    if (!seen) list[n++] = ids[i];
  }
  // The context receives the list, which is therefore not freed here. This comes last because
  // `old` is read from the context above.
  CtxSetChanges(context, 1, list, CtxGetItem(context));
}

BOOL RefreshStampList(HWND page) {
  UiSession* ui = GetUiSession(page);
  if (!ui || !ui->model) return FALSE;
  // The page holds one reference to the list of 298: let it go, build the
  // list again from the store, and give the page's option states its size.
  KeyedList* states = GetOptionStateTable(page);
  if (states) FreeOptionStateList(kList, states, page);
  ReleaseOptionList(page, kList);
  OptionItemList* list = nullptr;
  if (AcquireOptionList(page, GetResourceModule(), ui->model, kList, 0, nullptr, &list) != 0 || !list) return FALSE;
  // The option states are sized by the item count, so they can only be created once the new list
  // exists.
  return CreateOptionStateList(page, kList, ItemListCount(list)) >= 0;
}

void ApplyStampEdit(HWND page, CallbackContext* context) {
  UiSession* ui = GetUiSession(page);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!ui || !CtxGetSettingsBuffers(context, &settings, &printerData)) return;
  auto* devmode = reinterpret_cast<PDEVMODEW>(settings);
  StampRecord record{};
  // A stamp without a name means the document carries none, so there is nothing to reconcile.
  if (!ReadStampEntry(page, ui->model, devmode, printerData, &record) || !record.name[0]) return;
  const WORD compared = CompareStoredStamp(ui->printer, &record, ui->model);
  if (compared == STAMP_OK) return;
  if (compared == STAMP_NOT_STORED) {
    // STAMP_OK here means the name can be added to the store, not that it is already there; the
    // dialogs' OK handler reads the result the same way, next to STAMP_FULL and STAMP_TAKEN.
    if (StampExists(ui->printer, record.name, ui->model) == STAMP_OK) {
      StampMessage(page, IDS_STAMP_ADDED, nullptr, MB_OK | MB_ICONWARNING);
      if (SaveStamp(ui->printer, &record, ui->model) == STAMP_OK) RefreshStampList(page);
    } else {
      StampMessage(page, IDS_STAMP_NOT_STORED, nullptr, MB_OK | MB_ICONWARNING);
      // The stamp cannot be added, so the document gives it up: its name and text become empty.
      WriteStampEntry(nullptr, page, STAMP_LOAD_CLEARED, ui->model, devmode, printerData);
    }
    return;
  }
  if (compared == STAMP_DIFFERENT) {
    // OK keeps the document's version and overwrites the stored one; any other answer reloads the
    // stored stamp of that name into the settings.
    if (StampMessage(page, IDS_STAMP_DIFFERS, nullptr, MB_OKCANCEL | MB_ICONWARNING) == IDOK)
      SaveStamp(ui->printer, &record, ui->model);
    else
      WriteStampEntry(record.name, page, STAMP_LOAD_USER, ui->model, devmode, printerData);
  }
}
