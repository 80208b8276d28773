// How Sleep and timed waits of threads that follow the clock measure time
// (see kemaro/clock.h).
#pragma once

#include <chrono>

#include "win/types.h"

namespace kemaro::platform {

// Whether the calling thread's sleeps and timed waits follow the clock.
bool thread_follows_clock();
// Sleeps `milliseconds` of the clock (or skips them, in skip mode).
void clock_sleep(DWORD milliseconds);
// The real time to wait before looking at the clock again for a wait that
// ends at clock time `deadline`; 0 when it has passed.
std::chrono::milliseconds clock_wait_slice(ULONGLONG deadline);

}  // namespace kemaro::platform
