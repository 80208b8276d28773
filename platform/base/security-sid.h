// SIDs as byte strings in Windows' layout: revision, sub-authority count,
// the 6-byte identifier authority, then the 32-bit sub-authorities.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "win/base.h"

namespace kemaro::platform {

using SidBytes = std::vector<BYTE>;

// S-1-<authority>-<sub authorities...>
SidBytes make_sid(uint64_t authority, std::initializer_list<DWORD> sub_authorities);

// Whether `sid` points at a well-formed SID (null is not one).
bool valid_sid(const void* sid);

// The length of a well-formed SID in bytes.
DWORD sid_length(const void* sid);

}  // namespace kemaro::platform
