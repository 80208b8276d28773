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

const std::u16string* PresetSection::Find(LPCWSTR key) const {
  // The first line of the key, its case aside, as GetPrivateProfileString
  // finds it: an ordinal match, not the linguistic one of lstrcmpi.
  // Case is one code unit for another, so only keys of the key's length
  // can match.
  const int length = lstrlenW(key);
  for (const auto& entry : entries)
    if (entry.first.size() == static_cast<size_t>(length) &&
        CompareStringOrdinal(entry.first.c_str(), length, key, length, TRUE) == CSTR_EQUAL)
      return &entry.second;
  return nullptr;
}

PresetSection ReadPresetSection(LPCWSTR section, LPCWSTR file) {
  PresetSection read;
  // The whole section at once: "key=value" lines, each ended by a null, the
  // list by a second one; a buffer too small gives its size less two.
  std::vector<WCHAR> buffer(4096);
  DWORD length = 0;
  for (;;) {
    length = GetPrivateProfileSectionW(section, buffer.data(), static_cast<DWORD>(buffer.size()), file);
    if (length + 2 < buffer.size() || buffer.size() >= (1u << 22)) break;
    buffer.resize(buffer.size() * 2);
  }
  for (DWORD at = 0; at < length && buffer[at];) {
    const std::u16string line(buffer.data() + at);
    at += static_cast<DWORD>(line.size()) + 1;
    const size_t equals = line.find(u'=');
    std::u16string key = line.substr(0, equals);
    std::u16string value = equals == std::u16string::npos ? std::u16string() : line.substr(equals + 1);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    read.entries.emplace_back(std::move(key), std::move(value));
  }
  return read;
}

BOOL ReadPresetString(const PresetSection& section, LPCWSTR key, LPWSTR buffer) {
  buffer[0] = 0;
  const std::u16string* value = section.Find(key);
  if (!value) return FALSE;
  const size_t length = value->size() < PRESET_VALUE_CHARS - 1 ? value->size() : PRESET_VALUE_CHARS - 1;
  std::memcpy(buffer, value->data(), length * sizeof(WCHAR));
  buffer[length] = 0;
  // A key whose text is the marker of absence is absent.
  if (lstrcmpW(buffer, PRESET_NO_DATA) == 0) {
    buffer[0] = 0;
    return FALSE;
  }
  return TRUE;
}

void ReadPresetDefault(const PresetSection& section, LPCWSTR feature, LPWSTR buffer, PWORD flags) {
  if (ReadPresetString(section, KeyOf(feature, u"enforced").c_str(), buffer)) {
    *flags |= PRESET_FLAG_ENFORCED;
  } else if (ReadPresetString(section, KeyOf(feature, u"default").c_str(), buffer)) {
    *flags |= PRESET_FLAG_DEFAULT;
  }
}

void ReadPresetDisplay(const PresetSection& section, LPCWSTR feature, PWORD flags) {
  struct DisplayRow {
    LPCWSTR text;
    WORD flag;
  };
  static constexpr DisplayRow kDisplay[] = {
      {u"hide", PRESET_FLAG_HIDE}, {u"dimout", PRESET_FLAG_DIMOUT}, {u"show", PRESET_FLAG_SHOW}};
  WCHAR text[PRESET_VALUE_CHARS];
  if (!ReadPresetString(section, KeyOf(feature, u"display").c_str(), text)) return;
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
  // The file is read once for the model's section (or, when that has no
  // key, once more for the default section); every key is looked up in
  // what was read.
  PresetSection section = ReadPresetSection(SectionOf(modelName).c_str(), file);
  if (section.entries.empty()) section = ReadPresetSection(PRESET_DEFAULT_SECTION, file);

  std::vector<PresetRule> rules;
  for (const PresetFeatureRow& feature : features) {
    WORD flags = 0;
    WCHAR text[PRESET_VALUE_CHARS] = {};
    ReadPresetDefault(section, feature.name, text, &flags);
    ReadPresetDisplay(section, feature.name, &flags);
    if (flags) rules.push_back({feature.settingId, ParsePresetValue(text, values), flags});
  }
  std::vector<PresetSwitch> found;
  for (const PresetSwitchRow& row : switches) {
    WCHAR text[PRESET_VALUE_CHARS] = {};
    if (ReadPresetString(section, row.name, text)) found.push_back({row.number, ParsePresetValue(text, values)});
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
