// Finding and reading the preset file: its path beside the model, the
// section of the model, the feature keys and the switches.
#include <cstring>
#include <string>
#include <vector>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/trace-log.h"
#include "preset-internal.h"

namespace {

// The section of a model: its name with every blank, "/" and "-" as "_".
std::u16string SectionOf(LPCWSTR modelName) {
  std::u16string section(modelName);
  for (char16_t& c : section)
    if (c == u' ' || c == u'/' || c == u'-') c = u'_';
  return section;
}

std::u16string KeyOf(LPCWSTR feature, LPCWSTR suffix) {
  return std::u16string(feature) + u"." + suffix;
}

// The partner file name of the model database header (offset 160).
LPWSTR ReadPartnerName(DddStream* model) {
  char field[DDD_HEADER_PARTNER_SIZE + 1] = {};
  if (DddSeek(model, 0, DDD_HEADER_PARTNER_OFFSET) != DDD_OK ||
      DddRead(model, field, DDD_HEADER_PARTNER_SIZE) != DDD_OK) {
    return nullptr;
  }
  return CodePageToWideAlloc(CP_ACP, field, nullptr);
}

}  // namespace

LPWSTR GetPresetConfigPath(ModelHandle* handle) {
  if (!handle || !handle->model || !handle->model->openMarker) return nullptr;
  LPWSTR partner = ReadPartnerName(handle->model);
  if (!partner) return nullptr;
  std::u16string name(partner);
  GlobalFree(partner);
  // The name comes from the file: only a plain file name stays in the
  // driver directory.
  if (!DddIsPlainFileName(name.c_str())) return nullptr;
  const size_t dot = name.rfind(u'.');
  name = (dot == std::u16string::npos ? name : name.substr(0, dot)) + u".cfg";

  WCHAR directory[DRIVER_PATH_CHARS] = {};
  if (!GetDriverDirectory(directory, sizeof(directory)) || !directory[0]) return nullptr;
  const std::u16string path = std::u16string(directory) + name;
  if (path.size() >= MAX_PATH) return nullptr;
  auto* text = static_cast<LPWSTR>(GlobalAlloc(GPTR, (path.size() + 1) * sizeof(WCHAR)));
  if (text) std::memcpy(text, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return text;
}

PresetRuleList* LoadPresetConfig(LPCWSTR modelName, LPCWSTR path) {
  if (!modelName || !path) return nullptr;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  PresetRuleList* list = LoadPresetRules(modelName, path, PresetFeatureTable, PresetValueTable, PresetSwitchTable);
  // The file may carry the trace switch too.
  ResetTraceConfig();
  return list;
}

BOOL ReadPresetString(LPCWSTR section, LPCWSTR key, LPCWSTR file, LPWSTR buffer) {
  buffer[0] = 0;
  // A key that is missing reads as the marker of absence.
  GetPrivateProfileStringW(section, key, PRESET_NO_DATA, buffer, PRESET_VALUE_CHARS, file);
  if (lstrcmpW(buffer, PRESET_NO_DATA) == 0) {
    buffer[0] = 0;
    return FALSE;
  }
  return TRUE;
}

void ReadPresetDefault(LPCWSTR section, LPCWSTR feature, LPCWSTR file, LPWSTR buffer, PWORD flags) {
  if (ReadPresetString(section, KeyOf(feature, u"enforced").c_str(), file, buffer)) {
    *flags |= PRESET_FLAG_ENFORCED;
  } else if (ReadPresetString(section, KeyOf(feature, u"default").c_str(), file, buffer)) {
    *flags |= PRESET_FLAG_DEFAULT;
  }
}

void ReadPresetDisplay(LPCWSTR section, LPCWSTR feature, LPCWSTR file, PWORD flags) {
  struct DisplayRow {
    LPCWSTR text;
    WORD flag;
  };
  static constexpr DisplayRow kDisplay[] = {
      {u"hide", PRESET_FLAG_HIDE}, {u"dimout", PRESET_FLAG_DIMOUT}, {u"show", PRESET_FLAG_SHOW}};
  WCHAR text[PRESET_VALUE_CHARS];
  if (!ReadPresetString(section, KeyOf(feature, u"display").c_str(), file, text)) return;
  for (const DisplayRow& row : kDisplay) {
    if (lstrcmpiW(text, row.text) == 0) {
      *flags |= row.flag;
      return;
    }
  }
}

LONG ParsePresetValue(LPCWSTR text, std::span<const PresetNamedValue> values) {
  if (!text) return 0;
  for (const PresetNamedValue& named : values)
    if (lstrcmpiW(text, named.name) == 0) return named.value;
  // The leading decimal digits; the number stops growing at the largest
  // LONG rather than overflowing.
  LONG number = 0;
  for (const WCHAR* p = text; *p >= u'0' && *p <= u'9'; ++p) {
    const LONG digit = *p - u'0';
    number = number > (0x7FFFFFFF - digit) / 10 ? 0x7FFFFFFF : number * 10 + digit;
  }
  return number;
}

PresetRuleList* LoadPresetRules(LPCWSTR modelName, LPCWSTR file, std::span<const PresetFeatureRow> features,
                                std::span<const PresetNamedValue> values, std::span<const PresetSwitchRow> switches) {
  std::u16string section = SectionOf(modelName);
  // Eight characters are enough to see whether the section has a key.
  WCHAR probe[8] = {};
  if (GetPrivateProfileStringW(section.c_str(), nullptr, u"", probe, 8, file) == 0) section = PRESET_DEFAULT_SECTION;

  std::vector<PresetRule> rules;
  for (const PresetFeatureRow& feature : features) {
    WORD flags = 0;
    WCHAR text[PRESET_VALUE_CHARS] = {};
    ReadPresetDefault(section.c_str(), feature.name, file, text, &flags);
    ReadPresetDisplay(section.c_str(), feature.name, file, &flags);
    if (flags) rules.push_back({feature.settingId, ParsePresetValue(text, values), flags});
  }
  std::vector<PresetSwitch> found;
  for (const PresetSwitchRow& row : switches) {
    WCHAR text[PRESET_VALUE_CHARS] = {};
    if (ReadPresetString(section.c_str(), row.name, file, text)) found.push_back({row.number, ParsePresetValue(text, values)});
  }

  return BuildPresetRuleList(rules, found);
}

PresetRuleList* BuildPresetRuleList(std::span<const PresetRule> rules, std::span<const PresetSwitch> switches) {
  // The lists hold the entries in the reverse of their reading order.
  auto* list = static_cast<PresetRuleList*>(GlobalAlloc(GPTR, sizeof(PresetRuleList)));
  if (!list) return nullptr;
  list->ruleCount = static_cast<WORD>(rules.size());
  list->switchCount = static_cast<WORD>(switches.size());
  if (!rules.empty()) list->rules = static_cast<PresetRule*>(GlobalAlloc(GPTR, rules.size() * sizeof(PresetRule)));
  if (!switches.empty())
    list->switches = static_cast<PresetSwitch*>(GlobalAlloc(GPTR, switches.size() * sizeof(PresetSwitch)));
  if ((!rules.empty() && !list->rules) || (!switches.empty() && !list->switches)) {
    FreePresetRules(list);
    return nullptr;
  }
  for (size_t i = 0; i < rules.size(); ++i) list->rules[i] = rules[rules.size() - 1 - i];
  for (size_t i = 0; i < switches.size(); ++i) list->switches[i] = switches[switches.size() - 1 - i];
  return list;
}

BOOL FreePresetRules(PresetRuleList* list) {
  if (!list) return TRUE;
  if (list->rules) GlobalFree(list->rules);
  if (list->switches) GlobalFree(list->switches);
  GlobalFree(list);
  return TRUE;
}
