// Controls of the settings pages and dialogs: the static descriptors of the
// item tables, the run-time selection model of each control (its settings'
// current values and which of them it shows), the shared option lists and
// the per-window option states, and the refresh / change / apply cycle
// through which controls change the working settings.
//
// Every page and dialog is a table of ControlDescriptor rows. A control never
// writes a setting itself: its handler asks ApplyItemChange, marks the
// callback context pending with the changed list, and the dispatcher then
// runs RevalidatePage.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/conflict-checker.h>
#include <kemaro/drvcore/option-items.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/keyed-list.h"

struct CallbackContext;
struct ControlDescriptor;
struct ModelHandle;
struct UiSession;

// ---- constants ------------------------------------------------------------------

// "No window", "no string", "no selection".
#define ITEM_NO_CONTROL (-3)
#define ITEM_NO_STRING (-3)
#define ITEM_NO_ACTIVE (-6)
#define DIALOG_INDEX_NONE (-4)

// Control types.
#define CONTROL_TYPE_NONE 0
#define CONTROL_TYPE_COMBO 1
#define CONTROL_TYPE_LIST 2
#define CONTROL_TYPE_NUMERIC_EDIT 4
#define CONTROL_TYPE_RADIO 5
#define CONTROL_TYPE_PUSH_BUTTON 6
#define CONTROL_TYPE_CHECK_BOX 7
#define CONTROL_TYPE_SCROLL_BAR 8
#define CONTROL_TYPE_UP_DOWN 9
#define CONTROL_TYPE_STATIC_TEXT 10
#define CONTROL_TYPE_FILE_NAME 11
#define CONTROL_TYPE_TRACKBAR 12
#define CONTROL_TYPE_COLOUR_BUTTON 13
#define CONTROL_TYPE_GROUP 14

// Flags in the high 16 bits of a setting code.
#define ITEM_CODE_EVALUATE_ON_ACTIVATE 0x10000u  // every option's constraints at PSN_SETACTIVE
#define ITEM_CODE_EVALUATE_ON_CHANGE 0x20000u    // the current option's constraints after a change
#define ITEM_CODE_EVALUATE_BOTH 0x30000u
#define ITEM_CODE_SETTING(code) (static_cast<WORD>((code) & 0xFFFFu))
#define ITEM_CODE_FLAGS(code) (static_cast<WORD>(((code) >> 16) & 0xFFFFu))

// Evaluation modes (the flag bits above, shifted down).
#define EVALUATE_ON_ACTIVATE 1
#define EVALUATE_ON_CHANGE 2

// Descriptor flags (the word `flags` points to).
#define ITEM_FLAG_READONLY_UNTOUCHED 0x1  // read-only display leaves the control as it is
#define ITEM_FLAG_NO_DEFAULTS 0x2         // restoring the page's defaults skips it
#define ITEM_FLAG_READONLY_SHOW_ONLY 0x4  // read-only display shows or hides, keeps enabled state

// Settings from this id up are pseudo settings of the interface (buttons,
// groups, placeholders); they are never read from or written to the buffers.
#define PSEUDO_SETTING_FIRST 0x9000
#define PSEUDO_SETTING_LAST_LABELLED 0x9028
#define PSEUDO_SETTING_NO_LABEL 0x9029
#define PSEUDO_SETTING_ID_TEXT 36887
#define PSEUDO_SETTING_NONE 36905

// Setting and option states.
#define ITEM_STATE_NORMAL 0
#define ITEM_STATE_DISABLED 1
#define ITEM_STATE_HIDDEN 6
#define ITEM_STATE_SHOWN_DISABLED 15

// Option list kinds as the selection model reads them.
#define ITEM_LIST_NONE 0
#define ITEM_LIST_ENUM_A 1
#define ITEM_LIST_ENUM_B 2
#define ITEM_LIST_SOURCES 5  // the options of a paper-source setting (13, 265, 389): enumerated as well
#define ITEM_LIST_RANGE 4
#define ITEM_LIST_RANGE_SHORT 6

// Results of ApplyItemChange.
#define ITEM_CHANGE_CHANGED 1
#define ITEM_CHANGE_REFUSED 2
#define ITEM_CHANGE_UNCHANGED 3
#define ITEM_CHANGE_ERROR (-1)

// Resource strings of the labels.
#define IDS_LABEL_SUFFIX 466
#define IDS_BUTTON_LABEL_SUFFIX 477

// ---- records ----------------------------------------------------------------------

// Control handlers (ControlHandler of callback-context.h): a per-control
// handler replaces its type handler and reaches it through CtxGetTypeHandler.

// One control of a page or dialog (static, in its dialog's ItemTable).
struct ControlDescriptor {
  LONG controlId;         // dialog control id; ITEM_NO_CONTROL: no window
  LONG settingCount;      // -1: none
  const DWORD* settings;  // low 16 bits setting id, high 16 bits ITEM_CODE_* flags
  ULONGLONG controlType;  // CONTROL_TYPE_*
  ControlHandler handler; // the per-control handler, or null
  LPVOID params;          // the control type's parameter block, or null
  LONG labelId;           // control id of the label window, ITEM_NO_CONTROL none
  LONG accessKeyId;       // string id of the label's access key, ITEM_NO_STRING none
  const DWORD* flags;     // ITEM_FLAG_* word, or null
};
static_assert(sizeof(ControlDescriptor) == 56, "a control row is 56 bytes");

// The controls of one dialog.
struct ItemTable {
  ControlDescriptor* controls;
  LONG count;
  DWORD helpContext;        // the page's help topic (PSN_HELP)
  const LONG* helpMap;      // pairs {control id, help id}, ended by control id 0
  const LONG* readOnlyList; // control ids ended by -3, or null
  LONG rebuild;             // 0 after WM_INITDIALOG, 1 after PSN_APPLY
};

// The cached value of one setting of one control.
struct SettingValue {
  WORD settingId;
  WORD valueType;      // SETTING_TYPE_*
  DWORD size;          // bytes of the value
  SETTING_VALUE value; // the value, or a pointer to a text or record inside the working buffers
};
static_assert(sizeof(SettingValue) == 16, "a setting value is 16 bytes");

struct ItemSelectionEntry {
  LONG optionIndex;  // option of the current value, -1 when not in the list
  SettingValue value;
};

// One per control and window, in the selection table of the window's sheet
// session (keyed by control id and window).
struct ItemSelection {
  LONG controlId;
  LONG active;  // index of the setting code shown now; ITEM_NO_ACTIVE none
  LONG count;   // entries
  ItemSelectionEntry* entries;  // owned, one per setting code
};

// One per setting in the UI session's option-list cache (keyed by setting id).
struct OptionListCacheEntry {
  DWORD settingId;
  OptionItemList* list;
  LONG references;
};

// One per setting in a sheet session's option-state table (keyed by setting
// id): the setting's own state and one per option.
struct OptionStateEntry {
  DWORD settingId;
  ConflictList* own;
  ConflictList** options;  // owned array of `count` lists
  LONG count;
};

// The parameter block of a radio button or check box of the framework's own
// option types: the option value the button stands for (a check box: the
// value when checked; unchecked is 0).
struct RadioButtonParams {
  LONG value;
};

// Per-control data (kinds 0, 1, 2 of the sheet session's data lists).
struct ControlDataEntry {
  LONG controlId;
  LPVOID data;  // owned by the control's handler
};

// ---- descriptors and tables ------------------------------------------------------

LONG GetItemControlId(const ControlDescriptor* item);
LONG GetItemSettingCount(const ControlDescriptor* item);
const DWORD* GetItemSettingCode(const ControlDescriptor* item, LONG n);
LPVOID GetItemParams(const ControlDescriptor* item);
ULONGLONG GetItemControlType(const ControlDescriptor* item);
const ControlDescriptor* GetItemAt(const ItemTable* table, LONG n);
const ControlDescriptor* FindItemByControlId(HWND window, LONG dialogIndex, LONG controlId);
// In a plain table (what FindItemByControlId uses after the index look-up).
const ControlDescriptor* FindItemInTable(const ControlDescriptor* controls, LONG count, LONG controlId);
BOOL FindItemSetting(const ControlDescriptor* item, WORD settingId, LONG* position);
const ControlDescriptor* FindSiblingItemOfType(CallbackContext* context, HWND window, const ControlDescriptor* item,
                                               ULONGLONG controlType);
// The n-th 32-byte sub-dialog record of a push button's parameter block.
const void* GetSubDialogRecord(LPVOID params, LONG n);

// ---- selection records -------------------------------------------------------------

// The selection model's tables of a window (from its sheet session): the
// selection records by (control id, window), the option-state lists by
// (setting id, window). Null without a sheet session.
KeyedList* GetSelectionTable(HWND window);
KeyedList* GetOptionStateTable(HWND window);

LONG CreateItemSelection(HWND window, const ControlDescriptor* item, KeyedList* selections);
ItemSelection* GetItemSelectionRecord(HWND window, const ControlDescriptor* item);
BOOL RemoveItemSelection(HWND window, LONG controlId, KeyedList* selections);
LONG GetItemSelection(HWND window, const ControlDescriptor* item);
BOOL SetItemSelection(HWND window, const ControlDescriptor* item, LONG n);
LONG GetItemOptionIndexAt(HWND window, const ControlDescriptor* item, LONG n);
LONG GetSelectedOptionIndex(HWND window, const ControlDescriptor* item);
WORD GetSelectedSettingId(HWND window, const ControlDescriptor* item);
SettingValue* GetItemSettingValue(CallbackContext* context, const ControlDescriptor* item, LONG n);
SettingValue* GetSelectedSettingValue(HWND window, const ControlDescriptor* item);
BOOL GetSettingValueFields(const SettingValue* value, WORD* settingId, WORD* type, DWORD* size, SETTING_VALUE* data);
WORD GetSettingValueType(const SettingValue* value);
LPVOID GetSettingValueData(SettingValue* value);
WORD GetSettingValueId(const SettingValue* value);
BOOL GetItemValueRange(CallbackContext* context, const ControlDescriptor* item, LONG* minimum, LONG* maximum);

// BuildItemSelections (callback-context.h) builds, for every control of the
// context's dialog, its selection record and, per setting, the option-list
// reference and the option-state list, and releases what it built on
// failure; ReleaseItemSelections undoes it.

// ---- option lists and states ---------------------------------------------------------

// 0 ok, -2 the setting has no list, -1 failure.
LONG AcquireOptionList(HWND window, HMODULE resources, ModelHandle* model, WORD settingId, LONG buildFlag,
                       LPVOID text, OptionItemList** list);
BOOL ReleaseOptionList(HWND window, WORD settingId);
OptionItemList* FindOptionList(CallbackContext* context, WORD settingId);
// The same by window (the window's UI session's cache).
OptionItemList* FindWindowOptionList(HWND window, WORD settingId);
OptionItemList* GetOptionListOfItemSetting(HWND window, const ControlDescriptor* item, LONG n);
OptionItemList* GetOptionListOfSelection(HWND window, const ControlDescriptor* item);
OptionItem* GetItemSettingOptions(HWND window, const ControlDescriptor* item);
LONG FindOptionIndex(const OptionItemList* list, LPCVOID value, WORD type);
LONG CreateOptionStateList(HWND window, WORD settingId, LONG optionCount);
BOOL FreeOptionStateList(WORD settingId, KeyedList* table, HWND window);
OptionStateEntry* GetOptionStateList(HWND window, WORD settingId);
BOOL GetSettingState(HWND window, WORD settingId, WORD* state, DWORD* reason);
BOOL SetSettingState(HWND window, WORD settingId, WORD state);
BOOL GetOptionStateInfo(HWND window, WORD settingId, LONG n, WORD* state, DWORD* reason);
BOOL SetOptionState(HWND window, WORD settingId, LONG n, WORD state);
BOOL GetSelectionSettingState(HWND window, const ControlDescriptor* item, WORD* state, DWORD* reason);
BOOL GetSelectionConflictInfo(HWND window, const ControlDescriptor* item, SHORT* kind, WORD* paperBits);
BOOL GetCurrentOptionItem(CallbackContext* context, WORD settingId, OptionItem** item);
BOOL GetSettingValueText(CallbackContext* context, WORD settingId, LPCWSTR* text);
LPVOID FindControlData(HWND window, LONG kind, LONG controlId, ULONGLONG key);
LONG AddControlData(HWND window, LONG kind, LONG controlId, ULONGLONG key, LPVOID data);
BOOL RemoveControlData(HWND window, LONG kind, LONG controlId, ULONGLONG key);

// ---- refresh, change and apply ---------------------------------------------------------

// 1 changed (`*changed` the zero-terminated list of further changed ids,
// owned by the caller), 2 refused, 3 unchanged, -1 error. The working
// settings change only when the whole change succeeded.
LONG ApplyItemChange(CallbackContext* context, const ControlDescriptor* item, SettingValue* value, LPCVOID newValue,
                     WORD** changed);
// RevalidatePage and OnPageSetActive: see callback-context.h.
BOOL ReadPageItemSettings(CallbackContext* context, const ControlDescriptor* controls, LONG count);
BOOL ReadItemSettings(CallbackContext* context, const ControlDescriptor* item);
BOOL UpdateItemSelections(CallbackContext* context, const ControlDescriptor* controls, LONG count);
BOOL EvaluateItemConstraints(CallbackContext* context, const ControlDescriptor* controls, LONG count, WORD mode,
                             const WORD* changed);
BOOL EvaluateSettingConstraints(HWND window, PDEVMODEW settings, LPVOID printerData, const ControlDescriptor* item,
                                WORD settingId, WORD type, const OptionItemList* list, LONG index, WORD mode,
                                const WORD* changed);
BOOL RefreshItemTexts(CallbackContext* context, const ControlDescriptor* controls, LONG count, BOOL afterChange);
void ApplyItemStateToWindow(HWND window, const ControlDescriptor* item, BOOL mayChange, WORD state);
void ShowReadOnlyControls(HWND window, LONG dialogIndex, const ControlDescriptor* controls, LONG count);
BOOL SyncLinkedItemSelection(HWND window, CallbackContext* context, const ControlDescriptor* item, LONG dialogIndex,
                             LONG linkedControlId);
BOOL RestorePageDefaults(CallbackContext* context, PDEVMODEW settings, LPVOID printerData, LONG* count, WORD** list);
BOOL RestoreSettingDefault(HWND window, ModelHandle* model, PDEVMODEW settings, WORD settingId, LPVOID printerData);
LONG CountPageSettings(CallbackContext* context, const ControlDescriptor* controls, LONG count);

// ---- texts ----------------------------------------------------------------------------

// An optional "-" or "+" and 1 to 10 decimal digits, nothing else. The value
// must fit the target: -2147483648..2147483647 for a signed one,
// 0..4294967295 for an unsigned one (stored in the same 32 bits). 1 parsed.
BOOL ParseInt32Text(LPCSTR text, LONG* value, BOOL unsignedTarget);
