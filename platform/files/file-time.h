// FILETIME (100-nanosecond units since 1601-01-01 UTC) and POSIX times.
#pragma once

#include <sys/stat.h>

#include <ctime>

#include "win/types.h"

namespace kemaro::platform {

FILETIME filetime_from_timespec(const timespec& time);
timespec timespec_from_filetime(const FILETIME& time);

struct FileTimes {
  FILETIME creation;
  FILETIME last_access;
  FILETIME last_write;
};

// The times of a file (an open one by `fd`, else the one at `path`);
// creation is the birth time where the file system keeps one, else the last
// status change.
FileTimes file_times(const struct stat& info, int fd, const char* path = nullptr);

}  // namespace kemaro::platform
