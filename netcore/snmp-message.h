// SNMPv1 messages (RFC 1157): a version, a community and one PDU of a
// request id, an error status and index, and variable bindings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ber-codec.h"

namespace netcore {

using Oid = std::vector<uint32_t>;

struct VarBind {
  Oid name;
  uint8_t tag = ber::null;
  std::vector<uint8_t> value;  // the value's content octets
};

struct SnmpMessage {
  int32_t version = 0;  // 0 is SNMPv1
  std::string community;
  uint8_t pdu_type = 0;
  int32_t request_id = 0;
  int32_t error_status = 0;
  int32_t error_index = 0;
  std::vector<VarBind> bindings;
};

// A GetRequest or GetNextRequest asking for `names` (values NULL).
// False when a name cannot be encoded.
bool encode_request(uint8_t pdu_type, const std::string& community, int32_t request_id,
                    const std::vector<Oid>& names, ber::Bytes& datagram);

// What a received datagram turned out to be.
enum class Decoded {
  ok,
  not_a_message,  // the header (up to the request id) does not decode
  bad_body,       // the header decodes, the rest does not
};
Decoded decode_message(std::span<const uint8_t> datagram, SnmpMessage& message);

// The other way round, for agents in tests: a GetResponse with the values.
ber::Bytes encode_response(const SnmpMessage& message);

}  // namespace netcore
