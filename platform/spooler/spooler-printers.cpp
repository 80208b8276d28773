// Printers: OpenPrinterW, ClosePrinter, GetPrinterW, SetPrinterW,
// EnumPrintersW, AddPrinterW, DeletePrinter and the user's default printer.
#include <algorithm>
#include <cstring>

#include "core/utf.h"
#include "files/name-case.h"
#include "kemaro/platform.h"
#include "spooler/spooler-internal.h"
#include "spooler/spooler-pack.h"
#include "spooler/spooler-ports.h"
#include "spooler/spooler-printer-info.h"
#include "spooler/spooler-store.h"
#include "spooler/spooler-text.h"
#include "win/spooler.h"

using namespace kemaro::platform;
using namespace kemaro::platform::spooler;

namespace kemaro::platform::spooler {

// A handle keeps the printer's name, not its record, so each call reads the store afresh. It sees
// changes made through other handles, and a printer deleted meanwhile shows up as
// ERROR_PRINTER_DELETED.
std::optional<PrinterRecord> printer_of(const SpoolerHandle& handle) {
  auto printer = load_printer(handle.printer);
  if (!printer) SetLastError(ERROR_PRINTER_DELETED);
  return printer;
}

}  // namespace kemaro::platform::spooler

namespace {

constexpr std::u16string_view kXcvMonitorPrefix = u",XcvMonitor ";
constexpr std::u16string_view kMonitors[] = {u"Standard TCP/IP Port", u"Local Port"};

bool is_raw(std::u16string_view datatype) { return equal_nocase(datatype, u"RAW"); }

// The largest DEVMODE the spooler keeps for a printer.
constexpr size_t kMaxDevMode = 64 * 1024;

// The order of the tests matters: devmode_size is asked after null and a dmSize out of range are
// ruled out. With the usual layout dmSize must lie between 102, where dmFormName starts, and 220,
// the whole structure. The total is then held to kMaxDevMode, which bounds what copy_devmode
// copies.
bool sane_devmode(const DEVMODEW* devmode) {
  return devmode && devmode->dmSize >= offsetof(DEVMODEW, dmFormName) && devmode->dmSize <= sizeof(DEVMODEW) &&
         devmode_size(devmode) <= kMaxDevMode;
}

// Copies devmode_size bytes on the structure's own word, so callers must have passed it through
// sane_devmode first.
std::vector<BYTE> copy_devmode(const DEVMODEW* devmode) {
  auto* bytes = reinterpret_cast<const BYTE*>(devmode);
  return std::vector<BYTE>(bytes, bytes + devmode_size(devmode));
}

BOOL status_result(LONG status) {
  if (status == ERROR_SUCCESS) return TRUE;
  return fail(static_cast<DWORD>(status));
}

// The prefix must match exactly, the monitor name without regard to case, and the result is the
// spelling in kMonitors: ",XcvMonitor local port" gives "Local Port". The second substr cannot go
// out of range, because the prefix has been found by then.
std::optional<std::u16string> monitor_of(std::u16string_view name) {
  if (name.substr(0, kXcvMonitorPrefix.size()) != kXcvMonitorPrefix) return std::nullopt;
  std::u16string_view monitor = name.substr(kXcvMonitorPrefix.size());
  for (auto known : kMonitors) {
    if (equal_nocase(known, monitor)) return std::u16string(known);
  }
  return std::nullopt;
}

BOOL printer_command(SpoolerHandle& handle, PrinterRecord& printer, DWORD command, LPBYTE pPrinter) {
  switch (command) {
    case PRINTER_CONTROL_PAUSE:
      // Just the paused bit is added; the other status bits are written back as they were read.
      return status_result(save_printer_status(printer.name, printer.status | PRINTER_STATUS_PAUSED));
    case PRINTER_CONTROL_RESUME: {
      // The cleared bit is stored before the waiting jobs are delivered. If that write fails,
      // nothing is delivered, so no job goes out while the record still says paused.
      LONG status = save_printer_status(printer.name, printer.status & ~PRINTER_STATUS_PAUSED);
      if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status));
      return deliver_waiting_jobs(printer.name);
    }
    case PRINTER_CONTROL_PURGE:
      purge_printer_jobs(printer.name);
      return TRUE;
    case PRINTER_CONTROL_SET_STATUS: {
      if (!pPrinter) return fail(ERROR_INVALID_PARAMETER);
      DWORD status;
      // For this command the buffer holds a bare DWORD and not a PRINTER_INFO structure. It is
      // copied bytewise, as an LPBYTE promises no alignment.
      std::memcpy(&status, pPrinter, sizeof status);
      return status_result(save_printer_status(printer.name, status));
    }
    default:
      return fail(ERROR_INVALID_PRINTER_COMMAND);
  }
}

// The changes of a PRINTER_INFO_2 applied to the stored printer. Absent
// texts keep what the printer has; the name cannot change.
BOOL apply_info_2(PrinterRecord& printer, const PRINTER_INFO_2W& info) {
  // The record is changed field by field, so a refusal further down can leave it half changed.
  // That does no harm as long as callers drop the record on FALSE and save it after TRUE, as
  // SetPrinterW and AddPrinterW do.
  if (info.pPrinterName && !equal_nocase(wide_view(info.pPrinterName), printer.name)) {
    return fail(ERROR_NOT_SUPPORTED);
  }
  if (info.pPortName) {
    if (!port_exists(wide_view(info.pPortName))) return fail(ERROR_UNKNOWN_PORT);
    printer.port = wide_view(info.pPortName);
  }
  if (info.pDriverName) {
    if (!load_driver(wide_view(info.pDriverName))) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    printer.driver = wide_view(info.pDriverName);
  }
  if (info.pDatatype) {
    if (!is_raw(wide_view(info.pDatatype))) return fail(ERROR_INVALID_DATATYPE);
    printer.datatype = wide_view(info.pDatatype);
  }
  if (info.pPrintProcessor) {
    if (!equal_nocase(wide_view(info.pPrintProcessor), u"winprint")) return fail(ERROR_UNKNOWN_PRINTPROCESSOR);
    printer.print_processor = wide_view(info.pPrintProcessor);
  }
  if (info.pDevMode) {
    if (!sane_devmode(info.pDevMode)) return fail(ERROR_INVALID_PARAMETER);
    printer.devmode = copy_devmode(info.pDevMode);
  }
  if (info.Priority > MAX_PRIORITY || info.DefaultPriority > MAX_PRIORITY) return fail(ERROR_INVALID_PRIORITY);
  if (info.pShareName) printer.share_name = wide_view(info.pShareName);
  if (info.pComment) printer.comment = wide_view(info.pComment);
  if (info.pLocation) printer.location = wide_view(info.pLocation);
  if (info.pSepFile) printer.separator_file = wide_view(info.pSepFile);
  if (info.pParameters) printer.parameters = wide_view(info.pParameters);
  // Local, default and network are the spooler's answers, not settings.
  printer.attributes =
      info.Attributes & ~(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_NETWORK);
  // Priority 0 means no change: a new printer keeps the record's 1. DefaultPriority and the two
  // times have no such rule, so a 0 there is stored as 0.
  printer.priority = info.Priority ? info.Priority : printer.priority;
  printer.default_priority = info.DefaultPriority;
  printer.start_time = info.StartTime;
  printer.until_time = info.UntilTime;
  return TRUE;
}

}  // namespace

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!phPrinter) return fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  // The object is filled completely before make_handle publishes it. Each early return drops the
  // last reference, and the caller's handle stays null.
  auto object = std::make_shared<SpoolerHandle>();
  std::u16string_view name = wide_view(pPrinterName);
  // A null or empty name opens the print server itself. A leading comma can only mean a monitor,
  // since valid_printer_name allows no comma in a printer's name.
  if (name.empty()) {
    object->kind = HandleKind::Server;
  } else if (name[0] == u',') {
    auto monitor = monitor_of(name);
    if (!monitor) return fail(ERROR_INVALID_PRINTER_NAME);
    object->kind = HandleKind::Monitor;
    object->monitor = *monitor;
  } else {
    auto printer = load_printer(name);
    if (!printer) return fail(ERROR_INVALID_PRINTER_NAME);
    // The stored spelling is kept, not the caller's, as the lookup ignores case.
    object->printer = printer->name;
  }
  DWORD desired = pDefault ? pDefault->DesiredAccess : 0;
  auto access = grant_access(object->kind, desired);
  if (!access) return FALSE;
  object->access = *access;
  if (pDefault && pDefault->pDatatype) {
    if (!is_raw(wide_view(pDefault->pDatatype))) return fail(ERROR_INVALID_DATATYPE);
    object->datatype = wide_view(pDefault->pDatatype);
  }
  if (pDefault && pDefault->pDevMode) {
    if (!sane_devmode(pDefault->pDevMode)) return fail(ERROR_INVALID_PARAMETER);
    // The caller's DEVMODE is copied, so it may be freed once OpenPrinterW returns.
    object->devmode = copy_devmode(pDefault->pDevMode);
  }
  *phPrinter = make_handle(std::move(object));
  return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  auto object = find_handle(hPrinter);
  if (!object) return FALSE;
  // Ending the document can fail, yet the handle is closed in any case. The error is saved at
  // once, because close_handle comes in between and could change the last error.
  BOOL delivered = TRUE;
  DWORD error = ERROR_SUCCESS;
  {
    // A document still open is ended as EndDocPrinter would end it.
    std::lock_guard guard(object->lock);
    if (object->document) {
      delivered = finish_document(*object);
      error = GetLastError();
    }
  }
  // The lock is released before this call, so the handle is not closed while its own lock is held.
  close_handle(hPrinter);
  if (!delivered) return fail(error);
  return TRUE;
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  auto object = find_printer_handle(hPrinter);
  if (!object) return FALSE;
  size_t fixed = printer_info_size(Level);
  if (!fixed) return fail(ERROR_INVALID_LEVEL);
  auto printer = printer_of(*object);
  if (!printer) return FALSE;
  // The record is moved into the view; printer must not be used after this.
  PrinterView view = view_of(std::move(*printer));
  return pack_into(pPrinter, cbBuf, pcbNeeded, fixed,
                   [&](Packer& packer) { fill_printer_info_wide(packer, 0, Level, view); });
}

BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  auto object = find_printer_handle(hPrinter);
  if (!object) return FALSE;
  if (Level == 9) {
    // The user's own default DEVMODE is the user's, not the printer's: any
    // handle may set it. A null DEVMODE drops it, so the user starts from
    // the printer's default again.
    if (Command) return fail(ERROR_INVALID_PARAMETER);
    if (!pPrinter) return fail(ERROR_INVALID_PARAMETER);
    // Loading the record makes a deleted printer fail here and gives the stored spelling of the
    // name, under which the user's value is kept.
    auto printer = printer_of(*object);
    if (!printer) return FALSE;
    const auto& info = *reinterpret_cast<const PRINTER_INFO_9W*>(pPrinter);
    // Null passes here, since it means removal at this level; level 8 below refuses it.
    if (info.pDevMode && !sane_devmode(info.pDevMode)) return fail(ERROR_INVALID_PARAMETER);
    std::vector<BYTE> devmode = info.pDevMode ? copy_devmode(info.pDevMode) : std::vector<BYTE>();
    return status_result(save_user_devmode(printer->name, devmode));
  }
  // From here on the printer itself is changed, so the handle must have been opened with the right
  // to administer it. Level 9 has returned before this point.
  if (!check_access(*object, PRINTER_ACCESS_ADMINISTER)) return FALSE;
  auto printer = printer_of(*object);
  if (!printer) return FALSE;
  // Level 0 carries a command and no settings. Command 0 is none of the known ones and fails with
  // ERROR_INVALID_PRINTER_COMMAND.
  if (Level == 0) return printer_command(*object, *printer, Command, pPrinter);
  if (Level == 8) {
    // The printer's global default DEVMODE, the one of level 2.
    if (Command || !pPrinter) return fail(ERROR_INVALID_PARAMETER);
    const auto& info = *reinterpret_cast<const PRINTER_INFO_8W*>(pPrinter);
    if (!sane_devmode(info.pDevMode)) return fail(ERROR_INVALID_PARAMETER);
    printer->devmode = copy_devmode(info.pDevMode);
    // The whole record is written back with one field changed; false means the key must already
    // exist.
    return status_result(save_printer(*printer, false));
  }
  if (Level != 2) return fail(ERROR_INVALID_LEVEL);
  if (!pPrinter) return fail(ERROR_INVALID_PARAMETER);
  const auto& info = *reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  if (!apply_info_2(*printer, info)) return FALSE;
  LONG status = save_printer(*printer, false);
  if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status));
  // The attribute can make this printer the default but not take that away: without the bit the
  // present default stays. The settings are already saved, so the result of this step does not
  // change the answer.
  if (info.Attributes & PRINTER_ATTRIBUTE_DEFAULT) set_default_printer(printer->name, printer->port);
  // A command given with level 2 runs after the settings are stored. It gets no buffer, because
  // pPrinter holds the PRINTER_INFO_2 here, so PRINTER_CONTROL_SET_STATUS is refused.
  if (Command) return printer_command(*object, *printer, Command, nullptr);
  return TRUE;
}

BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  size_t fixed = printer_info_size(Level);
  if (!fixed) return fail(ERROR_INVALID_LEVEL);
  if (!pcReturned || !pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  // Only this machine's printers: no server name other than none.
  if (Name && *Name) return fail(ERROR_INVALID_NAME);
  std::vector<PrinterView> printers;
  // Either flag lists all local printers and wins over PRINTER_ENUM_DEFAULT, which counts only
  // when neither is set.
  bool local = Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME);
  if (local) {
    for (const auto& name : printer_names()) {
      // A printer deleted between the listing and this load is skipped and does not fail the call.
      if (auto printer = load_printer(name)) printers.push_back(view_of(std::move(*printer)));
    }
  } else if (Flags & PRINTER_ENUM_DEFAULT) {
    if (auto printer = load_printer(default_printer())) printers.push_back(view_of(std::move(*printer)));
  }
  // PRINTER_ENUM_CONNECTIONS adds nothing: this machine has no connections
  // to other servers' printers.
  BOOL ok = pack_into(pPrinterEnum, cbBuf, pcbNeeded, fixed * printers.size(), [&](Packer& packer) {
    // The fixed parts form an array at the start of the buffer, one slot per printer, which is why
    // fixed * printers.size() bytes are set aside for them.
    for (size_t i = 0; i < printers.size(); ++i) fill_printer_info_wide(packer, i, Level, printers[i]);
  });
  // The count stays 0 unless the records were really packed; a caller whose buffer is too small
  // learns just the size.
  if (ok) *pcReturned = static_cast<DWORD>(printers.size());
  // Nothing to return is success even without a buffer.
  if (!ok && printers.empty() && GetLastError() == ERROR_INSUFFICIENT_BUFFER) return TRUE;
  return ok;
}

HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  if (!pPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!is_administrator()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const auto& info = *reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  std::u16string_view name = wide_view(info.pPrinterName);
  auto refuse = [](DWORD error) -> HANDLE {
    SetLastError(error);
    return nullptr;
  };
  if (!valid_printer_name(name)) return refuse(ERROR_INVALID_PRINTER_NAME);
  // The lookup ignores case, so "Office" is refused when "OFFICE" exists.
  if (load_printer(name)) return refuse(ERROR_PRINTER_ALREADY_EXISTS);
  // Driver and port must be given for a new printer, while apply_info_2 takes a null one as no
  // change. That is why they are checked here as well.
  if (!info.pDriverName || !load_driver(wide_view(info.pDriverName))) return refuse(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (!info.pPortName || !port_exists(wide_view(info.pPortName))) return refuse(ERROR_UNKNOWN_PORT);

  PrinterRecord printer;
  printer.name = name;
  printer.port = wide_view(info.pPortName);
  printer.driver = wide_view(info.pDriverName);
  // A shallow copy, so the caller's structure stays untouched. The name is already set in the
  // record and is taken out of the changes.
  PRINTER_INFO_2W changes = info;
  changes.pPrinterName = nullptr;
  if (!apply_info_2(printer, changes)) return nullptr;
  LONG status = save_printer(printer, true);
  if (status != ERROR_SUCCESS) {
    RegKey printers;
    // A failed save may have written part of the key, so the key is removed. The caller gets the
    // error of the save, whatever the removal returns.
    if (open_key(HKEY_LOCAL_MACHINE, kPrintersKey, true, printers) == ERROR_SUCCESS) {
      delete_tree(printers.get(), printer.name);
    }
    return refuse(static_cast<DWORD>(status));
  }

  // The driver prepares its data for the new printer; a driver that cannot
  // be loaded or refuses leaves no printer behind.
  DWORD error = ERROR_SUCCESS;
  // The record must be stored before this call, because send_printer_event finds the driver by
  // loading the printer by name. A driver without DrvPrinterEvent counts as agreeing.
  if (!send_printer_event(printer.name, PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, error)) {
    RegKey printers;
    if (open_key(HKEY_LOCAL_MACHINE, kPrintersKey, true, printers) == ERROR_SUCCESS) {
      delete_tree(printers.get(), printer.name);
    }
    return refuse(error);
  }
  if (!info.pDevMode) {
    // The printer's default DEVMODE is the driver's own.
    if (auto devmode = driver_default_devmode(printer.name); !devmode.empty()) {
      // The driver has run since the record was saved, so it is loaded again and not overwritten
      // with the older copy. If no DEVMODE comes back or this save fails, the printer stays, with
      // an empty default.
      if (auto stored = load_printer(printer.name)) {
        stored->devmode = std::move(devmode);
        save_printer(*stored, false);
      }
    }
  }
  if (info.Attributes & PRINTER_ATTRIBUTE_DEFAULT) set_default_printer(printer.name, printer.port);

  auto object = std::make_shared<SpoolerHandle>();
  object->printer = printer.name;
  // The creator has been checked as administrator above, so the new handle gets full access
  // without asking grant_access.
  object->access = PRINTER_ALL_ACCESS;
  // Clears errors left by steps that were allowed to fail, such as the search for an existing
  // printer of that name.
  SetLastError(ERROR_SUCCESS);
  return make_handle(std::move(object));
}

BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  // The handle stays open after the deletion and still has to be closed. Later calls that load its
  // printer fail with ERROR_PRINTER_DELETED.
  auto object = find_printer_handle(hPrinter);
  if (!object) return FALSE;
  if (!check_access(*object, DELETE)) return FALSE;
  auto printer = printer_of(*object);
  if (!printer) return FALSE;
  // The driver drops what it keeps for the printer; its answer cannot stop
  // the deletion.
  DWORD ignored = ERROR_SUCCESS;
  // This must come before the key is deleted, since the driver is found through the printer's
  // record.
  send_printer_event(printer->name, PRINTER_EVENT_DELETE, PRINTER_EVENT_FLAG_NO_UI, ignored);
  purge_printer_jobs(printer->name);
  // Asked before the deletion but acted on after it, so a deletion that fails leaves the default
  // printer as it was. The purged jobs do not come back in that case.
  bool was_default = equal_nocase(default_printer(), printer->name);
  RegKey printers;
  LONG status = open_key(HKEY_LOCAL_MACHINE, kPrintersKey, true, printers);
  if (status == ERROR_SUCCESS) status = delete_tree(printers.get(), printer->name);
  if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status));
  // The default is cleared and no other printer takes its place; SetDefaultPrinterW without a name
  // can choose one later.
  if (was_default) set_default_printer(u"", u"");
  // The user's own default of the printer goes with it, so a printer added
  // later under the name starts from its own default.
  save_user_devmode(printer->name, {});
  return TRUE;
}

BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  if (!pcchBuffer) return fail(ERROR_INVALID_PARAMETER);
  std::u16string name = default_printer();
  if (name.empty()) return fail(ERROR_FILE_NOT_FOUND);
  // Counts characters with the ending null: "Office" needs 7, which makes 14 bytes in the copy
  // below.
  DWORD needed = static_cast<DWORD>(name.size() + 1);
  // A short buffer gets no partial name, just the needed count through pcchBuffer.
  if (!pszBuffer || *pcchBuffer < needed) {
    *pcchBuffer = needed;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(pszBuffer, name.c_str(), needed * sizeof(WCHAR));
  *pcchBuffer = needed;
  return TRUE;
}

BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter) {
  std::u16string_view name = wide_view(pszPrinter);
  if (name.empty()) {
    // Without a name: keep the default, or take the first printer.
    if (!default_printer().empty()) return TRUE;
    auto names = printer_names();
    if (names.empty()) return TRUE;
    // The view points into names, which therefore has to stay alive until the printer is loaded.
    // The list is sorted, so the first printer is the first by name.
    name = names.front();
    auto printer = load_printer(name);
    return status_result(set_default_printer(printer->name, printer->port));
  }
  auto printer = load_printer(name);
  if (!printer) return fail(ERROR_INVALID_PRINTER_NAME);
  // The stored name and port are written, so the default has the printer's own spelling even when
  // the caller used another case.
  return status_result(set_default_printer(printer->name, printer->port));
}
