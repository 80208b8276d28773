// Using the preset rules: a setting's preset value and display flags, and
// the enforced values written into a DEVMODE and printer data block.
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/setting-values.h"
#include "preset-internal.h"

// Resolves the loaded preset rules into setting values and flags, for one setting at a time or by
// writing them all into a DEVMODE and printer data block. A preset number reaches a setting only
// through TranslatePresetValue, which checks the rule's flags against the mode and then needs a
// matching row in PresetValueMap. Rules brought by switches that are on outrank the feature rules:
// the lookups ask for them first, and the apply pass writes them last. The rule list itself is
// only read here.
const PresetRule* FindPresetRule(const PresetRuleList* list, WORD settingId) {
  if (!list || !list->rules) return nullptr;
  for (WORD i = 0; i < list->ruleCount; ++i)
    if (list->rules[i].settingId == settingId) return &list->rules[i];
  return nullptr;
}

// Takes the first unbroken run of rows with this number, so a switch's rows must stay adjacent in
// SwitchRuleTable; a row placed apart would be missed. The monocolor switch gives first 1 and end
// 3, two rows; a switch without rows gives an empty span.
std::span<const SwitchRuleRow> FindSwitchRules(WORD switchNumber) {
  size_t first = 0;
  while (first < SwitchRuleTable.size() && SwitchRuleTable[first].switchNumber != switchNumber) ++first;
  size_t end = first;
  while (end < SwitchRuleTable.size() && SwitchRuleTable[end].switchNumber == switchNumber) ++end;
  return SwitchRuleTable.subspan(first, end - first);
}

BOOL FindSwitchedRule(const PresetRuleList* list, WORD settingId, LONG* value, PWORD flags) {
  if (!list || !list->switches) return FALSE;
  for (WORD i = 0; i < list->switchCount; ++i) {
    // Only the value 1 is on: "on" and "true" parse to 1, while a switch set to 2 brings nothing.
    if (list->switches[i].value != 1) continue;
    for (const SwitchRuleRow& rule : FindSwitchRules(list->switches[i].number)) {
      if (rule.settingId != settingId) continue;
      if (value) *value = rule.value;
      if (flags) *flags = rule.flags;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL TranslatePresetValue(WORD mode, WORD settingId, WORD flags, LONG preset, LONG* value) {
  const WORD needed = mode == PRESET_APPLY_ENFORCED ? PRESET_FLAG_ENFORCED : PRESET_FLAG_DEFAULT | PRESET_FLAG_ENFORCED;
  // A rule made by a display key alone carries neither flag and stops here, so its placeholder
  // value 0 is never taken for a preset.
  if (!(flags & needed)) return FALSE;
  // A number without a row for the setting is refused, not passed through: for setting 16, preset
  // 1 becomes 2, but preset 3 gives FALSE.
  for (const PresetValuePair& pair : PresetValueMap) {
    if (pair.settingId == settingId && pair.preset == preset) {
      if (value) *value = pair.value;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL ApplyPresetValue(WORD settingId, LONG value, PDEVMODEW pDevmode, LPVOID pPrinterData) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE current = 0;
  if (DeviceDataGetValue(settingId, pDevmode, pPrinterData, &type, &length, &current) != DEVICE_DATA_OK) return FALSE;
  // The set call gets the address of a four-byte LONG together with this length, so a wider
  // setting has to be refused.
  if (type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT || length == 0 || length > sizeof(value)) return FALSE;
  // The value in the setting's own width (little-endian: its low bytes).
  return DeviceDataSetValue(settingId, pDevmode, pPrinterData, type, length, &value) == DEVICE_DATA_OK;
}

BOOL GetPresetValue(WORD settingId, const PresetRuleList* list, LPVOID value, WORD type) {
  if (!list || !value) return FALSE;
  LONG preset = 0, translated = 0;
  WORD flags = 0;
  bool found = false;
  if (FindSwitchedRule(list, settingId, &preset, &flags)) {
    found = TranslatePresetValue(PRESET_APPLY_DEFAULTS, settingId, flags, preset, &translated);
  }
  // A switch rule that does not translate still leaves the feature's own rule its chance.
  if (!found) {
    const PresetRule* rule = FindPresetRule(list, settingId);
    found = rule && TranslatePresetValue(PRESET_APPLY_DEFAULTS, settingId, rule->flags, rule->value, &translated);
  }
  if (!found || type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT) return FALSE;
  return StoreTypedValue(type, value, &translated);
}

BOOL GetPresetFlags(WORD settingId, const PresetRuleList* list, PWORD flags) {
  if (!flags) return FALSE;
  *flags = 0;
  // The switch rule's flags replace those of the feature rule; the two are not merged.
  if (FindSwitchedRule(list, settingId, nullptr, flags)) return TRUE;
  if (const PresetRule* rule = FindPresetRule(list, settingId)) {
    *flags = rule->flags;
    return TRUE;
  }
  return FALSE;
}

// TRUE says only that there was a list. A rule that does not translate or cannot be written is
// passed over, and the rest still apply.
BOOL ApplyPresetRules(const PresetRuleList* list, PDEVMODEW pDevmode, LPVOID pPrinterData, WORD mode) {
  if (!list) return FALSE;
  LONG value = 0;
  for (WORD i = 0; i < list->ruleCount && list->rules; ++i) {
    const PresetRule& rule = list->rules[i];
    if (TranslatePresetValue(mode, rule.settingId, rule.flags, rule.value, &value))
      ApplyPresetValue(rule.settingId, value, pDevmode, pPrinterData);
  }
  // The switches' rules come last, so they win over the features'.
  for (WORD i = 0; i < list->switchCount && list->switches; ++i) {
    if (list->switches[i].value != 1) continue;
    for (const SwitchRuleRow& rule : FindSwitchRules(list->switches[i].number)) {
      if (TranslatePresetValue(mode, rule.settingId, rule.flags, rule.value, &value))
        ApplyPresetValue(rule.settingId, value, pDevmode, pPrinterData);
    }
  }
  return TRUE;
}
