// File pointer, size, end of file and times of an open file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "files/file-errors.h"
#include "files/file-object.h"
#include "files/file-time.h"
#include "win/errors.h"
#include "win/files.h"

using namespace kemaro::platform;

namespace {

// Moves the file pointer; the new position, or -1 with the last error set.
// Devices and pipes have no position: they stay at 0.
int64_t move_pointer(FileObject& file, int64_t distance, DWORD method, bool fits_32_bits) {
  // Success without any seek, whatever the distance or method.
  if (file.stream() || file.device()) return 0;
  int64_t base = 0;
  switch (method) {
    case FILE_BEGIN:
      break;
    case FILE_CURRENT:
      base = lseek(file.fd(), 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat info {};
      // The end is taken from fstat, so the descriptor's own offset is untouched until the target
      // has passed the checks below.
      base = fstat(file.fd(), &info) == 0 ? info.st_size : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
  }
  // Both lseek and fstat leave -1 here on failure, with errno still describing the cause.
  if (base < 0) {
    SetLastError(error_from_errno(errno));
    return -1;
  }
  // The base is not negative at this point, so only a positive distance can overflow; that is
  // tested by subtraction before the sum is formed. From position 10, a distance of -11 gives -1
  // and is refused with the pointer left where it was.
  if ((distance > 0 && base > std::numeric_limits<int64_t>::max() - distance) || base + distance < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return -1;
  }
  int64_t target = base + distance;
  // A caller that passed no high part could not be told a position above 32 bits. 0xFFFFFFFF is
  // still accepted, 0x100000000 is refused before the pointer moves.
  if (fits_32_bits && target > 0xFFFFFFFFll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (lseek(file.fd(), static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(error_from_errno(errno));
    return -1;
  }
  return target;
}

// Returns the size in bytes, 0 for a stream, or -1 with the last error set.
int64_t file_size(FileObject& file) {
  if (file.stream()) return 0;
  struct stat info {};
  if (fstat(file.fd(), &info) != 0) {
    SetLastError(error_from_errno(errno));
    return -1;
  }
  return info.st_size;
}

timespec time_for(const FILETIME* time) {
  timespec out{};
  // UTIME_OMIT makes futimens keep the existing timestamp, so each early return below means "no
  // change".
  out.tv_nsec = UTIME_OMIT;
  // Zero means "leave it"; all ones means "stop updating it" on Windows.
  if (!time || (time->dwLowDateTime == 0 && time->dwHighDateTime == 0)) return out;
  if (time->dwLowDateTime == 0xFFFFFFFFu && time->dwHighDateTime == 0xFFFFFFFFu) return out;
  return timespec_from_filetime(*time);
}

}  // namespace

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto file = file_from_handle(hFile);
  if (!file) return INVALID_SET_FILE_POINTER;
  // With a high part, the two halves are joined as unsigned values, so a low half of -1 with a
  // high half of 0 means 4294967295. Without one, the low value keeps its sign and -1 means one
  // byte back. Dropping the uint32_t casts would let the sign of the low half overwrite the high
  // half.
  int64_t distance = lpDistanceToMoveHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                                static_cast<uint32_t>(lDistanceToMove))
                         : static_cast<int64_t>(lDistanceToMove);
  int64_t position = move_pointer(*file, distance, dwMoveMethod, lpDistanceToMoveHigh == nullptr);
  if (position < 0) return INVALID_SET_FILE_POINTER;
  // Written only after a successful move, so a failed call leaves the caller's high part as it
  // was.
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  // Position 0x1FFFFFFFF has the low part 0xFFFFFFFF, the same as the failure value. The last
  // error is then cleared so that the caller can tell the two apart.
  DWORD low = static_cast<DWORD>(position & 0xFFFFFFFFu);
  // A real position whose low part looks like the failure value.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
  auto file = file_from_handle(hFile);
  if (!file) return FALSE;
  // The 64-bit result can carry any position, so the 32-bit limit is switched off.
  int64_t position = move_pointer(*file, liDistanceToMove.QuadPart, dwMoveMethod, false);
  if (position < 0) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
  return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto file = file_from_handle(hFile);
  if (!file) return FALSE;
  // Access is checked before the kind of object, so a pipe without write access reports
  // ERROR_ACCESS_DENIED, not ERROR_INVALID_FUNCTION.
  if (!file->can_write()) return fail_with(ERROR_ACCESS_DENIED);
  if (file->stream() || file->device()) return fail_with(ERROR_INVALID_FUNCTION);
  off_t position = lseek(file->fd(), 0, SEEK_CUR);
  // The file is cut or extended to the current pointer: with the pointer at 100, a 40-byte file
  // grows to 100 bytes and the new part reads as zeros.
  if (position < 0 || ftruncate(file->fd(), position) != 0) return fail_with_errno(errno);
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto file = file_from_handle(hFile);
  if (!file) return INVALID_FILE_SIZE;
  int64_t size = file_size(*file);
  if (size < 0) return INVALID_FILE_SIZE;
  // A size of 0x100000005 is returned as high 1 and low 5; with a null pointer the high part is
  // dropped without an error.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
  DWORD low = static_cast<DWORD>(size & 0xFFFFFFFFu);
  // A file of exactly 0xFFFFFFFF bytes returns the failure value, and the cleared last error marks
  // it as a real size.
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  if (!lpFileSize) return fail_with(ERROR_INVALID_PARAMETER);
  auto file = file_from_handle(hFile);
  if (!file) return FALSE;
  int64_t size = file_size(*file);
  if (size < 0) return FALSE;
  lpFileSize->QuadPart = size;
  return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
  auto file = file_from_handle(hFile);
  if (!file) return FALSE;
  struct stat info {};
  if (fstat(file->fd(), &info) != 0) return fail_with_errno(errno);
  FileTimes times = file_times(info, file->fd());
  if (lpCreationTime) *lpCreationTime = times.creation;
  if (lpLastAccessTime) *lpLastAccessTime = times.last_access;
  if (lpLastWriteTime) *lpLastWriteTime = times.last_write;
  return TRUE;
}

// The creation time cannot be changed on Linux; the access and write times
// are set as asked.
BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                        const FILETIME* lpLastWriteTime) {
  auto file = file_from_handle(hFile);
  if (!file) return FALSE;
  if (!file->can_write()) return fail_with(ERROR_ACCESS_DENIED);
  // futimens expects the access time first and the write time second. A null pointer for either
  // leaves that time alone.
  timespec times[2] = {time_for(lpLastAccessTime), time_for(lpLastWriteTime)};
  if (futimens(file->fd(), times) != 0) return fail_with_errno(errno);
  return TRUE;
}
