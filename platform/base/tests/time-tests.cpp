/*
 * Checks the tick counts, the performance counter and the conversions between FILETIME, SYSTEMTIME
 * and local time. A FILETIME counts 100 ns units from the start of 1601 in two 32-bit halves; two
 * helpers join and split them, so the tables can hold single 64-bit numbers. Expected values come
 * from fixed dates or from the C library and steady clocks, with some slack where two clocks are
 * read one after the other. The tick count and local time tests shift the tick offset and TZ,
 * which reach beyond their own variables.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "base-test.h"
#include "win/base.h"

namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
ULONGLONG ticks_of(const FILETIME& time) { return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

// FILETIME declares its low half first, hence the order; the first cast keeps just the low 32
// bits.
FILETIME file_time(ULONGLONG ticks) { return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

}  // namespace

using TickCount = BaseTest;

TEST_F(TickCount, IsTheLow32BitsAndWraps) {
  // Put the 32-bit count 300 ms before its wrap, then wait past it.
  constexpr ULONGLONG kWrap = 0x100000000ull;
  // With an unshifted count of 5000 the offset is 4294961996, so the count reads 4294966996, or
  // 0xFFFFFED4, which is 300 below the wrap.
  kemaro::platform::set_tick_count_offset(static_cast<LONGLONG>(kWrap - 300 - (GetTickCount64())));
  auto start = std::chrono::steady_clock::now();
  DWORD before = GetTickCount();
  EXPECT_GT(before, 0xFFFF0000u);
  EXPECT_EQ(before, static_cast<DWORD>(GetTickCount64()));
  while (GetTickCount64() < kWrap + 50) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  DWORD after = GetTickCount();
  auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(after, before) << "wrapped to 0";
  // Unsigned arithmetic is modulo 2^32, so the wrap cancels out: from 0xFFFFFED4 to 50 gives 350,
  // not a huge or negative number.
  DWORD elapsed = after - before;  // unsigned difference, as callers compute it
  EXPECT_NEAR(static_cast<double>(elapsed), static_cast<double>(elapsed_ms.count()), 50.0);
  EXPECT_GE(GetTickCount64(), kWrap) << "the 64-bit count does not wrap";
}

TEST(PerformanceCounter, TicksAtTenMegahertz) {
  LARGE_INTEGER frequency, first, second;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 10000000);
  QueryPerformanceCounter(&first);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  QueryPerformanceCounter(&second);
  // 20 ms are 200000 ticks of 100 ns; the bound allows 1 ms less.
  EXPECT_GE(second.QuadPart - first.QuadPart, 190000);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Calendar, FileTimesAndSystemTimesConvertBothWays) {
  struct Case {
    // Counts that are converted back are whole milliseconds, multiples of 10000, because
    // SYSTEMTIME holds nothing finer and the round trip must be exact.
    ULONGLONG ticks;
    SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, ms
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},                                // Monday
      {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},            // Thursday
      {125911584000000000ull, {2000, 1, 6, 1, 0, 0, 0, 0}},            // Saturday
      {125963012967890000ull, {2000, 2, 2, 29, 12, 34, 56, 789}},      // leap day
      {137919572480000000ull, {2038, 1, 2, 19, 3, 14, 8, 0}},          // past 32-bit time_t
      {0x7FFFFFFFFFFFFFFFull - 0x7FFFFFFFFFFFFFFFull % 10000, {30828, 9, 4, 14, 2, 48, 5, 477}},
  };
  for (const auto& c : cases) {
    FILETIME in = file_time(c.ticks);
    SYSTEMTIME out;
    ASSERT_TRUE(FileTimeToSystemTime(&in, &out)) << c.ticks;
    EXPECT_EQ(out.wYear, c.time.wYear) << c.ticks;
    EXPECT_EQ(out.wMonth, c.time.wMonth) << c.ticks;
    EXPECT_EQ(out.wDay, c.time.wDay) << c.ticks;
    EXPECT_EQ(out.wDayOfWeek, c.time.wDayOfWeek) << c.ticks;
    EXPECT_EQ(out.wHour, c.time.wHour) << c.ticks;
    EXPECT_EQ(out.wMinute, c.time.wMinute) << c.ticks;
    EXPECT_EQ(out.wSecond, c.time.wSecond) << c.ticks;
    EXPECT_EQ(out.wMilliseconds, c.time.wMilliseconds) << c.ticks;
    if (c.time.wYear > 30827) continue;  // SystemTimeToFileTime stops at 30827
    FILETIME back;
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &back)) << c.ticks;
    EXPECT_EQ(ticks_of(back), c.ticks);
  }
}

TEST(Calendar, RefusesTimesThatDoNotExist) {
  // Each row has one field just outside its range, such as hour 24 or millisecond 1000; the last
  // one is the day before the FILETIME epoch.
  SYSTEMTIME bad[] = {
      {2001, 2, 0, 29, 0, 0, 0, 0},  // no leap day in 2001
      {2000, 13, 0, 1, 0, 0, 0, 0},  {2000, 0, 0, 1, 0, 0, 0, 0},   {2000, 1, 0, 32, 0, 0, 0, 0},
      {2000, 1, 0, 1, 24, 0, 0, 0},  {2000, 1, 0, 1, 0, 60, 0, 0},  {2000, 1, 0, 1, 0, 0, 60, 0},
      {2000, 1, 0, 1, 0, 0, 0, 1000}, {1600, 12, 0, 31, 0, 0, 0, 0},
  };
  for (const auto& time : bad) {
    FILETIME out;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&time, &out)) << time.wYear << "-" << time.wMonth << "-" << time.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The first count with the top bit set, one past the largest signed 64-bit value.
  FILETIME too_late = file_time(0x8000000000000000ull);
  SYSTEMTIME out;
  EXPECT_FALSE(FileTimeToSystemTime(&too_late, &out));
}

TEST(Calendar, NowAgreesWithTheSystemClock) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // Subtracts the ticks between 1601 and 1970, then divides by ten million ticks per second. For
  // the 2000 row above, 125911584000000000 becomes 946684800, the Unix time of that midnight.
  long long unix_seconds = static_cast<long long>((ticks_of(now) - 116444736000000000ull) / 10000000);
  EXPECT_LE(std::llabs(unix_seconds - time(nullptr)), 2);

  SYSTEMTIME utc;
  GetSystemTime(&utc);
  time_t seconds = time(nullptr);
  tm expected;
  gmtime_r(&seconds, &expected);
  // tm_year counts from 1900, while tm_wday numbers the days from Sunday as 0, just as wDayOfWeek
  // does.
  EXPECT_EQ(utc.wYear, expected.tm_year + 1900);
  EXPECT_EQ(utc.wDayOfWeek, expected.tm_wday);
}

TEST(Calendar, LocalTimeUsesTheCurrentBias) {
  // The zone goes back (and is read again) however the test ends.
  struct ReadZoneAgain {
    ~ReadZoneAgain() { tzset(); }
  } read_zone_again;
  // Declared after read_zone_again and so destroyed before it: TZ has its old value again when
  // tzset() reads it. POSIX offsets count westward, so JST-9 is nine hours ahead of UTC.
  ScopedEnv zone("TZ", "JST-9");
  tzset();
  FILETIME utc = file_time(125911584000000000ull), local, back;
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  // Nine hours are 324000000000 ticks, and local time is ahead, so the unsigned difference does
  // not wrap.
  EXPECT_EQ(ticks_of(local) - ticks_of(utc), 9ull * 3600 * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(ticks_of(back), ticks_of(utc));

  SYSTEMTIME system, here;
  GetSystemTime(&system);
  GetLocalTime(&here);
  // Adding 24 keeps the difference positive when local time is already in the next day: 20 UTC is
  // 5 here, and (5 + 24 - 20) % 24 is 9.
  EXPECT_EQ((here.wHour + 24 - system.wHour) % 24, 9);
}

TEST(Calendar, CompareFileTime) {
  struct Case {
    ULONGLONG first, second;
    // The last case has halves 1 and 0 against 0 and 0xFFFFFFFF, so it fails if the low halves are
    // compared before the high ones.
    LONG result;
  } cases[] = {{1, 2, -1}, {2, 1, 1}, {5, 5, 0}, {0x100000000ull, 0xFFFFFFFFull, 1}};
  for (const auto& c : cases) {
    FILETIME a = file_time(c.first), b = file_time(c.second);
    EXPECT_EQ(CompareFileTime(&a, &b), c.result) << c.first << " " << c.second;
  }
}
