// File helpers: age test, whole-file view, seeking to the end, deleting.
#include "kemaro/drvcore/file-helpers.h"

#include <cstdint>

namespace {

// 100-nanosecond units per second, the unit of FILETIME.
constexpr uint64_t kFileTimeTicksPerSecond = 10'000'000;

// Joins the two 32-bit halves into one integer so that times can be compared and subtracted; the
// high half is widened first because a 32-bit value cannot be shifted by 32.
uint64_t Ticks(const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

bool HasWildcard(LPCWSTR path) {
  for (LPCWSTR p = path; *p; ++p)
    if (*p == u'*' || *p == u'?') return true;
  return false;
}

// Closes a handle when it goes out of scope.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // Copying is barred because two owners would close the same handle twice.
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace

BOOL IsFileOlderThan(LPCWSTR path, DWORD seconds) {
  if (!path || !*path || HasWildcard(path)) return FALSE;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(path, &found);
  if (find == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(find);

  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t written = Ticks(found.ftLastWriteTime);
  const uint64_t current = Ticks(now);
  // The first comparison keeps a future write time from wrapping the unsigned difference into a
  // huge age. The product is 64-bit because 3600 seconds already make 36,000,000,000 ticks.
  return written < current && current - written >= uint64_t{seconds} * kFileTimeTicksPerSecond;
}

BOOL MapWholeFile(LPCWSTR path, MappedFileView* record, LPCVOID* view, LPDWORD size) {
  if (!path || !view) return FALSE;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  HandleCloser closeFile(file);

  LARGE_INTEGER fileSize{};
  // The upper bound keeps the size within a DWORD: 4,294,967,295 bytes pass, one more does not.
  if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart <= 0 || fileSize.QuadPart > 0xFFFFFFFFLL) return FALSE;
  const DWORD low = static_cast<DWORD>(fileSize.QuadPart);

  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return FALSE;
  HandleCloser closeMapping(mapping);
  // The view keeps the mapping alive by itself, so it stays valid after both closers have run on
  // return.
  LPCVOID mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (!mapped) return FALSE;

  *view = mapped;
  // Outputs are written only after every step has succeeded, so a failed call leaves the caller's
  // variables untouched.
  if (record) *record = {mapped, low};
  if (size) *size = low;
  return TRUE;
}

DWORD SeekFileEnd(HANDLE file, LONG distance) {
  if (!file || file == INVALID_HANDLE_VALUE) return INVALID_SET_FILE_POINTER;
  // Without a high half the distance is a signed 32-bit offset: -10 lands ten bytes before the
  // end.
  return SetFilePointer(file, distance, nullptr, FILE_END);
}

BOOL DeleteFileByName(LPCWSTR path) { return path ? DeleteFileW(path) : FALSE; }
