// Value objects from the wire: a binding's tag and content octets become a
// value of the matching type.
#pragma once

#include <span>

#include "pmc.h"

namespace netcore {

// A new, empty value of the type `tag` stands for (other tags: an
// other-type value keeping the tag); none and -3 when it cannot be made.
IPmcValue* new_value(uint32_t tag, NPmcResult::ECode* code);

// A new value decoded from a binding; none and -102 when the content does
// not fit the type (an INTEGER of 9 bytes, an IpAddress of 3 ...).
IPmcValue* decode_value(uint8_t tag, std::span<const uint8_t> content, NPmcResult::ECode* code);

}  // namespace netcore
