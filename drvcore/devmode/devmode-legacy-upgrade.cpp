// DEVMODEs of the old layouts (families 1 and 2), brought into the layout of
// version 0x5003: each field the version carries copied row by row from the
// old bytes, then the rules that turn old values into today's meanings.
#include <cstring>

#include "convert-internal.h"
#include "devmode-legacy-layouts.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/setting-ids.h"
#include "kemaro/drvcore/setting-values.h"

namespace convert {
namespace {

constexpr WORD kDriverExtra = DRIVER_DEVMODE_BYTES - 220;

// Reading the old DEVMODE through its family's map.
class OldDevmode {
 public:
  OldDevmode(const DevmodeCopy& source, const LegacyFamily& family, WORD version)
      : source_(source), family_(family), version_(version) {}

  // The old value of a number setting; false when this version does not
  // carry it.
  bool Value(WORD id, LONG* value) const {
    const LegacyRow* row = FindLegacyRow(family_, version_, id);
    if (!row) return Bit(id, value);
    if (!Holds(*row)) return false;
    if (row->bit >= 0) {
      *value = static_cast<LONG>((Dword(row->offset) >> row->bit) & 1);
      return true;
    }
    switch (row->length) {
      case 1:
        *value = source_.bytes[row->offset];
        return true;
      case 2: {
        WORD w;
        std::memcpy(&w, source_.bytes + row->offset, 2);
        *value = row->type == SETTING_TYPE_SHORT ? static_cast<SHORT>(w) : static_cast<LONG>(w);
        return true;
      }
      case 4:
        *value = static_cast<LONG>(Dword(row->offset));
        return true;
      default:
        return false;
    }
  }

  // The 16-bit word at a byte of the old DEVMODE.
  bool WordAt(WORD offset, WORD* value) const {
    if (offset + 2u > source_.length) return false;
    std::memcpy(value, source_.bytes + offset, 2);
    return true;
  }

  bool Holds(const LegacyRow& row) const {
    return static_cast<DWORD>(row.offset) + (row.bit >= 0 ? 4u : row.length) <= source_.length;
  }

  const BYTE* At(WORD offset) const { return source_.bytes + offset; }

 private:
  // Family 2 carries the bit settings in the words of settings 260 and 261.
  bool Bit(WORD id, LONG* value) const {
    WORD word = id >= 1281 && id <= 1312 ? 260 : id >= 1313 && id <= 1344 ? 261 : 0;
    WORD first = word == 260 ? 1281 : 1313;
    const LegacyRow* row = word ? FindLegacyRow(family_, version_, word) : nullptr;
    if (!row || !Holds(*row)) return false;
    *value = static_cast<LONG>((Dword(row->offset) >> (id - first)) & 1);
    return true;
  }

  DWORD Dword(WORD offset) const {
    DWORD d;
    std::memcpy(&d, source_.bytes + offset, 4);
    return d;
  }

  const DevmodeCopy& source_;
  const LegacyFamily& family_;
  WORD version_;
};

// Copies one row's old bytes into its setting.
bool CopyRow(const OldDevmode& old, const LegacyRow& row, PDEVMODEW target) {
  if (!old.Holds(row)) return false;
  if (row.bit >= 0) {
    LONG bit = 0;
    if (!old.Value(row.id, &bit)) return false;
    DWORD value = static_cast<DWORD>(bit);
    return DeviceDataSetValue(row.id, target, nullptr, SETTING_TYPE_LONG, 4, &value) == DEVICE_DATA_OK;
  }
  if (row.type == SETTING_TYPE_TEXT) {
    // At most one character less than the field, so that it ends with a zero.
    WCHAR text[260] = {};
    size_t chars = row.length / 2 > 0 ? row.length / 2 - 1 : 0;
    if (chars >= sizeof text / sizeof text[0]) return false;
    std::memcpy(text, old.At(row.offset), chars * 2);
    size_t used = 0;
    while (used < chars && text[used]) ++used;
    LPCWSTR pointer = text;
    return DeviceDataSetValue(row.id, target, nullptr, SETTING_TYPE_TEXT, static_cast<DWORD>((used + 1) * 2),
                              &pointer) == DEVICE_DATA_OK;
  }
  if (row.type == SETTING_TYPE_LOGFONT) {
    LOGFONTW font;
    if (row.length != sizeof font) return false;
    std::memcpy(&font, old.At(row.offset), sizeof font);
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    const LOGFONTW* pointer = &font;
    return DeviceDataSetValue(row.id, target, nullptr, SETTING_TYPE_LOGFONT, sizeof font, &pointer) == DEVICE_DATA_OK;
  }
  BYTE value[4] = {};
  if (row.length > sizeof value) return false;
  std::memcpy(value, old.At(row.offset), row.length);
  return DeviceDataSetValue(row.id, target, nullptr, row.type, row.length, value) == DEVICE_DATA_OK;
}

LONG RoundToTens(LONG v) { return (v + 5) / 10 * 10; }

// Whether `version` belongs to the step that starts at `first` (and ends
// before `next`).
bool InStep(WORD version, WORD first, WORD next) { return version >= first && version < next; }

// Pages per sheet from the old N-up code (setting 264 of step 0x0100).
LONG PagesPerSheet(LONG oldNup) {
  if (oldNup == 0) return 1;
  if (oldNup <= 2) return 2;
  if (oldNup <= 6) return 4;
  return 1;
}

// The output tray 444 from the old bin code 266; false leaves 444 as it is.
bool TrayFromBin(LONG bin, LONG* tray) {
  struct BinRow {
    LONG bin;
    LONG tray;
  };
  constexpr BinRow kBins[] = {{2, 3},  {3, 4},  {4, 5},   {5, 6},   {6, 7},  {7, 8},
                              {8, 9},  {9, 10}, {10, 11}, {11, 12}, {12, 1}, {15, 2}};
  for (const BinRow& row : kBins)
    if (row.bin == bin) {
      *tray = row.tray;
      return true;
    }
  return false;
}

// The rules of family 1 (versions 0x0100-0x4007) on old values.
bool ApplyFamily1Rules(const OldDevmode& old, WORD v, PDEVMODEW target, ModelHandle* model) {
  LONG x = 0;
  if (InStep(v, 0x0100, 0x2000)) {
    if (old.Value(264, &x) && !WriteNumber(target, nullptr, 295, PagesPerSheet(x))) return false;
    if (old.Value(270, &x) && x == 2 && !WriteNumber(target, nullptr, 270, 0)) return false;
  }
  if (InStep(v, 0x2000, 0x3000) && old.Value(296, &x)) {
    if (!WriteNumber(target, nullptr, kSettingTileGrid, x ? x : 0x0202) ||
        !WriteNumber(target, nullptr, kSettingLayoutKind, x ? 1 : 0))
      return false;
  }
  if (v <= 0x3002) {
    for (WORD id : {WORD{268}, WORD{269}})
      if (old.Value(id, &x) && !WriteNumber(target, nullptr, id, RoundToTens(x))) return false;
    if (v <= 0x3000 && old.Value(324, &x) && !WriteNumber(target, nullptr, 324, RoundToTens(x))) return false;
    WORD word = 0;
    if (!old.WordAt(316, &word) || !WriteNumber(target, nullptr, 331, word ? 1 : 0)) return false;
    if (!WriteNumber(target, nullptr, 291, 0)) return false;
    if (old.Value(390, &x) && !WriteNumber(target, nullptr, 390, x == 3 || x == 5 ? 0 : x)) return false;
    // The old resolution code becomes the resolution; any other code is
    // not understood.
    if (!old.Value(271, &x)) return false;
    if (x != 1 && x != 8) return false;
    if (!WriteNumber(target, nullptr, 348, x == 1 ? 150 : 200)) return false;
  }
  if (v >= 0x4000 && v <= 0x4003 && old.Value(13, &x) && x == 263 && !WriteNumber(target, nullptr, 13, 15))
    return false;
  if (v <= 0x4004) {
    if (!old.Value(1282, &x) || !WriteNumber(target, nullptr, 18, x ? 1 : 0)) return false;
  }
  if (v >= 0x4000 && v <= 0x4002) {
    if (old.Value(270, &x) && !WriteNumber(target, nullptr, 270, x == 3 ? 0 : x)) return false;
    if (!WriteNumber(target, nullptr, 1289, 0)) return false;
  }
  if (v <= 0x4006 && !ApplyDefault(model, target, nullptr, 1324)) return false;
  if (v < 0x4000 || v == 0x4003) {
    bool sourceFollows = old.Value(265, &x) && x == 258;
    if (!ApplyDefault(model, target, nullptr, 13)) return false;
    if (sourceFollows && !ApplyDefault(model, target, nullptr, 265)) return false;
  }
  if (DefaultFamilyClass(model) == 0x10 && !ApplyDefault(model, target, nullptr, 1302)) return false;
  return true;
}

// The rules of both families.
bool ApplyCommonRules(const OldDevmode& old, WORD v, PDEVMODEW target) {
  LONG x = 0;
  if (v <= 0x5000 && !WriteNumber(target, nullptr, 3, 0x5003)) return false;
  if (v < 0x5002) {
    LONG bit = 0;
    bool set = old.Value(1290, &bit) && bit != 0;
    if (!WriteNumber(target, nullptr, 446, set ? 2 : 0)) return false;
  }
  if (v <= 0x5001) {
    if (old.Value(323, &x) && x > 20 && !WriteNumber(target, nullptr, 323, 20)) return false;
    LONG tray = 0;
    if (old.Value(266, &x) && TrayFromBin(x, &tray) && !WriteNumber(target, nullptr, 444, tray)) return false;
  }
  return true;
}

}  // namespace

bool UpgradeVeryOldDevmode(const DevmodeCopy& source, WORD version, DevmodeCopy& upgraded, LPCWSTR printerName,
                           ModelHandle* model) {
  PDEVMODEW target = upgraded.dm();
  std::memset(upgraded.bytes, 0, sizeof upgraded.bytes);
  if (!BuildDefaults(model, printerName, target, nullptr)) return false;
  const LegacyFamily* family = FindLegacyFamily(version);
  if (!family) return false;

  OldDevmode old(source, *family, version);
  for (const LegacyStep& step : family->steps) {
    if (step.firstVersion > version) break;
    for (const LegacyRow& row : step.rows)
      if (!CopyRow(old, row, target)) return false;
  }
  if (!WriteNumber(target, nullptr, 4, 220) || !WriteNumber(target, nullptr, 5, kDriverExtra)) return false;
  if (family->number == 1 && !ApplyFamily1Rules(old, version, target, model)) return false;
  if (!ApplyCommonRules(old, version, target)) return false;

  upgraded.length = DRIVER_DEVMODE_BYTES;
  upgraded.declared = DRIVER_DEVMODE_BYTES;
  return true;
}

}  // namespace convert
