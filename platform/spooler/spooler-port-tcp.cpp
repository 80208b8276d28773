// Delivery to a Standard TCP/IP port in raw mode: one connection per job to
// the printer's address and port (9100 unless configured), the spool file's
// bytes sent unchanged, then an orderly close so the printer sees the end of
// the job.
//
// A job counts as delivered only when the printer acknowledged every byte
// and the connection ended without a reset: a printer that closes with data
// still unread resets the connection, and that job was not printed whole, so
// the delivery fails and the job stays in the queue.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "core/utf.h"
#include "spooler/spooler-delivery.h"
#include "win/errors.h"

namespace kemaro::platform::spooler {
namespace {

// How long a printer may take to accept the connection and to take each
// piece of data.
constexpr int kConnectTimeoutMs = 30000;
constexpr int kSendTimeoutMs = 120000;
// How long, in all, the printer has after the last byte to acknowledge the
// job and close; a printer that keeps talking cannot stretch it.
std::atomic<int> close_deadline_ms{10000};

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

DeliveryResult failure(int error, const std::string& what, const DeliveryTarget& target) {
  return {windows_error_from_errno(error), what + " " + to_utf8(target.description) + ": " + std::strerror(error)};
}

// Waits until the socket is ready for `events`; 0 when it is, else errno.
int wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    int ready = ::poll(&entry, 1, timeout_ms);
    if (ready > 0) return 0;
    if (ready == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

// Connects to one address; 0 or errno.
int connect_to(const addrinfo& address, Socket& socket) {
  socket.fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (socket.fd < 0) return errno;
  if (::connect(socket.fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  if (int error = wait_for(socket.fd, POLLOUT, kConnectTimeoutMs)) return error;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

int send_all(int fd, const BYTE* data, size_t size) {
  while (size > 0) {
    ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (int error = wait_for(fd, POLLOUT, kSendTimeoutMs)) return error;
        continue;
      }
      return errno;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return 0;
}

// Bytes sent that the peer has not acknowledged yet; -1 when unknown.
int unacknowledged(int fd) {
  int queued = 0;
  return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

// The error the connection ended with (a reset), 0 while there is none.
int pending_error(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// After the last byte: send FIN, then read (and drop) what the printer says
// until it closes too. The job is delivered when the printer acknowledged
// every byte and closed without a reset; a reset (also one that comes after
// the printer's own FIN, for data it no longer took) fails the delivery. A
// printer that keeps the connection open past the deadline has the job when
// it acknowledged every byte.
int finish(int fd) {
  if (::shutdown(fd, SHUT_WR) != 0) return errno;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(close_deadline_ms.load());
  auto remaining_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
  };
  BYTE sink[4096];
  bool peer_closed = false;
  for (;;) {
    if (peer_closed) {
      // The printer closed its side; the job is complete once nothing we
      // sent is left unacknowledged, unless the connection was reset.
      int queued = unacknowledged(fd);
      if (int error = pending_error(fd)) return error;
      if (queued == 0) return 0;
      if (remaining_ms() == 0) return queued < 0 ? 0 : ETIMEDOUT;
      ::poll(nullptr, 0, std::min(remaining_ms(), 10));
      continue;
    }
    int error = wait_for(fd, POLLIN, remaining_ms());
    if (error == ETIMEDOUT) {
      if (int reset = pending_error(fd)) return reset;
      return unacknowledged(fd) > 0 ? ETIMEDOUT : 0;
    }
    if (error) return error;
    ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (got == 0) {
      peer_closed = true;
    } else if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return errno;
    }
  }
}

}  // namespace

void set_tcp_close_deadline(std::chrono::milliseconds deadline) {
  close_deadline_ms = static_cast<int>(deadline.count());
}

DeliveryResult deliver_over_tcp(const DeliveryTarget& target, int spool_fd) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(target.port);
  int lookup = getaddrinfo(target.host.c_str(), service.c_str(), &hints, &found);
  if (lookup != 0) {
    return {ERROR_BAD_NETPATH, "cannot find the address of " + to_utf8(target.description) + ": " +
                                   gai_strerror(lookup)};
  }
  Socket socket;
  int error = ECONNREFUSED;
  for (addrinfo* address = found; address; address = address->ai_next) {
    Socket attempt;
    error = connect_to(*address, attempt);
    if (error == 0) {
      std::swap(socket.fd, attempt.fd);
      break;
    }
  }
  freeaddrinfo(found);
  if (socket.fd < 0) return failure(error, "cannot connect to", target);

  int on = 1;
  setsockopt(socket.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::vector<BYTE> chunk(64 * 1024);
  for (;;) {
    ssize_t got = ::read(spool_fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      int read_error = errno;
      return {ERROR_READ_FAULT, std::string("cannot read the spool file: ") + std::strerror(read_error)};
    }
    if (got == 0) break;
    if (int send_error = send_all(socket.fd, chunk.data(), static_cast<size_t>(got))) {
      return failure(send_error, "cannot send to", target);
    }
  }
  if (int close_error = finish(socket.fd)) return failure(close_error, "cannot finish the job on", target);
  return {};
}

}  // namespace kemaro::platform::spooler
