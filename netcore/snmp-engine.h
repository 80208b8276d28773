// The request engine: one request id per request (from a random start),
// sends and resends, and the rule that a reply counts only when it comes
// from the agent asked (in discovery, from anyone) and carries the request
// id that was sent. Everything else that arrives is ignored.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datagram-socket.h"
#include "snmp-message.h"

namespace netcore {

// The community requests go with when the caller sets none.
inline constexpr const char* default_community = "public";

struct Target {
  IPmcNetworkAddress::EProtocol protocol = IPmcNetworkAddress::eIp;
  IpEndpoint agent;
  uint32_t timeout_ms = 0;  // per request
  uint32_t retries = 0;     // resends of an unanswered request
};

struct Reply {
  IpEndpoint source;
  SnmpMessage message;
};

class SnmpEngine {
 public:
  SnmpEngine();
  // Opens the transport for `target` (broadcasts allowed when asked).
  NPmcResult::ECode open(const Target& target, bool broadcast);
  bool is_open() const { return socket_ != nullptr; }
  void set_community(std::string community) { community_ = std::move(community); }

  // One request and its matched reply, with resends: -100 when none came,
  // -102 when only datagrams that do not decode came from the agent, or
  // when the matching reply's body does not decode.
  NPmcResult::ECode exchange(uint8_t pdu_type, const std::vector<Oid>& names, SnmpMessage& reply);

  // Discovery: one GetRequest to the target, every reply with its request
  // id until the time-out (after each resend again), one per sender.
  NPmcResult::ECode collect(const std::vector<Oid>& names, std::vector<Reply>& replies);

 private:
  int32_t next_request_id();

  Target target_;
  std::string community_ = default_community;
  std::unique_ptr<DatagramSocket> socket_;
  int32_t request_id_;
  std::vector<uint8_t> buffer_;
};

}  // namespace netcore
