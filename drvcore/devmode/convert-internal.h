// What the conversion files share.
#pragma once

#include <windows.h>

#include "devmode-bounds.h"

struct ModelHandle;

namespace convert {

// The version words of a DEVMODE.
struct DevmodeHeader {
  WORD size = 0;        // dmSize (setting 4)
  WORD specVersion = 0; // dmSpecVersion (2)
  WORD driverExtra = 0; // dmDriverExtra (5)
  WORD version = 0;     // 257
  WORD signature = 0;   // 258
  WCHAR model[33] = {}; // 259
};

// A full settings buffer of defaults for the printer name (with a printer
// data block of defaults when `printerData` is given).
bool BuildDefaults(ModelHandle* model, LPCWSTR printerName, PDEVMODEW settings, LPVOID printerData);

// A number setting of a buffer; false when it cannot be read.
bool ReadNumber(PDEVMODEW devmode, LPVOID printerData, WORD id, LONG* value);
// Writes a number in the setting's own type.
bool WriteNumber(PDEVMODEW devmode, LPVOID printerData, WORD id, LONG value);
// Writes the setting's default (ApplySettingDefault).
bool ApplyDefault(ModelHandle* model, PDEVMODEW devmode, LPVOID printerData, WORD id);
// The model family class (5137 AND 0xFFF0) of the model's default.
WORD DefaultFamilyClass(ModelHandle* model);

// Converts a DEVMODE of version 0x5003 to the current one, held in
// `source` (`source.length` bytes are its own), into the full settings
// buffer `target`: 0 converted, 2 defaults, -1 no defaults. `printer` (may be
// null) gives the printer data block the moved settings come from.
int ConvertOlderDevmode(DevmodeCopy& source, WORD version, PDEVMODEW target, LPCWSTR printerName, ModelHandle* model,
                        HANDLE printer);

// Brings a DEVMODE of a family layout (versions 0x0100-0x4007 or
// 0x5000-0x5002) into the layout of version 0x5003, in `upgraded`: false
// when its version is of no family, a field it should hold lies beyond its
// bytes or a rule fails.
bool UpgradeVeryOldDevmode(const DevmodeCopy& source, WORD version, DevmodeCopy& upgraded, LPCWSTR printerName,
                           ModelHandle* model);

}  // namespace convert
