// The preset file: an administrator's defaults, enforced values and display
// rules for a few settings of a model, and three switches that enforce fixed
// groups of settings. It is an INI file named after the model database's
// partner file with the extension "cfg", in the driver directory, read when
// a model handle is opened and kept in the handle.
#pragma once

#include <windows.h>

struct ModelHandle;

// Rule flags.
#define PRESET_FLAG_DEFAULT 0x01
#define PRESET_FLAG_ENFORCED 0x02
#define PRESET_FLAG_HIDE 0x04
#define PRESET_FLAG_DIMOUT 0x08
#define PRESET_FLAG_SHOW 0x10

// Switch numbers.
#define PRESET_SWITCH_USE_SPECIAL1 0
#define PRESET_SWITCH_MONOCOLOR_PRINT 1
#define PRESET_SWITCH_SECURE_PRINT 2
#define PRESET_SWITCH_LOG 999

// ApplyPresetRules modes.
#define PRESET_APPLY_DEFAULTS 0  // every default or enforced rule
#define PRESET_APPLY_ENFORCED 1  // every enforced rule (what the driver uses)

struct PresetRule {
  WORD settingId;
  LONG value;  // the preset value, before translation into the setting's value
  WORD flags;
};

struct PresetSwitch {
  WORD number;
  LONG value;  // 1 turns the switch on
};

// Both arrays hold their entries in the reverse of the order they were read.
struct PresetRuleList {
  WORD ruleCount;
  WORD switchCount;
  PresetRule* rules;
  PresetSwitch* switches;
};

// The preset file's path (the partner file's name with the extension "cfg"
// in the driver directory), in a new block; null when the partner file name
// or the driver directory cannot be had.
LPWSTR GetPresetConfigPath(ModelHandle* handle);

// The rules of the preset file for the model, or null when the file does
// not exist or memory runs out. Resets the trace switch afterwards.
PresetRuleList* LoadPresetConfig(LPCWSTR modelName, LPCWSTR path);

// Frees both arrays and the list: 1 (also for null).
BOOL FreePresetRules(PresetRuleList* list);

// 1 with the setting's preset value translated into the setting's value and
// stored in the value slot `value` as `type` (a number type of
// setting-values.h), when an on switch or the file gives a default or an
// enforced rule whose value translates; else 0.
BOOL GetPresetValue(WORD settingId, const PresetRuleList* list, LPVOID value, WORD type);

// The flags of the setting's rule (switch rules first): 1; or 0 with flags 0.
BOOL GetPresetFlags(WORD settingId, const PresetRuleList* list, PWORD flags);

// Writes the preset values into the given DEVMODE and printer data block:
// mode 1 every enforced rule, mode 0 every default or enforced rule; the
// rules of the switches that are on come last, so they win. 1 (0 for a null
// list).
BOOL ApplyPresetRules(const PresetRuleList* list, PDEVMODEW pDevmode, LPVOID pPrinterData, WORD mode);
