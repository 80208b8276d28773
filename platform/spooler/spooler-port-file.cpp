// Delivery to a file (a port named by a path, or the document's output file)
// and to a device node (LPT1:, USB001, ...). A file is replaced by each job,
// as Windows' local port monitor does; a device node is only written to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/utf.h"
#include "spooler/spooler-delivery.h"
#include "win/errors.h"

namespace kemaro::platform::spooler {
namespace {

DeliveryResult failure(int error, const std::string& what, const DeliveryTarget& target) {
  return {windows_error_from_errno(error),
          what + " " + to_utf8(target.description) + ": " + std::strerror(error)};
}

bool write_all(int fd, const BYTE* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

DeliveryResult deliver_to_file(const DeliveryTarget& target, int spool_fd) {
  int flags = O_WRONLY | O_CLOEXEC;
  if (target.kind == DeliveryTarget::File) flags |= O_CREAT | O_TRUNC;
  int out = ::open(target.path.c_str(), flags, 0644);
  if (out < 0) return failure(errno, "cannot open", target);
  std::vector<BYTE> chunk(64 * 1024);
  for (;;) {
    ssize_t got = ::read(spool_fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(out);
      return {ERROR_READ_FAULT, std::string("cannot read the spool file: ") + std::strerror(error)};
    }
    if (got == 0) break;
    if (!write_all(out, chunk.data(), static_cast<size_t>(got))) {
      int error = errno;
      ::close(out);
      return failure(error, "cannot write to", target);
    }
  }
  if (::close(out) != 0 && target.kind == DeliveryTarget::File) return failure(errno, "cannot write to", target);
  return {};
}

}  // namespace kemaro::platform::spooler
