// Building defaults: each descriptor's default from its source or the model
// database, overridden by the preset file, written group by group; and the
// checks of one setting's value.
#include <cstring>

#include "default-internal.h"
#include "kemaro/devdata.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/preset-config.h"
#include "kemaro/drvcore/settings-buffers.h"

namespace {

bool GivesDefault(const DefaultSource* source) {
  return source && (source->flags & DEFAULT_SOURCE_GIVES_DEFAULT);
}

bool IsNumberType(WORD type) {
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_SHORT:
    case SETTING_TYPE_WORD:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
    case SETTING_TYPE_BYTE:
    case SETTING_TYPE_FONTLONG:
      return true;
    default:
      return false;
  }
}

// The type callers see for a setting (its reported type, else its stored
// type); 0 for an id the table does not have.
WORD ReportedType(WORD settingId) {
  using namespace kemaro::devdata;
  const SettingRow* row = FindSettingRow(settingId).row;
  if (!row) return 0;
  return row->reported != kTypeSame ? row->reported : row->stored;
}

bool IsStoredOrReported(WORD settingId, WORD type) {
  using namespace kemaro::devdata;
  const SettingRow* row = FindSettingRow(settingId).row;
  return row && (type == row->stored || (row->reported != kTypeSame && type == row->reported));
}

// A number default whose type the setting does not take (a model database
// that gives a 32-bit value for a 16-bit setting) is written in the type the
// setting reports, so that one mistyped default does not stop its group.
void FitNumberType(WORD settingId, SETTING_VALUE* value, WORD* type, DWORD* size) {
  if (!IsNumberType(*type) || IsStoredOrReported(settingId, *type)) return;
  WORD reported = ReportedType(settingId);
  if (!IsNumberType(reported)) return;
  DWORD number = ReadTypedUInt(*type, value);
  *value = 0;
  StoreTypedValue(reported, value, &number);
  *type = reported;
  *size = SettingValueSize(value, reported, -1);
}

// Frees a default by where it came from: the source's blocks with
// GlobalFree, the model's texts with ModelFreeValue.
void FreeDefault(const DefaultSource* source, SETTING_VALUE* value, WORD type) {
  if (!value || (type != SETTING_TYPE_TEXT && type != SETTING_TYPE_LOGFONT)) return;
  if (*value) {
    if (GivesDefault(source))
      GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(*value)));
    else
      ModelFreeValue(static_cast<ULONG_PTR>(*value), type);
  }
  *value = 0;
}

// The default as the source or the model gives it, before the preset file.
BOOL SourceDefault(ModelHandle* model, LPVOID printerData, LPCWSTR printerName, const SettingDescriptor* descriptor,
                   SETTING_VALUE* value, WORD* type, DWORD* size, WORD* none) {
  const DefaultSource* source = DefaultSourceOf(descriptor);
  *value = 0;
  if (GivesDefault(source) && source->fixed && (source->fixed->flags & FIXED_VALUE_HOLDS_VALUE)) {
    const FixedValueRecord& fixed = *source->fixed;
    *type = fixed.type;
    if (fixed.type == SETTING_TYPE_TEXT) {
      auto* text = static_cast<LPWSTR>(GlobalAlloc(GPTR, (fixed.length + 1u) * sizeof(WCHAR)));
      if (!text) return FALSE;
      auto* from = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(fixed.value));
      for (WORD i = 0; from && i < fixed.length && from[i]; ++i) text[i] = from[i];
      *value = reinterpret_cast<ULONG_PTR>(text);
      *size = 2u * fixed.length + 2u;
    } else {
      std::memcpy(value, &fixed.value, sizeof fixed.value);
      *size = SettingValueSize(value, fixed.type, -1);
    }
    *none = DEFAULT_FOUND;
    return TRUE;
  }
  if (GivesDefault(source)) {
    if (!source->function) return FALSE;
    DefaultRequest request{printerData, printerName, value, type, size};
    if (!source->function(model, DEFAULT_MODE_GIVE, descriptor->id, &request)) return FALSE;
    *none = DEFAULT_FOUND;
    return TRUE;
  }
  ULONG_PTR modelValue = 0;
  WORD error = 0;
  if (!ModelGetDefaultValue(model, descriptor->id, &modelValue, type, &error)) {
    if (error == MODEL_ERROR_NOT_FOUND) *none = DEFAULT_MODEL_HAS_NONE;
    return FALSE;
  }
  *value = modelValue;
  *size = SettingValueSize(value, *type, -1);
  *none = DEFAULT_FOUND;
  return TRUE;
}

}  // namespace

BOOL GetDefaultFromDescriptor(ModelHandle* model, LPVOID printerData, LPCWSTR printerName,
                              const SettingDescriptor* descriptor, SETTING_VALUE* value, WORD* type, DWORD* size,
                              WORD* none) {
  if (!none || !value || !type || !size) return FALSE;
  *none = DEFAULT_NOT_GIVEN;
  if (!descriptor) return FALSE;
  BOOL found = SourceDefault(model, printerData, printerName, descriptor, value, type, size, none);

  // A value of the preset file replaces the default (preset values are
  // numbers; a setting the file names has the type its default has, or, when
  // there is no default, the type the setting reports).
  const PresetRuleList* presets = model ? model->presets : nullptr;
  WORD presetType = found ? *type : ReportedType(descriptor->id);
  if (presets && IsNumberType(presetType)) {
    SETTING_VALUE preset = 0;
    if (GetPresetValue(descriptor->id, presets, &preset, presetType)) {
      if (found) FreeDefault(DefaultSourceOf(descriptor), value, *type);
      *value = preset;
      *type = presetType;
      *size = SettingValueSize(value, presetType, -1);
      *none = DEFAULT_FOUND;
      found = TRUE;
    }
  }
  if (found) FitNumberType(descriptor->id, value, type, size);
  return found;
}

int GetSettingDefault(ModelHandle* model, WORD settingId, WORD* type, DWORD* size, SETTING_VALUE* value) {
  const SettingDescriptor* descriptor = FindSettingDescriptor(settingId);
  if (!descriptor || !type || !size || !value) return SETTING_DEFAULT_FAILED;
  WORD none = DEFAULT_NOT_GIVEN;
  if (GetDefaultFromDescriptor(model, nullptr, nullptr, descriptor, value, type, size, &none))
    return SETTING_DEFAULT_OK;
  return none == DEFAULT_MODEL_HAS_NONE ? SETTING_DEFAULT_NONE : SETTING_DEFAULT_FAILED;
}

void FreeSettingDefault(WORD settingId, SETTING_VALUE* value, WORD type) {
  FreeDefault(DefaultSourceOf(FindSettingDescriptor(settingId)), value, type);
}

BOOL ApplySettingDefault(ModelHandle* model, PDEVMODEW devmode, WORD settingId, LPVOID printerData) {
  WORD type = 0;
  DWORD size = 0;
  SETTING_VALUE value = 0;
  int found = GetSettingDefault(model, settingId, &type, &size, &value);
  if (found != SETTING_DEFAULT_OK) return found == SETTING_DEFAULT_NONE;
  BOOL written = SetSettingValue(settingId, devmode, printerData, -1, type, &value);
  FreeSettingDefault(settingId, &value, type);
  return written;
}

BOOL InitDefaultSettings(ModelHandle* model, PDEVMODEW settings, LPVOID printerData, LPCWSTR printerName) {
  if (settings) ClearSettingsBuffer(settings, SETTINGS_KIND_FULL);
  if (printerData) std::memset(printerData, 0, PRINTER_DATA_BLOCK_BYTES);

  // The 40 user paper sizes are all the model's A4 size: read once.
  UserPaperSizeScope paperSizes(model);
  BOOL result = FALSE;
  for (DWORD group = 0; group < SETTING_GROUP_COUNT; ++group) {
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0, place = 0;
    if (!GetSettingGroup(group, &descriptors, &count, &place)) return FALSE;
    bool bufferGiven = place == 2 ? printerData != nullptr : settings != nullptr;
    if (!bufferGiven || !descriptors || count == 0) continue;

    for (WORD i = 0; i < count; ++i) {
      const SettingDescriptor& descriptor = descriptors[i];
      SETTING_VALUE value = 0;
      WORD type = 0, none = DEFAULT_NOT_GIVEN;
      DWORD size = 0;
      if (!GetDefaultFromDescriptor(model, printerData, printerName, &descriptor, &value, &type, &size, &none)) {
        if (none == DEFAULT_MODEL_HAS_NONE) {
          result = TRUE;  // the model has no default: the setting stays zero
          continue;
        }
        result = FALSE;
        break;  // stops this group
      }
      BOOL written = SetSettingValue(descriptor.id, settings, printerData, static_cast<LONG>(size), type, &value);
      FreeDefault(DefaultSourceOf(&descriptor), &value, type);
      result = written;
      if (!written) break;
    }
  }
  return result;
}

BOOL CheckSettingValue(ModelHandle* model, WORD settingId, PDEVMODEW devmode, LPVOID printerData, WORD mode) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE value = 0;
  if (DeviceDataGetValue(settingId, devmode, printerData, &type, &length, &value) != DEVICE_DATA_OK) return FALSE;
  const SettingDescriptor* descriptor = FindSettingDescriptor(settingId);
  if (!descriptor) return FALSE;
  const DefaultSource* source = DefaultSourceOf(descriptor);
  // A text is checked by its own characters, as the model compares option
  // values of type 6.
  const void* modelValue = type == SETTING_TYPE_TEXT ? reinterpret_cast<const void*>(static_cast<ULONG_PTR>(value))
                                                     : static_cast<const void*>(&value);
  if (!source || !source->function || (mode == DEFAULT_MODE_CHECK && !(source->flags & DEFAULT_SOURCE_CHECKS)))
    return ModelHasOptionValue(model, settingId, modelValue);
  ValueCheckRequest request{&value, devmode, printerData};
  return source->function(model, mode, settingId, &request) ? TRUE : FALSE;
}
