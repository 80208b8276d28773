// The object behind a printer handle: what OpenPrinter opened (the local
// print server, a printer, or a port monitor's configuration channel), the
// rights it was granted, and the document it is spooling.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/handles.h"
#include "spooler/spooler-job-store.h"
#include "win/spooler.h"

namespace kemaro::platform::spooler {

enum class HandleKind {
  Server,   // OpenPrinter(NULL): forms, the server's own questions
  Printer,  // a printer by name
  Monitor,  // ",XcvMonitor <name>": a port monitor's XcvData channel
};

// A document between StartDocPrinter and EndDocPrinter.
struct OpenDocument {
  JobRecord job;
  int fd = -1;  // the spool file, open for writing
  std::optional<JobLock> lock;  // held from StartDocPrinter until delivered
  bool in_page = false;
};

class SpoolerHandle : public KernelObject {
 public:
  HandleKind kind = HandleKind::Printer;
  std::u16string printer;  // the printer's name as it was added
  std::u16string monitor;  // for HandleKind::Monitor
  DWORD access = 0;
  std::u16string datatype;     // from PRINTER_DEFAULTS; empty: the printer's
  std::vector<BYTE> devmode;   // from PRINTER_DEFAULTS; empty: none given

  std::mutex lock;  // guards `document`
  std::optional<OpenDocument> document;

  ~SpoolerHandle() override;
};

// The handle's object, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<SpoolerHandle> find_handle(HANDLE handle);
// The same, for printer handles only (a server or monitor handle gives
// ERROR_INVALID_HANDLE).
std::shared_ptr<SpoolerHandle> find_printer_handle(HANDLE handle);

// Whether every right of `wanted` was granted; sets ERROR_ACCESS_DENIED
// otherwise.
bool check_access(const SpoolerHandle& handle, DWORD wanted);

// The rights OpenPrinter grants for a request (generic rights mapped), or
// nullopt with the last error set when the caller may not have them.
std::optional<DWORD> grant_access(HandleKind kind, DWORD desired);

// Enters an object into the handle table.
HANDLE make_handle(std::shared_ptr<SpoolerHandle> object);

}  // namespace kemaro::platform::spooler
