/*
 * Turns a CreateFile request into an open FileObject. open_windows_path offers device-namespace
 * names to the registered openers first and otherwise resolves the path for open_mapped, which
 * hands devices to open_device. Both reduce the access mask to three rights bits, open a
 * descriptor, place the sharing records on it or on a carrier, and pass both descriptors to the
 * FileObject. Contents are truncated only after the sharing records are granted, so a refused
 * request leaves the data intact.
 */
#include "files/file-open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "files/file-attributes.h"
#include "files/file-errors.h"
#include "files/file-share.h"
#include "files/name-case.h"
#include "win/errors.h"
#include "win/files.h"

namespace fs = std::filesystem;

namespace kemaro::platform {
namespace {

// GENERIC_ALL appears in all three masks and so grants reading, writing and deleting.
constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE;
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kDeleteAccess = GENERIC_ALL | DELETE;
constexpr DWORD kMaximumAllowed = 0x02000000u;
// The rights that let a write land where the file pointer stands.
constexpr DWORD kWriteAnywhere = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | kMaximumAllowed;

// FILE_APPEND_DATA without the right to write data: every write goes to
// the end of the file, whatever the file pointer (or an OVERLAPPED offset)
// says, so existing data is never overwritten.
bool append_only(DWORD access) { return (access & FILE_APPEND_DATA) && !(access & kWriteAnywhere); }

struct DeviceNamespace {
  std::u16string prefix;
  DeviceOpener opener;
};

// Searched in order of registration, so the first matching prefix wins. `lock` guards the list.
struct DeviceOpeners {
  std::mutex lock;
  std::vector<DeviceNamespace> namespaces;
};

DeviceOpeners& device_openers() {
  static DeviceOpeners* openers = new DeviceOpeners;
  return *openers;
}

OpenResult failure(DWORD error) { return OpenResult{nullptr, error}; }

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

// The name after `\\.\` or `\\?\` when the path is in the device namespace
// (not a drive path behind the prefix).
std::optional<std::u16string_view> device_namespace_name(std::u16string_view path) {
  // Four characters of prefix and at least one of name are required; both kinds of slash count as
  // separators.
  if (path.size() < 5 || !is_separator(path[0]) || !is_separator(path[1]) || (path[2] != u'.' && path[2] != u'?') ||
      !is_separator(path[3]))
    return std::nullopt;
  auto rest = path.substr(4);
  // `\\?\C:\x` leaves `C:\x`, a drive path, which goes to the normal resolver.
  if (rest.size() >= 2 && rest[1] == u':') return std::nullopt;
  return rest;
}

// A file asked for with write right alone is still opened O_RDWR, while a stream gets O_WRONLY.
int open_flags_for(DWORD rights, bool stream) {
  int flags = O_CLOEXEC | O_NOCTTY;
  // Reading rights as well lets the descriptor carry the sharing records;
  // devices get only what was asked for.
  if (rights & 2) flags |= (stream ? ((rights & 1) ? O_RDWR : O_WRONLY) : O_RDWR);
  else flags |= O_RDONLY;
  // FileObject relies on EAGAIN from streams to wait in poll, where it can be cancelled.
  if (stream) flags |= O_NONBLOCK;
  return flags;
}

// Places the sharing records for a new handle on `fd`, or on a carrier when
// `fd` cannot hold them; the carrier (or -1) goes to `carrier`.
DWORD share_records(int fd, DWORD rights, DWORD share, int& carrier) {
  carrier = -1;
  // A handle without read, write or delete rights takes no part in sharing.
  if (!(rights & kShareRightsMask)) return ERROR_SUCCESS;
  if (can_carry_share(fd)) return acquire_share(fd, rights, share);
  carrier = open_share_carrier(fd);
  // When no carrier can be opened, the open goes ahead without sharing records.
  if (carrier < 0) return ERROR_SUCCESS;
  DWORD error = acquire_share(carrier, rights, share);
  if (error) {
    // On refusal the carrier is closed here, so the caller has only `fd` left to close.
    close(carrier);
    carrier = -1;
  }
  return error;
}

OpenResult open_device(const MappedPath& target, const OpenRequest& request, DWORD rights) {
  struct stat info {};
  bool exists = stat(target.path.c_str(), &info) == 0;
  // A missing target counts as plain, because it will be created as a regular file.
  bool plain = !exists || S_ISREG(info.st_mode);
  int flags = open_flags_for(rights, !plain);
  // A device configured to a plain file collects what is written to it.
  if (plain) {
    bool under_dev = target.path.string().rfind("/dev/", 0) == 0;
    // A missing node under /dev is an absent device; creating a regular file in its place would
    // hide that.
    if (!exists && under_dev) return failure(ERROR_FILE_NOT_FOUND);
    flags |= O_CREAT | O_APPEND;
  }
  int fd = open(target.path.c_str(), flags, 0666);
  // Reading was added only for the sharing records, so a file that permits writing alone is tried
  // again with O_WRONLY.
  if (fd < 0 && errno == EACCES && (flags & O_ACCMODE) == O_RDWR && !(rights & 1)) {
    fd = open(target.path.c_str(), (flags & ~O_ACCMODE) | O_WRONLY, 0666);
  }
  if (fd < 0) return failure(errno == ENOENT ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : error_from_errno(errno));
  int carrier = -1;
  // NUL gets no sharing records, so one opener cannot shut out another.
  if (!equal_nocase(target.device_name, u"NUL")) {
    if (DWORD error = share_records(fd, rights, request.share, carrier)) {
      close(fd);
      return failure(error);
    }
  }
  FileObject::Options options;
  options.rights = rights;
  // Delete on close is dropped, or closing the handle would remove the device node or the file
  // that collects the output.
  options.flags = request.flags & ~FILE_FLAG_DELETE_ON_CLOSE;
  options.device = true;
  options.stream = !plain;
  options.path = target.path;
  options.share_fd = carrier;
  return OpenResult{std::make_shared<FileObject>(fd, std::move(options)), 0};
}

}  // namespace

// Reduces an access mask to read 1, write 2 and delete 4: GENERIC_READ | GENERIC_WRITE gives 3,
// and adding DELETE gives 7. Maximum-allowed gives reading and writing but not deleting.
DWORD rights_from_access(DWORD access, DWORD flags) {
  DWORD rights = 0;
  if (access & kMaximumAllowed) rights |= 1 | 2;
  if (access & kReadAccess) rights |= 1;
  if (access & kWriteAccess) rights |= 2;
  if ((access & kDeleteAccess) || (flags & FILE_FLAG_DELETE_ON_CLOSE)) rights |= 4;
  return rights;
}

OpenResult open_mapped(const MappedPath& target, const OpenRequest& request) {
  // The five dispositions are consecutive values, so a range check is enough.
  if (request.disposition < CREATE_NEW || request.disposition > TRUNCATE_EXISTING)
    return failure(ERROR_INVALID_PARAMETER);
  if (request.share & ~kShareRightsMask) return failure(ERROR_INVALID_PARAMETER);
  DWORD rights = rights_from_access(request.access, request.flags);
  if (target.device) return open_device(target, request, rights);

  const fs::path& path = target.path;
  struct stat info {};
  bool exists = stat(path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) {
    return failure(errno == ENOTDIR ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : error_from_errno(errno));
  }
  // ENOENT does not tell a missing file from a missing parent directory; only the latter ends
  // every disposition here.
  if (!exists && missing_file_error(path) == ERROR_PATH_NOT_FOUND) return failure(ERROR_PATH_NOT_FOUND);

  switch (request.disposition) {
    case CREATE_NEW:
      if (exists) return failure(ERROR_FILE_EXISTS);
      break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      if (!exists) return failure(ERROR_FILE_NOT_FOUND);
      break;
    default:
      break;
  }
  bool truncate = exists && (request.disposition == CREATE_ALWAYS || request.disposition == TRUNCATE_EXISTING);
  if (request.disposition == TRUNCATE_EXISTING && !(rights & 2)) return failure(ERROR_INVALID_PARAMETER);

  bool directory = exists && S_ISDIR(info.st_mode);
  if (directory) {
    bool opening = request.disposition == OPEN_EXISTING || request.disposition == OPEN_ALWAYS;
    // A directory can only be opened, not created or truncated, and needs the backup flag and no
    // write right.
    if (!opening || !(request.flags & FILE_FLAG_BACKUP_SEMANTICS) || (rights & 2)) return failure(ERROR_ACCESS_DENIED);
  }
  // Read-only files refuse writing and deleting, to root as well.
  if (exists && is_read_only(info) && ((rights & (2 | 4)) || truncate)) return failure(ERROR_ACCESS_DENIED);

  bool stream = exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
  int flags = directory ? (O_RDONLY | O_DIRECTORY | O_CLOEXEC) : open_flags_for(rights, stream);
  // O_EXCL makes the open fail if the file has appeared since the stat above, rather than treating
  // it as newly created.
  if (!exists) flags |= O_CREAT | O_EXCL;
  if (request.flags & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  // O_APPEND does it on Linux, for pwrite too.
  if (!directory && append_only(request.access)) flags |= O_APPEND;
  // The low 16 bits hold the file attributes; the FILE_FLAG_ bits lie above them.
  DWORD attributes = request.flags & 0xFFFF;
  int fd = open(path.c_str(), flags, creation_mode(attributes));
  if (fd < 0 && errno == EEXIST && request.disposition != CREATE_NEW) {
    // Created by someone else since the check: open what is there now.
    flags &= ~(O_CREAT | O_EXCL);
    fd = open(path.c_str(), flags);
  }
  if (fd < 0 && errno == EACCES && (flags & O_ACCMODE) == O_RDWR && !(rights & 1)) {
    fd = open(path.c_str(), (flags & ~O_ACCMODE) | O_WRONLY, creation_mode(attributes));
  }
  // A request without rights wants only metadata, and O_PATH needs no permission on the file
  // itself.
  if (fd < 0 && errno == EACCES && rights == 0 && !(flags & O_CREAT)) {
    fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  }
  if (fd < 0) {
    if (errno == EEXIST) return failure(ERROR_FILE_EXISTS);
    return failure(errno == ENOENT ? missing_file_error(path) : error_from_errno(errno));
  }
  int carrier = -1;
  if (DWORD error = share_records(fd, rights, request.share, carrier)) {
    close(fd);
    return failure(error);
  }
  // Done here rather than with O_TRUNC, which would empty the file before the sharing check could
  // refuse.
  if (truncate && ftruncate(fd, 0) != 0) {
    // Saved because the cleanup calls may change errno.
    int error = errno;
    if (carrier >= 0) close(carrier);
    else release_share(fd);
    close(fd);
    return failure(error_from_errno(error));
  }
  // A new file, or one CREATE_ALWAYS replaced, takes the attributes asked
  // for (always ARCHIVE, as Windows gives a file it has just written).
  DWORD extra = attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE);
  // A new file needs this only for bits such as hidden; creation_mode already received the
  // attributes when the file was opened.
  if ((!exists && extra) || (exists && request.disposition == CREATE_ALWAYS))
    set_attributes(path, (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_ARCHIVE);

  FileObject::Options options;
  options.rights = rights;
  options.flags = request.flags;
  options.stream = stream;
  options.directory = directory;
  options.path = path;
  options.share_fd = carrier;
  auto file = std::make_shared<FileObject>(fd, std::move(options));
  // This code accompanies a successful open, so success must be judged by `file`, not by `error`.
  bool reported = exists && (request.disposition == CREATE_ALWAYS || request.disposition == OPEN_ALWAYS);
  return OpenResult{std::move(file), reported ? static_cast<DWORD>(ERROR_ALREADY_EXISTS) : 0u};
}

OpenResult open_windows_path(std::u16string_view path, const OpenRequest& request) {
  if (auto name = device_namespace_name(path)) {
    DeviceOpener opener;
    {
      auto& openers = device_openers();
      std::lock_guard guard(openers.lock);
      for (const auto& space : openers.namespaces) {
        if (name->size() >= space.prefix.size() && equal_nocase(name->substr(0, space.prefix.size()), space.prefix)) {
          // Copied so that the opener runs after the lock is released and may itself open paths or
          // register openers.
          opener = space.opener;
          break;
        }
      }
    }
    if (opener) {
      // Preset, so an opener that returns null without giving a reason reports a missing file.
      DWORD error = ERROR_FILE_NOT_FOUND;
      auto file = opener(*name, request, error);
      return file ? OpenResult{std::move(file), 0} : failure(error);
    }
  }
  // Also reached by device-namespace names that no registered prefix matches.
  auto target = resolve_windows_path(path);
  if (!target) return failure(GetLastError());
  return open_mapped(*target, request);
}

// Prefixes are matched without regard to case. A more specific prefix must be registered before a
// shorter one that also matches, or it is not reached.
void register_device_opener(std::u16string prefix, DeviceOpener opener) {
  auto& openers = device_openers();
  std::lock_guard guard(openers.lock);
  openers.namespaces.push_back({std::move(prefix), std::move(opener)});
}

}  // namespace kemaro::platform
