// Datagram sockets through Windows Sockets 2.2.
#include "datagram-socket.h"

#include <windows.h>

#include <chrono>
#include <cstring>

#include "value-octets.h"

namespace netcore {

using namespace NPmcResult;

// Opens, uses and closes one Windows datagram socket. The static open builds a complete object and
// hands it over only after start-up, creation and binding have worked; on an early return the
// destructor undoes what was done so far. The public send_to and receive_from turn dotted text and
// raw pointers into endpoints and spans, then go through send and receive. Endpoints stay in host
// byte order and are converted only at the Winsock calls.
ECode DatagramSocket::open(NPmcNetAddress::EProtocol protocol, std::unique_ptr<DatagramSocket>& socket_out) {
  if (protocol != NPmcNetAddress::eUdp && protocol != NPmcNetAddress::eIpx) return eInvalidArgument;
  std::unique_ptr<DatagramSocket> opened(new (std::nothrow) DatagramSocket);
  if (!opened) return eOutOfMemory;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return eSocket;
  // Set at once, so that each later failure is balanced by WSACleanup in the destructor.
  opened->started_ = true;
  SOCKET s = protocol == NPmcNetAddress::eUdp ? ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)
                                              : ::socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX);
  if (s == INVALID_SOCKET) return eSocket;
  // Stored before the bind, so that a failed bind still closes the handle.
  opened->socket_ = s;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // The port is left at 0, which lets the system choose a free one.
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return eSocket;
  socket_out = std::move(opened);
  return eSuccess;
}

DatagramSocket::~DatagramSocket() {
  // The socket must be closed before WSACleanup ends the use of Winsock.
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  if (started_) WSACleanup();
}

void DatagramSocket::release() { delete this; }

ECode DatagramSocket::set_broadcast(bool on) {
  BOOL value = on ? TRUE : FALSE;
  if (::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value), sizeof value) != 0)
    return eSocket;
  return eSuccess;
}

ECode DatagramSocket::send(const IpEndpoint& target, std::span<const uint8_t> data) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(target.port);
  to.sin_addr.s_addr = htonl(target.address);
  int sent = ::sendto(socket_, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
                      reinterpret_cast<sockaddr*>(&to), sizeof to);
  // A partly sent datagram counts as a failure too.
  return sent == static_cast<int>(data.size()) ? eSuccess : eSocket;
}

ECode DatagramSocket::receive(std::span<uint8_t> buffer, uint32_t timeout_ms, size_t& received, IpEndpoint& from,
                              bool& truncated) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_, &readable);
  // Seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
  timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000};
  // Winsock ignores the first argument of select, so 0 will do.
  int ready = ::select(0, &readable, nullptr, nullptr, &wait);
  if (ready == 0) return eTimeout;
  if (ready < 0) return eSocket;
  sockaddr_in source{};
  int source_length = sizeof source;
  int count = ::recvfrom(socket_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                         reinterpret_cast<sockaddr*>(&source), &source_length);
  truncated = false;
  if (count < 0) {
    // For a datagram longer than the buffer, Winsock fills the buffer, drops the rest and reports
    // this error. It counts as received, with the buffer's size as its length.
    if (WSAGetLastError() != WSAEMSGSIZE) return eSocket;
    truncated = true;
    count = static_cast<int>(buffer.size());
  }
  received = static_cast<size_t>(count);
  from.address = ntohl(source.sin_addr.s_addr);
  from.port = ntohs(source.sin_port);
  return eSuccess;
}

ECode DatagramSocket::send_to(const char* address, uint16_t port, const void* data, uint32_t length) {
  uint8_t bytes[4];
  // Null data is accepted only with length 0, which sends an empty datagram.
  if (!address || (!data && length) || !parse_dotted(address, bytes)) return eInvalidArgument;
  IpEndpoint target{(uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3],
                    port};
  return send(target, std::span(static_cast<const uint8_t*>(data), length));
}

ECode DatagramSocket::receive_from(void* buffer, uint32_t capacity, uint32_t timeout_ms, uint32_t* received,
                                   char* source, uint16_t* source_port) {
  if (!buffer || !received) return eInvalidArgument;
  size_t count = 0;
  IpEndpoint from;
  bool truncated = false;
  ECode result = receive(std::span(static_cast<uint8_t*>(buffer), capacity), timeout_ms, count, from, truncated);
  if (result != eSuccess) return result;
  *received = static_cast<uint32_t>(count);
  if (source) {
    uint8_t bytes[4] = {static_cast<uint8_t>(from.address >> 24), static_cast<uint8_t>(from.address >> 16),
                        static_cast<uint8_t>(from.address >> 8), static_cast<uint8_t>(from.address)};
    std::string text = format_dotted(bytes);
    std::memcpy(source, text.c_str(), text.size() + 1);
  }
  if (source_port) *source_port = from.port;
  // The outputs are filled in even when the datagram was cut and an error is returned.
  return truncated ? eMalformedReply : eSuccess;
}

}  // namespace netcore
