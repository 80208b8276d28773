// The check of all defaults against the model's conflict rules, run by the
// user interface in a loop while it answers 2.
#include <cstring>

#include "default-internal.h"
#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"

namespace {

// Checks the default of one setting after another against the conflict rules, walking the
// descriptor groups in order and stopping at the first conflict it has to report, so that the
// caller can change that setting and call again. The check list and *lastId carry what is known
// from call to call: a setting reported twice in a row is entered in the list, and later walks
// pass over it. A walk that gets to the end still fails when a listed setting conflicted during
// it, and a message box names that setting.
constexpr UINT kDefaultConflictText = 389;
constexpr int kDefaultConflictChars = 108;

CheckListEntry* FindEntry(CheckList* list, WORD id) {
  for (CheckListEntry& entry : list->entries)
    if (entry.settingId == id) return &entry;
  return nullptr;
}

// Setting id 0 marks an unused entry, which works because AllocCheckList hands out zero-filled
// memory. Null means the list is full.
CheckListEntry* FreeEntry(CheckList* list) { return FindEntry(list, 0); }

// The box that names a setting whose default keeps conflicting.
void ShowRepeatedConflict(HMODULE resources, HWND parent, WORD id) {
  WCHAR suffix[kDefaultConflictChars] = {};
  if (!resources || LoadStringW(resources, kDefaultConflictText, suffix, kDefaultConflictChars) <= 0) return;
  // Room enough: 10 characters of prefix, at most 4 hex digits, at most 107 characters of suffix
  // and the terminator make 122.
  WCHAR text[160];
  wsprintfW(text, u"DDMID = 0x%0x%s", id, suffix);
  MessageBoxW(parent, text, u"Default Set Err", MB_OK | MB_ICONERROR);
}

}  // namespace

CheckList* AllocCheckList() { return static_cast<CheckList*>(GlobalAlloc(GPTR, sizeof(CheckList))); }

int CheckDefaultsAgainstModel(HMODULE resources, HANDLE printer, ModelHandle* model, PDEVMODEW settings,
                              LPVOID printerData, LPWORD* conflictingIds, HWND parent, CheckList* checkList,
                              WORD* lastId) {
  if (conflictingIds) *conflictingIds = nullptr;
  if (!model || !settings || !printerData || !checkList || !lastId) return DEFAULTS_FAILED;
  // Marks belong to one walk while the ids stay, so a listed setting that has stopped conflicting
  // no longer fails the check at the end.
  for (CheckListEntry& entry : checkList->entries) entry.mark = 0;
  const ConflictContext context{model->model, model->partner, settings, printerData};

  LPWSTR stampNames = nullptr;
  bool stampNamesRead = false;
  int result = DEFAULTS_PASS;
  for (DWORD group = 0; group < SETTING_GROUP_COUNT && result == DEFAULTS_PASS; ++group) {
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0;
    if (!GetSettingGroup(group, &descriptors, &count, nullptr)) continue;
    for (WORD i = 0; i < count && result == DEFAULTS_PASS; ++i) {
      const WORD id = descriptors[i].id;
      LPVOID names = nullptr;
      if (id == 298) {
        // The flag is kept apart from the pointer so that a failed read is not tried again.
        if (!stampNamesRead) stampNames = ReadStampNames(printer, model);
        stampNamesRead = true;
        if (!stampNames) continue;
        names = stampNames;
      }
      OptionListSource source{};
      OptionItemList* list = BuildListHead(model, id, nullptr, names, settings, &source);
      if (!list) continue;  // a setting without a list
      WORD listKind = list->listKind;
      ItemListFree(list);

      WORD type = 0;
      DWORD length = 0;
      SETTING_VALUE value = 0;
      if (DeviceDataGetValue(id, settings, printerData, &type, &length, &value) != DEVICE_DATA_OK) {
        result = DEFAULTS_FAILED;
        break;
      }
      if (listKind == 0) {
        result = DEFAULTS_FAILED;
        break;
      }
      // Ranges and free texts have no options to check, but their value was read above, so an
      // unreadable one still fails the whole check.
      if (listKind == OPTION_LIST_RANGE || listKind == OPTION_LIST_TEXT) continue;

      ConflictList* verdict = AllocConflictList();
      LPWORD ids = nullptr;
      LPCVOID newValue = type == SETTING_TYPE_TEXT ? reinterpret_cast<LPCVOID>(static_cast<ULONG_PTR>(value))
                                                   : static_cast<LPCVOID>(&value);
      WORD status = verdict ? CheckConflicts(CONFLICT_MODE_CHECK, printer, model, &context, nullptr, id, type,
                                             newValue, verdict, &ids, 0)
                            : CONFLICT_NO_MEMORY;
      // The kind has to be read before the verdict is freed. Without a verdict the status is
      // CONFLICT_NO_MEMORY, so the null pointer is not followed.
      bool conflict = status == CONFLICT_OK && verdict->kind != 0;
      FreeConflictList(verdict);
      if (status != CONFLICT_OK) {
        result = DEFAULTS_FAILED;
        break;
      }
      if (!conflict) {
        if (ids) GlobalFree(ids);
        continue;
      }
      if (CheckListEntry* entry = FindEntry(checkList, id)) {
        // Conflicting again after it was reset: remembered for the message.
        entry->mark = 1;
        if (ids) GlobalFree(ids);
        continue;
      }
      // The first report of a setting stores its id in *lastId, the second in a row also enters it
      // in the list, and from the third walk on the branch above skips it.
      if (id == *lastId) {
        CheckListEntry* entry = FreeEntry(checkList);
        if (!entry) {
          if (ids) GlobalFree(ids);
          result = DEFAULTS_FAILED;
          break;
        }
        entry->settingId = id;
        entry->mark = 1;
      }
      *lastId = id;
      if (conflictingIds)
        *conflictingIds = ids;
      else if (ids)
        GlobalFree(ids);
      result = DEFAULTS_CONFLICT;
    }
  }
  if (stampNames) GlobalFree(stampNames);
  if (result != DEFAULTS_PASS) return result;

  for (const CheckListEntry& entry : checkList->entries) {
    if (entry.settingId && entry.mark) {
      ShowRepeatedConflict(resources, parent, entry.settingId);
      return DEFAULTS_FAILED;
    }
  }
  return DEFAULTS_PASS;
}
