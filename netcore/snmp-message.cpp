// Building SNMPv1 requests and reading responses.
#include "snmp-message.h"

namespace netcore {

using namespace ber;

namespace {

void append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

// Built from the inside out, because tlv writes a length and so needs its content complete. out is
// assigned only once each name has been encoded.
bool encode_bindings(const std::vector<VarBind>& bindings, Bytes& out) {
  Bytes list;
  for (const auto& binding : bindings) {
    Bytes name;
    if (!encode_oid(binding.name, name)) return false;
    Bytes pair = tlv(object_id, name);
    append(pair, tlv(binding.tag, binding.value));
    append(list, tlv(sequence, pair));
  }
  out = tlv(sequence, list);
  return true;
}

// Fails only when a binding's name cannot be encoded, and then leaves datagram as it was. The
// order of the appends is the order in which decode_message reads the fields back.
bool encode_message(const SnmpMessage& message, Bytes& datagram) {
  Bytes bindings;
  if (!encode_bindings(message.bindings, bindings)) return false;
  Bytes pdu = tlv(integer, encode_integer(message.request_id));
  append(pdu, tlv(integer, encode_integer(message.error_status)));
  append(pdu, tlv(integer, encode_integer(message.error_index)));
  append(pdu, bindings);
  Bytes body = tlv(integer, encode_integer(message.version));
  const auto* community = reinterpret_cast<const uint8_t*>(message.community.data());
  // Passed with its size, so a zero octet inside the community does not end it.
  append(body, tlv(octet_string, std::span(community, message.community.size())));
  // The PDU type is itself the tag of the element that wraps the PDU.
  append(body, tlv(message.pdu_type, pdu));
  datagram = tlv(sequence, body);
  return true;
}

}  // namespace

// Error status and index stay 0 from SnmpMessage's defaults, and each name goes out with a null
// tag and no value octets.
bool encode_request(uint8_t pdu_type, const std::string& community, int32_t request_id,
                    const std::vector<Oid>& names, Bytes& datagram) {
  SnmpMessage message;
  message.community = community;
  message.pdu_type = pdu_type;
  message.request_id = request_id;
  for (const auto& name : names) message.bindings.push_back(VarBind{name, null, {}});
  return encode_message(message, datagram);
}

// Works on a copy, so the caller's pdu_type is untouched. If a name cannot be encoded, the result
// is an empty datagram.
Bytes encode_response(const SnmpMessage& message) {
  Bytes datagram;
  SnmpMessage response = message;
  response.pdu_type = get_response;
  encode_message(response, datagram);
  return datagram;
}

// Header fields are stored in message as they are read, so on bad_body the caller can still match
// the request id. The spans point into datagram, and what message keeps is copied out of them.
Decoded decode_message(std::span<const uint8_t> datagram, SnmpMessage& message) {
  std::span<const uint8_t> body, version, community, pdu, request_id;
  Reader outer(datagram);
  if (!outer.expect(sequence, body)) return Decoded::not_a_message;
  Reader fields(body);
  if (!fields.expect(integer, version) || !decode_integer(version, message.version)) return Decoded::not_a_message;
  if (!fields.expect(octet_string, community)) return Decoded::not_a_message;
  message.community.assign(community.begin(), community.end());
  // read takes whatever tag comes, so a request decodes as well as a response; the caller has to
  // check pdu_type.
  if (!fields.read(message.pdu_type, pdu)) return Decoded::not_a_message;
  Reader pdu_fields(pdu);
  if (!pdu_fields.expect(integer, request_id) || !decode_integer(request_id, message.request_id))
    return Decoded::not_a_message;

  std::span<const uint8_t> status, index, list;
  if (!pdu_fields.expect(integer, status) || !decode_integer(status, message.error_status)) return Decoded::bad_body;
  if (!pdu_fields.expect(integer, index) || !decode_integer(index, message.error_index)) return Decoded::bad_body;
  if (!pdu_fields.expect(sequence, list)) return Decoded::bad_body;
  // message may have been used before, and old bindings would otherwise stay in front of the new
  // ones.
  message.bindings.clear();
  Reader items(list);
  // An empty list skips the loop and is ok, so callers cannot count on a first binding.
  while (!items.at_end()) {
    std::span<const uint8_t> pair, name, value;
    VarBind binding;
    if (!items.expect(sequence, pair)) return Decoded::bad_body;
    Reader pair_fields(pair);
    if (!pair_fields.expect(object_id, name) || !decode_oid(name, binding.name)) return Decoded::bad_body;
    // The pair must end right after its value. The value's tag and length are not judged here: an
    // integer of nine octets still decodes as ok and is kept raw.
    if (!pair_fields.read(binding.tag, value) || !pair_fields.at_end()) return Decoded::bad_body;
    binding.value.assign(value.begin(), value.end());
    message.bindings.push_back(std::move(binding));
  }
  return Decoded::ok;
}

}  // namespace netcore
