// Whether a setting is in force, and the effective value a job uses:
// settings that other settings switch off count as zero.
#include <cstring>
#include <optional>

#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/setting-values.h"

namespace {

// Settings that switch others off.
constexpr WORD kColorMode = 270;      // 1 switches the colour settings off
constexpr WORD kColorSelection = 271;
constexpr WORD kColorAdjustment = 293;
constexpr WORD kPrintQuality = 20;
constexpr WORD kFineMode = 346;       // only at print quality 600
constexpr WORD kFixedPrinterSetting = 8205;
constexpr WORD kFixedPrinterSwitch = 336;
constexpr DWORD kFixedPrinterValue = 0x01010802;

// The controlling settings are read as stored, not through their own effective values, so rules
// never chain or recurse.
enum class Rule {
  AdjustmentOn,          // in force when 293 is 2 or 4
  ColorThenAdjustment,   // off when 270 is 1, else as AdjustmentOn
  OffWhenColorMode,      // off when 270 is 1
  OnlyWhenColorMode,     // in force only when 270 is 1
  OnlyWhenSelection8,    // in force only when 271 is 8
};

// Which settings other settings switch off, and the width their value is
// cleared in then (bytes; 8 for a text pointer).
struct SwitchedSetting {
  // Both ends of the range are included.
  WORD first;
  WORD last;
  Rule rule;
  DWORD zeroWidth;
};
// The ranges do not overlap, so the order of the rows does not matter. Ids in the gaps, such as
// 289 and 290, have no rule.
constexpr SwitchedSetting kSwitchedSettings[] = {
    {273, 273, Rule::AdjustmentOn, 4},
    {274, 277, Rule::AdjustmentOn, 2},
    {278, 281, Rule::ColorThenAdjustment, 2},
    {282, 288, Rule::AdjustmentOn, 2},
    {291, 291, Rule::ColorThenAdjustment, 2},
    {392, 400, Rule::OffWhenColorMode, 4},
    {454, 454, Rule::OnlyWhenColorMode, 1},
    {1303, 1304, Rule::AdjustmentOn, 4},
    {1307, 1307, Rule::OnlyWhenSelection8, 4},
    {1308, 1308, Rule::OnlyWhenColorMode, 4},
    {1311, 1311, Rule::OnlyWhenColorMode, 4},
    {1317, 1317, Rule::OffWhenColorMode, 4},
    {1318, 1318, Rule::OnlyWhenColorMode, 4},
    {1832, 1833, Rule::AdjustmentOn, 8},
};

// A null result means no rule of the table governs the id, which callers take as in force.
const SwitchedSetting* FindSwitchedSetting(WORD id) {
  for (const SwitchedSetting& setting : kSwitchedSettings)
    if (id >= setting.first && id <= setting.last) return &setting;
  return nullptr;
}

// Empty when the read fails. A type that ReadTypedInt does not convert, such as a text, comes back
// as 0 rather than empty.
std::optional<LONG> ReadNumber(WORD id, PDEVMODEW devmode, LPVOID printerData) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE value = 0;
  if (DeviceDataGetValue(id, devmode, printerData, &type, &length, &value) != DEVICE_DATA_OK) return std::nullopt;
  return ReadTypedInt(type, &value);
}

// In force (1), off (2) or unknown (3) by one rule.
int StateByRule(Rule rule, PDEVMODEW devmode, LPVOID printerData) {
  auto adjustment = [&]() -> int {
    std::optional<LONG> value = ReadNumber(kColorAdjustment, devmode, printerData);
    if (!value) return SETTING_STATE_UNKNOWN;
    return *value == 2 || *value == 4 ? SETTING_IN_FORCE : SETTING_SWITCHED_OFF;
  };
  // With `inForce` false the test is reversed: for 270 = 1 and wanted 1, true == false fails and
  // the setting is off; for 270 = 2, false == false holds and it is in force.
  auto inForceWhen = [&](WORD id, LONG wanted, bool inForce) -> int {
    std::optional<LONG> value = ReadNumber(id, devmode, printerData);
    if (!value) return SETTING_STATE_UNKNOWN;
    return (*value == wanted) == inForce ? SETTING_IN_FORCE : SETTING_SWITCHED_OFF;
  };
  switch (rule) {
    case Rule::AdjustmentOn:
      return adjustment();
    case Rule::ColorThenAdjustment: {
      int color = inForceWhen(kColorMode, 1, false);
      // Setting 293 matters only once 270 leaves the setting in force; off or unknown is passed on
      // as it is.
      return color == SETTING_IN_FORCE ? adjustment() : color;
    }
    case Rule::OffWhenColorMode:
      return inForceWhen(kColorMode, 1, false);
    case Rule::OnlyWhenColorMode:
      return inForceWhen(kColorMode, 1, true);
    case Rule::OnlyWhenSelection8:
      return inForceWhen(kColorSelection, 8, true);
  }
  return SETTING_IN_FORCE;
}

// The cap keeps the clear inside the 8-byte slot, since a reported length can be larger: a
// LOGFONTW record has 92 bytes, but the slot holds only its pointer.
void ClearValue(LPVOID value, DWORD width) { std::memset(value, 0, width < 8 ? width : 8); }

}  // namespace

// Settings 346 and 8205 have no row in the table, so they report in force here; their conditions
// apply only in GetEffectiveSettingValue.
int GetSettingActiveState(WORD settingId, PDEVMODEW pDevmode, LPVOID pPrinterData) {
  const SwitchedSetting* setting = FindSwitchedSetting(settingId);
  return setting ? StateByRule(setting->rule, pDevmode, pPrinterData) : SETTING_IN_FORCE;
}

WORD GetEffectiveSettingValue(WORD settingId, PDEVMODEW pDevmode, LPVOID pPrinterData, PWORD pwType,
                              PDWORD pdwLength, LPVOID pValue) {
  if (!pwType || !pdwLength || !pValue) return EFFECTIVE_VALUE_FAILED;
  if (DeviceDataGetValue(settingId, pDevmode, pPrinterData, pwType, pdwLength, pValue) != DEVICE_DATA_OK)
    return EFFECTIVE_VALUE_FAILED;

  if (settingId == kFineMode) {
    std::optional<LONG> quality = ReadNumber(kPrintQuality, pDevmode, pPrinterData);
    // If the quality cannot be read, the stored value stands and the call still succeeds, unlike
    // the table rules below.
    if (quality && *quality != 600) ClearValue(pValue, *pdwLength);
    return DEVICE_DATA_OK;
  }
  if (settingId == kFixedPrinterSetting) {
    std::optional<LONG> fixed = ReadNumber(kFixedPrinterSwitch, pDevmode, pPrinterData);
    // Replaces the low four bytes of the slot; type and length stay as the read reported them.
    if (fixed && *fixed == 1) std::memcpy(pValue, &kFixedPrinterValue, sizeof kFixedPrinterValue);
    return DEVICE_DATA_OK;
  }

  const SwitchedSetting* setting = FindSwitchedSetting(settingId);
  if (!setting) return DEVICE_DATA_OK;
  switch (StateByRule(setting->rule, pDevmode, pPrinterData)) {
    case SETTING_IN_FORCE:
      return DEVICE_DATA_OK;
    case SETTING_SWITCHED_OFF:
      // Only the value is cleared, in the width from the table; a text setting such as 1832
      // becomes a null pointer while its reported length stays.
      ClearValue(pValue, setting->zeroWidth);
      return DEVICE_DATA_OK;
    default:
      // The slot already holds the stored value here, so callers must go by the status and not by
      // the outputs.
      return EFFECTIVE_VALUE_FAILED;
  }
}

LONGLONG GetEffectiveSetting(PDEVMODEW pDevmode, LPVOID pPrinterData, WORD settingId) {
  WORD type = 0;
  DWORD length = 0;
  // Starting from zero keeps the bytes above a narrow value clear: a 16-bit -1 comes back as
  // 65535, distinct from the -1 for failure.
  SETTING_VALUE value = 0;
  if (GetEffectiveSettingValue(settingId, pDevmode, pPrinterData, &type, &length, &value) != DEVICE_DATA_OK)
    return -1;
  return static_cast<LONGLONG>(value);
}
