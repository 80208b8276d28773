// The public DEVMODE fields: which of them this system and model have, and
// the fields that follow private settings (TrueType option, colour, ICM
// method, the scale and paper size flags, the default source, the colour
// adjustment flags).
#include <initializer_list>

#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-merge.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/os-version.h"
#include "kemaro/drvcore/setting-values.h"

namespace {

// The setting id of dmFields itself, which ChangeFields reads and writes.
constexpr WORD kFields = 6;

// Values of dmTTOption and dmColor (Windows' kTrueTypeBitmap, DMTT_SUBDEV,
// kColorMonochrome, kColorColor).
constexpr LONG kTrueTypeBitmap = 1;
constexpr LONG kTrueTypeSubstitute = 3;
constexpr LONG kColorMonochrome = 1;
constexpr LONG kColorColor = 2;

// The public field table: a dmFields bit, its setting, and the selector bits
// of the four OS classes (Windows 95, 98/Me, NT 4, 2000 and later).
struct PublicField {
  DWORD bit;
  WORD setting;
  // The field is reported when its byte for the OS class shares a bit with the caller's selector.
  // A zero keeps it out whatever is asked for, as for DM_FORMNAME in the first two columns.
  BYTE selectors[4];
};
constexpr PublicField kPublicFields[] = {
    {DM_ORIENTATION, 7, {3, 3, 3, 3}},      {DM_PAPERSIZE, 8, {3, 3, 3, 3}},      {DM_SCALE, 11, {3, 3, 3, 3}},
    {DM_COPIES, 12, {3, 3, 3, 3}},          {DM_DEFAULTSOURCE, 13, {3, 3, 3, 3}}, {DM_PRINTQUALITY, 20, {3, 3, 3, 3}},
    {DM_COLOR, 15, {3, 3, 3, 3}},           {DM_DUPLEX, 16, {3, 3, 3, 3}},        {DM_YRESOLUTION, 21, {3, 3, 3, 3}},
    {DM_TTOPTION, 17, {3, 3, 3, 3}},        {DM_COLLATE, 18, {3, 3, 3, 3}},       {DM_FORMNAME, 19, {0, 0, 3, 3}},
    {DM_ICMMETHOD, 22, {7, 7, 7, 7}},       {DM_ICMINTENT, 23, {7, 7, 7, 7}},     {DM_MEDIATYPE, 24, {7, 7, 7, 7}},
    {DM_DITHERTYPE, 25, {7, 7, 7, 7}},
};

// The column of an OS version code, or -1.
int OsColumn(WORD code) {
  switch (code) {
    case OS_VERSION_WIN95: return 0;
    case OS_VERSION_WIN98: return 1;
    case OS_VERSION_NT4: return 2;
    case OS_VERSION_WIN2000: return 3;
    default: return -1;
  }
}

// The data manager names the stored type, and the slot is decoded by it. On failure *value keeps
// what the caller put there.
bool ReadNumber(PDEVMODEW devmode, LPVOID printerData, WORD id, LONG* value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, devmode, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return false;
  *value = ReadTypedInt(type, &slot);
  return true;
}

// Reads the setting first only to learn its stored type, so callers can pass a LONG for a setting
// of another width. A setting that cannot be read is therefore not written either.
bool WriteNumber(PDEVMODEW devmode, LPVOID printerData, WORD id, LONG value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, devmode, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return false;
  // Clears the old value, so that a type narrower than the slot leaves none of its bytes behind.
  slot = 0;
  if (!StoreTypedValue(type, &slot, &value)) return false;
  return SetSettingValue(id, devmode, printerData, -1, type, &slot) != FALSE;
}

// Sets or clears bits of dmFields.
bool ChangeFields(PDEVMODEW devmode, LPVOID printerData, DWORD set, DWORD clear) {
  LONG fields = 0;
  if (!ReadNumber(devmode, printerData, kFields, &fields)) return false;
  // Clearing comes last, so a bit given in both masks ends up cleared. Fields 0x3 with set 0x10
  // and clear 0x1 become 0x12.
  DWORD value = (static_cast<DWORD>(fields) | set) & ~clear;
  return WriteNumber(devmode, printerData, kFields, static_cast<LONG>(value));
}

}  // namespace

// *mask is written only on success. An OS version without a column in the table fails rather than
// giving an empty mask.
BOOL GetDevmodeFieldMask(ModelHandle* model, LPDWORD mask, WORD selector) {
  if (!mask) return FALSE;
  WORD code = 0;
  if (GetOsVersionCode(&code) != 1) return FALSE;
  int column = OsColumn(code);
  if (column < 0) return FALSE;
  int fieldSet = model ? ModelFieldSetSelector(model) : -1;
  // Without a model the selector is -1, which, like 0, leaves the model's fields out.
  bool modelFields = fieldSet != 0 && fieldSet != -1 && GetOsBuildClass(nullptr) == 1;
  DWORD result = 0;
  for (const PublicField& field : kPublicFields) {
    BYTE value = field.selectors[column];
    if (!(value & selector)) continue;
    // This tests the table byte and not the caller's selector: a field marked as depending on the
    // model is dropped without model support, even when another selector bit chose it.
    if ((value & FIELD_SELECT_MODEL) && !modelFields) continue;
    result |= field.bit;
  }
  *mask = result;
  return TRUE;
}

// The parameter names the setting to start from, 17 or 292; the other one is derived from it. Any
// other id fails with nothing written.
BOOL SyncTrueTypeOption(PDEVMODEW devmode, LPVOID printerData, WORD which) {
  LONG value = 0;
  if (which == 17) {
    LONG option = 0, substitution = 0;
    if (!ReadNumber(devmode, printerData, 17, &option) || !ReadNumber(devmode, printerData, 292, &substitution))
      return FALSE;
    // A bitmap option gives 1 whatever 292 held. Otherwise a nonzero 292 becomes 2 and a zero
    // stays 0, so option 3 with an old 292 of 1 gives 2.
    value = option == kTrueTypeBitmap ? 1 : substitution != 0 ? 2 : 0;
    return WriteNumber(devmode, printerData, 292, value);
  }
  if (which == 292) {
    if (!ReadNumber(devmode, printerData, 292, &value)) return FALSE;
    // Both 0 and 2 become the substitute option, so the difference between them lives only in
    // setting 292.
    return WriteNumber(devmode, printerData, 17, value == 1 ? kTrueTypeBitmap : kTrueTypeSubstitute);
  }
  return FALSE;
}

BOOL SyncColorField(PDEVMODEW devmode, LPVOID printerData) {
  LONG color = 0;
  if (!ReadNumber(devmode, printerData, 345, &color)) return FALSE;
  // DM_COLOR is set only after the colour has been written, so the flag does not announce a value
  // that failed to store.
  return WriteNumber(devmode, printerData, 15, color == 1 ? kColorMonochrome : kColorColor) &&
         ChangeFields(devmode, printerData, DM_COLOR, 0);
}

BOOL SyncIcmMethod(PDEVMODEW devmode, LPVOID printerData) {
  LONG method = 0;
  if (!ReadNumber(devmode, printerData, 293, &method)) return FALSE;
  // A method of 3 becomes 2, Windows' DMICMMETHOD_SYSTEM; every other value becomes 1,
  // DMICMMETHOD_NONE.
  return WriteNumber(devmode, printerData, 22, method == 3 ? 2 : 1) &&
         ChangeFields(devmode, printerData, DM_ICMMETHOD, 0);
}

BOOL SetScaleFieldFlag(PDEVMODEW devmode, LPVOID printerData) {
  LONG zoom = 0;
  if (!ReadNumber(devmode, printerData, 1324, &zoom)) return FALSE;
  // Only the flag follows setting 1324; the scale value itself stays as it is. Any value other
  // than 1 clears the flag.
  return zoom == 1 ? ChangeFields(devmode, printerData, DM_SCALE, 0) : ChangeFields(devmode, printerData, 0, DM_SCALE);
}

BOOL SetPaperLengthWidthFlags(PDEVMODEW devmode, LPVOID printerData) {
  LONG custom = 0;
  if (!ReadNumber(devmode, printerData, 1331, &custom)) return FALSE;
  // The two bits change together, so length and width are either both marked as valid or both not.
  const DWORD bits = DM_PAPERLENGTH | DM_PAPERWIDTH;
  return custom == 1 ? ChangeFields(devmode, printerData, bits, 0) : ChangeFields(devmode, printerData, 0, bits);
}

BOOL ApplyDefaultSourceRule(PDEVMODEW devmode, LPVOID printerData, WORD from, WORD to, SHORT unless) {
  LONG follow = 0, value = 0;
  if (!ReadNumber(devmode, printerData, 457, &follow) || !ReadNumber(devmode, printerData, from, &value)) return FALSE;
  // Nothing to copy counts as success. The cast to 16 bits lets a value read as unsigned match a
  // negative exception: 0xFFFF equals -1.
  if (follow == 0 || static_cast<SHORT>(value) == unless) return TRUE;
  return WriteNumber(devmode, printerData, to, value);
}

BOOL SyncDefaultSource(PDEVMODEW devmode, LPVOID printerData) {
  // Copies 265 into the public default source 13, except when 265 holds 258, which leaves 13
  // unchanged.
  return ApplyDefaultSourceRule(devmode, printerData, 265, 13, 258);
}

// Condenses the adjustment settings into the flags of setting 273. When 1314 is 1, each bit stands
// for its own three settings; otherwise one group of three switches all three bits together.
BOOL UpdateColorAdjustFlags(PDEVMODEW devmode, LPVOID printerData) {
  LONG perChannel = 0;
  if (!ReadNumber(devmode, printerData, 1314, &perChannel)) return FALSE;
  auto anyOf = [&](std::initializer_list<WORD> ids, bool* failed) {
    bool any = false;
    for (WORD id : ids) {
      LONG v = 0;
      // The loop goes on after a failed read and after a nonzero value, so one unreadable setting
      // is noticed wherever it stands in the list.
      if (!ReadNumber(devmode, printerData, id, &v)) *failed = true;
      any = any || v != 0;
    }
    return any;
  };
  bool failed = false;
  LONG flags = 0;
  if (perChannel == 1) {
    // With only 276 and 281 nonzero, for example, this group adds nothing and the next two give 2
    // + 4 = 6.
    if (anyOf({275, 279, 283}, &failed)) flags |= 1;
    if (anyOf({276, 280, 284}, &failed)) flags |= 2;
    if (anyOf({277, 281, 285}, &failed)) flags |= 4;
  } else {
    flags = anyOf({274, 278, 282}, &failed) ? 7 : 0;
  }
  // Checked before the write, so that 273 keeps its old flags when they could not be worked out in
  // full.
  if (failed) return FALSE;
  return WriteNumber(devmode, printerData, 273, flags);
}
