// The socket calls of Windows Sockets: each finds the layer's socket, turns
// Windows' structures and option numbers into the host's and the host's
// failures into WSA codes, with Windows' answers where the two differ
// (time-outs, truncated datagrams, repeated connects).
#include <cstring>
#include <span>

#include "net/winsock-state.h"
#include "windows.h"

namespace kemaro::platform::net {
namespace {

// The started check and the lookup every socket call begins with.
std::shared_ptr<SocketState> socket_for_call(SOCKET s) {
  // A null result means the last error is already set, so callers just return their failure value.
  // The start-up check comes first, so WSANOTINITIALISED wins over WSAENOTSOCK. Callers hold the
  // returned pointer for the whole call, which keeps the descriptor from being closed under them.
  if (!winsock_started()) return nullptr;
  auto state = find_socket(s);
  if (!state) SetLastError(WSAENOTSOCK);
  return state;
}

// A Windows sockaddr_in -> the host endpoint; false with the error set.
bool read_address(const sockaddr* name, int namelen, Endpoint& endpoint) {
  if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
    SetLastError(WSAEFAULT);
    return false;
  }
  sockaddr_in address;
  std::memcpy(&address, name, sizeof address);
  if (address.sin_family != AF_INET) {
    SetLastError(WSAEAFNOSUPPORT);
    return false;
  }
  // Address and port are copied without swapping: an Endpoint holds them in network byte order,
  // just as sockaddr_in does.
  endpoint.address = address.sin_addr.s_addr;
  endpoint.port = address.sin_port;
  return true;
}

// Writes an endpoint as a Windows sockaddr_in; false (WSAEFAULT) when the
// caller's buffer is too small.
bool write_address(const Endpoint& endpoint, sockaddr* name, int* namelen) {
  if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) {
    SetLastError(WSAEFAULT);
    return false;
  }
  // Value-initialization also clears the sin_zero padding, so no stray stack bytes reach the
  // caller.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = endpoint.port;
  address.sin_addr.s_addr = endpoint.address;
  std::memcpy(name, &address, sizeof address);
  *namelen = sizeof address;
  return true;
}

// A failure of a data call: a blocking call that ran out of its SO_RCVTIMEO
// or SO_SNDTIMEO reports WSAETIMEDOUT, and a call cut short by closesocket
// on another thread reports WSAEINTR.
int data_call_error(const SocketState& state, int error) {
  // The closed test comes first because a call woken by closesocket may carry any error code, or
  // none.
  if (state.closed) return socket_error(WSAEINTR);
  // A blocking socket has no reason to report WSAEWOULDBLOCK except that its time-out ran out.
  if (error == WSAEWOULDBLOCK && !state.nonblocking) return socket_error(WSAETIMEDOUT);
  return socket_error(error);
}

// Serves recv, which passes no address buffer, and recvfrom.
int receive(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  if (len < 0 || (!buf && len > 0)) return socket_error(WSAEFAULT);
  // The address buffer is checked before anything is received; failing afterwards would lose a
  // datagram already taken from the queue.
  if (from && (!fromlen || *fromlen < static_cast<int>(sizeof(sockaddr_in)))) return socket_error(WSAEFAULT);
  int error = 0;
  bool truncated = false;
  Endpoint source;
  auto buffer = std::span(reinterpret_cast<std::byte*>(buf), static_cast<size_t>(len));
  long received = bsd_receive(state->fd, buffer, flags, &source, truncated, error);
  // closed is tested even when the receive succeeded, because a wake-up by closesocket can look
  // like an ordinary end of stream with 0 bytes.
  if (received < 0 || state->closed) return data_call_error(*state, error);
  // The sender is written before the truncation check, so recvfrom reports it even when the call
  // fails with WSAEMSGSIZE.
  if (from) write_address(source, from, fromlen);
  // Windows fills the buffer with the start of a longer datagram and fails.
  if (truncated && state->kind == Kind::datagram) return socket_error(WSAEMSGSIZE);
  return static_cast<int>(received);
}

// Serves send, which passes no target, and sendto. The result may be smaller than len, and the
// caller then has to send the rest.
int transmit(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  if (len < 0 || (!buf && len > 0)) return socket_error(WSAEFAULT);
  Endpoint target;
  bool addressed = to && state->kind == Kind::datagram;  // a stream ignores the address
  if (addressed && !read_address(to, tolen, target)) return SOCKET_ERROR;
  int error = 0;
  auto data = std::span(reinterpret_cast<const std::byte*>(buf), static_cast<size_t>(len));
  long sent = bsd_send(state->fd, data, flags, addressed ? &target : nullptr, error);
  if (sent < 0) {
    // A datagram sent with neither a target nor a connected peer is reported to Windows programs
    // as WSAENOTCONN.
    if (error == WSAEDESTADDRREQ) error = WSAENOTCONN;
    return data_call_error(*state, error);
  }
  return static_cast<int>(sent);
}

// Windows socket options -> the host's.
struct SocketOptionRow {
  int level;
  int name;
  Option option;
};
// Holds only the options that map one to one. SO_LINGER, SO_DONTLINGER, SO_EXCLUSIVEADDRUSE and
// SO_TYPE are handled in setsockopt or getsockopt before the lookup, and an option without a row
// is answered with WSAENOPROTOOPT. The level is part of the key because option numbers are unique
// only within a level.
constexpr SocketOptionRow socket_option_table[] = {
    {SOL_SOCKET, SO_BROADCAST, Option::broadcast},
    {SOL_SOCKET, SO_REUSEADDR, Option::reuse_address},
    {SOL_SOCKET, SO_KEEPALIVE, Option::keep_alive},
    {SOL_SOCKET, SO_RCVBUF, Option::receive_buffer},
    {SOL_SOCKET, SO_SNDBUF, Option::send_buffer},
    {SOL_SOCKET, SO_RCVTIMEO, Option::receive_timeout_ms},
    {SOL_SOCKET, SO_SNDTIMEO, Option::send_timeout_ms},
    {SOL_SOCKET, SO_ERROR, Option::error},
    {IPPROTO_TCP, TCP_NODELAY, Option::no_delay},
};

const SocketOptionRow* find_socket_option(int level, int name) {
  for (const auto& row : socket_option_table)
    if (row.level == level && row.name == name) return &row;
  return nullptr;
}

}  // namespace
}  // namespace kemaro::platform::net

using namespace kemaro::platform::net;

SOCKET WSAAPI socket(int af, int type, int protocol) {
  if (!winsock_started()) return INVALID_SOCKET;
  // This machine has no IPX (nor IPv6 through this layer): Windows answers
  // such a request with WSAEAFNOSUPPORT.
  if (af != AF_INET) {
    socket_error(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  Kind kind;
  if (type == SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP)) {
    kind = Kind::stream;
  } else if (type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP)) {
    kind = Kind::datagram;
  } else {
    // A known type with the wrong protocol, such as SOCK_STREAM with IPPROTO_UDP, gives
    // WSAEPROTONOSUPPORT; any other type, such as SOCK_RAW, gives WSAESOCKTNOSUPPORT.
    socket_error(type == SOCK_STREAM || type == SOCK_DGRAM ? WSAEPROTONOSUPPORT : WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  int error = 0;
  int fd = bsd_socket(kind, error);
  if (fd < 0) {
    socket_error(error);
    return INVALID_SOCKET;
  }
  // From here the table's SocketState owns the descriptor, and the program sees only the table's
  // SOCKET value.
  return insert_socket(fd, kind);
}

int WSAAPI closesocket(SOCKET s) {
  if (!winsock_started()) return SOCKET_ERROR;
  // The socket leaves the table before it is closed, so new calls no longer find it, while calls
  // already running keep their own reference until they are woken.
  auto state = remove_socket(s);
  if (!state) return socket_error(WSAENOTSOCK);
  close_socket_state(state);
  return 0;
}

int WSAAPI bind(SOCKET s, const struct sockaddr* name, int namelen) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  Endpoint local;
  if (!read_address(name, namelen, local)) return SOCKET_ERROR;
  int error = 0;
  if (bsd_bind(state->fd, local, error) < 0) return socket_error(error);
  return 0;
}

int WSAAPI connect(SOCKET s, const struct sockaddr* name, int namelen) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  Endpoint remote;
  if (!read_address(name, namelen, remote)) return SOCKET_ERROR;
  // Set only for a completed stream connect or after the host answered WSAEISCONN.
  if (state->connected) return socket_error(WSAEISCONN);
  // exchange hands out a stored failure once. If select saw a refused connect, this call returns
  // that error without trying again, and the next connect starts a new attempt.
  if (int failure = state->pending_error.exchange(0); failure && state->connecting) {
    state->connecting = false;  // the attempt select saw fail
    return socket_error(failure);
  }
  int error = 0;
  if (bsd_connect(state->fd, remote, error) == 0) {
    state->connecting = false;
    // Connecting a datagram socket only chooses its default peer and may be repeated, so it must
    // not set connected, which would make the next call fail with WSAEISCONN.
    state->connected = state->kind == Kind::stream;
    return 0;
  }
  // A non-blocking connect may have completed without select ever looking; the host's answer
  // brings the flag up to date.
  if (error == WSAEISCONN) state->connected = true;
  if (error == WSAEWOULDBLOCK && state->kind == Kind::stream) state->connecting = true;
  // A connect repeated while the first is still under way: Windows Sockets
  // 1.1 answers WSAEINVAL, 2.2 WSAEALREADY.
  if (error == WSAEALREADY && LOBYTE(winsock_version()) < 2) error = WSAEINVAL;
  // WSAEWOULDBLOCK, WSAEALREADY and WSAEINVAL leave an attempt under way as it was; any other
  // error ends it.
  if (error == WSAEISCONN || (error != WSAEWOULDBLOCK && error != WSAEALREADY && error != WSAEINVAL))
    state->connecting = false;
  // As in data_call_error, a blocking socket that would block has run out of time. The code is
  // rewritten only after the connecting flag is settled, since the test above would treat
  // WSAETIMEDOUT as the end of the attempt.
  if (error == WSAEWOULDBLOCK && !state->nonblocking) error = WSAETIMEDOUT;
  return socket_error(error);
}

int WSAAPI listen(SOCKET s, int backlog) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  if (state->kind != Kind::stream) return socket_error(WSAEOPNOTSUPP);
  int error = 0;
  // A negative backlog is passed on as 0.
  if (bsd_listen(state->fd, backlog < 0 ? 0 : backlog, error) < 0) return socket_error(error);
  return 0;
}

SOCKET WSAAPI accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
  auto state = socket_for_call(s);
  if (!state) return INVALID_SOCKET;
  // Checked before accepting, so that a bad buffer does not cost the program a connection already
  // taken from the queue.
  if (addr && (!addrlen || *addrlen < static_cast<int>(sizeof(sockaddr_in)))) {
    socket_error(WSAEFAULT);
    return INVALID_SOCKET;
  }
  int error = 0;
  Endpoint peer;
  int fd = bsd_accept(state->fd, &peer, error);
  // The listening socket was closed while this call waited. The new connection has no owner yet,
  // so it is closed here, and data_call_error then reports WSAEINTR.
  if (fd >= 0 && state->closed) {
    bsd_close(fd);
    fd = -1;
  }
  if (fd < 0) {
    data_call_error(*state, error);
    return INVALID_SOCKET;
  }
  SOCKET client = insert_socket(fd, Kind::stream);
  if (addr) write_address(peer, addr, addrlen);
  return client;
}

int WSAAPI send(SOCKET s, const char* buf, int len, int flags) { return transmit(s, buf, len, flags, nullptr, 0); }

int WSAAPI sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
  return transmit(s, buf, len, flags, to, tolen);
}

int WSAAPI recv(SOCKET s, char* buf, int len, int flags) { return receive(s, buf, len, flags, nullptr, nullptr); }

int WSAAPI recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
  return receive(s, buf, len, flags, from, fromlen);
}

int WSAAPI shutdown(SOCKET s, int how) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  // SD_RECEIVE, SD_SEND and SD_BOTH are 0, 1 and 2, so the range test covers them all, and the
  // number goes on unchanged.
  if (how < SD_RECEIVE || how > SD_BOTH) return socket_error(WSAEINVAL);
  int error = 0;
  if (bsd_shutdown(state->fd, how, error) < 0) return socket_error(error);
  return 0;
}

int WSAAPI getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  int error = 0;
  Endpoint local;
  if (bsd_local_name(state->fd, local, error) < 0) return socket_error(error);
  // Windows refuses to name a socket that is not bound yet.
  if (local.port == 0 && local.address == 0) return socket_error(WSAEINVAL);
  return write_address(local, name, namelen) ? 0 : SOCKET_ERROR;
}

int WSAAPI getpeername(SOCKET s, struct sockaddr* name, int* namelen) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  int error = 0;
  Endpoint peer;
  // The host is asked rather than the connected flag, which accept does not set on the sockets it
  // returns.
  if (bsd_peer_name(state->fd, peer, error) < 0) return socket_error(error);
  return write_address(peer, name, namelen) ? 0 : SOCKET_ERROR;
}

// The special options come first, each with its own size check or meaning; the rest go through the
// table as an int. Every value is copied out with memcpy because optval is a char pointer without
// guaranteed alignment.
int WSAAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  if (level != SOL_SOCKET && level != IPPROTO_TCP) return socket_error(WSAEINVAL);
  if (!optval) return socket_error(WSAEFAULT);
  int error = 0;
  if (level == SOL_SOCKET && optname == SO_LINGER) {
    if (optlen < static_cast<int>(sizeof(linger))) return socket_error(WSAEFAULT);
    linger value;
    std::memcpy(&value, optval, sizeof value);
    // The seconds go first, so the time has been given before linger is switched on.
    if (bsd_set_option(state->fd, Option::linger_seconds, value.l_linger, error) < 0 ||
        bsd_set_option(state->fd, Option::linger_on, value.l_onoff, error) < 0)
      return socket_error(error);
    return 0;
  }
  if (optlen < static_cast<int>(sizeof(int))) return socket_error(WSAEFAULT);
  int value;
  std::memcpy(&value, optval, sizeof value);
  if (level == SOL_SOCKET && optname == SO_DONTLINGER) {
    // SO_DONTLINGER is linger_on reversed: a nonzero value switches lingering off.
    if (bsd_set_option(state->fd, Option::linger_on, value ? 0 : 1, error) < 0) return socket_error(error);
    return 0;
  }
  // Only a nonzero value acts; clearing the option leaves address reuse as it is.
  if (level == SOL_SOCKET && optname == SO_EXCLUSIVEADDRUSE) {
    // Exclusive use is the host's rule whenever address reuse is off.
    if (value && bsd_set_option(state->fd, Option::reuse_address, 0, error) < 0) return socket_error(error);
    return 0;
  }
  const SocketOptionRow* row = find_socket_option(level, optname);
  // SO_ERROR has a row for getsockopt only and cannot be set.
  if (!row || row->option == Option::error) return socket_error(WSAENOPROTOOPT);
  if (row->option == Option::broadcast && state->kind != Kind::datagram) return socket_error(WSAENOPROTOOPT);
  // Time-outs and buffer sizes keep their number, and the other options become 0 or 1: SO_RCVBUF
  // 8192 stays 8192, but SO_KEEPALIVE 5 becomes 1.
  long host_value = value;
  if (row->option == Option::receive_timeout_ms || row->option == Option::send_timeout_ms)
    host_value = static_cast<long>(static_cast<DWORD>(value));  // a DWORD of milliseconds; 0 waits forever
  else if (row->option != Option::receive_buffer && row->option != Option::send_buffer)
    host_value = value != 0;
  if (bsd_set_option(state->fd, row->option, host_value, error) < 0) return socket_error(error);
  // Remembered only after the host accepted it, so a failed call does not change what getsockopt
  // reports.
  if (row->option == Option::receive_timeout_ms) state->receive_timeout_ms = host_value;
  if (row->option == Option::send_timeout_ms) state->send_timeout_ms = host_value;
  return 0;
}

int WSAAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  if (level != SOL_SOCKET && level != IPPROTO_TCP) return socket_error(WSAEINVAL);
  if (!optval || !optlen) return socket_error(WSAEFAULT);
  int error = 0;
  long value = 0;
  if (level == SOL_SOCKET && optname == SO_LINGER) {
    if (*optlen < static_cast<int>(sizeof(linger))) return socket_error(WSAEFAULT);
    long on = 0, seconds = 0;
    if (bsd_get_option(state->fd, Option::linger_on, on, error) < 0 ||
        bsd_get_option(state->fd, Option::linger_seconds, seconds, error) < 0)
      return socket_error(error);
    // on becomes exactly 0 or 1, and the seconds are narrowed to the 16 bits of l_linger.
    linger answer{static_cast<USHORT>(on != 0), static_cast<USHORT>(seconds)};
    std::memcpy(optval, &answer, sizeof answer);
    *optlen = sizeof answer;
    return 0;
  }
  if (*optlen < static_cast<int>(sizeof(int))) return socket_error(WSAEFAULT);
  if (level == SOL_SOCKET && optname == SO_TYPE) {
    // Answered from the kind fixed at creation, without asking the host.
    value = state->kind == Kind::stream ? SOCK_STREAM : SOCK_DGRAM;
  } else if (level == SOL_SOCKET && optname == SO_DONTLINGER) {
    if (bsd_get_option(state->fd, Option::linger_on, value, error) < 0) return socket_error(error);
    value = !value;
  } else {
    const SocketOptionRow* row = find_socket_option(level, optname);
    if (!row) return socket_error(WSAENOPROTOOPT);
    if (row->option == Option::receive_timeout_ms || row->option == Option::send_timeout_ms) {
      // Returns the number the program set, not the host's rounded one; 0 means none was set.
      value = row->option == Option::receive_timeout_ms ? state->receive_timeout_ms : state->send_timeout_ms;
    } else if (row->option == Option::error && state->pending_error) {
      // An error select already took from the host exists only here, so it comes before the host's
      // own. Reading clears it, as SO_ERROR does.
      value = state->pending_error.exchange(0);
    } else if (bsd_get_option(state->fd, row->option, value, error) < 0) {
      return socket_error(error);
    }
    // Collecting the failure ends the attempt, so the next connect starts afresh; a value of 0
    // leaves a running attempt alone.
    if (row->option == Option::error && value) state->connecting = false;
  }
  // The narrowing keeps the low 32 bits, so a time-out set as 0xffffffff comes back with the same
  // bits.
  int answer = static_cast<int>(value);
  std::memcpy(optval, &answer, sizeof answer);
  *optlen = sizeof answer;
  return 0;
}

int WSAAPI ioctlsocket(SOCKET s, LONG cmd, ULONG* argp) {
  auto state = socket_for_call(s);
  if (!state) return SOCKET_ERROR;
  if (!argp) return socket_error(WSAEFAULT);
  int error = 0;
  if (cmd == FIONBIO) {
    bool on = *argp != 0;
    if (bsd_set_nonblocking(state->fd, on, error) < 0) return socket_error(error);
    // Updated only after the host switched modes. connect and data_call_error read it to tell a
    // time-out from an ordinary WSAEWOULDBLOCK, so it has to match the descriptor.
    state->nonblocking = on;
    return 0;
  }
  if (cmd == FIONREAD) {
    long bytes = 0;
    if (bsd_bytes_readable(state->fd, bytes, error) < 0) return socket_error(error);
    *argp = static_cast<ULONG>(bytes);
    return 0;
  }
  if (cmd == SIOCATMARK) {
    *argp = TRUE;  // out-of-band data is never pending: it is read inline
    return 0;
  }
  return socket_error(WSAEINVAL);
}
