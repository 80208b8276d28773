// Model capability tests, settings reads and writes, the resolution that
// follows the image settings, and margin sets.
#include <cstring>

#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// A single bit of the first capability word. GetModelCapabilityMode tests it first, and without it
// the mode is 0 whatever bit 38 says.
constexpr DWORD kCapabilityModeMask = 0x8000000;
// Bit 38 lies beyond the first 32 capability bits, so it is named by its number and not by a mask
// of its own.
constexpr DWORD kCapabilityModeTwo = MODEL_CAPABILITY_BIT(38);
constexpr DWORD kCapabilityResolution = 0x80000;

constexpr WORD kSettingPrintQuality = 20;
constexpr WORD kSettingYResolution = 21;
constexpr WORD kSettingColorMode = 270;
constexpr WORD kSettingImageQuality = 271;
constexpr WORD kSettingResolutionLock = 443;
constexpr WORD kSettingImageA = 5186;
constexpr WORD kSettingImageB = 5187;

}  // namespace

BOOL TestModelCapability(const UiSession* session, DWORD value) {
  if (!session) return FALSE;
  return DddTestCapability(session->capabilityWords, value);
}

// The mode is 0 without the mask bit, 1 with it alone and 2 with bit 38 as well. A FALSE return
// leaves the output untouched.
BOOL GetModelCapabilityMode(const UiSession* session, LONG* mode) {
  if (!session || !mode) return FALSE;
  if (!TestModelCapability(session, kCapabilityModeMask)) *mode = 0;
  else *mode = TestModelCapability(session, kCapabilityModeTwo) ? 2 : 1;
  return TRUE;
}

LONG GetModelColorType(ModelHandle* model) {
  if (!model) return -1;
  return ModelColorKind(model) == MODEL_COLOR_MONO ? 2 : 1;
}

// The result is not numbered like GetModelColorType: a monochrome model is 2 there but 1 here. On
// other models setting 270 decides, where 1 gives 1 and other values give 2; -1 reports a null
// argument or a failed read.
LONG GetPreviewColorType(LPBYTE settings, ModelHandle* model) {
  if (!settings || !model) return -1;
  const LONG type = GetModelColorType(model);
  if (type < 0) return -1;
  if (type == 2) return 1;
  LONG colorMode = 0;
  if (!ReadSettingLong(settings, nullptr, kSettingColorMode, &colorMode)) return -1;
  return colorMode == 1 ? 1 : 2;
}

BOOL ModelHeaderByte23IsTwo(DddStream* modelFiles) {
  if (!modelFiles) return FALSE;
  return ModelJobControlKind(modelFiles) == 2;
}

// The output is written only after the lookup and the type check succeed, so a caller's value
// survives a FALSE return.
BOOL ReadSettingLong(LPBYTE settings, LPBYTE printerData, WORD settingId, LONG* value) {
  if (!settings || !value) return FALSE;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(settingId, reinterpret_cast<PDEVMODEW>(settings), printerData, &type, &length, &slot) !=
      DEVICE_DATA_OK)
    return FALSE;
  // Texts and fonts have no integer to hand back, so they are refused before ReadTypedInt sees the
  // slot.
  if (type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT) return FALSE;
  *value = ReadTypedInt(type, &slot);
  return TRUE;
}

BOOL WriteSettingLong(LPBYTE settings, LPBYTE printerData, WORD settingId, WORD valueType, LONG value) {
  if (!settings) return FALSE;
  SETTING_VALUE slot = 0;
  // The number is first put into the slot in the form of its value type, because SetSettingValue
  // takes the slot and the type together.
  if (!StoreTypedValue(valueType, &slot, &value)) return FALSE;
  return SetSettingValue(settingId, reinterpret_cast<PDEVMODEW>(settings), printerData, -1, valueType, &slot);
}

BOOL CtxReadSettingValue(const CallbackContext* context, WORD settingId, LONG* value) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return FALSE;
  return ReadSettingLong(settings, printerData, settingId, value);
}

BOOL GetCustomSizeSettings(LPBYTE settings, LPBYTE printerData, WORD paperValue, LONG* width, LONG* length,
                           DWORD) {
  if (!settings || !width || !length) return FALSE;
  WORD widthId = 0, lengthId = 0, nameId = 0;
  // The paper code picks a user slot, which names the setting ids of its width and length: code
  // 262 leads to 5889 and 5909. A code without a user slot, such as 9, gives FALSE.
  SETTING_VALUE code = paperValue;
  if (!FindUserPaperSlot(&code, SETTING_TYPE_SHORT, &widthId, &lengthId, &nameId, nullptr)) return FALSE;
  // Both reads go to locals, so a failure of the second leaves both outputs as they were.
  LONG w = 0, l = 0;
  if (!ReadSettingLong(settings, printerData, widthId, &w) || !ReadSettingLong(settings, printerData, lengthId, &l))
    return FALSE;
  *width = w;
  *length = l;
  return TRUE;
}

BOOL SetResolutionSettings(LPBYTE settings, LPBYTE printerData, LONG resolution) {
  return WriteSettingLong(settings, printerData, kSettingPrintQuality, SETTING_TYPE_SHORT, resolution) &&
         WriteSettingLong(settings, printerData, kSettingYResolution, SETTING_TYPE_SHORT, resolution);
}

BOOL SyncResolutionSettings(CallbackContext* context, WORD changedSetting) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return FALSE;
  UiSession* ui = GetUiSession(CtxGetWindow(context));
  // Models that do not ask for this count as success with nothing written. A null session ends
  // here too, since TestModelCapability returns FALSE for it.
  if (!TestModelCapability(ui, kCapabilityResolution)) return TRUE;
  LONG resolution = 0;
  // A change of 271 makes the two image settings decide, unless 443 is nonzero. A change of
  // anything else makes the value of 271 decide.
  if (changedSetting == kSettingImageQuality) {
    LONG locked = 0, a = 0, b = 0;
    if (!ReadSettingLong(settings, printerData, kSettingResolutionLock, &locked)) return FALSE;
    if (locked != 0) return TRUE;
    if (!ReadSettingLong(settings, printerData, kSettingImageA, &a) ||
        !ReadSettingLong(settings, printerData, kSettingImageB, &b))
      return FALSE;
    // 300 needs both image settings at zero; one nonzero value, as in 1 and 0, gives 600.
    resolution = a == 0 && b == 0 ? 300 : 600;
  } else {
    LONG quality = 0;
    if (!ReadSettingLong(settings, printerData, kSettingImageQuality, &quality)) return FALSE;
    switch (quality) {
      case 257:
      case 776:
      case 1025:
        resolution = 600;
        break;
      case 264:
        resolution = 300;
        break;
      default:
        // Other values of 271 prescribe no resolution, so settings 20 and 21 stay as they are.
        return TRUE;
    }
  }
  return SetResolutionSettings(settings, printerData, resolution);
}

BOOL SetMarginFields(MarginSet* set, LONG index, const LONG values[4]) {
  // The bounds are checked before either branch. UI_MARGIN_ALL copies four values, while a smaller
  // index uses only values[0]: index 2 with {99, 0, 0, 0} changes the third margin alone.
  if (!set || !values || index < 0 || index > UI_MARGIN_ALL) return FALSE;
  if (index == UI_MARGIN_ALL) std::memcpy(set->margins, values, sizeof set->margins);
  else set->margins[index] = values[0];
  return TRUE;
}

BOOL GetMarginFields(const MarginSet* set, LONG index, LONG values[4]) {
  if (!set || !values || index < 0 || index > UI_MARGIN_ALL) return FALSE;
  if (index == UI_MARGIN_ALL) std::memcpy(values, set->margins, sizeof set->margins);
  else values[0] = set->margins[index];
  return TRUE;
}
