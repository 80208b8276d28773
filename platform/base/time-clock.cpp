// Tick counts, the performance counter, and the clock that tests can skip
// forward (kemaro/clock.h).
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/clock-waits.h"
#include "base/thread-object.h"
#include "kemaro/base-config.h"
#include "kemaro/clock.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

std::atomic<LONGLONG> tick_offset{0};
std::atomic<ULONGLONG> skipped{0};
// While frozen, real time no longer moves the clock; only skips do.
std::atomic<bool> frozen{false};
std::atomic<ULONGLONG> frozen_real{0};
std::atomic<ULONGLONG> frozen_time{0};  // real time spent frozen


thread_local ClockMode mode = ClockMode::real;

ULONGLONG nanoseconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<ULONGLONG>(now.tv_sec) * 1000000000ull + static_cast<ULONGLONG>(now.tv_nsec);
}

// The performance counter ticks in 100-nanosecond units, as on current
// Windows.
constexpr LONGLONG kCounterFrequency = 10000000;

struct Listeners {
  std::mutex lock;
  std::vector<ClockListener> list;
  // Sleepers that follow the clock wait here; a skip wakes them.
  std::mutex sleep_lock;
  std::condition_variable skip_made;
};

ULONGLONG real_milliseconds() {
  return (frozen ? frozen_real.load() : nanoseconds(CLOCK_BOOTTIME) / 1000000) - frozen_time.load();
}

Listeners& listeners() {
  static Listeners* l = new Listeners;  // outlives static destructors
  return *l;
}

struct Parks {
  std::mutex lock;
  std::vector<const ClockPark*> list;
};

Parks& parks() {
  static Parks* p = new Parks;  // outlives static destructors
  return *p;
}

bool still_parked(const ClockPark& park, ULONGLONG now) { return !park.woken() && park.deadline() > now; }

}  // namespace

void set_tick_count_offset(LONGLONG milliseconds) { tick_offset = milliseconds; }


ULONGLONG clock_now() { return real_milliseconds() + static_cast<ULONGLONG>(tick_offset.load()) + skipped.load(); }

void freeze_clock(bool freeze) {
  if (freeze == frozen.load()) return;
  if (freeze) {
    frozen_real = nanoseconds(CLOCK_BOOTTIME) / 1000000;
    frozen = true;
  } else {
    // The clock goes on from where it stood: the real time spent frozen is
    // left out of it from now on.
    const ULONGLONG now = nanoseconds(CLOCK_BOOTTIME) / 1000000;
    const ULONGLONG stood = frozen_real.load();
    if (now > stood) frozen_time += now - stood;
    frozen = false;
  }
}

ULONGLONG clock_skipped() { return skipped.load(); }

void advance_clock(ULONGLONG milliseconds) {
  if (milliseconds == 0) return;
  auto& l = listeners();
  {
    std::lock_guard guard(l.sleep_lock);
    skipped += milliseconds;
  }
  l.skip_made.notify_all();
  std::vector<ClockListener> copy;
  {
    std::lock_guard guard(l.lock);
    copy = l.list;
  }
  for (ClockListener listener : copy) listener();
}

void set_thread_clock_mode(ClockMode m) { mode = m; }
ClockMode thread_clock_mode() { return mode; }

void add_clock_listener(ClockListener listener) {
  auto& l = listeners();
  std::lock_guard guard(l.lock);
  l.list.push_back(listener);
}

bool thread_follows_clock() { return mode != ClockMode::real; }

ClockPark::ClockPark(ULONGLONG deadline) : deadline_(deadline) {
  const Thread* self = current_thread_if_bound();
  layer_thread_ = self && self->created_by_layer;
  auto& p = parks();
  std::lock_guard guard(p.lock);
  p.list.push_back(this);
}

ClockPark::~ClockPark() {
  auto& p = parks();
  std::lock_guard guard(p.lock);
  std::erase(p.list, this);
}

int threads_parked() {
  const ULONGLONG now = clock_now();
  auto& p = parks();
  std::lock_guard guard(p.lock);
  int count = 0;
  for (const ClockPark* park : p.list) {
    if (park->layer_thread() && still_parked(*park, now)) ++count;
  }
  return count;
}

ULONGLONG next_park_deadline() {
  const ULONGLONG now = clock_now();
  auto& p = parks();
  std::lock_guard guard(p.lock);
  ULONGLONG next = 0;
  for (const ClockPark* park : p.list) {
    if (still_parked(*park, now) && (!next || park->deadline() < next)) next = park->deadline();
  }
  return next;
}

void clock_sleep(DWORD milliseconds) {
  if (mode == ClockMode::skip) {
    advance_clock(milliseconds);
    return;
  }
  auto& l = listeners();
  const ULONGLONG deadline = clock_now() + milliseconds;
  const ClockPark park(deadline);
  std::unique_lock lock(l.sleep_lock);
  for (;;) {
    const ULONGLONG now = clock_now();
    if (now >= deadline) return;
    // Real time moves the clock too: wait for the rest, or for a skip.
    l.skip_made.wait_for(lock, std::chrono::milliseconds(deadline - now));
  }
}

std::chrono::milliseconds clock_wait_slice(ULONGLONG deadline) {
  const ULONGLONG now = clock_now();
  if (now >= deadline) return std::chrono::milliseconds(0);
  // A skip may end the wait early: look at the clock again every few
  // milliseconds of real time.
  return std::chrono::milliseconds(std::min<ULONGLONG>(deadline - now, 5));
}

}  // namespace kemaro::platform

using namespace kemaro::platform;

// Milliseconds since the system started, the time asleep included, plus the
// skips of the clock.
ULONGLONG WINAPI GetTickCount64(void) { return clock_now(); }

// The low 32 bits: the count wraps to 0 after 49.7 days.
DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  if (!lpPerformanceCount) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(nanoseconds(CLOCK_MONOTONIC) / 100);
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  if (!lpFrequency) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  lpFrequency->QuadPart = kCounterFrequency;
  return TRUE;
}
