/*
 * Converts between POSIX times and FILETIME ticks by shifting the epoch and scaling by 10,000,000
 * ticks per second, and gathers a file's three times in FILETIME form.
 */
#include "files/file-time.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kemaro::platform {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 116444736000000000LL;

}  // namespace

FILETIME filetime_from_timespec(const timespec& time) {
  int64_t ticks = kEpochDifference + static_cast<int64_t>(time.tv_sec) * 10000000LL + time.tv_nsec / 100;
  // Times before 1601 become 0, as the unsigned FILETIME cannot hold them.
  if (ticks < 0) ticks = 0;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
}

timespec timespec_from_filetime(const FILETIME& time) {
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  ticks -= kEpochDifference;
  timespec out{};
  out.tv_sec = static_cast<time_t>(ticks / 10000000LL);
  long rest = static_cast<long>(ticks % 10000000LL);
  // Division truncates toward zero, but tv_nsec must not be negative. One tick before 1970 gives 0
  // seconds and rest -1, corrected to -1 seconds and 999999900 nanoseconds.
  if (rest < 0) {
    rest += 10000000L;
    out.tv_sec -= 1;
  }
  out.tv_nsec = rest * 100;
  return out;
}

FileTimes file_times(const struct stat& info, int fd, const char* path) {
  FileTimes times{filetime_from_timespec(info.st_ctim), filetime_from_timespec(info.st_atim),
                  filetime_from_timespec(info.st_mtim)};
  struct statx extended {};
  int result = path ? statx(AT_FDCWD, path, 0, STATX_BTIME, &extended)
                    : statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended);
  // statx can succeed without supplying a birth time, so the mask decides whether the
  // status-change time is replaced.
  if (result == 0 && (extended.stx_mask & STATX_BTIME)) {
    timespec birth{static_cast<time_t>(extended.stx_btime.tv_sec), static_cast<long>(extended.stx_btime.tv_nsec)};
    times.creation = filetime_from_timespec(birth);
  }
  return times;
}

}  // namespace kemaro::platform
