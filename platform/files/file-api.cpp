// CreateFile, ReadFile, WriteFile and the overlapped completion functions.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/handles.h"
#include "core/utf.h"
#include "files/file-errors.h"
#include "files/file-object.h"
#include "files/file-open.h"
#include "files/file-overlapped.h"
#include "win/errors.h"
#include "win/files.h"

using namespace kemaro::platform;

namespace {

// Lets ReadFile and WriteFile share transfer, so both apply the same checks in the same order.
enum class Direction { read, write };

// One ReadFile or WriteFile. Positioned files complete at once (also with
// FILE_FLAG_OVERLAPPED, as Windows may); devices and pipes opened for
// overlapped I/O run on a worker thread and report ERROR_IO_PENDING.
BOOL transfer(HANDLE handle, Direction direction, BYTE* data, DWORD size, LPDWORD count, LPOVERLAPPED overlapped) {
  // Cleared before any check, so a failed or pending call reports 0 bytes.
  if (count) *count = 0;
  auto file = file_from_handle(handle);
  if (!file) return FALSE;
  bool writing = direction == Direction::write;
  if (file->directory()) return fail_with(ERROR_INVALID_FUNCTION);
  if (writing ? !file->can_write() : !file->can_read()) return fail_with(ERROR_ACCESS_DENIED);
  // A null buffer is accepted for a transfer of zero bytes.
  if (!data && size) return fail_with(ERROR_NOACCESS);
  // A handle opened for overlapped I/O needs an OVERLAPPED on every call, whereas a synchronous
  // handle may be given one to state the position.
  if (file->overlapped() && !overlapped) return fail_with(ERROR_INVALID_PARAMETER);

  bool positioned = !file->stream() && !file->device();
  std::optional<uint64_t> offset;
  // The two halves form one 64-bit position: OffsetHigh 1 and Offset 0x10 give 0x100000010. For
  // streams and devices the offset stays empty and these fields are ignored.
  if (overlapped && positioned) offset = (static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
  // Comes after the checks, so a call refused by them leaves the OVERLAPPED untouched, and before
  // the start, so a fast worker cannot complete it first.
  if (overlapped) begin_overlapped(overlapped);

  if (file->overlapped() && !positioned) {
    FileObject* raw = file.get();  // the queue belongs to the object and is joined before it goes
    // The worker receives the caller's pointers, not copies. The data buffer and the OVERLAPPED
    // must therefore stay valid until the operation has completed.
    DWORD error = file->pending().start(overlapped, [raw, writing, data, size](int cancel_fd) {
      return writing ? raw->write({data, size}, std::nullopt, cancel_fd) : raw->read({data, size}, std::nullopt, cancel_fd);
    });
    if (error) {
      // The operation was already begun, so a failed start must also be recorded in the
      // OVERLAPPED, or a later GetOverlappedResult could find it unfinished.
      complete_overlapped(overlapped, overlapped->hEvent, IoResult{error, 0});
      return fail_with(error);
    }
    return fail_with(ERROR_IO_PENDING);
  }

  IoResult result = writing ? file->write({data, size}, offset) : file->read({data, size}, offset);
  if (overlapped) {
    // At the end of the file a read with an OVERLAPPED fails with ERROR_HANDLE_EOF, while one
    // without it succeeds with 0 bytes. A read of size 0 is not taken as the end. On a synchronous
    // handle, 100 bytes moved at offset 4096 leave the pointer at 4196.
    if (!writing && !result.error && result.done == 0 && size > 0) result.error = ERROR_HANDLE_EOF;
    // A synchronous handle moves its file pointer past the transfer.
    if (offset && !file->overlapped()) lseek(file->fd(), static_cast<off_t>(*offset + result.done), SEEK_SET);
    complete_overlapped(overlapped, overlapped->hEvent, result);
  }
  // Set before the error is looked at, so a transfer that stopped partway still reports the bytes
  // it moved.
  if (count) *count = static_cast<DWORD>(result.done);
  if (result.error) return fail_with(result.error);
  return TRUE;
}

}  // namespace

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (!lpFileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Filled by position, so the order must match the fields of OpenRequest.
  OpenRequest request{dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes};
  OpenResult opened = open_windows_path(wide_view(lpFileName), request);
  if (!opened.file) {
    SetLastError(opened.error);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = insert_handle(std::move(opened.file));
  // A successful open can also carry a code, as Windows does with ERROR_ALREADY_EXISTS. It is set
  // after insert_handle so that nothing done there replaces it.
  SetLastError(opened.error);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  return transfer(hFile, Direction::read, static_cast<BYTE*>(lpBuffer), nNumberOfBytesToRead, lpNumberOfBytesRead,
                  lpOverlapped);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  // The const is removed because transfer has one buffer parameter for both directions; with
  // Direction::write the buffer goes to FileObject::write and not to read.
  return transfer(hFile, Direction::write, const_cast<BYTE*>(static_cast<const BYTE*>(lpBuffer)),
                  nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
}

BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                BOOL bWait) {
  if (!lpOverlapped) return fail_with(ERROR_INVALID_PARAMETER);
  auto file = file_from_handle(hFile);
  if (!file) return FALSE;
  // A finished operation is answered from the OVERLAPPED alone; the queue is used when the status
  // is still pending and the caller agreed to wait.
  if (overlapped_status(lpOverlapped) == STATUS_PENDING) {
    if (!bWait) return fail_with(ERROR_IO_INCOMPLETE);
    file->pending().wait(lpOverlapped);
    // Still pending: no operation of this handle owns the OVERLAPPED.
    if (overlapped_status(lpOverlapped) == STATUS_PENDING) return fail_with(ERROR_IO_INCOMPLETE);
  }
  // The count is given even when the operation failed, so the caller can see a partial transfer.
  if (lpNumberOfBytesTransferred) *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
  DWORD error = error_from_status(overlapped_status(lpOverlapped));
  return error ? fail_with(error) : TRUE;
}

BOOL WINAPI CancelIo(HANDLE hFile) {
  auto file = file_from_handle(hFile);
  if (!file) return FALSE;
  // The result is ignored: having nothing to cancel is a success here, while CancelIoEx reports it
  // as ERROR_NOT_FOUND.
  file->pending().cancel(nullptr);
  return TRUE;
}

BOOL WINAPI CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped) {
  auto file = file_from_handle(hFile);
  if (!file) return FALSE;
  return file->pending().cancel(lpOverlapped) ? TRUE : fail_with(ERROR_NOT_FOUND);
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto file = file_from_handle(hFile);
  if (!file) return FALSE;
  if (!file->can_write()) return fail_with(ERROR_ACCESS_DENIED);
  // fsync gives EINVAL or EROFS for descriptors that do not support synchronising, such as pipes.
  // There is nothing to flush then, so the call succeeds.
  if (fsync(file->fd()) != 0 && !(errno == EINVAL || errno == EROFS)) return fail_with_errno(errno);
  return TRUE;
}

DWORD WINAPI GetFileType(HANDLE hFile) {
  auto file = file_from_handle(hFile);
  if (!file) return FILE_TYPE_UNKNOWN;
  struct stat info {};
  if (fstat(file->fd(), &info) != 0) return FILE_TYPE_UNKNOWN;
  // Clears any older error, so a caller that checks GetLastError after the call does not mistake
  // it for a failure of this one.
  SetLastError(ERROR_SUCCESS);
  // Tested before the device flag, so a device name configured to a FIFO or socket is reported as
  // a pipe.
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  if (file->device() || S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
  return FILE_TYPE_DISK;
}
