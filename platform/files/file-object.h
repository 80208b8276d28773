// An open file, directory or device behind a handle from CreateFile.
// Another area whose devices are not plain descriptors (a USB printer pipe)
// may derive from FileObject and override the transfers.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "core/handles.h"
#include "files/file-overlapped.h"
#include "win/types.h"

namespace kemaro::platform {

struct IoResult {
  DWORD error = 0;  // a Windows error code, 0 on success
  size_t done = 0;  // bytes transferred (also before an error)
};

class FileObject : public KernelObject {
 public:
  struct Options {
    DWORD rights = 0;  // FILE_SHARE_* bits: read 1, write 2, delete 4
    DWORD flags = 0;   // FILE_FLAG_* of CreateFile
    bool device = false;     // opened by a DOS device name
    bool stream = false;     // no file positions: devices, pipes, sockets
    bool directory = false;
    std::filesystem::path path;  // the Linux path (delete on close)
    int share_fd = -1;           // carries the sharing records when `fd`
                                 // cannot (owned; -1: `fd` itself)
  };

  // Takes ownership of `fd`.
  FileObject(int fd, Options options);
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  // Cancels the operations in flight and waits for them, drops the sharing
  // records and, with FILE_FLAG_DELETE_ON_CLOSE, deletes the file. The
  // descriptor itself closes with the object.
  void on_last_handle_closed() override;

  int fd() const { return fd_; }
  bool can_read() const { return options_.rights & 1; }
  bool can_write() const { return options_.rights & 2; }
  bool overlapped() const;
  bool stream() const { return options_.stream; }
  bool device() const { return options_.device; }
  bool directory() const { return options_.directory; }
  const std::filesystem::path& path() const { return options_.path; }

  // Transfers: at `offset` when given (positioned files only), else at the
  // file pointer. A stream waits for the device, giving up with
  // ERROR_OPERATION_ABORTED when `cancel_fd` becomes readable.
  virtual IoResult read(std::span<BYTE> buffer, std::optional<uint64_t> offset, int cancel_fd = -1);
  virtual IoResult write(std::span<const BYTE> data, std::optional<uint64_t> offset, int cancel_fd = -1);

  OverlappedQueue& pending() { return pending_; }

 private:
  int fd_;
  Options options_;
  int share_fd_;
  OverlappedQueue pending_;
};

// The file object behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<FileObject> file_from_handle(HANDLE handle);

}  // namespace kemaro::platform
