/*
 * Maps a regular file read-only and records with the mapping the identity of the version that was
 * mapped. open() closes the descriptor on its way out, since a mapping outlives it, and the
 * destructor of the shared object does the unmapping. The settle time is one atomic for the
 * process, read at each open, so a new value affects later opens and not files already mapped.
 */
#include "modules/mapped-file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "win/errors.h"
#include "win/modules.h"

namespace kemaro::platform {
namespace {

DWORD error_from_errno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_OPEN_FAILED;
  }
}

int64_t nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

FileIdentity identity_of(const struct stat& info) {
  FileIdentity identity;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modified_ns = nanoseconds(info.st_mtim);
  identity.changed_ns = nanoseconds(info.st_ctim);
  return identity;
}

std::atomic<int64_t>& settle_ns() {
  static std::atomic<int64_t> time{2'000'000'000};
  return time;
}

}  // namespace

std::chrono::nanoseconds settle_time() { return std::chrono::nanoseconds(settle_ns().load()); }

void set_settle_time(std::chrono::nanoseconds time) { settle_ns() = time.count(); }

std::shared_ptr<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(error_from_errno(errno));
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    ::close(fd);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  size_t size = static_cast<size_t>(info.st_size);
  void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // Saved at once, because the fstat and close below may overwrite errno before the failure is
  // reported.
  int mmap_error = errno;
  // The file as it is once mapped: a change between the two looks means the
  // identity may not stand for what was mapped.
  struct stat after {};
  const bool unchanged = fstat(fd, &after) == 0 && identity_of(after) == identity_of(info);
  ::close(fd);
  if (address == MAP_FAILED) {
    SetLastError(error_from_errno(mmap_error));
    return nullptr;
  }
  std::shared_ptr<MappedFile> file(new MappedFile(address, size));
  file->identity_ = identity_of(info);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The later of the two counts: a program can set the write time back, but doing so renews the
  // change time.
  const int64_t last = std::max(file->identity_.modified_ns, file->identity_.changed_ns);
  // With the default of two seconds, a file changed 1.5 s ago is not settled and one changed 3 s
  // ago is. A time stamp ahead of the clock gives a negative age, which is not settled either.
  file->settled_ = unchanged && nanoseconds(now) - last >= settle_ns().load();
  return file;
}

MappedFile::~MappedFile() { munmap(address_, size_); }

}  // namespace kemaro::platform
