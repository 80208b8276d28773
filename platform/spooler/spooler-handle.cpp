/*
 * Turns handles into spooler objects and decides what each may do. grant_access works out the
 * rights for a request once, and check_access later compares the handle's stored rights with what
 * a call needs, without asking again who the user is. Failed lookups and refusals set the last
 * error, so callers can return at once.
 */
#include "spooler/spooler-handle.h"

#include <unistd.h>

#include "kemaro/platform.h"
#include "spooler/spooler-pack.h"

namespace kemaro::platform::spooler {
namespace {

// The rights every user has, as the default security of a printer and of
// the print server gives them: print, and read the object's settings.
constexpr DWORD kEveryonePrinterRights = PRINTER_ACCESS_USE | READ_CONTROL | SYNCHRONIZE;
constexpr DWORD kEveryoneServerRights = SERVER_ACCESS_ENUMERATE | READ_CONTROL | SYNCHRONIZE;

struct GenericMapping {
  DWORD generic;
  DWORD printer;
  DWORD server;
};

constexpr GenericMapping kGenericMappings[] = {
    {GENERIC_READ, PRINTER_READ, SERVER_READ},
    {GENERIC_WRITE, PRINTER_WRITE, SERVER_WRITE},
    {GENERIC_EXECUTE, PRINTER_EXECUTE, SERVER_EXECUTE},
    {GENERIC_ALL, PRINTER_ALL_ACCESS, SERVER_ALL_ACCESS},
};

}  // namespace

// A handle can go while its document is still open; the spool file is closed here, and the job
// lock goes afterwards with the members.
SpoolerHandle::~SpoolerHandle() {
  if (document && document->fd >= 0) ::close(document->fd);
}

std::shared_ptr<SpoolerHandle> find_handle(HANDLE handle) {
  auto object = handle ? lookup_handle_as<SpoolerHandle>(handle) : nullptr;
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

std::shared_ptr<SpoolerHandle> find_printer_handle(HANDLE handle) {
  auto object = find_handle(handle);
  if (object && object->kind != HandleKind::Printer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

bool check_access(const SpoolerHandle& handle, DWORD wanted) {
  if ((handle.access & wanted) == wanted) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

std::optional<DWORD> grant_access(HandleKind kind, DWORD desired) {
  // Monitor handles use the server's rights.
  bool server = kind != HandleKind::Printer;
  DWORD everyone = server ? kEveryoneServerRights : kEveryonePrinterRights;
  DWORD all = server ? SERVER_ALL_ACCESS : PRINTER_ALL_ACCESS;
  bool admin = is_administrator();
  if (desired == 0) desired = server ? SERVER_ACCESS_ENUMERATE : PRINTER_ACCESS_USE;
  // The flag is replaced by everything this user may have, so by itself it never causes a refusal.
  if (desired & MAXIMUM_ALLOWED) desired = (desired & ~MAXIMUM_ALLOWED) | (admin ? all : everyone);
  DWORD rights = 0;
  for (const auto& mapping : kGenericMappings) {
    if (desired & mapping.generic) rights |= server ? mapping.server : mapping.printer;
  }
  rights |= desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  // One right beyond the everyday set refuses the whole request for a user who is no
  // administrator: GENERIC_ALL maps to full access, which includes administering, and fails.
  if ((rights & ~everyone) && !admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  return rights;
}

HANDLE make_handle(std::shared_ptr<SpoolerHandle> object) { return insert_handle(std::move(object)); }

}  // namespace kemaro::platform::spooler
