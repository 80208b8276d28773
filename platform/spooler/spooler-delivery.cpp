/*
 * Opens a job's spool file, passes the descriptor to the routine for the target's kind, and turns
 * errno values into Windows errors. deliver owns the descriptor: the routines borrow it and it is
 * closed here once they return.
 */
#include "spooler/spooler-delivery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "win/errors.h"

namespace kemaro::platform::spooler {
namespace {

// Several errno values may share one Windows code, as ENOSPC and EDQUOT do, so the mapping cannot
// be read backwards.
struct ErrnoMapping {
  int error;
  DWORD windows;
};

// Socket and file errors as Windows reports them from the spooler.
constexpr ErrnoMapping kErrnoMappings[] = {
    {ECONNREFUSED, ERROR_CONNECTION_REFUSED},
    {ETIMEDOUT, ERROR_SEM_TIMEOUT},
    {ENETUNREACH, ERROR_NETWORK_UNREACHABLE},
    {EHOSTUNREACH, ERROR_HOST_UNREACHABLE},
    {EHOSTDOWN, ERROR_HOST_UNREACHABLE},
    {ECONNRESET, ERROR_NETNAME_DELETED},
    {EPIPE, ERROR_NETNAME_DELETED},
    {ECONNABORTED, ERROR_CONNECTION_ABORTED},
    {EADDRNOTAVAIL, ERROR_INVALID_NETNAME},
    {ENOENT, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EBUSY, ERROR_BUSY},
    {ENXIO, ERROR_NOT_READY},
    {ENODEV, ERROR_NOT_READY},
    {EIO, ERROR_WRITE_FAULT},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
};

}  // namespace

DWORD windows_error_from_errno(int error) {
  for (const auto& mapping : kErrnoMappings) {
    if (mapping.error == error) return mapping.windows;
  }
  // Values not in the table end here, 0 included, so call this after a failure and not to test for
  // one.
  return ERROR_GEN_FAILURE;
}

DeliveryResult deliver(const DeliveryTarget& target, const std::filesystem::path& spool_file) {
  int fd = ::open(spool_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // errno is saved first because building the message may change it.
    int error = errno;
    return {ERROR_SPOOL_FILE_NOT_FOUND, "cannot read the spool file: " + std::string(std::strerror(error))};
  }
  // Kinds other than Tcp go to the file routine.
  DeliveryResult result =
      target.kind == DeliveryTarget::Tcp ? deliver_over_tcp(target, fd) : deliver_to_file(target, fd);
  ::close(fd);
  return result;
}

}  // namespace kemaro::platform::spooler
