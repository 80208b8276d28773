/*
 * Emulates Windows share modes with read locks on six marker bytes, three for rights in use and
 * three for rights denied to others. Opening a handle places its records, then probes for the
 * opposite records of other open file descriptions and withdraws its own on a conflict. The locks
 * never block each other, because all of them are shared; a conflict is found only by the probe.
 * Descriptors that cannot take read locks can use a separate carrier file.
 */
#include "files/file-share.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <system_error>

#include "kemaro/platform.h"
#include "win/errors.h"

namespace kemaro::platform {
namespace {

// One byte per right: the rights in use, then the rights denied to others.
constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
constexpr off_t kInUse = 0;
constexpr off_t kDenied = 3;

constexpr DWORD kRights[] = {1, 2, 4};

// Denying write (2) maps to kShareBase + 3 + 1, while using write maps to kShareBase + 0 + 1.
off_t byte_for(off_t group, DWORD right) {
  off_t index = right == 1 ? 0 : right == 2 ? 1 : 2;
  return kShareBase + group + index;
}

bool lock_byte(int fd, off_t where, short type) {
  // Zeroed in full because open-file-description locks require l_pid to be 0.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = where;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether another open file description holds a record on the byte.
bool held_by_other(int fd, off_t where) {
  struct flock lock {};
  // A write lock would clash with any read lock, so the probe finds every foreign record; locks of
  // the same description are not reported.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = where;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

}  // namespace

DWORD acquire_share(int fd, DWORD rights, DWORD share) {
  rights &= kShareRightsMask;
  // Sharing only read (1) gives denied = 6, that is write and delete. A second handle that asks
  // for write then finds the denied write byte held and fails.
  DWORD denied = ~share & kShareRightsMask;
  if (!rights) return ERROR_SUCCESS;
  // Records first, checks second: two handles opened at the same moment
  // each see the other's records, so at most one of them gets through.
  for (DWORD right : kRights) {
    bool placed = (!(rights & right) || lock_byte(fd, byte_for(kInUse, right), F_RDLCK)) &&
                  (!(denied & right) || lock_byte(fd, byte_for(kDenied, right), F_RDLCK));
    if (!placed) {
      // Without working locks the open goes ahead unchecked, and records already placed are
      // withdrawn.
      release_share(fd);
      return ERROR_SUCCESS;
    }
  }
  for (DWORD right : kRights) {
    bool conflict = ((rights & right) && held_by_other(fd, byte_for(kDenied, right))) ||
                    ((denied & right) && held_by_other(fd, byte_for(kInUse, right)));
    if (conflict) {
      release_share(fd);
      return ERROR_SHARING_VIOLATION;
    }
  }
  return ERROR_SUCCESS;
}

bool can_carry_share(int fd) {
  int mode = fcntl(fd, F_GETFL);
  return mode >= 0 && (mode & O_ACCMODE) != O_WRONLY && !(mode & O_PATH);
}

int open_share_carrier(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return -1;
  auto dir = data_root() / "locks";
  // The error code is not examined: if the directory is missing, the open below fails and returns
  // -1.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  char name[64];
  std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return open((dir / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

void release_share(int fd) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareBase;
  // One range spans both groups, and unlocking bytes that were never locked is harmless, so this
  // also undoes a partial acquire.
  lock.l_len = 6;
  fcntl(fd, F_OFD_SETLK, &lock);
}

bool share_denied(int fd, DWORD rights) {
  for (DWORD right : kRights) {
    if ((rights & right) && held_by_other(fd, byte_for(kDenied, right))) return true;
  }
  return false;
}

}  // namespace kemaro::platform
