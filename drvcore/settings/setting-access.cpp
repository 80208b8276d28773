// Typed reads and writes of one setting through kemarodm.
#include <cstdarg>

#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/setting-values.h"

namespace {

// The width a number of each type is read and written with; 0: no number.
DWORD NumberWidth(WORD type) {
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
      return 4;
    case SETTING_TYPE_SHORT:
    case SETTING_TYPE_WORD:
      return 2;
    case SETTING_TYPE_BYTE:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

BOOL SetSettingValue(WORD settingId, PDEVMODEW pDevmode, LPVOID pPrinterData, LONG size, WORD type, LPVOID slot) {
  if (!slot) return FALSE;
  // A size of -1 has the value measured by its type, a text with its terminator; another size is
  // passed on as given.
  const DWORD length = size == -1 ? SettingValueSize(slot, type, -1) : static_cast<DWORD>(size);
  return DeviceDataSetValue(settingId, pDevmode, pPrinterData, type, length, slot) == DEVICE_DATA_OK;
}

// Returns 0 for a failed read, an unusable type or a mismatched width as well as for a stored 0,
// so callers cannot tell these apart. For a text the result is the pointer itself.
ULONG_PTR GetSettingAs(PDEVMODEW pDevmode, LPVOID pPrinterData, WORD settingId, WORD type) {
  const DWORD width = NumberWidth(type);
  if (width == 0 && type != SETTING_TYPE_TEXT) return 0;
  WORD readType = 0;
  DWORD length = 0;
  SETTING_VALUE value = 0;
  if (DeviceDataGetValue(settingId, pDevmode, pPrinterData, &readType, &length, &value) != DEVICE_DATA_OK) return 0;
  if (type == SETTING_TYPE_TEXT) return readType == SETTING_TYPE_TEXT ? static_cast<ULONG_PTR>(value) : 0;
  // The width must match exactly: a two-byte setting asked for as a four-byte type gives 0. A
  // SHORT of -1 comes back as 65535, since the mask for width 2 is 0xFFFF.
  if (length != width) return 0;
  // The number in its width, zero-extended.
  return static_cast<ULONG_PTR>(value & (~0ull >> (64 - 8 * width)));
}

int SetSettingAs(PDEVMODEW pDevmode, LPVOID pPrinterData, WORD settingId, WORD type, ...) {
  if (!pDevmode) return -1;
  va_list args;
  va_start(args, type);
  WORD status = DEVICE_DATA_FAILED;
  if (type == SETTING_TYPE_TEXT) {
    const WCHAR* text = va_arg(args, const WCHAR*);
    if (text) {
      // The terminator counts, so "ab" is 6 bytes. The setter is given the address of the pointer,
      // not the text.
      const DWORD length = static_cast<DWORD>(2 * wcslen(text) + 2);
      status = DeviceDataSetValue(settingId, pDevmode, pPrinterData, type, length, &text);
    }
  } else if (const DWORD width = NumberWidth(type)) {
    // The number in its width, as kemarodm reads it from the value pointer.
    const int number = va_arg(args, int);
    // Smaller integers arrive promoted to int through the ellipsis, so each width needs its own
    // narrowed copy to point at.
    const DWORD value32 = static_cast<DWORD>(number);
    const WORD value16 = static_cast<WORD>(number);
    const BYTE value8 = static_cast<BYTE>(number);
    const void* value = width == 4 ? static_cast<const void*>(&value32)
                        : width == 2 ? static_cast<const void*>(&value16)
                                     : static_cast<const void*>(&value8);
    status = DeviceDataSetValue(settingId, pDevmode, pPrinterData, type, width, value);
  }
  va_end(args);
  return status == DEVICE_DATA_OK ? 0 : -1;
}
