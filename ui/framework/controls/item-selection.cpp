// The selection model: descriptor access, the selection record of each
// control in each window, the option lists shared by the session's windows
// (reference-counted) and the option states of each window.
#include <windows.h>

#include <algorithm>

#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/option-items.h"
#include "kemaro/drvcore/preset-config.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"

namespace {

// The window is the second half of the key for selections and option states, so one control can
// have separate records in two windows. The option list cache uses 0 there, because its lists are
// shared.
ULONGLONG WindowKey(HWND window) { return static_cast<ULONGLONG>(reinterpret_cast<ULONG_PTR>(window)); }

// Controls without a window (id -3) are told apart by their descriptor.
ULONGLONG SelectionKey(const ControlDescriptor* item) {
  if (item->controlId == ITEM_NO_CONTROL) return static_cast<ULONGLONG>(reinterpret_cast<ULONG_PTR>(item));
  // The cast through ULONG keeps a negative id from being extended to 64 bits: -1 becomes
  // 0xFFFFFFFF. RemoveItemSelection builds its key the same way, and the two must agree.
  return static_cast<ULONG>(item->controlId);
}

SheetSession* SheetOf(HWND window) { return window ? GetSheetSession(window) : nullptr; }

KeyedList* OptionCacheOf(HWND window) {
  UiSession* ui = window ? GetUiSession(window) : nullptr;
  return ui ? GetOptionListCache(ui) : nullptr;
}

// Pseudo settings get neither an option list nor a state record, so building and releasing must
// both skip them to keep the references balanced.
bool IsPseudoSetting(WORD id) { return id >= PSEUDO_SETTING_FIRST; }

// Frees the memory alone. The record must have been taken out of its table before, or not have
// been put there.
void FreeSelection(ItemSelection* record) {
  if (!record) return;
  if (record->entries) GlobalFree(record->entries);
  GlobalFree(record);
}

// Also used for an entry whose allocation broke off midway, which is why the loop trusts
// entry->count and not the number of options wanted.
void FreeStateEntry(OptionStateEntry* entry) {
  if (!entry) return;
  FreeConflictList(entry->own);
  if (entry->options) {
    for (LONG i = 0; i < entry->count; ++i) FreeConflictList(entry->options[i]);
    GlobalFree(entry->options);
  }
  GlobalFree(entry);
}

OptionListCacheEntry* FindCacheEntry(KeyedList* cache, WORD settingId) {
  return static_cast<OptionListCacheEntry*>(KeyedListFind(cache, settingId, 0));
}

// The active setting's code index, or -1.
LONG ActiveIndex(HWND window, const ControlDescriptor* item) { return GetItemSelection(window, item); }

}  // namespace

// ---- descriptors ------------------------------------------------------------------

LONG GetItemControlId(const ControlDescriptor* item) { return item ? item->controlId : 0; }

// -1 for a missing descriptor or settings array lets the loops that count up from 0 simply not
// run.
LONG GetItemSettingCount(const ControlDescriptor* item) {
  if (!item || !item->settings) return -1;
  return item->settingCount;
}

// An index of -1, as given for a control without an active setting, yields null, so callers can
// pass ActiveIndex straight in.
const DWORD* GetItemSettingCode(const ControlDescriptor* item, LONG n) {
  LONG count = GetItemSettingCount(item);
  if (n < 0 || n >= count) return nullptr;
  return &item->settings[n];
}

LPVOID GetItemParams(const ControlDescriptor* item) { return item ? item->params : nullptr; }

ULONGLONG GetItemControlType(const ControlDescriptor* item) { return item ? item->controlType : 0; }

const ControlDescriptor* GetItemAt(const ItemTable* table, LONG n) {
  if (!table || !table->controls || n < 0 || n >= table->count) return nullptr;
  return &table->controls[n];
}

// Controls without a window share ITEM_NO_CONTROL, so a search for that id ends at the first of
// them.
const ControlDescriptor* FindItemInTable(const ControlDescriptor* controls, LONG count, LONG controlId) {
  if (!controls) return nullptr;
  for (LONG i = 0; i < count; ++i)
    if (controls[i].controlId == controlId) return &controls[i];
  return nullptr;
}

const ControlDescriptor* FindItemByControlId(HWND window, LONG dialogIndex, LONG controlId) {
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  if (!GetPageItemTable(window, dialogIndex, &controls, &count)) return nullptr;
  return FindItemInTable(controls, count, controlId);
}

// The position is set to 0 even when nothing is found, so the return value has to be checked
// before it is used.
BOOL FindItemSetting(const ControlDescriptor* item, WORD settingId, LONG* position) {
  if (position) *position = 0;
  LONG count = GetItemSettingCount(item);
  for (LONG i = 0; i < count; ++i)
    if (ITEM_CODE_SETTING(item->settings[i]) == settingId) {
      if (position) *position = i;
      return TRUE;
    }
  return FALSE;
}

const ControlDescriptor* FindSiblingItemOfType(CallbackContext* context, HWND window, const ControlDescriptor* item,
                                               ULONGLONG controlType) {
  if (!context || !item) return nullptr;
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  if (!GetPageItemTable(window ? window : context->window, context->dialogIndex, &controls, &count)) return nullptr;
  // Siblings are controls that point to the same settings array. Two arrays with equal contents do
  // not make them siblings.
  for (LONG i = 0; i < count; ++i)
    if (&controls[i] != item && controls[i].settings == item->settings && controls[i].controlType == controlType)
      return &controls[i];
  return nullptr;
}

// The length of the array is not known here, so n must lie within the records that params points
// to.
const void* GetSubDialogRecord(LPVOID params, LONG n) {
  if (!params || n < 0) return nullptr;
  return static_cast<const BYTE*>(params) + static_cast<size_t>(n) * sizeof(SubDialogRecord);
}

// ---- selection records -------------------------------------------------------------

KeyedList* GetSelectionTable(HWND window) {
  SheetSession* sheet = SheetOf(window);
  return sheet && sheet->tables ? sheet->tables->selections : nullptr;
}

KeyedList* GetOptionStateTable(HWND window) {
  SheetSession* sheet = SheetOf(window);
  return sheet && sheet->tables ? sheet->tables->optionStates : nullptr;
}

LONG CreateItemSelection(HWND window, const ControlDescriptor* item, KeyedList* selections) {
  if (!item || !selections) return -1;
  // Returns 0 for a new record, 2 for one that exists and -1 on failure. BuildItemSelections
  // relies on the 2 to avoid taking the references of a control twice.
  if (KeyedListFind(selections, SelectionKey(item), WindowKey(window))) return 2;
  auto record = static_cast<ItemSelection*>(GlobalAlloc(GPTR, sizeof(ItemSelection)));
  if (!record) return -1;
  record->controlId = item->controlId;
  record->active = ITEM_NO_ACTIVE;
  LONG count = GetItemSettingCount(item);
  // A control without settings still gets a record, with no entries, so it counts as built.
  record->count = count > 0 ? count : 0;
  if (record->count > 0) {
    record->entries =
        static_cast<ItemSelectionEntry*>(GlobalAlloc(GPTR, sizeof(ItemSelectionEntry) * record->count));
    if (!record->entries) {
      FreeSelection(record);
      return -1;
    }
    for (LONG i = 0; i < record->count; ++i) {
      // The allocation is zeroed, but 0 is a valid option index, so "no option" has to be written
      // explicitly. The value type stays 0 until ReadItemSettings fills it.
      record->entries[i].optionIndex = -1;
      record->entries[i].value.settingId = ITEM_CODE_SETTING(item->settings[i]);
    }
  }
  if (!KeyedListPushFront(selections, SelectionKey(item), WindowKey(window), record)) {
    FreeSelection(record);
    return -1;
  }
  return 0;
}

// Null means that the control has not been built in this window. The pointer stays valid until the
// control's selection is released.
ItemSelection* GetItemSelectionRecord(HWND window, const ControlDescriptor* item) {
  if (!item) return nullptr;
  return static_cast<ItemSelection*>(KeyedListFind(GetSelectionTable(window), SelectionKey(item), WindowKey(window)));
}

// Reaches controls by their id, so one without a window, which is filed under its descriptor's
// address, is not found. The option lists and states of the control are not released here.
BOOL RemoveItemSelection(HWND window, LONG controlId, KeyedList* selections) {
  auto record = static_cast<ItemSelection*>(
      KeyedListFind(selections, static_cast<ULONG>(controlId), WindowKey(window)));
  if (!record) return FALSE;
  KeyedListRemove(selections, static_cast<ULONG>(controlId), WindowKey(window));
  FreeSelection(record);
  return TRUE;
}

LONG GetItemSelection(HWND window, const ControlDescriptor* item) {
  // A control with a single setting needs no record for this answer, so it works before the page
  // is built as well.
  if (GetItemSettingCount(item) == 1) return 0;
  ItemSelection* record = GetItemSelectionRecord(window, item);
  return record ? record->active : -1;
}

BOOL SetItemSelection(HWND window, const ControlDescriptor* item, LONG n) {
  ItemSelection* record = GetItemSelectionRecord(window, item);
  // A position outside the record is refused and the active setting stays as it was.
  if (!record || n < 0 || n >= record->count) return FALSE;
  record->active = n;
  return TRUE;
}

LONG GetItemOptionIndexAt(HWND window, const ControlDescriptor* item, LONG n) {
  ItemSelection* record = GetItemSelectionRecord(window, item);
  if (!record || n < 0 || n >= record->count) return -1;
  return record->entries[n].optionIndex;
}

// -1 stands both for a control without an active setting and for a value that matches none of the
// options.
LONG GetSelectedOptionIndex(HWND window, const ControlDescriptor* item) {
  LONG active = ActiveIndex(window, item);
  if (active < 0) return -1;
  return GetItemOptionIndexAt(window, item, active);
}

// Returns 0 when no setting is active, so callers must treat 0 as "none" and not as an id.
WORD GetSelectedSettingId(HWND window, const ControlDescriptor* item) {
  const DWORD* code = GetItemSettingCode(item, ActiveIndex(window, item));
  return code ? ITEM_CODE_SETTING(*code) : 0;
}

// The result points into the selection record, so a later ReadItemSettings changes it in place and
// releasing the selection ends its life.
SettingValue* GetItemSettingValue(CallbackContext* context, const ControlDescriptor* item, LONG n) {
  if (!context) return nullptr;
  ItemSelection* record = GetItemSelectionRecord(context->window, item);
  if (!record || n < 0 || n >= record->count) return nullptr;
  return &record->entries[n].value;
}

SettingValue* GetSelectedSettingValue(HWND window, const ControlDescriptor* item) {
  ItemSelection* record = GetItemSelectionRecord(window, item);
  LONG active = ActiveIndex(window, item);
  if (!record || active < 0 || active >= record->count) return nullptr;
  return &record->entries[active].value;
}

BOOL GetSettingValueFields(const SettingValue* value, WORD* settingId, WORD* type, DWORD* size, SETTING_VALUE* data) {
  if (!value) return FALSE;
  if (settingId) *settingId = value->settingId;
  if (type) *type = value->valueType;
  if (size) *size = value->size;
  if (data) *data = value->value;
  return TRUE;
}

WORD GetSettingValueType(const SettingValue* value) { return value ? value->valueType : 0; }
LPVOID GetSettingValueData(SettingValue* value) { return value ? &value->value : nullptr; }
WORD GetSettingValueId(const SettingValue* value) { return value ? value->settingId : 0; }

// Gives the limits for a number typed into the control. The outputs are meaningful just when TRUE
// is returned.
BOOL GetItemValueRange(CallbackContext* context, const ControlDescriptor* item, LONG* minimum, LONG* maximum) {
  if (!context || !item || !minimum || !maximum) return FALSE;
  WORD id = GetSelectedSettingId(context->window, item);
  // The custom values of three combo boxes have ranges of their own; every
  // other control (a combo box too) takes its setting's option list.
  if (item->controlType == CONTROL_TYPE_COMBO) {
    switch (id) {
      case 306: *minimum = 7; *maximum = 600; return TRUE;
      case 359: *minimum = 5; *maximum = 24; return TRUE;
      case 385: *minimum = 50; *maximum = 240; return TRUE;
      default: break;
    }
  }
  const OptionItemList* list = GetOptionListOfSelection(context->window, item);
  if (!list) return FALSE;
  switch (list->listKind) {
    // This kind is numbered from 1, so a list of 12 options gives the range 1 to 12.
    case ITEM_LIST_ENUM_B:
      *minimum = 1;
      *maximum = list->count;
      return TRUE;
    case ITEM_LIST_RANGE:
    case ITEM_LIST_RANGE_SHORT: {
      const OptionItem* first = ItemListGet(list, 0);
      const OptionItem* second = ItemListGet(list, 1);
      if (!first || !second) return FALSE;
      // For ITEM_LIST_RANGE_SHORT the ends are read as SHORT, whatever value type the list names.
      WORD type = list->listKind == ITEM_LIST_RANGE ? list->valueType : SETTING_TYPE_SHORT;
      *minimum = ReadTypedInt(type, &first->value);
      *maximum = ReadTypedInt(type, &second->value);
      // A model's numeric range may list its default between its ends (the
      // setting check takes the first and the last option as the bounds);
      // a built-in range lists minimum, maximum and step.
      if (list->listKind == ITEM_LIST_RANGE && list->count >= 3) {
        const OptionItem* last = ItemListGet(list, list->count - 1);
        if (last) *maximum = std::max(*maximum, ReadTypedInt(type, &last->value));
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---- option lists --------------------------------------------------------------------

LONG AcquireOptionList(HWND window, HMODULE resources, ModelHandle* model, WORD settingId, LONG buildFlag,
                       LPVOID text, OptionItemList** list) {
  // Returns 0 with a reference held, -1 on failure and -2 when no list could be built. Each 0 must
  // be matched by one ReleaseOptionList.
  if (list) *list = nullptr;
  KeyedList* cache = OptionCacheOf(window);
  if (!cache || !model) return -1;
  if (OptionListCacheEntry* entry = FindCacheEntry(cache, settingId)) {
    // A cached list is handed out as it is. The build flag, text, model and current settings have
    // an effect solely for the call that first builds it.
    ++entry->references;
    if (list) *list = entry->list;
    return 0;
  }
  UiSession* ui = GetUiSession(window);
  LPBYTE settings = nullptr, printerData = nullptr;
  // The list is built from the window's current settings and the session's unit mode, so both
  // buffers must be available before the build.
  if (!GetWindowSettingsBuffers(window, &settings, &printerData)) return -1;
  DWORD flags[2] = {};
  GetUnitModeFlags(ui, flags);
  UnitSelector units{static_cast<BOOL>(flags[0]), static_cast<BOOL>(flags[1])};
  OptionItemList* built = BuildOptionList(ui->printer, model, settingId, resources,
                                          reinterpret_cast<LPVOID>(static_cast<LONG_PTR>(buildFlag)), text,
                                          reinterpret_cast<PDEVMODEW>(settings), printerData, &units);
  if (!built) return -2;
  auto entry = static_cast<OptionListCacheEntry*>(GlobalAlloc(GPTR, sizeof(OptionListCacheEntry)));
  // The cache takes over the list once its entry is linked. Until then both are released here, so
  // a failure leaves nothing behind.
  if (!entry || !KeyedListPushFront(cache, settingId, 0, entry)) {
    if (entry) GlobalFree(entry);
    ItemListFree(built);
    return -1;
  }
  entry->settingId = settingId;
  entry->list = built;
  // Starts with the caller's own reference. A second control or window that uses the setting
  // brings it to 2, and the list then survives the first release.
  entry->references = 1;
  if (list) *list = built;
  return 0;
}

BOOL ReleaseOptionList(HWND window, WORD settingId) {
  KeyedList* cache = OptionCacheOf(window);
  OptionListCacheEntry* entry = FindCacheEntry(cache, settingId);
  if (!entry) return FALSE;
  // The list is freed with its last reference. Pointers obtained from FindWindowOptionList or
  // GetItemSettingOptions are invalid from then on.
  if (--entry->references > 0) return TRUE;
  KeyedListRemove(cache, settingId, 0);
  ItemListFree(entry->list);
  GlobalFree(entry);
  return TRUE;
}

// Lends the list without adding a reference, so it may be used while some control still holds one.
// Null also covers a setting for which no list could be built.
OptionItemList* FindWindowOptionList(HWND window, WORD settingId) {
  OptionListCacheEntry* entry = FindCacheEntry(OptionCacheOf(window), settingId);
  return entry ? entry->list : nullptr;
}

OptionItemList* FindOptionList(CallbackContext* context, WORD settingId) {
  return context ? FindWindowOptionList(context->window, settingId) : nullptr;
}

OptionItemList* GetOptionListOfItemSetting(HWND window, const ControlDescriptor* item, LONG n) {
  const DWORD* code = GetItemSettingCode(item, n);
  return code ? FindWindowOptionList(window, ITEM_CODE_SETTING(*code)) : nullptr;
}

// Follows the active setting, so the same control can give a different list after
// UpdateItemSelections or SetItemSelection.
OptionItemList* GetOptionListOfSelection(HWND window, const ControlDescriptor* item) {
  LONG active = ActiveIndex(window, item);
  return active < 0 ? nullptr : GetOptionListOfItemSetting(window, item, active);
}

OptionItem* GetItemSettingOptions(HWND window, const ControlDescriptor* item) {
  OptionItemList* list = GetOptionListOfSelection(window, item);
  return list ? list->items : nullptr;
}

// The value must be a slot of the given type, with a number stored in that type's width as
// StoreTypedValue does it. The first of several equal options is returned, and -1 if there is
// none.
LONG FindOptionIndex(const OptionItemList* list, LPCVOID value, WORD type) {
  if (!list || !value || !list->items) return -1;
  for (LONG i = 0; i < list->count; ++i)
    if (CompareTypedValues(type, &list->items[i].value, value) == 0) return i;
  return -1;
}

// ---- option states -----------------------------------------------------------------------

LONG CreateOptionStateList(HWND window, WORD settingId, LONG optionCount) {
  // Returns 0 for a new record, 2 if this window already has one for the setting, and -1 on
  // failure. With an option count of 0 just the setting's own state is created.
  KeyedList* table = GetOptionStateTable(window);
  if (!table || optionCount < 0) return -1;
  if (KeyedListFind(table, settingId, WindowKey(window))) return 2;
  auto entry = static_cast<OptionStateEntry*>(GlobalAlloc(GPTR, sizeof(OptionStateEntry)));
  if (!entry) return -1;
  entry->settingId = settingId;
  entry->own = AllocConflictList();
  bool ok = entry->own != nullptr;
  if (ok && optionCount > 0) {
    entry->options = static_cast<ConflictList**>(GlobalAlloc(GPTR, sizeof(ConflictList*) * optionCount));
    ok = entry->options != nullptr;
    for (LONG i = 0; ok && i < optionCount; ++i) {
      entry->options[i] = AllocConflictList();
      if (!entry->options[i]) ok = false;
      // The count moves along with the loop so that a failure can be undone. If the third
      // allocation fails it stands at 3, and FreeStateEntry releases the two lists made before it.
      entry->count = i + 1;
    }
  }
  if (!ok || !KeyedListPushFront(table, settingId, WindowKey(window), entry)) {
    FreeStateEntry(entry);
    return -1;
  }
  return 0;
}

// State records are not reference-counted. When several controls of a window share a setting, the
// first release frees the record and the later ones return FALSE.
BOOL FreeOptionStateList(WORD settingId, KeyedList* table, HWND window) {
  auto entry = static_cast<OptionStateEntry*>(KeyedListFind(table, settingId, WindowKey(window)));
  if (!entry) return FALSE;
  KeyedListRemove(table, settingId, WindowKey(window));
  FreeStateEntry(entry);
  return TRUE;
}

OptionStateEntry* GetOptionStateList(HWND window, WORD settingId) {
  return static_cast<OptionStateEntry*>(KeyedListFind(GetOptionStateTable(window), settingId, WindowKey(window)));
}

// Reports the state the windows should show: a preset from the model decides first, and the result
// of the last evaluation applies when no preset flag does.
BOOL GetSettingState(HWND window, WORD settingId, WORD* state, DWORD* reason) {
  UiSession* ui = window ? GetUiSession(window) : nullptr;
  WORD flags = 0;
  if (ui && ui->model && GetPresetFlags(settingId, ui->model->presets, &flags)) {
    WORD preset = 0xFFFF;
    // The order settles a conflict between the flags: with both hide and show set, the setting is
    // hidden.
    if (flags & PRESET_FLAG_HIDE)
      preset = ITEM_STATE_HIDDEN;
    else if (flags & PRESET_FLAG_DIMOUT)
      preset = ITEM_STATE_DISABLED;
    else if (flags & PRESET_FLAG_SHOW)
      preset = ITEM_STATE_NORMAL;
    // 0xFFFF means that none of the three flags was set. A preset state is returned with reason 0,
    // since it does not come from the conflict check.
    if (preset != 0xFFFF) {
      if (state) *state = preset;
      if (reason) *reason = 0;
      return TRUE;
    }
  }
  OptionStateEntry* entry = GetOptionStateList(window, settingId);
  if (!entry || !entry->own) return FALSE;
  if (state) *state = static_cast<WORD>(entry->own->kind);
  if (reason) *reason = entry->own->paperBits;
  return TRUE;
}

// Writes beneath the presets, so GetSettingState keeps answering with a preset while one applies.
// The next evaluation of the setting overwrites the value.
BOOL SetSettingState(HWND window, WORD settingId, WORD state) {
  OptionStateEntry* entry = GetOptionStateList(window, settingId);
  if (!entry || !entry->own) return FALSE;
  entry->own->kind = static_cast<SHORT>(state);
  return TRUE;
}

// Reads the record of a single option. Presets are not consulted here, as they apply to the
// setting as a whole.
BOOL GetOptionStateInfo(HWND window, WORD settingId, LONG n, WORD* state, DWORD* reason) {
  OptionStateEntry* entry = GetOptionStateList(window, settingId);
  if (!entry || n < 0 || n >= entry->count || !entry->options[n]) return FALSE;
  if (state) *state = static_cast<WORD>(entry->options[n]->kind);
  if (reason) *reason = entry->options[n]->paperBits;
  return TRUE;
}

BOOL SetOptionState(HWND window, WORD settingId, LONG n, WORD state) {
  OptionStateEntry* entry = GetOptionStateList(window, settingId);
  if (!entry || n < 0 || n >= entry->count || !entry->options[n]) return FALSE;
  entry->options[n]->kind = static_cast<SHORT>(state);
  return TRUE;
}

// A control without an active setting has no state, so the outputs are left untouched and FALSE is
// returned.
BOOL GetSelectionSettingState(HWND window, const ControlDescriptor* item, WORD* state, DWORD* reason) {
  WORD id = GetSelectedSettingId(window, item);
  return id ? GetSettingState(window, id, state, reason) : FALSE;
}

// Reads the evaluated record directly, so unlike GetSelectionSettingState it shows the checker's
// result even where a preset overrides the state.
BOOL GetSelectionConflictInfo(HWND window, const ControlDescriptor* item, SHORT* kind, WORD* paperBits) {
  OptionStateEntry* entry = GetOptionStateList(window, GetSelectedSettingId(window, item));
  if (!entry || !entry->own) return FALSE;
  if (kind) *kind = entry->own->kind;
  if (paperBits) *paperBits = entry->own->paperBits;
  return TRUE;
}

// Looks up the option for the value now in the working settings, not the one in a selection
// record. It therefore already reflects a change that ReadItemSettings has not yet copied.
BOOL GetCurrentOptionItem(CallbackContext* context, WORD settingId, OptionItem** item) {
  if (item) *item = nullptr;
  if (!context || !item) return FALSE;
  OptionItemList* list = FindOptionList(context, settingId);
  if (!list) return FALSE;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE raw = 0;
  if (DeviceDataGetValue(settingId, reinterpret_cast<PDEVMODEW>(context->settings), context->printerData, &type,
                         &length, &raw) != DEVICE_DATA_OK)
    return FALSE;
  // The number is brought into its type's width before the comparison, just as
  // UpdateItemSelections does, so both find the same option.
  SETTING_VALUE slot = 0;
  if (type == SETTING_TYPE_TEXT) {
    slot = raw;
  } else if (!StoreTypedValue(type, &slot, &raw)) {
    return FALSE;
  }
  LONG index = FindOptionIndex(list, &slot, type);
  if (index < 0) return FALSE;
  *item = ItemListGet(list, index);
  return *item != nullptr;
}

// The text belongs to the cached option list. It is lent to the caller and may be used while that
// list is held.
BOOL GetSettingValueText(CallbackContext* context, WORD settingId, LPCWSTR* text) {
  if (text) *text = nullptr;
  OptionItem* item = nullptr;
  if (!text || !GetCurrentOptionItem(context, settingId, &item)) return FALSE;
  *text = item->text;
  return TRUE;
}

// ---- per-control data ----------------------------------------------------------------------

namespace {
KeyedList* DataList(HWND window, LONG kind) {
  SheetSession* sheet = SheetOf(window);
  // There is one list for each of the kinds 0 to 2; another kind, or a window without a sheet,
  // gives null.
  if (!sheet || kind < 0 || kind > 2) return nullptr;
  return sheet->controlData[kind];
}
}  // namespace

// A stored null pointer and a missing entry look the same to the caller.
LPVOID FindControlData(HWND window, LONG kind, LONG controlId, ULONGLONG key) {
  auto entry = static_cast<ControlDataEntry*>(KeyedListFind(DataList(window, kind), static_cast<ULONG>(controlId), key));
  return entry ? entry->data : nullptr;
}

// Returns 0 when added, 2 when the key is taken and -1 on failure. The pointer is kept without a
// copy, and unless 0 is returned the data stays with the caller.
LONG AddControlData(HWND window, LONG kind, LONG controlId, ULONGLONG key, LPVOID data) {
  KeyedList* list = DataList(window, kind);
  if (!list) return -1;
  if (KeyedListFind(list, static_cast<ULONG>(controlId), key)) return 2;
  auto entry = static_cast<ControlDataEntry*>(GlobalAlloc(GPTR, sizeof(ControlDataEntry)));
  if (!entry) return -1;
  entry->controlId = controlId;
  entry->data = data;
  if (!KeyedListPushFront(list, static_cast<ULONG>(controlId), key, entry)) {
    GlobalFree(entry);
    return -1;
  }
  return 0;
}

// Frees the entry but not the data it points to. A caller that owns the data has to fetch it with
// FindControlData before this call.
BOOL RemoveControlData(HWND window, LONG kind, LONG controlId, ULONGLONG key) {
  KeyedList* list = DataList(window, kind);
  auto entry = static_cast<ControlDataEntry*>(KeyedListFind(list, static_cast<ULONG>(controlId), key));
  if (!entry) return FALSE;
  KeyedListRemove(list, static_cast<ULONG>(controlId), key);
  GlobalFree(entry);
  return TRUE;
}

// ---- building and releasing a dialog's records -------------------------------------------------

void ReleaseItemSelections(CallbackContext* context, ControlDescriptor* controls, LONG count) {
  // Undoes BuildItemSelections for the given controls. The selection record is the proof that a
  // control holds references, so a second call finds no record and drops nothing twice.
  if (!context || !context->window || !controls) return;
  HWND window = context->window;
  KeyedList* selections = GetSelectionTable(window);
  KeyedList* states = GetOptionStateTable(window);
  for (LONG i = 0; i < count; ++i) {
    const ControlDescriptor* item = &controls[i];
    ItemSelection* record = GetItemSelectionRecord(window, item);
    if (!record) continue;  // never built: nothing of it is held
    KeyedListRemove(selections, SelectionKey(item), WindowKey(window));
    FreeSelection(record);
    // The ids are taken from the descriptor, because the record with its copy of them has just
    // been freed.
    for (LONG n = 0; n < GetItemSettingCount(item); ++n) {
      WORD id = ITEM_CODE_SETTING(item->settings[n]);
      if (IsPseudoSetting(id)) continue;
      ReleaseOptionList(window, id);
      FreeOptionStateList(id, states, window);
    }
  }
}

BOOL BuildItemSelections(CallbackContext* context, ControlDescriptor* controls, LONG count) {
  // Gives each control its selection record, a reference to each option list and the state
  // records. Either the whole page is built or the controls passed in are released again.
  if (!context || !context->window || !controls) return FALSE;
  HWND window = context->window;
  KeyedList* selections = GetSelectionTable(window);
  UiSession* ui = GetUiSession(window);
  if (!selections || !ui) return FALSE;
  HMODULE resources = GetResourceModule();
  for (LONG i = 0; i < count; ++i) {
    const ControlDescriptor* item = &controls[i];
    LONG created = CreateItemSelection(window, item, selections);
    if (created == 2) continue;  // built already: its references are held
    if (created != 0) {
      // Passing i as the count releases the controls before this one. The failed control holds
      // nothing yet.
      ReleaseItemSelections(context, controls, i);
      return FALSE;
    }
    LONG n = 0;
    bool ok = true;
    for (; n < GetItemSettingCount(item); ++n) {
      WORD id = ITEM_CODE_SETTING(item->settings[n]);
      if (IsPseudoSetting(id)) continue;
      OptionItemList* list = nullptr;
      LONG acquired = AcquireOptionList(window, resources, context->model ? context->model : ui->model, id, 0, nullptr,
                                        &list);
      // No list could be built for this setting. It stays in the selection record without list or
      // states, and UpdateItemSelections and EvaluateItemConstraints pass over it.
      if (acquired == -2) continue;
      if (acquired != 0) {
        ok = false;
        break;
      }
      // Ranges and empty lists get 0 options, so just the setting's own state is created for them.
      LONG options = (list->listKind == ITEM_LIST_ENUM_A || list->listKind == ITEM_LIST_ENUM_B ||
                      list->listKind == ITEM_LIST_SOURCES) &&
                             list->count > 0
                         ? list->count
                         : 0;
      // A result of 2 is fine: another control of the window has the same setting and shares its
      // states. The list reference taken above is still this control's own.
      if (CreateOptionStateList(window, id, options) < 0) {
        ReleaseOptionList(window, id);
        ok = false;
        break;
      }
    }
    if (!ok) {
      // What this control holds (its settings before the failing one), then
      // the controls before it.
      for (LONG k = 0; k < n; ++k) {
        WORD id = ITEM_CODE_SETTING(item->settings[k]);
        if (IsPseudoSetting(id)) continue;
        ReleaseOptionList(window, id);
        FreeOptionStateList(id, GetOptionStateTable(window), window);
      }
      // This control is undone by hand, because ReleaseItemSelections would go through all its
      // settings. It would then give up references for the settings from the failing one onwards,
      // which were not acquired here and may belong to other controls.
      ItemSelection* record = GetItemSelectionRecord(window, item);
      KeyedListRemove(selections, SelectionKey(item), WindowKey(window));
      FreeSelection(record);
      ReleaseItemSelections(context, controls, i);
      return FALSE;
    }
  }
  return TRUE;
}
