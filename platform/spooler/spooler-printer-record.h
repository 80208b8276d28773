// A printer as the spooler keeps it: the values of its key under
// ...\Control\Print\Printers\<name>, read and written as one record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::platform::spooler {

struct PrinterRecord {
  std::u16string name;
  std::u16string share_name;
  std::u16string port;
  std::u16string driver;
  std::u16string comment;
  std::u16string location;
  std::u16string separator_file;
  std::u16string print_processor = u"winprint";
  std::u16string datatype = u"RAW";
  std::u16string parameters;
  std::vector<BYTE> devmode;  // the printer's default DEVMODE, or empty
  DWORD attributes = 0;
  DWORD priority = 1;
  DWORD default_priority = 0;
  DWORD start_time = 0;
  DWORD until_time = 0;
  DWORD status = 0;
  DWORD not_selected_timeout = 15000;
  DWORD retry_timeout = 45000;
};

std::u16string printer_key_path(std::u16string_view name);

// The printer of that name (without regard to case), or nullopt.
std::optional<PrinterRecord> load_printer(std::u16string_view name);
// Writes every value of the record; creates the key when asked to.
LONG save_printer(const PrinterRecord& printer, bool create);
// Writes the printer's status alone.
LONG save_printer_status(std::u16string_view name, DWORD status);
// Every printer's name, sorted without regard to case.
std::vector<std::u16string> printer_names();

// Printer names the spooler accepts: not empty, at most 220 characters,
// no comma and no backslash.
bool valid_printer_name(std::u16string_view name);

// The current user's own default DEVMODE of a printer (GetPrinter and
// SetPrinter level 9), kept in the user's tree under Printers\DevModePerUser
// as a value named by the printer; empty when the user has none.
std::vector<BYTE> load_user_devmode(std::u16string_view printer);
// Stores it; an empty DEVMODE removes the user's own one.
LONG save_user_devmode(std::u16string_view printer, const std::vector<BYTE>& devmode);

// The current user's default printer ("" when none is set).
std::u16string default_printer();
LONG set_default_printer(std::u16string_view name, std::u16string_view port);

}  // namespace kemaro::platform::spooler
