// libFuzzer target: DEVMODEs from applications and older driver versions,
// of every size and version word, through DrvConvertDevMode's body, the
// version conversion and the merge into the driver's settings, on the sample
// printer. The input is the DEVMODE; a DEVMODE claims its own size
// (dmSize + dmDriverExtra), and the caller's buffer holds what it claims
// (the rest of it zero), except where the reader is told the buffer's real
// size, which then is exactly the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz-printer.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/devmode-merge.h"

using namespace drvcore_fuzz;

namespace {

SamplePrinter* printer;
ModelHandle* model;
Settings* defaults;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  printer = new SamplePrinter();
  model = ModelOpen(printer->handle());
  defaults = new Settings();
  if (!model || !InitDefaultSettings(model, defaults->dm(), defaults->pd(), printer->name()))
    Fail("the sample model's defaults");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  // The input exactly, for the readers told its size.
  // (A capacity of 0 means "not known".)
  if (size > 0) {
    auto exact = std::make_unique<BYTE[]>(size);
    std::memcpy(exact.get(), data, size);
    Settings target;
    ConvertDevmodeVersion(reinterpret_cast<const DEVMODEW*>(exact.get()), target.dm(), printer->name(), model,
                          static_cast<DWORD>(size));
  }

  const std::vector<BYTE> claimed = ClaimedDevmode(data, size);
  auto* devmode = reinterpret_cast<const DEVMODEW*>(claimed.data());

  // DrvConvertDevMode into the driver's DEVMODE or a larger target (it opens
  // the printer's model each time: on some inputs, see RunsWholePath).
  if (RunsWholePath(data, size)) {
    Settings converted;
    DWORD room = (size & 1) ? DWORD{FULL_SETTINGS_BUFFER_BYTES} : DWORD{DRIVER_DEVMODE_BYTES};
    ConvertDevmode(printer->name(), devmode, converted.dm(), &room, CDM_CONVERT);
  }
  ValidateDevmodeHeader(devmode);

  for (WORD mode : {WORD{2}, WORD{MERGE_MODE_OWN}}) {
    Settings merged;
    std::memcpy(merged.bytes(), defaults->bytes(), FULL_SETTINGS_BUFFER_BYTES);
    std::memcpy(merged.block(), defaults->block(), PRINTER_DATA_BLOCK_BYTES);
    MergePublicDevmode(model, merged.dm(), devmode, merged.pd(), printer->handle(), mode);
  }
  // A whole settings buffer of the driver's own layout, as a document
  // stores it, checked as the driver checks its own DEVMODEs.
  if (size >= FULL_SETTINGS_BUFFER_BYTES) {
    Settings own;
    std::memcpy(own.bytes(), data, FULL_SETTINGS_BUFFER_BYTES);
    std::memcpy(own.block(), defaults->block(), PRINTER_DATA_BLOCK_BYTES);
    IsDriverDevmode(model, own.dm(), own.pd());
  }
  return 0;
}
