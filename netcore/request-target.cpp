// Checks shared by the request objects.
#include "request-target.h"

#include <cstring>

#include "value-octets.h"
#include "value-oid.h"

namespace netcore {

using namespace NPmcResult;

// On failure after the null check, target has already been reset and partly filled, so use it only
// after eSuccess.
ECode make_target(const char* address, IPmcNetworkAddress::EProtocol protocol, uint16_t port, uint32_t timeout_ms,
                  uint32_t retries, Target& target) {
  if (!address) return eInvalidArgument;
  target = Target{};
  target.protocol = protocol;
  target.timeout_ms = timeout_ms;
  target.retries = retries;
  target.agent.port = port;
  if (protocol == IPmcNetworkAddress::eIp) {
    uint8_t bytes[4];
    if (!parse_dotted(address, bytes)) return eInvalidArgument;
    target.agent.address =
        (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    return eSuccess;
  }
  if (protocol == IPmcNetworkAddress::eIpx) {
    uint8_t bytes[10];
    return parse_ipx(address, bytes) ? eSuccess : eInvalidArgument;
  }
  return eInvalidArgument;
}

ECode check_community(const char* community) {
  if (!community || std::strlen(community) > 255) return eInvalidArgument;
  return eSuccess;
}

ECode parse_request_oid(const char* text, Oid& oid) {
  if (!text) return eInvalidArgument;
  if (!*text) return eEmptyObjectId;
  if (!valid_oid_text(text)) return eInvalidArgument;
  oid = oid_arcs(text);
  // A trial encoding whose result is thrown away: a name such as 1.40 fails here and not later,
  // when a request is built. oid is already overwritten by then.
  ber::Bytes encoded;
  return ber::encode_oid(oid, encoded) ? eSuccess : eInvalidArgument;
}

}  // namespace netcore
