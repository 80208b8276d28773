// Settings buffers as whole blocks: allocate, free, copy, clear.
#include "kemaro/drvcore/settings-buffers.h"

#include <cstring>

#include "kemaro/devdata.h"

// Allocates, copies and clears settings blocks by the byte count SettingsBufferSize gives for a
// kind, so the kind passed must not claim more bytes than the block has. The asserts stop the
// build if the header's sizes and those of the device data differ.
static_assert(DRIVER_DEVMODE_BYTES == kemaro::devdata::kDevmodeBytes);
static_assert(SETTINGS_EXTENSION_BYTES == kemaro::devdata::kExtensionBytes);
static_assert(FULL_SETTINGS_BUFFER_BYTES == kemaro::devdata::kSettingsBufferBytes);
static_assert(PRINTER_DATA_BLOCK_BYTES == kemaro::devdata::kPrinterDataBytes);

DWORD SettingsBufferSize(int kind) {
  return kind == SETTINGS_KIND_DEVMODE ? DRIVER_DEVMODE_BYTES : FULL_SETTINGS_BUFFER_BYTES;
}

PDEVMODEW AllocSettingsBuffer(int kind) {
  // GPTR memory is fixed, so the returned handle is the pointer itself.
  return static_cast<PDEVMODEW>(GlobalAlloc(GPTR, SettingsBufferSize(kind)));
}

void FreeSettingsBuffer(LPVOID block) {
  if (block) GlobalFree(block);
}

void CopySettingsBuffer(LPVOID destination, LPCVOID source, int kind) {
  // memmove lets the two blocks overlap.
  if (destination && source) std::memmove(destination, source, SettingsBufferSize(kind));
}

void ClearSettingsBuffer(LPVOID block, int kind) {
  if (block) std::memset(block, 0, SettingsBufferSize(kind));
}
