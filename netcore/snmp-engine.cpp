// Sending requests and matching their replies.
#include "snmp-engine.h"

#include <algorithm>
#include <chrono>

namespace netcore {

using namespace NPmcResult;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t largest_datagram = 65536;

// Clamped at 0, because a negative remainder cast to uint32_t would turn into a wait of weeks. The
// cast to milliseconds rounds down.
uint32_t remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

}  // namespace

SnmpEngine::SnmpEngine() : buffer_(largest_datagram) {
  std::random_device random;
  request_id_ = static_cast<int32_t>(std::uniform_int_distribution<uint32_t>(1, 0x3FFFFFFF)(random));
}

// The limit is tested before adding, so the id goes from 0x7FFFFFFF back to 1 without signed
// overflow and stays positive.
int32_t SnmpEngine::next_request_id() {
  request_id_ = request_id_ >= 0x7FFFFFFF ? 1 : request_id_ + 1;
  return request_id_;
}

// The old socket goes first, so after any failure is_open() is false and exchange and collect
// refuse to run.
ECode SnmpEngine::open(const Target& target, bool broadcast) {
  socket_.reset();
  target_ = target;
  auto transport = target.protocol == IPmcNetworkAddress::eIpx ? NPmcNetAddress::eIpx : NPmcNetAddress::eUdp;
  ECode result = DatagramSocket::open(transport, socket_);
  if (result != eSuccess) return result;
  if (broadcast) result = socket_->set_broadcast(true);
  if (result != eSuccess) socket_.reset();
  return result;
}

// All attempts share one id and one encoding, so a late answer to the first send still counts
// after a resend.
ECode SnmpEngine::exchange(uint8_t pdu_type, const std::vector<Oid>& names, SnmpMessage& reply) {
  if (!socket_) return eEmptyObjectId;
  int32_t id = next_request_id();
  ber::Bytes request;
  if (!encode_request(pdu_type, community_, id, names, request)) return eInvalidArgument;
  bool garbled = false;
  // retries counts resends only: 0 still sends once, 2 sends up to three times.
  for (uint32_t attempt = 0; attempt <= target_.retries; ++attempt) {
    if (ECode sent = socket_->send(target_.agent, request); sent != eSuccess) return sent;
    // Set once per attempt, so datagrams that are ignored below use up the wait and do not extend
    // it.
    auto deadline = Clock::now() + std::chrono::milliseconds(target_.timeout_ms);
    for (;;) {
      size_t received = 0;
      IpEndpoint from;
      bool truncated = false;
      ECode result = socket_->receive(buffer_, remaining_ms(deadline), received, from, truncated);
      if (result == eTimeout) break;
      if (result != eSuccess) return result;
      // Skipped before garbled can be set: junk from another sender leaves the result at eTimeout.
      if (!(from == target_.agent)) continue;  // not the agent asked
      // A cut datagram is only remembered, since a whole reply may still follow before the
      // deadline.
      if (truncated) {
        garbled = true;
        continue;
      }
      SnmpMessage message;
      Decoded decoded = decode_message(std::span(buffer_.data(), received), message);
      if (decoded == Decoded::not_a_message) {
        garbled = true;
        continue;
      }
      // Comes before the bad_body test, which is possible because decode_message has filled these
      // fields by then. A broken body with another request's id is therefore ignored and does not
      // end this exchange.
      if (message.request_id != id || message.pdu_type != ber::get_response || message.version != 0) continue;
      if (decoded == Decoded::bad_body) return eMalformedReply;
      reply = std::move(message);
      return eSuccess;
    }
  }
  return garbled ? eMalformedReply : eTimeout;
}

// Unlike exchange, this never returns early on a reply: with retries 1 and 300 ms it listens for
// about 600 ms. No reply at all is eSuccess with an empty list.
ECode SnmpEngine::collect(const std::vector<Oid>& names, std::vector<Reply>& replies) {
  if (!socket_) return eEmptyObjectId;
  replies.clear();
  int32_t id = next_request_id();
  ber::Bytes request;
  if (!encode_request(ber::get_request, community_, id, names, request)) return eInvalidArgument;
  for (uint32_t attempt = 0; attempt <= target_.retries; ++attempt) {
    if (ECode sent = socket_->send(target_.agent, request); sent != eSuccess) return sent;
    auto deadline = Clock::now() + std::chrono::milliseconds(target_.timeout_ms);
    for (;;) {
      size_t received = 0;
      IpEndpoint from;
      bool truncated = false;
      ECode result = socket_->receive(buffer_, remaining_ms(deadline), received, from, truncated);
      if (result == eTimeout) break;
      if (result != eSuccess) return result;
      if (truncated) continue;
      SnmpMessage message;
      // One device's broken answer is passed over so that it cannot end the search for the others.
      if (decode_message(std::span(buffer_.data(), received), message) != Decoded::ok) continue;
      if (message.request_id != id || message.pdu_type != ber::get_response || message.version != 0) continue;
      // A sender answering a resend is already in the list.
      bool known = std::any_of(replies.begin(), replies.end(), [&](const Reply& r) { return r.source == from; });
      if (!known) replies.push_back(Reply{from, std::move(message)});
    }
  }
  return eSuccess;
}

}  // namespace netcore
