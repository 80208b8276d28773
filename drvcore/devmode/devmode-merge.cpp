// Merging an application's DEVMODE into the driver's DEVMODE.
#include <cstring>
#include <memory>

#include "devmode-bounds.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-merge.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/preset-config.h"

namespace {

// Setting 6 holds the DM_ bits: what is read through it is tested against and combined with the
// bits of the tables below.
constexpr WORD kFields = 6;
// The private part starts right behind the 220 bytes of the public DEVMODEW and ends at 1,532, so
// a merge moves 1,312 bytes of it.
constexpr DWORD kPrivateBegin = 220;
constexpr DWORD kPrivateEnd = 1532;

// The public fields a merge takes over, in this order, and whether the value
// must pass the setting's check first.
struct MergePair {
  DWORD bit;
  WORD setting;
  bool checked;
};
// Paper and resolution bits are absent here on purpose: ApplyPublicFieldRules handles them after
// this table is done, since one of their bits can change several settings.
constexpr MergePair kMergePairs[] = {
    {DM_ORIENTATION, 7, true},  {DM_SCALE, 11, true},   {DM_COPIES, 12, true},      {DM_DEFAULTSOURCE, 13, true},
    {DM_DUPLEX, 16, true},      {DM_TTOPTION, 17, true}, {DM_COLLATE, 18, true},    {DM_ICMINTENT, 23, true},
    {DM_MEDIATYPE, 24, false},  {DM_DITHERTYPE, 25, false},
};

constexpr DWORD kPaperFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
constexpr DWORD kResolutionFields = DM_PRINTQUALITY | DM_YRESOLUTION;

bool ReadSlot(PDEVMODEW devmode, LPVOID printerData, WORD id, WORD* type, SETTING_VALUE* slot) {
  DWORD length = 0;
  *slot = 0;
  return DeviceDataGetValue(id, devmode, printerData, type, &length, slot) == DEVICE_DATA_OK;
}

bool ReadDword(PDEVMODEW devmode, LPVOID printerData, WORD id, DWORD* value) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  if (!ReadSlot(devmode, printerData, id, &type, &slot)) return false;
  *value = ReadTypedUInt(type, &slot);
  return true;
}

// The first read only serves to learn the setting's type. The slot is then cleared, so a narrower
// value leaves no bytes of the old one behind. A setting that cannot be read cannot be written
// this way either.
bool WriteDword(PDEVMODEW devmode, LPVOID printerData, WORD id, DWORD value) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  if (!ReadSlot(devmode, printerData, id, &type, &slot)) return false;
  slot = 0;
  return StoreTypedValue(type, &slot, &value) && SetSettingValue(id, devmode, printerData, -1, type, &slot);
}

// Copies one setting from `source` to `target`.
bool CopySetting(PDEVMODEW source, PDEVMODEW target, LPVOID printerData, WORD id) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  return ReadSlot(source, printerData, id, &type, &slot) &&
         SetSettingValue(id, target, printerData, -1, type, &slot) != FALSE;
}

}  // namespace

// The mode is fixed to the model check, whatever mode the merge itself runs in. The first failing
// setting ends the test.
BOOL IsDriverDevmode(ModelHandle* model, PDEVMODEW devmode, LPVOID printerData) {
  // In this order: the size fields pass before the private part is read.
  for (WORD id : {WORD{2}, WORD{4}, WORD{5}, WORD{258}, WORD{259}})
    if (!CheckSettingValue(model, id, devmode, printerData, MERGE_MODE_MODEL)) return FALSE;
  return TRUE;
}

BOOL ApplyResolutionFields(ModelHandle* model, PDEVMODEW target, PDEVMODEW source, LPVOID printerData, WORD mode) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  bool written = false;
  if (mode == MERGE_MODE_MODEL) {
    if (!ReadSlot(source, printerData, 14, &type, &slot)) return FALSE;
    // A value the model does not have is no failure: nothing is written, the target keeps its
    // resolution and the result is TRUE.
    if (ModelHasOptionValue(model, 14, &slot)) {
      if (!SetSettingValue(14, target, printerData, -1, type, &slot)) return FALSE;
      written = true;
    }
  } else if (mode == MERGE_MODE_OWN) {
    if (!ReadSlot(source, printerData, 20, &type, &slot)) return FALSE;
    if (ReadTypedInt(type, &slot) > 0) {
      // A square resolution.
      if (!SetSettingValue(20, target, printerData, -1, type, &slot) ||
          !SetSettingValue(21, target, printerData, -1, type, &slot))
        return FALSE;
      written = true;
    }
  } else {
    // Any mode but 2 and 16 fails, and that also keeps ApplyPublicFieldRules from reaching its
    // later rules.
    return FALSE;
  }
  if (!written) return TRUE;
  // The bits are added to the target's current field word, so what the merge loop or the paper
  // step put there stays. Both bits are set together, even when the source marked only one.
  DWORD fields = 0;
  return ReadDword(target, printerData, kFields, &fields) &&
         WriteDword(target, printerData, kFields, fields | kResolutionFields);
}

BOOL ApplyPublicFieldRules(ModelHandle* model, PDEVMODEW target, PDEVMODEW source, LPVOID printerData,
                           HANDLE printer, DWORD mask, DWORD sourceFields, WORD mode) {
  // A group is touched only when this OS and model offer one of its bits and the source marked
  // that same bit. The paper step then gets all bits of the source, not just the shared ones.
  DWORD shared = mask & sourceFields;
  if ((shared & kPaperFields) && !ApplyPaperFields(model, target, source, printerData, printer, sourceFields))
    return FALSE;
  if ((shared & kResolutionFields) && !ApplyResolutionFields(model, target, source, printerData, mode)) return FALSE;
  // The chain stops at the first rule that fails; what earlier rules wrote stays in the target.
  return SyncTrueTypeOption(target, printerData, 17) && SyncColorField(target, printerData) &&
         SetScaleFieldFlag(target, printerData) && ApplyDefaultSourceRule(target, printerData, 13, 265, 15) &&
         SyncIcmMethod(target, printerData);
}

BOOL MergePublicDevmode(ModelHandle* model, PDEVMODEW target, const DEVMODEW* application, LPVOID printerData,
                        HANDLE printer, WORD mode) {
  if (!target || !printerData) return FALSE;
  if (!application) return TRUE;

  // Every read of the application's DEVMODE goes to a bounded copy.
  auto copy = std::make_unique<DevmodeCopy>();
  CopyOutsideDevmode(application, 0, kPrivateEnd, copy.get());
  PDEVMODEW source = copy->dm();

  bool own = IsDriverDevmode(model, source, printerData) != FALSE;
  // The private bytes must be in place before the rules at the end run, because those read and
  // write the target. A DEVMODE that fails the driver test gives its public fields only.
  if (own && copy->length > kPrivateBegin) {
    std::memcpy(reinterpret_cast<BYTE*>(target) + kPrivateBegin, copy->bytes + kPrivateBegin,
                kPrivateEnd - kPrivateBegin);
  }

  DWORD sourceFields = 0, targetFields = 0, mask = 0;
  if (!ReadDword(source, printerData, kFields, &sourceFields) || !ReadDword(target, printerData, kFields, &targetFields))
    return FALSE;
  if (!GetDevmodeFieldMask(model, &mask, FIELD_SELECT_MERGE)) return FALSE;
  if (own) {
    DWORD zoom = 0;
    if (!ReadDword(source, printerData, 1324, &zoom)) return FALSE;
    // With setting 1324 at 0 the scale bit leaves the mask, so setting 11 is not copied and the
    // target keeps its own scale. A foreign DEVMODE is not asked for 1324.
    if (zoom == 0) mask &= ~DWORD{DM_SCALE};
  }

  for (const MergePair& pair : kMergePairs) {
    if (!(mask & pair.bit) || !(sourceFields & pair.bit)) continue;
    // A refused value is skipped without failing the merge. If the source marks DM_COPIES and
    // DM_DUPLEX and only setting 12 fails its check, the target keeps its copies, takes setting 16
    // and gains DM_DUPLEX.
    if (pair.checked && !CheckSettingValue(model, pair.setting, source, printerData, mode)) continue;
    if (!CopySetting(source, target, printerData, pair.setting)) return FALSE;
    targetFields |= pair.bit;
  }
  // This write has to come before the rules: they read setting 6 from the target again and add
  // their own bits, which a later write of this local word would erase.
  if (!WriteDword(target, printerData, kFields, targetFields)) return FALSE;

  BOOL result = ApplyPublicFieldRules(model, target, source, printerData, printer, mask, sourceFields, mode);
  // The preset rules run even when a field rule failed, but not after one of the early returns
  // above.
  if (model) ApplyPresetRules(model->presets, target, printerData, PRESET_APPLY_ENFORCED);
  return result;
}
