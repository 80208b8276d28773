// Reading and writing the settings the checker looks at, and comparing a
// setting with one value.
#include <cstring>
#include <string>

#include "conflict-internal.h"
#include "kemaro/drvcore/devdata-binding.h"

namespace conflict {

// The slot is zeroed first, so any bytes the call does not write read as 0. The reported length is
// dropped; callers go by the type.
WORD ReadSetting(const ConflictContext* context, WORD id, WORD* type, SETTING_VALUE* slot) {
  DWORD length = 0;
  *slot = 0;
  *type = 0;
  return DeviceDataGetValue(id, context->settings, context->printerData, type, &length, slot);
}

// The paper checks read through this to see the settings as the change would leave them.
WORD ReadChangeOrSetting(const CheckRun& run, WORD id, WORD* type, SETTING_VALUE* slot) {
  if (run.change.settingId == id && run.change.value) {
    *slot = 0;
    *type = run.change.valueType;
    // For a text the slot receives the pointer itself, so the change's string must outlive the
    // slot. For other types it receives the bytes pointed to.
    if (run.change.valueType == DDD_TYPE_TEXT) {
      std::memcpy(slot, &run.change.value, sizeof run.change.value);
      return DEVICE_DATA_OK;
    }
    // A type without a known width fails outright; the stored setting is not used in place of the
    // change.
    WORD width = RuleValueWidth(run.change.valueType);
    if (!width) return DEVICE_DATA_FAILED;
    std::memcpy(slot, run.change.value, width);
    return DEVICE_DATA_OK;
  }
  return ReadSetting(run.context, id, type, slot);
}

namespace {

// Refuses texts, type 9 and types without a width, leaving `value` untouched.
bool SlotNumber(WORD type, const SETTING_VALUE& slot, DWORD* value) {
  if (type == DDD_TYPE_TEXT || type == 9 || !RuleValueWidth(type)) return false;
  *value = ReadTypedUInt(type, &slot);
  return true;
}

}  // namespace

bool ReadNumber(const ConflictContext* context, WORD id, DWORD* value) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  return ReadSetting(context, id, &type, &slot) == DEVICE_DATA_OK && SlotNumber(type, slot, value);
}

bool ReadChangeOrNumber(const CheckRun& run, WORD id, DWORD* value) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  return ReadChangeOrSetting(run, id, &type, &slot) == DEVICE_DATA_OK && SlotNumber(type, slot, value);
}

bool TextIsEmpty(const ConflictContext* context, WORD id, bool* failed) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  *failed = ReadSetting(context, id, &type, &slot) != DEVICE_DATA_OK || type != DDD_TYPE_TEXT;
  // A setting of another type also counts as failed, so a false result means "not empty" only
  // while `failed` is false.
  if (*failed) return false;
  LPCWSTR text;
  std::memcpy(&text, &slot, sizeof text);
  return !text || !*text;
}

}  // namespace conflict

using namespace conflict;

WORD ConflictSetValue(const ConflictContext* context, const SettingChange* change) {
  if (!context || !change || !change->value) return CONFLICT_FAILED;
  DWORD size;
  LPCVOID pointer = change->value;
  switch (change->valueType) {
    case 1: case 4: case 5: case 10: size = 4; break;
    case 2: case 3: size = 2; break;
    case 8: size = 1; break;
    case DDD_TYPE_TEXT:
      // The size is in bytes and includes the terminator: a text of two characters gives (2 + 1) *
      // 2 = 6.
      size = static_cast<DWORD>((std::char_traits<char16_t>::length(static_cast<LPCWSTR>(change->value)) + 1) * 2);
      pointer = &change->value;  // texts are handed over by a variable holding the pointer
      break;
    default:
      return CONFLICT_FAILED;
  }
  WORD status = DeviceDataSetValue(change->settingId, context->settings, context->printerData, change->valueType,
                                   size, pointer);
  return status == DEVICE_DATA_OK ? CONFLICT_OK : CONFLICT_FAILED;
}

WORD ConflictCompareValue(const ConflictContext* context, WORD settingId, WORD valueType, LPCVOID value) {
  if (!context) return CONFLICT_FAILED;
  WORD type = 0;
  SETTING_VALUE slot = 0;
  if (ReadSetting(context, settingId, &type, &slot) != DEVICE_DATA_OK) return CONFLICT_FAILED;
  // Comparison 1 is equality. An unreadable setting has already returned CONFLICT_FAILED, while
  // any comparison result other than true is reported as RULE_COMPARE_FALSE.
  WORD result = CompareRuleValue(1, type, &slot, valueType, value);
  return result == RULE_COMPARE_TRUE ? RULE_COMPARE_TRUE : RULE_COMPARE_FALSE;
}
