// BSD socket calls of the Windows Sockets layer. The BSD headers come first,
// so <win/winsock.h> gives this unit only the WSA error codes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "net/net-bsd.h"
#include "win/winsock.h"

namespace kemaro::platform::net {
namespace {

// errno values and the Windows Sockets codes they become.
struct ErrnoRow {
  int errno_value;
  int wsa_code;
};
// Several errno values may share one code, as EPERM and EACCES do. EINPROGRESS becomes
// WSAEWOULDBLOCK because that is what Windows reports for a connect begun on a non-blocking
// socket. On Linux EWOULDBLOCK equals EAGAIN, so one row serves both.
constexpr ErrnoRow errno_table[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// A value without a row becomes WSAEINVAL, and so does 0. Callers that may hold "no error" must
// test for zero before they ask.
int wsa_from_errno(int value) {
  for (const auto& row : errno_table)
    if (row.errno_value == value) return row.wsa_code;
  return WSAEINVAL;
}

// Reads errno, so it has to be called directly after the failed system call, before anything else
// can change it. The -1 lets callers return its result as their own.
int fail(int& error) {
  error = wsa_from_errno(errno);
  return -1;
}

// Port and address are copied without conversion, so an Endpoint holds both in network byte order.
// Port 80 is the bytes 00 50, which a little-endian host reads as 0x5000.
sockaddr_in to_sockaddr(const Endpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = endpoint.port;
  address.sin_addr.s_addr = endpoint.address;
  return address;
}

Endpoint from_sockaddr(const sockaddr_in& address) {
  return Endpoint{address.sin_addr.s_addr, address.sin_port};
}

// Windows option -> the host's level and name.
struct OptionRow {
  Option option;
  int level;
  int name;
};
// Holds only options whose value is a plain int. Timeouts need a timeval and linger its own
// structure, so the set and get functions handle those before they search here.
constexpr OptionRow option_table[] = {
    {Option::broadcast, SOL_SOCKET, SO_BROADCAST},     {Option::reuse_address, SOL_SOCKET, SO_REUSEADDR},
    {Option::keep_alive, SOL_SOCKET, SO_KEEPALIVE},    {Option::receive_buffer, SOL_SOCKET, SO_RCVBUF},
    {Option::send_buffer, SOL_SOCKET, SO_SNDBUF},      {Option::no_delay, IPPROTO_TCP, TCP_NODELAY},
    {Option::error, SOL_SOCKET, SO_ERROR},
};

// The result points into the constant table and stays valid; null means no row, which callers
// report as WSAENOPROTOOPT.
const OptionRow* find_option(Option option) {
  for (const auto& row : option_table)
    if (row.option == option) return &row;
  return nullptr;
}

// Callers handle EAI_SYSTEM before they come here, because its real cause is in errno; passed in,
// it would end as WSANO_RECOVERY.
int wsa_from_gai(int code) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
      return WSATRY_AGAIN;
    case EAI_ADDRFAMILY:
      return WSANO_DATA;
    case EAI_MEMORY:
      return WSAENOBUFS;
    default:
      return WSANO_RECOVERY;
  }
}

}  // namespace

int bsd_socket(Kind kind, int& error) {
  // SOCK_CLOEXEC is set in the same call, so no other thread can fork and exec between the
  // creation and a later fcntl and leak the descriptor.
  int type = (kind == Kind::stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC;
  int fd = ::socket(AF_INET, type, 0);
  if (fd < 0) return fail(error);
  return fd;
}

// A negative descriptor is ignored, so the result of a failed bsd_socket may be passed in.
void bsd_close(int fd) {
  if (fd >= 0) ::close(fd);
}

int bsd_shutdown(int fd, int how, int& error) {
  // 0 ends receiving and 1 ends sending; any other value ends both.
  int host_how = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  if (::shutdown(fd, host_how) < 0) return fail(error);
  return 0;
}

int bsd_bind(int fd, const Endpoint& local, int& error) {
  sockaddr_in address = to_sockaddr(local);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) return fail(error);
  return 0;
}

int bsd_connect(int fd, const Endpoint& remote, int& error) {
  sockaddr_in address = to_sockaddr(remote);
  // On a non-blocking socket this usually answers -1 with WSAEWOULDBLOCK while the connection is
  // still being made. The outcome shows later, when bsd_poll reports the socket writable and
  // bsd_pending_error gives the result.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) return fail(error);
  return 0;
}

int bsd_listen(int fd, int backlog, int& error) {
  if (::listen(fd, backlog) < 0) return fail(error);
  return 0;
}

int bsd_accept(int fd, Endpoint* peer, int& error) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // On Linux the new descriptor does not inherit O_NONBLOCK from the listening socket, so it
  // starts out blocking.
  int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
  if (client < 0) return fail(error);
  if (peer) *peer = from_sockaddr(address);
  return client;
}

// Only the flag bits 0x1 and 0x4 are passed on; others are dropped. A null `to` sends to the
// connected peer. The count returned can be smaller than the data on a stream, so the caller must
// send the rest.
long bsd_send(int fd, std::span<const std::byte> data, int flags, const Endpoint* to, int& error) {
  // Windows has no SIGPIPE: a send on a closed connection fails instead.
  int host_flags = MSG_NOSIGNAL | (flags & 0x1 ? MSG_OOB : 0) | (flags & 0x4 ? MSG_DONTROUTE : 0);
  ssize_t sent;
  if (to) {
    sockaddr_in address = to_sockaddr(*to);
    sent = ::sendto(fd, data.data(), data.size(), host_flags, reinterpret_cast<sockaddr*>(&address),
                    sizeof address);
  } else {
    sent = ::send(fd, data.data(), data.size(), host_flags);
  }
  if (sent < 0) return fail(error);
  return static_cast<long>(sent);
}

long bsd_receive(int fd, std::span<std::byte> buffer, int flags, Endpoint* from, bool& truncated, int& error) {
  int host_flags = (flags & 0x1 ? MSG_OOB : 0) | (flags & 0x2 ? MSG_PEEK : 0) | (flags & 0x8 ? MSG_WAITALL : 0);
  sockaddr_in address{};
  // recvmsg is used instead of recvfrom because it hands back msg_flags, which tell that a
  // datagram was cut. A datagram of 1500 bytes read into 512 answers 512 with `truncated` set.
  iovec vector{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_name = &address;
  message.msg_namelen = sizeof address;
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  ssize_t received = ::recvmsg(fd, &message, host_flags);
  if (received < 0) return fail(error);
  truncated = (message.msg_flags & MSG_TRUNC) != 0;
  // A connected stream supplies no sender address, so `from` then receives the zeros set above.
  // `truncated` and `from` are written only on success.
  if (from) *from = from_sockaddr(address);
  return static_cast<long>(received);
}

int bsd_local_name(int fd, Endpoint& local, int& error) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) return fail(error);
  local = from_sockaddr(address);
  return 0;
}

int bsd_peer_name(int fd, Endpoint& peer, int& error) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) return fail(error);
  peer = from_sockaddr(address);
  return 0;
}

int bsd_set_option(int fd, Option option, long value, int& error) {
  if (option == Option::receive_timeout_ms || option == Option::send_timeout_ms) {
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. Zero
    // means no timeout.
    timeval time{value / 1000, (value % 1000) * 1000};
    int name = option == Option::receive_timeout_ms ? SO_RCVTIMEO : SO_SNDTIMEO;
    if (::setsockopt(fd, SOL_SOCKET, name, &time, sizeof time) < 0) return fail(error);
    return 0;
  }
  if (option == Option::linger_on || option == Option::linger_seconds) {
    ::linger current{};
    // Linger is one structure on the host but two options here, so the present value is read
    // first; setting one half then keeps the other.
    socklen_t length = sizeof current;
    ::getsockopt(fd, SOL_SOCKET, SO_LINGER, &current, &length);
    if (option == Option::linger_on)
      current.l_onoff = value != 0;
    else
      current.l_linger = static_cast<int>(value);
    if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &current, sizeof current) < 0) return fail(error);
    return 0;
  }
  const OptionRow* row = find_option(option);
  if (!row) {
    error = WSAENOPROTOOPT;
    return -1;
  }
  int host_value = static_cast<int>(value);
  if (::setsockopt(fd, row->level, row->name, &host_value, sizeof host_value) < 0) return fail(error);
  return 0;
}

int bsd_get_option(int fd, Option option, long& value, int& error) {
  if (option == Option::receive_timeout_ms || option == Option::send_timeout_ms) {
    timeval time{};
    socklen_t length = sizeof time;
    int name = option == Option::receive_timeout_ms ? SO_RCVTIMEO : SO_SNDTIMEO;
    if (::getsockopt(fd, SOL_SOCKET, name, &time, &length) < 0) return fail(error);
    // The reverse of the split made when setting: 1 s and 500000 us give 1500.
    value = time.tv_sec * 1000 + time.tv_usec / 1000;
    return 0;
  }
  if (option == Option::linger_on || option == Option::linger_seconds) {
    ::linger current{};
    socklen_t length = sizeof current;
    if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &current, &length) < 0) return fail(error);
    value = option == Option::linger_on ? current.l_onoff : current.l_linger;
    return 0;
  }
  const OptionRow* row = find_option(option);
  if (!row) {
    error = WSAENOPROTOOPT;
    return -1;
  }
  int host_value = 0;
  socklen_t length = sizeof host_value;
  if (::getsockopt(fd, row->level, row->name, &host_value, &length) < 0) return fail(error);
  // SO_ERROR yields an errno value, which is translated like any other. Zero is kept apart, since
  // wsa_from_errno would turn it into WSAEINVAL. Reading the option also clears the pending error.
  value = option == Option::error ? (host_value ? wsa_from_errno(host_value) : 0) : host_value;
  return 0;
}

int bsd_set_nonblocking(int fd, bool on, int& error) {
  // The present flags are read first so that only O_NONBLOCK changes and the other status flags
  // stay as they are.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return fail(error);
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(fd, F_SETFL, flags) < 0) return fail(error);
  return 0;
}

int bsd_bytes_readable(int fd, long& bytes, int& error) {
  int count = 0;
  if (::ioctl(fd, FIONREAD, &count) < 0) return fail(error);
  bytes = count;
  return 0;
}

// Has no error parameter: a failure of getsockopt itself is returned as the code. Reading clears
// the pending error, so a second call normally answers 0.
int bsd_pending_error(int fd) {
  int value = 0;
  socklen_t length = sizeof value;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &length) < 0) return wsa_from_errno(errno);
  return value ? wsa_from_errno(value) : 0;
}

int bsd_poll(std::span<PollEntry> entries, int timeout_ms, int& error) {
  std::vector<pollfd> fds(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // poll skips a negative descriptor and reports no events for it, so such an entry ends with
    // all its results false.
    fds[i].fd = entries[i].fd;
    fds[i].events = static_cast<short>((entries[i].want_read ? POLLIN : 0) | (entries[i].want_write ? POLLOUT : 0));
  }
  int ready;
  // An interrupted wait is repeated only when it has no time limit. Starting a limited wait again
  // with the full timeout would make it too long, so that case fails with WSAEINTR.
  do {
    ready = ::poll(fds.data(), fds.size(), timeout_ms);
  } while (ready < 0 && errno == EINTR && timeout_ms < 0);
  if (ready < 0) return fail(error);
  int count = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    short revents = fds[i].revents;
    // A hangup or an error counts as readable because a read would then return at once. poll
    // reports both even when they were not asked for, so `readable` can be true without
    // `want_read`.
    entries[i].readable = (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    entries[i].writable = (revents & POLLOUT) != 0;
    entries[i].failed = (revents & (POLLERR | POLLNVAL)) != 0;
    // An entry counts once however many events it has; one that is both readable and writable adds
    // 1.
    if (revents) ++count;
  }
  return count;
}

int bsd_host_name(std::string& name, int& error) {
  char buffer[256] = {};
  // One byte less than the buffer is offered, so the last zero stays in place and the name is
  // terminated even if it was cut.
  if (::gethostname(buffer, sizeof buffer - 1) < 0) return fail(error);
  name = buffer;
  return 0;
}

int bsd_lookup_name(const std::string& name, HostEntry& entry, int& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing each address once for every type.
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  int code = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (code != 0) {
    error = code == EAI_SYSTEM ? wsa_from_errno(errno) : wsa_from_gai(code);
    return -1;
  }
  // Frees the list on each way out from here, including an exception thrown while the entry is
  // filled.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);
  entry = HostEntry{};
  // The canonical name comes only with the first item of the list; without one the name asked for
  // is used.
  entry.name = found->ai_canonname ? found->ai_canonname : name;
  for (addrinfo* item = found; item; item = item->ai_next) {
    if (item->ai_family != AF_INET) continue;
    uint32_t address = reinterpret_cast<sockaddr_in*>(item->ai_addr)->sin_addr.s_addr;
    // Repeated addresses are dropped and the resolver's order is kept, so the first address stays
    // its first choice.
    bool seen = false;
    for (uint32_t known : entry.addresses) seen = seen || known == address;
    if (!seen) entry.addresses.push_back(address);
  }
  if (entry.addresses.empty()) {
    error = WSANO_DATA;
    return -1;
  }
  // The name asked for becomes an alias only if it differs from the canonical one. Asking for
  // "alias" whose canonical name is "host" gives the name "host" with "alias" beside it.
  if (entry.name != name) entry.aliases.push_back(name);
  return 0;
}

int bsd_lookup_address(uint32_t address, HostEntry& entry, int& error) {
  sockaddr_in where = to_sockaddr(Endpoint{address, 0});
  char host[NI_MAXHOST] = {};
  // Without NI_NAMEREQD an address that has no name would come back as its own digits; with it the
  // lookup fails and becomes WSAHOST_NOT_FOUND. The caller's entry is then left untouched.
  int code = ::getnameinfo(reinterpret_cast<sockaddr*>(&where), sizeof where, host, sizeof host, nullptr, 0,
                           NI_NAMEREQD);
  if (code != 0) {
    error = code == EAI_SYSTEM ? wsa_from_errno(errno) : wsa_from_gai(code);
    return -1;
  }
  entry = HostEntry{};
  entry.name = host;
  entry.addresses.push_back(address);
  return 0;
}

}  // namespace kemaro::platform::net
