// What init of a request object checks: the address form against the
// protocol, and the community.
#pragma once

#include <string>

#include "snmp-engine.h"

namespace netcore {

// Fills `target` from init's arguments; -2 for a null address, an unknown
// protocol or an address whose form does not fit the protocol.
NPmcResult::ECode make_target(const char* address, IPmcNetworkAddress::EProtocol protocol, uint16_t port,
                              uint32_t timeout_ms, uint32_t retries, Target& target);

// -2 for a null community or one longer than 255 characters.
NPmcResult::ECode check_community(const char* community);

// Reads an object identifier text for a request: -8 when empty, -2 when it
// is not valid or cannot be encoded.
NPmcResult::ECode parse_request_oid(const char* text, Oid& oid);

}  // namespace netcore
