/*
 * Moves bytes between a descriptor and the caller's buffer and turns errno values into Windows
 * codes. Streams wait through poll, where a second descriptor can cancel them; positioned files
 * repeat the call until the request is complete, the file ends or an error occurs. Closing has two
 * stages: on_last_handle_closed stops pending work, releases the sharing records and may delete
 * the file, while the destructor closes the descriptors once the last reference is gone.
 */
#include "files/file-object.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "files/file-errors.h"
#include "files/file-share.h"
#include "win/errors.h"
#include "win/files.h"

namespace kemaro::platform {
namespace {

// Waits until `fd` is ready for `events`; false when `cancel_fd` fired.
bool wait_ready(int fd, short events, int cancel_fd) {
  pollfd fds[2] = {{fd, events, 0}, {cancel_fd, POLLIN, 0}};
  for (;;) {
    int count = poll(fds, cancel_fd >= 0 ? 2 : 1, -1);
    if (count < 0 && errno == EINTR) continue;
    // Cancellation wins when both descriptors are ready. Other outcomes return true, and the
    // repeated read or write reports any error.
    if (cancel_fd >= 0 && (fds[1].revents & POLLIN)) return false;
    return true;
  }
}

// write(2) without SIGPIPE: a device or pipe whose reader went away gives
// ERROR_BROKEN_PIPE instead of ending the process.
ssize_t write_without_sigpipe(int fd, const void* data, size_t size) {
  sigset_t pipe_only, saved, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  // A SIGPIPE already pending before the write belongs to someone else and must not be consumed
  // below.
  sigpending(&pending);
  bool already_pending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &saved);
  ssize_t written = ::write(fd, data, size);
  int error = errno;
  if (written < 0 && error == EPIPE && !already_pending) {
    // The signal raised by this write is taken with a zero timeout while still blocked; restoring
    // the mask first would deliver it.
    timespec zero{};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return written;
}

}  // namespace

FileObject::FileObject(int fd, Options options)
    : fd_(fd), options_(std::move(options)), share_fd_(options_.share_fd >= 0 ? options_.share_fd : fd) {}

FileObject::~FileObject() {
  // Operations in flight use the descriptors, so they must end before the descriptors close.
  pending_.cancel_and_join();
  // share_fd_ may be fd_ itself, which must be closed only once.
  if (share_fd_ != fd_ && share_fd_ >= 0) close(share_fd_);
  if (fd_ >= 0) close(fd_);
}

bool FileObject::overlapped() const { return options_.flags & FILE_FLAG_OVERLAPPED; }

void FileObject::on_last_handle_closed() {
  pending_.cancel_and_join();
  release_share(share_fd_);
  if (options_.flags & FILE_FLAG_DELETE_ON_CLOSE) {
    std::error_code ec;
    std::filesystem::remove(options_.path, ec);
  }
}

IoResult FileObject::read(std::span<BYTE> buffer, std::optional<uint64_t> offset, int cancel_fd) {
  IoResult result;
  if (options_.stream) {
    for (;;) {
      // A stream returns what the first successful read gives, even 10 bytes of a 100-byte buffer.
      ssize_t count = ::read(fd_, buffer.data(), buffer.size());
      if (count >= 0) {
        result.done = static_cast<size_t>(count);
        return result;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN) {
        result.error = error_from_errno(errno);
        return result;
      }
      if (!wait_ready(fd_, POLLIN, cancel_fd)) {
        result.error = ERROR_OPERATION_ABORTED;
        return result;
      }
    }
  }
  while (result.done < buffer.size()) {
    BYTE* at = buffer.data() + result.done;
    size_t left = buffer.size() - result.done;
    // With offset 1000 and 300 bytes done, the next pread starts at 1300; without an offset the
    // file pointer advances by itself.
    ssize_t count = offset ? pread(fd_, at, left, static_cast<off_t>(*offset + result.done)) : ::read(fd_, at, left);
    // End of file is no error: `done` just stays below the requested size.
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      result.error = error_from_errno(errno);
      break;
    }
    result.done += static_cast<size_t>(count);
  }
  return result;
}

IoResult FileObject::write(std::span<const BYTE> data, std::optional<uint64_t> offset, int cancel_fd) {
  IoResult result;
  while (result.done < data.size()) {
    const BYTE* at = data.data() + result.done;
    size_t left = data.size() - result.done;
    ssize_t count = (offset && !options_.stream)
                        ? pwrite(fd_, at, left, static_cast<off_t>(*offset + result.done))
                        : write_without_sigpipe(fd_, at, left);
    if (count >= 0) {
      result.done += static_cast<size_t>(count);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN && options_.stream) {
      if (!wait_ready(fd_, POLLOUT, cancel_fd)) {
        result.error = ERROR_OPERATION_ABORTED;
        break;
      }
      continue;
    }
    result.error = error_from_errno(errno);
    break;
  }
  return result;
}

std::shared_ptr<FileObject> file_from_handle(HANDLE handle) {
  auto file = lookup_handle_as<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

}  // namespace kemaro::platform
