// How Sleep and timed waits of threads that follow the clock measure time
// (see kemaro/clock.h).
#pragma once

#include <atomic>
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

// Marks, for as long as it lives, a wait of the calling thread that ends by
// the clock (at clock time `deadline`) unless something else ends it first
// (wake()). A thread parked this way does nothing until the clock moves or
// someone else acts, so an idle modal loop may skip the clock for it, to
// the earliest deadline first. Only waits that follow the clock park:
// waits in real time, and waits with no end, may be ended by the outside
// (a socket, a child process, a device) at any moment.
class ClockPark {
 public:
  explicit ClockPark(ULONGLONG deadline);
  ~ClockPark();
  ClockPark(const ClockPark&) = delete;
  ClockPark& operator=(const ClockPark&) = delete;

  // The wait was ended by something other than the clock (may run on any
  // thread, under any lock).
  void wake() { woken_ = true; }

  ULONGLONG deadline() const { return deadline_; }
  bool woken() const { return woken_; }
  bool layer_thread() const { return layer_thread_; }

 private:
  ULONGLONG deadline_;
  bool layer_thread_;
  std::atomic<bool> woken_{false};
};

// Threads started by CreateThread that are parked now: a park whose
// deadline has passed, or that was woken, no longer counts (its thread is
// about to run).
int threads_parked();
// The earliest deadline of a park later than now; 0 when there is none.
ULONGLONG next_park_deadline();

}  // namespace kemaro::platform
