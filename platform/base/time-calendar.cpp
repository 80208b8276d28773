// The calendar: SYSTEMTIME and FILETIME (100-nanosecond units since
// 1601-01-01 UTC) and the conversions between them and local time.
#include <time.h>

#include <chrono>

#include "win/base.h"

namespace {

using namespace std::chrono;

// One tick is 100 ns, so a second has 10,000,000 ticks and a day 864,000,000,000, which no longer
// fits 32 bits; hence the 64-bit type.
constexpr ULONGLONG kTicksPerSecond = 10000000;
constexpr ULONGLONG kTicksPerDay = kTicksPerSecond * 86400;
// FILETIME of 1970-01-01 00:00:00 UTC.
constexpr ULONGLONG kUnixEpochTicks = 116444736000000000ull;
constexpr sys_days kFileTimeEpoch = sys_days{year{1601} / January / 1};

// Joins the two halves into one count. The high half is widened before the shift, since shifting a
// 32-bit value by 32 is undefined.
ULONGLONG ticks_of(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME to_file_time(ULONGLONG ticks) {
  // FILETIME holds its low half first; the cast keeps just the low 32 bits.
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

ULONGLONG now_ticks() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return kUnixEpochTicks + static_cast<ULONGLONG>(now.tv_sec) * kTicksPerSecond +
         static_cast<ULONGLONG>(now.tv_nsec) / 100;
}

// Seconds east of UTC that local time is now (Windows converts every file
// time with the current bias, not the one in force at that time).
LONGLONG local_bias_seconds() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  // The offset includes daylight saving time when it is in force, and is negative west of UTC.
  return local.tm_gmtoff;
}

SYSTEMTIME system_time(ULONGLONG ticks) {
  // The callers keep ticks below 2^63, which is at most 10,675,199 days, so the count fits an int.
  sys_days day = kFileTimeEpoch + days{static_cast<int>(ticks / kTicksPerDay)};
  ULONGLONG rest = ticks % kTicksPerDay;
  year_month_day date{day};
  SYSTEMTIME result;
  result.wYear = static_cast<WORD>(static_cast<int>(date.year()));
  result.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
  result.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
  // Both encodings count from Sunday as 0; tick 0, a Monday, gives 1.
  result.wDayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());
  result.wHour = static_cast<WORD>(rest / (kTicksPerSecond * 3600));
  // Each division drops the smaller units and the remainder drops the larger ones: a rest of
  // 372,305,000,000 ticks is 620 minutes, so 10:20, then 30 seconds and 500 milliseconds.
  result.wMinute = static_cast<WORD>(rest / (kTicksPerSecond * 60) % 60);
  result.wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
  result.wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
  return result;
}

}  // namespace

VOID WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime) *lpSystemTimeAsFileTime = to_file_time(now_ticks());
}

VOID WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime) *lpSystemTime = system_time(now_ticks());
}

VOID WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  // A negative bias becomes a huge unsigned number, and the wrapping 64-bit addition then
  // subtracts it.
  if (lpSystemTime) *lpSystemTime = system_time(now_ticks() + static_cast<ULONGLONG>(local_bias_seconds() * LONGLONG{10000000}));
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime || ticks_of(*lpFileTime) >= 0x8000000000000000ull) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpSystemTime = system_time(ticks_of(*lpFileTime));
  return TRUE;
}

// wDayOfWeek is ignored, as Windows ignores it.
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  if (!lpSystemTime || !lpFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SYSTEMTIME& t = *lpSystemTime;
  year_month_day date{year{t.wYear}, month{t.wMonth}, day{t.wDay}};
  // The lower year limit keeps the day difference below from going negative, the upper one keeps
  // the ticks under the 2^63 limit of FileTimeToSystemTime. date.ok() refuses days such as 30
  // February.
  if (t.wYear < 1601 || t.wYear > 30827 || !date.ok() || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
      t.wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // 1970-01-01 gives 134,774 days, which times kTicksPerDay is kUnixEpochTicks.
  auto day_count = static_cast<ULONGLONG>((sys_days{date} - kFileTimeEpoch).count());
  ULONGLONG ticks = day_count * kTicksPerDay +
                    ((t.wHour * 60ull + t.wMinute) * 60ull + t.wSecond) * kTicksPerSecond + t.wMilliseconds * 10000ull;
  *lpFileTime = to_file_time(ticks);
  return TRUE;
}

// The input is read in full before the result is stored, so both pointers may name the same
// FILETIME.
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  if (!lpFileTime || !lpLocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpLocalFileTime = to_file_time(ticks_of(*lpFileTime) + static_cast<ULONGLONG>(local_bias_seconds() * 10000000));
  return TRUE;
}

// Undoes FileTimeToLocalFileTime as long as the bias is the same at both calls, since each call
// asks for it anew.
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  if (!lpLocalFileTime || !lpFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpFileTime = to_file_time(ticks_of(*lpLocalFileTime) - static_cast<ULONGLONG>(local_bias_seconds() * 10000000));
  return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  // A null argument compares as equal and sets no error.
  if (!lpFileTime1 || !lpFileTime2) return 0;
  ULONGLONG first = ticks_of(*lpFileTime1), second = ticks_of(*lpFileTime2);
  return first < second ? -1 : first > second ? 1 : 0;
}
