// A datagram socket over Windows Sockets: UDP over IP, or IPX (which this
// machine does not have, so an IPX socket cannot be opened). Each socket
// holds one Windows Sockets start-up for its life.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "pmc.h"

namespace netcore {

// An IPv4 address and port, both in host byte order.
struct IpEndpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const IpEndpoint&) const = default;
};

class DatagramSocket final : public IPmcDataGramSocket {
 public:
  // Opens a socket of the transport, bound to any local port; -101 when the
  // transport cannot be opened.
  static NPmcResult::ECode open(NPmcNetAddress::EProtocol protocol, std::unique_ptr<DatagramSocket>& socket);
  ~DatagramSocket();
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  void release() override;
  NPmcResult::ECode set_broadcast(bool on) override;
  NPmcResult::ECode send_to(const char* address, uint16_t port, const void* data, uint32_t length) override;
  NPmcResult::ECode receive_from(void* buffer, uint32_t capacity, uint32_t timeout_ms, uint32_t* received,
                                 char* source, uint16_t* source_port) override;

  NPmcResult::ECode send(const IpEndpoint& target, std::span<const uint8_t> data);
  // Waits up to `timeout_ms` for a datagram: -100 when none came; a datagram
  // longer than the buffer sets `truncated`.
  NPmcResult::ECode receive(std::span<uint8_t> buffer, uint32_t timeout_ms, size_t& received, IpEndpoint& from,
                            bool& truncated);

 private:
  DatagramSocket() = default;
  uintptr_t socket_ = ~uintptr_t{0};
  bool started_ = false;
};

}  // namespace netcore
