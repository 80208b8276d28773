// The default settings extension of a printer's model.
#include <cstring>

#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/record-store.h"
#include "kemaro/drvcore/settings-buffers.h"

BOOL GetDefaultExtension(HANDLE hPrinter, LPVOID extension) {
  if (!hPrinter || !extension) return FALSE;
  PDEVMODEW settings = AllocSettingsBuffer(SETTINGS_KIND_FULL);
  if (!settings) return FALSE;
  BOOL built = FALSE;
  if (ModelHandle* model = ModelOpen(hPrinter)) {
    InitDefaultSettings(model, settings, nullptr, u"DummyName");
    const BYTE* defaults = reinterpret_cast<const BYTE*>(settings) + DRIVER_DEVMODE_BYTES;
    // The extension's first word is its version: set only when its group
    // of defaults was built.
    WORD version = 0;
    std::memcpy(&version, defaults, sizeof(version));
    if (version == NDEV_RECORD_VERSION) {
      std::memcpy(extension, defaults, SETTINGS_EXTENSION_BYTES);
      built = TRUE;
    }
    ModelClose(model);
  }
  FreeSettingsBuffer(settings);
  return built;
}
