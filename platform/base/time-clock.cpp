// Tick counts and the performance counter.
#include <time.h>

#include <atomic>

#include "kemaro/base-config.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

std::atomic<LONGLONG> tick_offset{0};

ULONGLONG nanoseconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<ULONGLONG>(now.tv_sec) * 1000000000ull + static_cast<ULONGLONG>(now.tv_nsec);
}

// The performance counter ticks in 100-nanosecond units, as on current
// Windows.
constexpr LONGLONG kCounterFrequency = 10000000;

}  // namespace

void set_tick_count_offset(LONGLONG milliseconds) { tick_offset = milliseconds; }

}  // namespace kemaro::platform

using namespace kemaro::platform;

// Milliseconds since the system started, the time asleep included.
ULONGLONG WINAPI GetTickCount64(void) {
  return nanoseconds(CLOCK_BOOTTIME) / 1000000 + static_cast<ULONGLONG>(tick_offset.load());
}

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
