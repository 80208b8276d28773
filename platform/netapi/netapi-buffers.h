// Buffers the NETAPI32 functions hand out. NetApiBufferFree takes back only
// a buffer handed out and not yet freed; anything else is refused instead of
// corrupting memory.
#pragma once

#include <cstddef>

namespace kemaro::platform::netapi {

// A zero-filled block of `bytes`, aligned for any record, or null.
void* allocate_buffer(size_t bytes);
// True when `buffer` was handed out and is now freed.
bool free_buffer(void* buffer);

}  // namespace kemaro::platform::netapi
