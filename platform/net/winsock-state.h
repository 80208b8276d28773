// What Windows Sockets keeps per process: the start-up count and the table
// that maps the layer's own SOCKET values to host descriptors.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "net/net-bsd.h"
#include "win/types.h"

namespace kemaro::platform::net {

// One open socket. The descriptor is closed when the last user lets go, so
// a call that is blocked on it while another thread closes the socket never
// sees its descriptor reused.
struct SocketState {
  SocketState(int fd_, Kind kind_) : fd(fd_), kind(kind_) {}
  ~SocketState() { bsd_close(fd); }
  SocketState(const SocketState&) = delete;
  SocketState& operator=(const SocketState&) = delete;

  const int fd;
  const Kind kind;
  std::atomic<bool> nonblocking{false};
  std::atomic<bool> connecting{false};  // a non-blocking connect is under way
  std::atomic<int> pending_error{0};     // how it failed, once select saw it fail
  std::atomic<bool> connected{false};    // a stream whose connect completed
  // SO_RCVTIMEO and SO_SNDTIMEO as set: the host rounds them to its clock.
  std::atomic<long> receive_timeout_ms{0};
  std::atomic<long> send_timeout_ms{0};
  std::atomic<bool> closed{false};
};

// True once WSAStartup succeeded more often than WSACleanup ran; otherwise
// sets WSANOTINITIALISED as the last error.
bool winsock_started();

// The version negotiated by the first start-up of the process
// (MAKEWORD(major, minor)); some answers differ between 1.1 and 2.2.
WORD winsock_version();

// Enters a new descriptor; returns its SOCKET value.
UINT_PTR insert_socket(int fd, Kind kind);
// The socket behind `s`, or null (the caller reports WSAENOTSOCK).
std::shared_ptr<SocketState> find_socket(UINT_PTR s);
// Takes `s` out of the table; null when it was not open.
std::shared_ptr<SocketState> remove_socket(UINT_PTR s);
// Takes every socket out of the table (the last WSACleanup).
std::vector<std::shared_ptr<SocketState>> remove_all_sockets();

// Closes a socket taken out of the table: wakes calls blocked on it.
void close_socket_state(const std::shared_ptr<SocketState>& state);

// Sets the thread's last error and returns SOCKET_ERROR (-1).
int socket_error(int code);

}  // namespace kemaro::platform::net
