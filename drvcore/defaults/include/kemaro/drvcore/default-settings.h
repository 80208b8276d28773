// Default settings: a fresh driver DEVMODE, settings extension or printer
// data block gets, for every setting with a descriptor in the setting group
// table, its default from a fixed value, from a default function of its own
// or from the model database, and then the preset file may override it. The
// same sources answer whether a value is acceptable for a setting and
// supply the items of a setting's option list; a check of all defaults
// against the conflict rules of the model reports defaults the model
// forbids.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/option-items.h>
#include <kemaro/drvcore/setting-groups.h>
#include <kemaro/drvcore/setting-values.h>

struct ModelHandle;

// ---- default sources ------------------------------------------------------------

// Flags of a default source.
#define DEFAULT_SOURCE_GIVES_DEFAULT 0x0001  // else the model database gives it
#define DEFAULT_SOURCE_CHECKS 0x0002         // its function checks values in mode 2
#define DEFAULT_SOURCE_GIVES_LIST 0x0008     // it gives the option list items
#define DEFAULT_SOURCE_ALL 0xFFFF

// Flags of a fixed value record.
#define FIXED_VALUE_HOLDS_VALUE 0x0001
#define FIXED_VALUE_HOLDS_LIST 0x0008

// Modes of a default function.
#define DEFAULT_MODE_GIVE 1        // give the default (DefaultRequest)
#define DEFAULT_MODE_CHECK 2       // check a value (ValueCheckRequest)
#define DEFAULT_MODE_LIST_HEAD 4   // describe the option list (OptionListRequest)
#define DEFAULT_MODE_LIST_ITEM 8   // give option item i (OptionListRequest)
#define DEFAULT_MODE_MERGE_CHECK 16  // check a value as the DEVMODE merge does

struct FixedValueRecord {
  WORD flags;  // FIXED_VALUE_*
  WORD type;   // setting value type
  ULONGLONG value;  // the number, or for type 6 a pointer to the text
  WORD length;      // characters of a text
  const FixedChoiceList* list;
};

// Mode 1: the default of a setting. Texts and records are handed out in
// blocks of GlobalAlloc (zero-filled) that the caller frees.
struct DefaultRequest {
  LPVOID printerData;   // may be null
  LPCWSTR printerName;  // may be null
  SETTING_VALUE* value;
  WORD* type;
  DWORD* size;
};

// Modes 2 and 16: is the value acceptable?
struct ValueCheckRequest {
  LPCVOID value;  // the value slot (a text slot holds the text pointer)
  PDEVMODEW devmode;
  LPVOID printerData;
};

// Modes 4 and 8 take an OptionListRequest (option-items.h): the list whose
// head to fill, or the list and the index of the item to fill; its
// `context` is the multi-string of names the caller hands over (stamp names
// for 298, face names for 305 and 358).

// A default function: 1 when it answered. It has the form of a list
// function of the option item lists, which call it in modes 4 and 8.
typedef OptionListFunction DefaultFunction;

struct DefaultSource {
  const FixedValueRecord* fixed;
  DefaultFunction function;
  WORD flags;
};

// The default source of a setting's descriptor: the descriptor's own when
// it names one, else the one the default settings keep for its id; null when
// the model database gives the default.
const DefaultSource* DefaultSourceOf(const SettingDescriptor* descriptor);

// What a source brings for the option list (fixed choices or its function),
// for ItemListFillHead: 1 when the source gives the list (flag 8), else 0
// (the model's feature gives it).
BOOL DefaultSourceListOf(const DefaultSource* source, OptionListSource* list);

// ---- defaults ---------------------------------------------------------------------

// Values of GetDefaultFromDescriptor's none flag.
#define DEFAULT_FOUND 0
#define DEFAULT_NOT_GIVEN 1
#define DEFAULT_MODEL_HAS_NONE 2

// Builds the defaults into a full settings buffer (5,368 bytes, cleared
// first) and/or a printer data block (4,472 bytes, cleared first), group 0
// to 11. 1 when the last setting processed was set (or had no default in
// the model); 0 when a group is missing from the table or a group stopped
// at its last setting.
BOOL InitDefaultSettings(ModelHandle* model, PDEVMODEW settings, LPVOID printerData, LPCWSTR printerName);

// The default of one descriptor: 1 with it (value, type, size; free it with
// FreeSettingDefault), 0 without (*none then 2 when the model has none).
BOOL GetDefaultFromDescriptor(ModelHandle* model, LPVOID printerData, LPCWSTR printerName,
                              const SettingDescriptor* descriptor, SETTING_VALUE* value, WORD* type, DWORD* size,
                              WORD* none);

// Results of GetSettingDefault.
#define SETTING_DEFAULT_OK 1
#define SETTING_DEFAULT_NONE 2
#define SETTING_DEFAULT_FAILED (-1)

// The default of a setting without printer data block and printer name.
int GetSettingDefault(ModelHandle* model, WORD settingId, WORD* type, DWORD* size, SETTING_VALUE* value);

// Frees a text or record a default handed out (numbers need nothing).
void FreeSettingDefault(WORD settingId, SETTING_VALUE* value, WORD type);

// Writes the setting's default: 1, also when the setting has no default.
BOOL ApplySettingDefault(ModelHandle* model, PDEVMODEW devmode, WORD settingId, LPVOID printerData);

// 1 when the setting's current value is acceptable, in mode 2 (the model's
// values) or 16 (the merge's own checks).
BOOL CheckSettingValue(ModelHandle* model, WORD settingId, PDEVMODEW devmode, LPVOID printerData, WORD mode);

// ---- the check of all defaults ----------------------------------------------------

#define CHECK_LIST_ENTRIES 100

struct CheckListEntry {
  WORD settingId;
  DWORD mark;
};

struct CheckList {
  CheckListEntry entries[CHECK_LIST_ENTRIES];
};

// The zero-filled check list (GlobalAlloc), or null.
CheckList* AllocCheckList();

// Results of CheckDefaultsAgainstModel.
#define DEFAULTS_PASS 1
#define DEFAULTS_CONFLICT 2
#define DEFAULTS_FAILED (-1)

// Checks every setting's current value against the model's conflict rules,
// setting by setting. 2 when a setting is in conflict (its conflicting ids
// in *conflictingIds, which the caller frees; run again after fixing), 1 when
// all pass, -1 on failure or when conflicts repeat (then a message box
// "Default Set Err" names the setting).
int CheckDefaultsAgainstModel(HMODULE resources, HANDLE printer, ModelHandle* model, PDEVMODEW settings,
                              LPVOID printerData, LPWORD* conflictingIds, HWND parent, CheckList* checkList,
                              WORD* lastId);

// ---- option lists ------------------------------------------------------------------

// The option item list of a setting (built by the list functions of the
// option item lists and the default sources), or null. `value` and `names`
// are handed to the source functions; `units` picks the size texts of paper
// lists.
OptionItemList* BuildOptionList(HANDLE printer, ModelHandle* model, WORD settingId, HMODULE resources,
                                LPVOID value, LPVOID names, PDEVMODEW settings, LPVOID printerData,
                                const UnitSelector* units);
