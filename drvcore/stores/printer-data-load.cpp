// Loading and storing a printer's printer data block ("PrinterData"), with
// the per-user fields of the user's setting record, and the user-mode
// driver name.
#include <cstring>
#include <memory>
#include <string>

#include "convert-internal.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/preset-config.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/printer-id.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/spooler-info.h"
#include "kemaro/drvcore/user-key.h"
#include "kemaro/drvcore/user-settings-store.h"

using namespace convert;

namespace {

constexpr LPCWSTR kDummyName = u"DummyName";
constexpr LPCWSTR kUserModeDriverValue = u"SPLUserModePrinterDriver";

// The printer opened again by its name with the given rights, or null.
HANDLE OpenByName(HANDLE printer, ACCESS_MASK access) {
  LPBYTE info = GetPrinterInfo(printer, 2);
  if (!info) return nullptr;
  HANDLE opened = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  LPWSTR name = reinterpret_cast<PRINTER_INFO_2W*>(info)->pPrinterName;
  if (!name || !OpenPrinterW(name, &opened, &defaults)) opened = nullptr;
  GlobalFree(info);
  return opened;
}

bool ReadStoredBlock(HANDLE printer, LPVOID block, LONG* version) {
  std::memset(block, 0, PRINTER_DATA_BLOCK_BYTES);
  DWORD length = 0;
  LPVOID into = block;
  if (!ReadPrinterDataValue(printer, &length, PRINTER_VALUE_PRINTER_DATA, &into, PRINTER_DATA_BLOCK_BYTES, TRUE))
    return false;
  return ReadNumber(nullptr, block, 8204, version);
}

// An older signature is converted; the preset rules apply in every case.
bool Finish(LPVOID block, ModelHandle* model) {
  LONG signature = 0;
  if (!ReadNumber(nullptr, block, 8203, &signature)) return false;
  if (signature != CURRENT_LAYOUT_SIGNATURE && ConvertPrinterDataBlock(block, block, model) == CONVERT_VERSION_FAILED)
    return false;
  if (model) ApplyPresetRules(model->presets, nullptr, block, PRESET_APPLY_ENFORCED);
  return true;
}

BOOL Defaults(LPVOID block, ModelHandle* model) {
  if (!BuildDefaults(model, kDummyName, nullptr, block)) return FALSE;
  if (model) ApplyPresetRules(model->presets, nullptr, block, PRESET_APPLY_ENFORCED);
  return TRUE;
}

// The user's setting record over the block: from version 0x4005 on the
// printer gets its id (when it may) and the user's record is applied; older
// blocks take a stored record when there is one, else the block's own
// fields become the user's record.
void ApplyUserRecord(HANDLE printer, LPVOID block, LONG version, bool mayMakeId) {
  BYTE record[USER_SETTING_RECORD_BYTES] = {};
  BYTE id[PRINTER_ID_BYTES];
  if (version > 0x4004) {
    if (!ReadPrinterId(printer, id) && mayMakeId) EnsurePrinterId(printer, id);
    if (ReadUserSettingInfo(printer, record, USER_SETTING_KIND_WHOLE))
      ApplyUserSettingInfo(printer, block, record, USER_SETTING_KIND_WHOLE);
  } else if (ReadPrinterId(printer, id) && HasUserSettingInfo(printer)) {
    if (ReadUserSettingInfo(printer, record, USER_SETTING_KIND_WHOLE))
      ApplyUserSettingInfo(printer, block, record, USER_SETTING_KIND_WHOLE);
  } else if (BuildUserSettingInfo(printer, block, record)) {
    WriteUserSettingInfo(printer, record, USER_SETTING_KIND_WHOLE);
  }
}

}  // namespace

BOOL LoadPrinterDataBlock(HANDLE printer, LPVOID block, ModelHandle* model) {
  if (!block) return FALSE;
  LONG version = 0;
  if (!printer || !ReadStoredBlock(printer, block, &version)) return Defaults(block, model);

  HANDLE full = OpenByName(printer, PRINTER_ALL_ACCESS);
  // Without the right to change the printer no printer id may be made.
  bool mayMakeId = full || GetLastError() != ERROR_ACCESS_DENIED;
  ApplyUserRecord(full ? full : printer, block, version, mayMakeId);
  if (full) ClosePrinter(full);

  if (!Finish(block, model)) return Defaults(block, model);
  return TRUE;
}

BOOL ReadPrinterDataBlock(HANDLE printer, LPVOID block, ModelHandle* model) {
  if (!block) return FALSE;
  LONG version = 0;
  if (!printer || !ReadStoredBlock(printer, block, &version) || !Finish(block, model)) return Defaults(block, model);
  return TRUE;
}

BOOL SetUserModeDriverName(HANDLE printer) {
  ModelHandle* model = ModelOpen(printer);
  if (!model) return FALSE;
  LPWSTR name = nullptr;
  WORD status = DddReadFileName(model->model, MODEL_FILE_USER_MODE_DRIVER, &name);
  ModelClose(model);
  if (status != DDD_OK || !name) {
    if (name) GlobalFree(name);
    return FALSE;
  }
  BOOL written = FALSE;
  if (HANDLE full = OpenByName(printer, PRINTER_ALL_ACCESS)) {
    DWORD bytes = static_cast<DWORD>(std::char_traits<char16_t>::length(name) * sizeof(WCHAR));
    written = SetPrinterDataW(full, const_cast<LPWSTR>(kUserModeDriverValue), REG_SZ, reinterpret_cast<LPBYTE>(name),
                              bytes) == ERROR_SUCCESS;
    ClosePrinter(full);
  }
  GlobalFree(name);
  return written;
}

BOOL SavePrinterDataBlock(HANDLE printer, LPVOID block, BOOL store) {
  SetUserModeDriverName(printer);
  if (!store || !block) return FALSE;
  BYTE users[USER_SETTING_RECORD_BYTES] = {};
  BYTE defaults[USER_SETTING_RECORD_BYTES] = {};
  if (!BuildUserSettingInfo(printer, block, users)) return FALSE;
  // The user's own fields go to the user's record; the printer's value
  // holds the default per-user fields.
  if (!WriteUserSettingInfo(printer, users, USER_SETTING_KIND_WHOLE)) return FALSE;
  if (!WritePrinterDataValue(printer, block, PRINTER_DATA_BLOCK_BYTES, PRINTER_VALUE_PRINTER_DATA)) return FALSE;
  std::memcpy(defaults, users, USER_SETTING_RECORD_BYTES);
  if (!DefaultUserSettingInfo(printer, defaults) ||
      !ApplyUserSettingInfo(printer, block, defaults, USER_SETTING_KIND_WHOLE) ||
      !WritePrinterDataValue(printer, block, PRINTER_DATA_BLOCK_BYTES, PRINTER_VALUE_PRINTER_DATA))
    return FALSE;
  return ApplyUserSettingInfo(printer, block, users, USER_SETTING_KIND_WHOLE);
}
