// Converting a DEVMODE by its version words, the body of DrvConvertDevMode,
// the DEVMODE header test and the printer's converted PRINTER_INFO_2.
#include <cstring>
#include <memory>

#include "convert-internal.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/preset-config.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/spooler-info.h"

using namespace convert;

namespace {

// The name fills 32 characters in the DEVMODE and may use them all, so a header's model array
// needs a 33rd element for the zero that ReadHeader writes.
constexpr WORD kModelNameChars = 32;
// A driver DEVMODE has at least the version words and the model name.
constexpr WORD kLeastDriverExtra = 69;
// Versions below this one pass through UpgradeVeryOldDevmode first, which brings them to the
// layout of exactly this version.
constexpr WORD kVeryOldLimit = 0x5003;

bool ReadHeader(DevmodeCopy& copy, DevmodeHeader* header) {
  PDEVMODEW dm = copy.dm();
  header->size = dm->dmSize;
  header->specVersion = dm->dmSpecVersion;
  header->driverExtra = dm->dmDriverExtra;
  // 220 + 69 is 289 bytes, so the name copied below, bytes 224 to 287, lies inside the copy's
  // length. Lowering either limit would let that copy run past it.
  if (header->driverExtra < kLeastDriverExtra || copy.length < 220u + kLeastDriverExtra) return false;
  LONG version = 0, signature = 0;
  if (!ReadNumber(dm, nullptr, 257, &version) || !ReadNumber(dm, nullptr, 258, &signature)) return false;
  header->version = static_cast<WORD>(version);
  header->signature = static_cast<WORD>(signature);
  // The model name: the 64 bytes after the first 4 bytes of the private part.
  std::memcpy(header->model, copy.bytes + 224, kModelNameChars * sizeof(WCHAR));
  // A name of 32 characters has no zero of its own in the DEVMODE.
  header->model[kModelNameChars] = 0;
  return true;
}

// Builds the header a current DEVMODE of this model would have, from the setting defaults and the
// model's name. ConvertDevmodeVersion compares it with what ReadHeader found.
bool ExpectedHeader(ModelHandle* model, DevmodeHeader* header) {
  struct Field {
    WORD id;
    WORD* word;
  };
  const Field fields[] = {{4, &header->size},
                          {2, &header->specVersion},
                          {5, &header->driverExtra},
                          {257, &header->version},
                          {258, &header->signature}};
  for (const Field& field : fields) {
    WORD type = 0;
    DWORD size = 0;
    SETTING_VALUE value = 0;
    if (GetSettingDefault(model, field.id, &type, &size, &value) != SETTING_DEFAULT_OK) return false;
    *field.word = ReadTypedShort(type, &value);
    // The word is taken out of the value before this call releases it.
    FreeSettingDefault(field.id, &value, type);
  }
  WORD error = 0;
  LPWSTR name = ModelGetModelName(model, &error);
  if (!name) return false;
  for (WORD i = 0; i < kModelNameChars && name[i]; ++i) header->model[i] = name[i];
  GlobalFree(name);
  return true;
}

// Over the 31 characters the model name setting holds.
bool SameModelName(const WCHAR* a, const WCHAR* b) {
  // Stops after index 30, so names that differ only in their 32nd character count as the same.
  // Only a to z are folded: "Ab" matches "aB", while accented letters must be identical.
  for (WORD i = 0; i + 1 < kModelNameChars; ++i) {
    WCHAR x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<WCHAR>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<WCHAR>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

// Defaults into the target's 1,532 bytes: 2, or -1 when they cannot be built.
int WriteDefaults(ModelHandle* model, LPCWSTR printerName, PDEVMODEW target) {
  // Built in a buffer of its own, so that a failure leaves the target as it was.
  auto buffer = std::make_unique<DevmodeCopy>();
  if (!BuildDefaults(model, printerName, buffer->dm(), nullptr)) return CONVERT_VERSION_FAILED;
  std::memcpy(target, buffer->bytes, DRIVER_DEVMODE_BYTES);
  return CONVERT_VERSION_DEFAULTS;
}

}  // namespace

// Picks the way by the header: copy, convert or write defaults. CONVERT_VERSION_FAILED comes back
// only for a null source or target, or when the defaults cannot be built; a DEVMODE that cannot be
// used gives defaults instead.
int ConvertDevmodeVersion(const DEVMODEW* source, PDEVMODEW target, LPCWSTR printerName, ModelHandle* model,
                          DWORD sourceCapacity) {
  if (!source || !target) return CONVERT_VERSION_FAILED;
  auto copy = std::make_unique<DevmodeCopy>();
  // The source is not read again after this copy, so the target may be the same buffer.
  CopyOutsideDevmode(source, sourceCapacity, FULL_SETTINGS_BUFFER_BYTES, copy.get());

  DevmodeHeader have, want;
  if (!ReadHeader(*copy, &have) || !ExpectedHeader(model, &want)) return WriteDefaults(model, printerName, target);
  // A different size, specification version or model name rules out a conversion. So does a
  // signature above the expected one, because the converters below only handle lower ones.
  if (have.size != want.size || have.specVersion != want.specVersion || !SameModelName(have.model, want.model) ||
      have.signature > want.signature)
    return WriteDefaults(model, printerName, target);

  if (have.signature == want.signature) {
    // The current layout: copied when it is whole and of this version.
    if (have.version != want.version || copy->length < DRIVER_DEVMODE_BYTES || copy->declared < DRIVER_DEVMODE_BYTES)
      return WriteDefaults(model, printerName, target);
    std::memcpy(target, copy->bytes, DRIVER_DEVMODE_BYTES);
    return CONVERT_VERSION_COPIED;
  }

  // The conversion works in a separate buffer, so that a run that fails halfway can still end in
  // defaults without leaving a mixture in the target.
  auto converted = std::make_unique<DevmodeCopy>();
  int result;
  if (have.version >= kVeryOldLimit) {
    result = ConvertOlderDevmode(*copy, have.version, converted->dm(), printerName, model, nullptr);
  } else {
    auto upgraded = std::make_unique<DevmodeCopy>();
    if (!UpgradeVeryOldDevmode(*copy, have.version, *upgraded, printerName, model))
      return WriteDefaults(model, printerName, target);
    // The version passed is 0x5003 and not the one read from the source. A DEVMODE of version
    // 0x4003, for example, has by now been rewritten in the 0x5003 layout, and its old version
    // would be wrong for these bytes.
    result = ConvertOlderDevmode(*upgraded, kVeryOldLimit, converted->dm(), printerName, model, nullptr);
  }
  if (result == CONVERT_VERSION_FAILED) return WriteDefaults(model, printerName, target);
  std::memcpy(target, converted->bytes, DRIVER_DEVMODE_BYTES);
  return result;
}

// Gathers the model and the printer's name first and closes the printer, then acts on the mode. A
// mode other than the two handled here fails and leaves *size alone.
LONG ConvertDevmode(LPCWSTR printerName, const DEVMODEW* source, PDEVMODEW target, LPDWORD size, DWORD mode) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CONVERT_DEVMODE_FAILED;
  }
  // The printer is only read: converting a document's DEVMODE leaves the
  // printer's data as it is.
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW readOnly{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &readOnly))
    return CONVERT_DEVMODE_FAILED;
  LPBYTE info = GetPrinterInfo(printer, 2);
  ModelHandle* model = info ? ModelOpen(printer) : nullptr;
  LPWSTR name = nullptr;
  // The name is copied because it lies in the info block, which is freed here, and is needed until
  // the end. GPTR zeroes the memory, which ends the string; a printer without a name gives an
  // empty one.
  if (info) {
    LPCWSTR own = reinterpret_cast<PRINTER_INFO_2W*>(info)->pPrinterName;
    size_t chars = own ? std::char_traits<char16_t>::length(own) : 0;
    name = static_cast<LPWSTR>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR)));
    if (name && own) std::memcpy(name, own, chars * sizeof(WCHAR));
    GlobalFree(info);
  }
  ClosePrinter(printer);

  LONG result = CONVERT_DEVMODE_FAILED;
  if (model && name && (mode == CDM_CONVERT || mode == CDM_DRIVER_DEFAULT)) {
    // Both modes need room for the full 1,532 bytes. A caller that passes 1000 gets 1532 back in
    // *size and can call again with a larger buffer.
    if (*size < DRIVER_DEVMODE_BYTES) {
      *size = DRIVER_DEVMODE_BYTES;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      result = CONVERT_DEVMODE_TOO_SMALL;
    } else if (mode == CDM_CONVERT) {
      *size = DRIVER_DEVMODE_BYTES;
      // A null source or target leaves the result at failed, although *size has already been set.
      if (source && target) {
        switch (ConvertDevmodeVersion(source, target, name, model)) {
          case CONVERT_VERSION_CONVERTED: result = CONVERT_DEVMODE_CONVERTED; break;
          case CONVERT_VERSION_COPIED: result = CONVERT_DEVMODE_COPIED; break;
          case CONVERT_VERSION_DEFAULTS: result = CONVERT_DEVMODE_DEFAULTS; break;
          default: break;
        }
      }
    } else {
      *size = DRIVER_DEVMODE_BYTES;
      auto defaults = std::make_unique<DevmodeCopy>();
      auto block = std::make_unique<BYTE[]>(PRINTER_DATA_BLOCK_BYTES);
      HANDLE again = nullptr;
      // The printer is opened again because ValidatePaperSelection takes a handle and the first
      // one is closed. Opening comes last in the condition, so a handle exists only inside the
      // block that closes it.
      if (target && BuildDefaults(model, name, defaults->dm(), block.get()) &&
          OpenPrinterW(name, &again, &readOnly)) {
        if (ValidatePaperSelection(model, again, defaults->dm(), block.get())) {
          // The target is written only once the paper selection has passed.
          std::memcpy(target, defaults->bytes, DRIVER_DEVMODE_BYTES);
          result = CONVERT_DEVMODE_DEFAULTS;
        }
        ClosePrinter(again);
      }
    }
  }
  if (name) GlobalFree(name);
  ModelClose(model);
  return result;
}

// Looks at the first 224 bytes: the public part of 220 and the two version words behind it.
BOOL ValidateDevmodeHeader(const DEVMODEW* devmode) {
  if (!devmode) return FALSE;
  auto copy = std::make_unique<DevmodeCopy>();
  CopyOutsideDevmode(devmode, 0, DRIVER_DEVMODE_BYTES, copy.get());
  // The public part and the version words must be the DEVMODE's own.
  if (copy->length < 224 || copy->declared < 224) return FALSE;
  // Setting 257, the version, is not in this list, so a DEVMODE is not turned down here for its
  // version word.
  for (WORD id : {WORD{2}, WORD{4}, WORD{5}, WORD{258}})
    if (!CheckSettingValue(nullptr, id, copy->dm(), nullptr, 2)) return FALSE;
  return TRUE;
}

int FirstUseCheck(HANDLE, HMODULE) { return 0; }

// On success the caller owns the returned block and frees it with GlobalFree. Its pDevMode then
// points at the caller's settings buffer, which must live as long as the block is used.
PRINTER_INFO_2W* GetPrinterInfoConverted(HANDLE printer, ModelHandle* model, PDEVMODEW settings, LPDWORD size,
                                         LPLONG flag) {
  if (flag) *flag = CONVERT_DEVMODE_FAILED;
  if (!settings || !size) return nullptr;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2));
  if (!info) return nullptr;
  LONG result = CONVERT_DEVMODE_FAILED;
  if (info->pDevMode && info->pPrinterName)
    result = ConvertDevmode(info->pPrinterName, info->pDevMode, settings, size, CDM_CONVERT);
  if (flag) *flag = result;
  // This relies on the order of the result codes: the converted, copied and defaults codes must
  // not lie below CONVERT_DEVMODE_CONVERTED, and the failure codes must.
  if (result < CONVERT_DEVMODE_CONVERTED) {
    GlobalFree(info);
    return nullptr;
  }
  // The preset rules come after the conversion, which overwrites the whole settings buffer and
  // would undo them.
  if (model) ApplyPresetRules(model->presets, settings, nullptr, PRESET_APPLY_ENFORCED);
  info->pDevMode = settings;
  return info;
}
