// The tables and inner operations of the preset file.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kemaro/drvcore/preset-config.h"

// A preset key's value is read into this many characters.
#define PRESET_VALUE_CHARS 32
// The section read when the model's own section holds no key.
#define PRESET_DEFAULT_SECTION u"default"
// A value text that counts as absent.
#define PRESET_NO_DATA u"NODATA"

struct PresetFeatureRow {
  LPCWSTR name;  // key prefix: name.enforced, name.default, name.display
  WORD settingId;
};

struct PresetNamedValue {
  LPCWSTR name;
  LONG value;
};

struct PresetSwitchRow {
  LPCWSTR name;  // the key
  WORD number;
};

struct SwitchRuleRow {
  WORD switchNumber;
  WORD settingId;
  LONG value;
  WORD flags;
};

struct PresetValuePair {
  WORD settingId;
  LONG preset;
  LONG value;
};

extern const std::span<const PresetFeatureRow> PresetFeatureTable;
extern const std::span<const PresetSwitchRow> PresetSwitchTable;
extern const std::span<const PresetNamedValue> PresetValueTable;
extern const std::span<const SwitchRuleRow> SwitchRuleTable;
extern const std::span<const PresetValuePair> PresetValueMap;

PresetRuleList* LoadPresetRules(LPCWSTR modelName, LPCWSTR file, std::span<const PresetFeatureRow> features,
                                std::span<const PresetNamedValue> values, std::span<const PresetSwitchRow> switches);

// The rule list of the rules and switches in reading order (the arrays
// hold them reversed); null without memory.
PresetRuleList* BuildPresetRuleList(std::span<const PresetRule> rules, std::span<const PresetSwitch> switches);

// The keys of one section of the preset file, read from the file once
// (GetPrivateProfileSectionW) and then looked up as the profile functions
// would: keys ignoring case, the first of a repeated key, values without
// their surrounding quotes.
struct PresetSection {
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  // The value of a key, or null.
  const std::u16string* Find(LPCWSTR key) const;
};

// The section's keys; none when the file or section has none.
PresetSection ReadPresetSection(LPCWSTR section, LPCWSTR file);

// The value of a key into `buffer` (PRESET_VALUE_CHARS, a longer value is
// cut): 1 when present; a missing key or one whose text is "NODATA" is
// absent.
BOOL ReadPresetString(const PresetSection& section, LPCWSTR key, LPWSTR buffer);

// The enforced key of a feature (flag 2), else its default key (flag 1),
// into `buffer`.
void ReadPresetDefault(const PresetSection& section, LPCWSTR feature, LPWSTR buffer, PWORD flags);

// The display key: "hide" 4, "dimout" 8, "show" 0x10 (ignoring case).
void ReadPresetDisplay(const PresetSection& section, LPCWSTR feature, PWORD flags);

// A value name of the table (ignoring case), else the number of the leading
// decimal digits (0 without any).
LONG ParsePresetValue(LPCWSTR text, std::span<const PresetNamedValue> values);

// The feature rule of a setting, or null.
const PresetRule* FindPresetRule(const PresetRuleList* list, WORD settingId);

// The rules a switch brings when it is on.
std::span<const SwitchRuleRow> FindSwitchRules(WORD switchNumber);

// The first rule of an on switch (in list order) for the setting.
BOOL FindSwitchedRule(const PresetRuleList* list, WORD settingId, LONG* value, PWORD flags);

// Mode 0 needs flag 1 or 2, mode 1 flag 2; then the setting's value map
// must hold the preset value.
BOOL TranslatePresetValue(WORD mode, WORD settingId, WORD flags, LONG preset, LONG* value);

// Writes a translated value into the setting in its own type and size,
// unless it is a text or a font: 1 when written.
BOOL ApplyPresetValue(WORD settingId, LONG value, PDEVMODEW pDevmode, LPVOID pPrinterData);
