// The host side of Windows Sockets: BSD socket calls behind a neutral
// interface. The Windows-facing units cannot include the BSD headers (the
// names are the same), and the BSD unit cannot include the Windows ones, so
// they meet here with plain types. Addresses and ports are in network byte
// order; every failure comes back as a WSA error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kemaro::platform::net {

struct Endpoint {
  uint32_t address = 0;  // network order
  uint16_t port = 0;     // network order
};

enum class Kind { stream, datagram };

// Socket options the layer passes through; values in the host's units
// (booleans as 0/1, buffer sizes in bytes, time-outs in milliseconds).
enum class Option { broadcast, reuse_address, keep_alive, receive_buffer, send_buffer, receive_timeout_ms,
                    send_timeout_ms, no_delay, error, linger_on, linger_seconds };

// Each call returns its result (>= 0) or -1 with the WSA code in `error`.
int bsd_socket(Kind kind, int& error);
void bsd_close(int fd);
int bsd_shutdown(int fd, int how, int& error);
int bsd_bind(int fd, const Endpoint& local, int& error);
int bsd_connect(int fd, const Endpoint& remote, int& error);
int bsd_listen(int fd, int backlog, int& error);
int bsd_accept(int fd, Endpoint* peer, int& error);
long bsd_send(int fd, std::span<const std::byte> data, int flags, const Endpoint* to, int& error);
// A datagram longer than `buffer` fills it and sets `truncated`.
long bsd_receive(int fd, std::span<std::byte> buffer, int flags, Endpoint* from, bool& truncated, int& error);
int bsd_local_name(int fd, Endpoint& local, int& error);
int bsd_peer_name(int fd, Endpoint& peer, int& error);
int bsd_set_option(int fd, Option option, long value, int& error);
int bsd_get_option(int fd, Option option, long& value, int& error);
int bsd_set_nonblocking(int fd, bool on, int& error);
int bsd_bytes_readable(int fd, long& bytes, int& error);
// The error a failed connect left on the socket, as a WSA code (0 when none).
int bsd_pending_error(int fd);

struct PollEntry {
  int fd = -1;
  bool want_read = false, want_write = false;
  bool readable = false, writable = false, failed = false;
};
// Waits until an entry is ready or `timeout_ms` passes (-1: no limit);
// returns the number of ready entries.
int bsd_poll(std::span<PollEntry> entries, int timeout_ms, int& error);

// Name service. A failed lookup gives WSAHOST_NOT_FOUND, WSATRY_AGAIN,
// WSANO_RECOVERY or WSANO_DATA.
int bsd_host_name(std::string& name, int& error);
struct HostEntry {
  std::string name;
  std::vector<std::string> aliases;
  std::vector<uint32_t> addresses;  // network order
};
int bsd_lookup_name(const std::string& name, HostEntry& entry, int& error);
int bsd_lookup_address(uint32_t address, HostEntry& entry, int& error);

}  // namespace kemaro::platform::net
