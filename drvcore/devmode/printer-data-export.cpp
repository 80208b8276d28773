// GetUpgradedPrinterData, exported by the user-interface library: the
// printer's printer data block, upgraded to the current version.
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/settings-buffers.h"

BOOL GetUpgradedPrinterData(HANDLE printer, LPBYTE buffer, LPDWORD size) {
  if (!size) return FALSE;
  if (!buffer) {
    if (*size != 0) return FALSE;
    *size = PRINTER_DATA_BLOCK_BYTES;
    return TRUE;
  }
  if (*size < PRINTER_DATA_BLOCK_BYTES) return FALSE;
  ModelHandle* model = ModelOpen(printer);
  BOOL loaded = LoadPrinterDataBlock(printer, buffer, model);
  ModelClose(model);
  return loaded;
}
