// Files and directories by name: delete, copy, move, create and remove
// directories, attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/handles.h"
#include "core/utf.h"
#include "files/file-attributes.h"
#include "files/file-errors.h"
#include "files/file-open.h"
#include "files/file-share.h"
#include "files/file-time.h"
#include "files/path-map.h"
#include "win/errors.h"
#include "win/files.h"

namespace fs = std::filesystem;
using namespace kemaro::platform;

namespace {

// A Windows path that names a file or directory (not a device), mapped.
std::optional<fs::path> map_file_path(LPCWSTR name) {
  // Each failure leaves the last error set, so callers simply return FALSE.
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  auto mapped = resolve_windows_path(wide_view(name));
  if (!mapped) return std::nullopt;
  if (mapped->device) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  return std::move(mapped->path);
}

// Whether an open handle of the file refuses `rights` to a new opener.
bool held_against(const fs::path& path, DWORD rights) {
  // Opened only to ask about the sharing records. O_NONBLOCK keeps a FIFO without a writer from
  // blocking the call, and O_NOCTTY keeps a terminal from becoming the controlling one.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // A file that cannot be opened counts as not held; the caller's own rename or unlink then
  // decides.
  if (fd < 0) return false;
  bool denied = share_denied(fd, rights);
  close(fd);
  return denied;
}

// The delete bit of the sharing rights, next to read 1 and write 2. Renaming and deleting both ask
// for it.
constexpr DWORD kDeleteRight = 4;

// The name a rename gives when source and target are one file that differs
// only in case: the target's last component as written.
fs::path literal_target(const fs::path& resolved, std::u16string_view windows) {
  // For `C:\Dir\README.TXT` resolved to a path ending in Dir/readme.txt, the result ends in
  // Dir/README.TXT.
  size_t cut = windows.find_last_of(u"\\/");
  std::u16string_view last = cut == std::u16string_view::npos ? windows : windows.substr(cut + 1);
  // A drive-relative name such as `C:name` has no separator before the name, so the drive is cut
  // off here.
  if (last.size() >= 2 && last[1] == u':') last.remove_prefix(2);
  while (!last.empty() && (last.back() == u'.' || last.back() == u' ')) last.remove_suffix(1);
  // A name that ends in a separator, or in a component of only dots and spaces, leaves nothing to
  // write, so the resolved path stands.
  if (last.empty()) return resolved;
  return resolved.parent_path() / to_utf8(last);
}

// Copies from the current file pointers, in blocks of 64 KiB, until a read returns nothing. On
// failure the last error is set and the bytes already written remain; copy_file does the cleaning
// up.
BOOL copy_contents(FileObject& from, FileObject& to) {
  std::vector<BYTE> buffer(1 << 16);
  for (;;) {
    IoResult got = from.read(buffer, std::nullopt);
    if (got.error) return fail_with(got.error);
    if (got.done == 0) return TRUE;
    // FileObject::write repeats until the whole block is written or an error occurs, so only the
    // error needs checking.
    IoResult put = to.write({buffer.data(), got.done}, std::nullopt);
    if (put.error) return fail_with(put.error);
  }
}

// Serves CopyFileW and the cross-device branch of move_file. The source is opened with read
// sharing, the target with no sharing at all.
BOOL copy_file(LPCWSTR existing, LPCWSTR target, bool fail_if_exists) {
  if (!existing || !target) return fail_with(ERROR_INVALID_PARAMETER);
  OpenResult source = open_windows_path(wide_view(existing), {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0});
  if (!source.file) return fail_with(source.error);
  struct stat info {};
  if (fstat(source.file->fd(), &info) != 0) return fail_with_errno(errno);
  // Taken before the target is opened, since they are part of that request.
  DWORD attributes = source.file->device() ? FILE_ATTRIBUTE_NORMAL : attributes_of(source.file->path(), info);
  DWORD create = fail_if_exists ? CREATE_NEW : CREATE_ALWAYS;
  // The copy is written first and made read-only afterwards, as Windows
  // gives the new file the source's attributes.
  OpenResult copy = open_windows_path(wide_view(target),
                                      {GENERIC_WRITE, 0, static_cast<DWORD>(create), attributes & ~FILE_ATTRIBUTE_READONLY});
  if (!copy.file) return fail_with(copy.error);
  if (!copy_contents(*source.file, *copy.file)) {
    // The partial copy is removed, and the first error is saved so that it is the one reported. A
    // device target is left alone because its path is the device itself.
    DWORD error = GetLastError();
    if (!copy.file->device()) unlink(copy.file->path().c_str());
    return fail_with(error);
  }
  if (!copy.file->device()) {
    // Set after the last write, which would otherwise leave the current time on the copy. The
    // values were read before copying, so the access time is the one the source had before this
    // call.
    timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(copy.file->fd(), times);
    if (attributes & FILE_ATTRIBUTE_READONLY) set_attributes(copy.file->path(), attributes);
  }
  return TRUE;
}

// Makes the Windows checks before calling rename(2), because rename would silently replace an
// existing target.
BOOL move_file(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  if (!existing || !target) return fail_with(ERROR_INVALID_PARAMETER);
  auto from = map_file_path(existing);
  if (!from) return FALSE;
  auto to = map_file_path(target);
  if (!to) return FALSE;
  struct stat source {};
  // lstat, so a symbolic link is examined and moved as itself.
  if (lstat(from->c_str(), &source) != 0) return fail_with(errno == ENOENT ? missing_file_error(*from) : error_from_errno(errno));
  if (held_against(*from, kDeleteRight)) return fail_with(ERROR_SHARING_VIOLATION);

  struct stat existing_target {};
  if (lstat(to->c_str(), &existing_target) == 0) {
    // Equal device and inode numbers mean both names lead to one file, as when `a.txt` is moved to
    // `A.TXT`. No replace flag is needed then.
    if (existing_target.st_dev == source.st_dev && existing_target.st_ino == source.st_ino) {
      *to = literal_target(*to, wide_view(target));  // same file: a change of case
    } else {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return fail_with(ERROR_ALREADY_EXISTS);
      // Replacement works between non-directories only, and a read-only target is protected.
      if (S_ISDIR(existing_target.st_mode) || S_ISDIR(source.st_mode) || is_read_only(existing_target))
        return fail_with(ERROR_ACCESS_DENIED);
      if (held_against(*to, kDeleteRight)) return fail_with(ERROR_SHARING_VIOLATION);
    }
  } else if (errno != ENOENT) {
    return fail_with_errno(errno);
  } else if (missing_file_error(*to) == ERROR_PATH_NOT_FOUND) {
    // A missing target name is the normal case; only a missing parent directory is an error.
    return fail_with(ERROR_PATH_NOT_FOUND);
  }

  if (rename(from->c_str(), to->c_str()) == 0) return TRUE;
  // EXDEV means the two paths are on different file systems, where the move has to become a copy
  // and a delete.
  if (errno != EXDEV) return fail_with_errno(errno);
  if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(source.st_mode)) return fail_with(ERROR_NOT_SAME_DEVICE);
  // The target was checked above, so it may be overwritten. The source is unlinked only after the
  // copy has succeeded.
  if (!copy_file(existing, target, false)) return FALSE;
  if (unlink(from->c_str()) != 0) return fail_with_errno(errno);
  return TRUE;
}

}  // namespace

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  auto path = map_file_path(lpFileName);
  if (!path) return FALSE;
  struct stat info {};
  // lstat, so deleting a symbolic link removes the link and not its target.
  if (lstat(path->c_str(), &info) != 0) return fail_with(errno == ENOENT ? missing_file_error(*path) : error_from_errno(errno));
  if (S_ISDIR(info.st_mode)) return fail_with(ERROR_ACCESS_DENIED);
  // The mode bits of a link itself protect nothing on Linux, so links skip the read-only check.
  if (!S_ISLNK(info.st_mode) && is_read_only(info)) return fail_with(ERROR_ACCESS_DENIED);
  if (held_against(*path, kDeleteRight)) return fail_with(ERROR_SHARING_VIOLATION);
  if (unlink(path->c_str()) != 0) return fail_with_errno(errno);
  return TRUE;
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  return copy_file(lpExistingFileName, lpNewFileName, bFailIfExists != FALSE);
}

BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  // Without the replace flag, an existing target gives ERROR_ALREADY_EXISTS; a file may still
  // cross to another file system.
  return move_file(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  return move_file(lpExistingFileName, lpNewFileName, dwFlags);
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  auto path = map_file_path(lpPathName);
  if (!path) return FALSE;
  // mkdir itself tells whether the name exists, so no earlier check can go stale. The umask
  // reduces the mode.
  if (mkdir(path->c_str(), 0777) == 0) return TRUE;
  if (errno == EEXIST) return fail_with(ERROR_ALREADY_EXISTS);
  // mkdir creates one level, so these errors mean that a parent is missing or is not a directory.
  if (errno == ENOENT || errno == ENOTDIR) return fail_with(ERROR_PATH_NOT_FOUND);
  return fail_with_errno(errno);
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  auto path = map_file_path(lpPathName);
  if (!path) return FALSE;
  struct stat info {};
  if (lstat(path->c_str(), &info) != 0) return fail_with(errno == ENOENT ? missing_file_error(*path) : error_from_errno(errno));
  // lstat does not follow links, so a symbolic link to a directory is refused here too.
  if (!S_ISDIR(info.st_mode)) return fail_with(ERROR_DIRECTORY);
  if (rmdir(path->c_str()) == 0) return TRUE;
  // POSIX allows rmdir to report a non-empty directory with either code.
  if (errno == ENOTEMPTY || errno == EEXIST) return fail_with(ERROR_DIR_NOT_EMPTY);
  return fail_with_errno(errno);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // The last error set by the Ex form is left for the caller.
  if (!GetFileAttributesExW(lpFileName, GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
  return data.dwFileAttributes;
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
  if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return fail_with(ERROR_INVALID_PARAMETER);
  if (!lpFileName) return fail_with(ERROR_PATH_NOT_FOUND);
  // Resolved directly rather than through map_file_path, because device names are accepted here.
  auto mapped = resolve_windows_path(wide_view(lpFileName));
  if (!mapped) return FALSE;
  struct stat info {};
  // stat follows links; the lstat fallback lets a link whose target is missing still be described.
  if (stat(mapped->path.c_str(), &info) != 0 && lstat(mapped->path.c_str(), &info) != 0)
    return fail_with(errno == ENOENT ? missing_file_error(mapped->path) : error_from_errno(errno));
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
  FileTimes times = file_times(info, -1, mapped->path.c_str());
  data->dwFileAttributes = mapped->device ? FILE_ATTRIBUTE_NORMAL : attributes_of(mapped->path, info);
  data->ftCreationTime = times.creation;
  data->ftLastAccessTime = times.last_access;
  data->ftLastWriteTime = times.last_write;
  // Anything but a regular file reports size 0. A 5 GiB file, 0x140000000 bytes, is split into
  // high 1 and low 0x40000000.
  uint64_t size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  return TRUE;
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  auto path = map_file_path(lpFileName);
  if (!path) return FALSE;
  // These two bits describe the file rather than being settings, so they are dropped before
  // set_attributes.
  DWORD error = set_attributes(*path, dwFileAttributes & ~(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY));
  return error ? fail_with(error) : TRUE;
}
