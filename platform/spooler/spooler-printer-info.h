// PRINTER_INFO_1, 2, 4, 5, 8 and 9, wide and ANSI, filled from a printer record.
#pragma once

#include "spooler/spooler-pack.h"
#include "spooler/spooler-printer-record.h"

namespace kemaro::platform::spooler {

// A printer as GetPrinter and EnumPrinters report it: the record plus what
// the spooler adds (the default-printer and local attributes, the number of
// jobs waiting).
struct PrinterView {
  PrinterRecord record;
  std::vector<BYTE> user_devmode;  // the current user's own default DEVMODE, or empty
  DWORD attributes = 0;
  DWORD jobs = 0;
};

PrinterView view_of(PrinterRecord record);

// The size of the fixed record of a level; 0 for a level the spooler does
// not answer.
size_t printer_info_size(DWORD level);

void fill_printer_info_wide(Packer& packer, size_t index, DWORD level, const PrinterView& printer);
void fill_printer_info_ansi(Packer& packer, size_t index, DWORD level, const PrinterView& printer);

}  // namespace kemaro::platform::spooler
