// libFuzzer target: the printer data block a printer keeps ("PrinterData"),
// as older driver versions and other programs left it: the input is stored
// as the sample printer's value and read back through the upgrade export
// GetUpgradedPrinterData and the block's loader; as a 4,472-byte block it
// also goes through the version conversion itself.
#include <cstddef>
#include <cstdint>

#include "fuzz-printer.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/printer-data-chunks.h"

using namespace drvcore_fuzz;

namespace {

SamplePrinter* printer;
ModelHandle* model;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  printer = new SamplePrinter();
  model = ModelOpen(printer->handle());
  if (!model) Fail("the sample model");
  kemaro::platform::set_administrator(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  {
    Settings s;
    std::memcpy(s.block(), data, std::min<size_t>(size, PRINTER_DATA_BLOCK_BYTES));
    Settings target;
    ConvertPrinterDataBlock(s.block(), target.block(), model);
  }
  DeletePrinterDataValue(printer->handle(), PRINTER_VALUE_PRINTER_DATA);
  if (size && !WritePrinterDataValue(printer->handle(), data, static_cast<DWORD>(size), PRINTER_VALUE_PRINTER_DATA))
    return 0;
  Settings s;
  ReadPrinterDataBlock(printer->handle(), s.block(), model);
  DWORD room = PRINTER_DATA_BLOCK_BYTES;
  GetUpgradedPrinterData(printer->handle(), s.block(), &room);
  return 0;
}
