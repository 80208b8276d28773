// What the spooler's files share with each other: the parts of one file's
// work that another file's calls need (a driver's record, the printer events,
// the end of a document).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "spooler/spooler-handle.h"
#include "spooler/spooler-printer-record.h"

namespace kemaro::platform::spooler {

// ---- drivers (spooler-drivers.cpp) --------------------------------------
inline constexpr std::u16string_view kEnvironment = u"Windows x64";
// Where drivers are installed, as Windows paths and in the data root.
inline constexpr std::u16string_view kDriverDirectory = u"C:\\WINDOWS\\system32\\spool\\DRIVERS\\x64";
inline constexpr std::u16string_view kDriverVersionDirectory = u"C:\\WINDOWS\\system32\\spool\\DRIVERS\\x64\\3";

struct DriverRecord {
  std::u16string name;
  DWORD version = 3;
  std::u16string driver_file;  // file names inside the version directory
  std::u16string config_file;
  std::u16string data_file;
  std::u16string help_file;
  std::vector<std::u16string> dependent_files;
  std::u16string monitor;
  std::u16string datatype;
};

std::optional<DriverRecord> load_driver(std::u16string_view name);
// The full Windows path of a file of an installed driver.
std::u16string driver_file_path(std::u16string_view file_name);
// The environment a caller names is ours (null and empty mean ours).
bool is_our_environment(const WCHAR* environment);

// ---- routing (spooler-routing.cpp) --------------------------------------
// Sends a printer event to the DrvPrinterEvent of the printer's driver. True
// when the driver took it (or has no such export); false with `error` when
// the driver's configuration file cannot be loaded or refused the event.
bool send_printer_event(std::u16string_view printer, INT event, DWORD flags, DWORD& error);
// The driver's default DEVMODE for the printer, empty when it gives none.
std::vector<BYTE> driver_default_devmode(std::u16string_view printer);

// ---- jobs (spooler-jobs.cpp) --------------------------------------------
// Ends the handle's document: closes the spool file and delivers the job.
// The caller holds handle.lock.
BOOL finish_document(SpoolerHandle& handle);
// Deletes every job of the printer.
void purge_printer_jobs(std::u16string_view printer);
// Delivers the printer's waiting jobs (after it was resumed); false with the
// last error of the first failed delivery.
BOOL deliver_waiting_jobs(std::u16string_view printer);

// ---- printers (spooler-printers.cpp) ------------------------------------
// The record of the handle's printer, or nullopt with ERROR_PRINTER_DELETED.
std::optional<PrinterRecord> printer_of(const SpoolerHandle& handle);

}  // namespace kemaro::platform::spooler
