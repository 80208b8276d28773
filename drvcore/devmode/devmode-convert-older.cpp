// DEVMODEs of versions 0x5003 to the current one: the current layout with
// fewer private bytes; and the helpers of the conversions.
#include <cstring>
#include <memory>

#include "convert-internal.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"

namespace convert {

namespace {

// Converts a DEVMODE that already has the current layout but may hold fewer private bytes, and
// supplies the helpers that read, write and reset single settings. ConvertOlderDevmode fills the
// target with defaults, lays the source's bytes over them, puts the target's own size and version
// words back and then runs the rules for single settings. The defaults must come first, since they
// fill whatever the source is too short to hold. If a later step fails, the target is rebuilt from
// defaults, so no half-converted buffer is handed back as usable.
constexpr DWORD kPublicBytes = 220;
constexpr DWORD kPrivateBytes = DRIVER_DEVMODE_BYTES - kPublicBytes;

// Settings of the printer data block that DEVMODEs of versions up to 0x5004
// did not carry, and where they live in the DEVMODE now.
struct MovedSetting {
  WORD from;
  WORD to;
};
// Each pair is read from the printer data block by its first id and written to the DEVMODE by its
// second.
constexpr MovedSetting kMovedSettings[] = {{5651, 456}, {5652, 457}, {5649, 1332}, {5648, 1333}, {5650, 1334}};

// The printer data block of the printer, read without storing anything.
bool ReadPrinterBlock(HANDLE printer, LPCWSTR printerName, ModelHandle* model, LPVOID block) {
  // Stays null when the caller gave a handle, so that only a handle opened here is closed below.
  HANDLE opened = nullptr;
  if (!printer) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &opened, &defaults)) return false;
    printer = opened;
  }
  // The result is kept rather than returned at once, so that the handle is closed after a failed
  // read too.
  bool ok = ReadPrinterDataBlock(printer, block, model) != FALSE;
  if (opened) ClosePrinter(opened);
  return ok;
}

bool CopyMovedSettings(HANDLE printer, LPCWSTR printerName, ModelHandle* model, PDEVMODEW target) {
  auto block = std::make_unique<BYTE[]>(PRINTER_DATA_BLOCK_BYTES);
  if (!ReadPrinterBlock(printer, printerName, model, block.get())) return false;
  for (const MovedSetting& moved : kMovedSettings) {
    LONG value = 0;
    // A failure midway leaves some settings already written; ConvertOlderDevmode then resets the
    // whole target.
    if (!ReadNumber(nullptr, block.get(), moved.from, &value) || !WriteNumber(target, nullptr, moved.to, value))
      return false;
  }
  return true;
}

// The rules after the copy (step 4): false when one fails.
bool ApplyOlderRules(DevmodeCopy& source, WORD version, PDEVMODEW target, LPCWSTR printerName, ModelHandle* model,
                     HANDLE printer) {
  // For this family class the value copied from the source is replaced by the model's default.
  if (DefaultFamilyClass(model) == 0x20 && !ApplyDefault(model, target, nullptr, 271)) return false;
  LONG layout = 0;
  // The bounds check comes first because a setting beyond the source's bytes would read as zero
  // and be mistaken for a stored 0.
  if (!HoldsCurrentField(source.length, 350) || !ReadNumber(source.dm(), nullptr, 350, &layout)) return false;
  if (layout == 0 && !ApplyDefault(model, target, nullptr, 350)) return false;
  // Versions 0x5003 and 0x5004 go on; later ones are finished here.
  if (version > 0x5004) return true;

  LONG b1306 = 0, b1308 = 0, b1309 = 0, b1311 = 0;
  if (!ReadNumber(source.dm(), nullptr, 1306, &b1306) || !ReadNumber(source.dm(), nullptr, 1308, &b1308) ||
      !ReadNumber(source.dm(), nullptr, 1309, &b1309) || !ReadNumber(source.dm(), nullptr, 1311, &b1311))
    return false;
  // Packs two on/off settings into one number, the first as bit 0 and the second as bit 1: 1308 =
  // 0 with 1311 = 5 gives 2, and both nonzero give 3.
  if (!WriteNumber(target, nullptr, 454, (b1308 ? 1 : 0) + 2 * (b1311 ? 1 : 0)) ||
      !WriteNumber(target, nullptr, 455, (b1306 ? 1 : 0) + 2 * (b1309 ? 1 : 0)))
    return false;
  return CopyMovedSettings(printer, printerName, model, target);
}

}  // namespace

bool BuildDefaults(ModelHandle* model, LPCWSTR printerName, PDEVMODEW settings, LPVOID printerData) {
  return InitDefaultSettings(model, settings, printerData, printerName) != FALSE;
}

// Reads in the setting's own type and widens to LONG; texts and fonts are refused, and `value` is
// left untouched on failure.
bool ReadNumber(PDEVMODEW devmode, LPVOID printerData, WORD id, LONG* value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, devmode, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return false;
  if (type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT) return false;
  *value = ReadTypedInt(type, &slot);
  return true;
}

bool WriteNumber(PDEVMODEW devmode, LPVOID printerData, WORD id, LONG value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  // This read serves only to learn the setting's type. The slot is cleared afterwards so that no
  // bytes of the old value remain beside a narrower new one.
  if (DeviceDataGetValue(id, devmode, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return false;
  slot = 0;
  return StoreTypedValue(type, &slot, &value) && SetSettingValue(id, devmode, printerData, -1, type, &slot);
}

bool ApplyDefault(ModelHandle* model, PDEVMODEW devmode, LPVOID printerData, WORD id) {
  return ApplySettingDefault(model, devmode, id, printerData) != FALSE;
}

// The low four bits are dropped, so 0x2F and 0x20 are the same class. Without a readable default
// the class is 0, which does not match the 0x20 rule.
WORD DefaultFamilyClass(ModelHandle* model) {
  WORD type = 0;
  DWORD size = 0;
  SETTING_VALUE value = 0;
  if (GetSettingDefault(model, 5137, &type, &size, &value) != SETTING_DEFAULT_OK) return 0;
  WORD code = ReadTypedShort(type, &value);
  // The default is released only after its number has been taken out.
  FreeSettingDefault(5137, &value, type);
  return code & 0xFFF0;
}

int ConvertOlderDevmode(DevmodeCopy& source, WORD version, PDEVMODEW target, LPCWSTR printerName, ModelHandle* model,
                        HANDLE printer) {
  if (!BuildDefaults(model, printerName, target, nullptr)) return CONVERT_VERSION_FAILED;
  LONG size = 0, extra = 0, driverVersion = 0, signature = 0;
  // Read from the fresh defaults before the copy below overwrites them with the older DEVMODE's
  // words.
  if (!ReadNumber(target, nullptr, 4, &size) || !ReadNumber(target, nullptr, 5, &extra) ||
      !ReadNumber(target, nullptr, 257, &driverVersion) || !ReadNumber(target, nullptr, 258, &signature))
    return CONVERT_VERSION_FAILED;

  const DEVMODEW* from = source.dm();
  // Cutting the sizes to the current layout also exposes a source that is too large: with four
  // private bytes too many, the sum falls four short of declared and the source is not whole.
  // Private bytes are read from offset 220, so a dmSize of 188 with 100 extra bytes fails as well,
  // as 320 exceeds the 288 declared.
  DWORD publicBytes = from->dmSize < kPublicBytes ? from->dmSize : kPublicBytes;
  DWORD privateBytes = from->dmDriverExtra < kPrivateBytes ? from->dmDriverExtra : kPrivateBytes;
  // Only what the DEVMODE holds itself: a shorter one is reset.
  bool whole = publicBytes + privateBytes == source.declared && source.length >= source.declared &&
               kPublicBytes + privateBytes <= source.length;
  if (whole) {
    auto* into = reinterpret_cast<BYTE*>(target);
    std::memcpy(into, source.bytes, publicBytes);
    std::memcpy(into + kPublicBytes, source.bytes + kPublicBytes, privateBytes);
  }
  // The chain stops at the first failure, and a source that is not whole skips it entirely.
  bool ok = whole && WriteNumber(target, nullptr, 4, size) && WriteNumber(target, nullptr, 5, extra) &&
            WriteNumber(target, nullptr, 257, driverVersion) && WriteNumber(target, nullptr, 258, signature) &&
            ApplyOlderRules(source, version, target, printerName, model, printer);
  if (ok) return CONVERT_VERSION_CONVERTED;
  // Rebuilding also wipes what a failed rule had already written.
  return BuildDefaults(model, printerName, target, nullptr) ? CONVERT_VERSION_DEFAULTS : CONVERT_VERSION_FAILED;
}

}  // namespace convert
