// The layer's clock, outside the Windows API. It runs at real speed and tests
// can move it forward: GetTickCount(64), the due times of WM_TIMER and the
// timed waits and sleeps of threads that follow the clock all read
// "real time elapsed + skips". Skips come from advance_clock (tests), from
// an idle modal loop whose next timer is later (it skips to it) and from
// Sleep on a thread in skip mode. Socket waits stay real.
// The system's code never calls these.
#pragma once

#include "win/types.h"

namespace kemaro::platform {

// Milliseconds of the clock (what GetTickCount64 answers).
KEMARO_EXPORT ULONGLONG clock_now();
// Moves the clock forward; sleepers and timed waits of following threads and
// message loops waiting for a timer see the new time at once.
KEMARO_EXPORT void advance_clock(ULONGLONG milliseconds);
// Stops (true) or restarts real time's share of the clock, so that a test
// gets exact due times: while frozen, only advance_clock and the other
// skips move it. Restarting never moves the clock backwards past the
// skips made.
KEMARO_EXPORT void freeze_clock(bool freeze);
// Every skip made since the process started.
KEMARO_EXPORT ULONGLONG clock_skipped();

// How the calling thread's Sleep and timed waits measure their time:
// real: real time only (the default);
// follow: the clock, so a skip ends them early;
// skip: as follow, and Sleep itself skips the clock by its time and returns
//   at once (a simulated sleeper that takes no real time).
enum class ClockMode { real, follow, skip };
KEMARO_EXPORT void set_thread_clock_mode(ClockMode mode);
KEMARO_EXPORT ClockMode thread_clock_mode();

// Called (with no lock held) after each skip; the window system wakes its
// message loops through it. Listeners stay for the life of the process.
using ClockListener = void (*)();
KEMARO_EXPORT void add_clock_listener(ClockListener listener);

}  // namespace kemaro::platform
