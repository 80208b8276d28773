/*
 * Turns failures of Linux calls into Windows error codes and into the return value of the file
 * functions. A table maps errno values, and a separate check of the parent directory splits ENOENT
 * into its two Windows meanings. The fail functions set the thread's last error and return FALSE,
 * so a caller can fail in one return statement.
 */
#include "files/file-errors.h"

#include <cerrno>
#include <system_error>

#include "win/errors.h"
#include "win/files.h"

namespace kemaro::platform {
namespace {

struct ErrnoRow {
  int posix;
  DWORD windows;
};

// Several errno values share one Windows code, so the table cannot be used backwards. The first
// matching row wins.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},     {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},      {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},      {EEXIST, ERROR_FILE_EXISTS},
    {ENOSPC, ERROR_DISK_FULL},          {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},           {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},   {EBUSY, ERROR_BUSY},
    {EROFS, ERROR_WRITE_PROTECT},       {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EINVAL, ERROR_INVALID_PARAMETER},  {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBADF, ERROR_INVALID_HANDLE},      {EPIPE, ERROR_BROKEN_PIPE},
    {ENXIO, ERROR_NOT_READY},           {ENODEV, ERROR_NOT_READY},
    {EIO, ERROR_GEN_FAILURE},           {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ETXTBSY, ERROR_SHARING_VIOLATION}, {ESPIPE, ERROR_INVALID_PARAMETER},
    {ECANCELED, ERROR_OPERATION_ABORTED}, {EFAULT, ERROR_NOACCESS},
};

}  // namespace

// A value without a row, 0 included, gives ERROR_GEN_FAILURE, so call this after a failure and not
// to test for one.
DWORD error_from_errno(int error) {
  for (const auto& row : kErrnoTable) {
    if (row.posix == error) return row.windows;
  }
  return ERROR_GEN_FAILURE;
}

DWORD missing_file_error(const std::filesystem::path& path) {
  std::error_code ec;
  auto parent = path.parent_path();
  if (parent.empty()) return ERROR_FILE_NOT_FOUND;
  // The error_code form keeps is_directory from throwing; a parent that cannot be examined counts
  // as missing.
  return std::filesystem::is_directory(parent, ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

BOOL fail_with(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL fail_with_errno(int error) { return fail_with(error_from_errno(error)); }

}  // namespace kemaro::platform
