#include "files/profile-file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/utf.h"
#include "files/file-dirs.h"
#include "files/file-errors.h"
#include "files/path-map.h"
#include "text/codepage.h"
#include "win/text.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace kemaro::platform {
namespace {

// Threads of this process take turns on profile files (and on the cache of
// their documents); flock keeps other writers out while a file is changed.
std::mutex& profile_lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

class LockedFile {
 public:
  // `how` 0 takes no lock: the file is only closed at the end.
  LockedFile(int fd, int how) : fd_(fd) {
    if (fd_ >= 0 && how != 0) {
      while (flock(fd_, how) != 0 && errno == EINTR) {
      }
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) close(fd_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads straight into `out`, sized from the file's length (one block for
// the whole file instead of one per doubling); a file that grows meanwhile
// is read on to its end.
bool read_all(int fd, std::string& out) {
  struct stat info {};
  size_t room = fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 8192;
  size_t have = out.size();
  for (;;) {
    if (out.size() < have + 1) out.resize(std::max(have + room, out.size() * 2));
    ssize_t n = read(fd, out.data() + have, out.size() - have);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      out.resize(have);
      return false;
    }
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return true;
}

bool write_all(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool starts_with(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

}  // namespace

std::optional<fs::path> profile_path(const WCHAR* file_name) {
  std::u16string name = file_name ? std::u16string(wide_view(file_name)) : std::u16string(u"win.ini");
  if (name.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  bool bare = name.find_first_of(u"\\/:") == std::u16string::npos;
  if (bare) {
    auto windows = well_known_directory(WellKnown::windows);
    if (!windows) return std::nullopt;
    name = *windows + u"\\" + name;
  }
  auto mapped = resolve_windows_path(name);
  if (!mapped) return std::nullopt;
  if (mapped->device) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  return std::move(mapped->path);
}

std::u16string decode_profile(std::string_view bytes, ProfileEncoding& encoding) {
  if (starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF")) {
    encoding = bytes[0] == '\xFF' ? ProfileEncoding::utf16le : ProfileEncoding::utf16be;
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[i]), hi = static_cast<unsigned char>(bytes[i + 1]);
      if (encoding == ProfileEncoding::utf16be) std::swap(lo, hi);
      text += static_cast<char16_t>(lo | (hi << 8));
    }
    return text;
  }
  if (starts_with(bytes, "\xEF\xBB\xBF")) {
    encoding = ProfileEncoding::utf8;
    return to_utf16(bytes.substr(3));
  }
  encoding = ProfileEncoding::ansi;
  return multibyte_to_wide(bytes, CP_ACP);
}

std::string encode_profile(std::u16string_view text, ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::ansi:
      return wide_to_multibyte(text, CP_ACP);
    case ProfileEncoding::utf8:
      return "\xEF\xBB\xBF" + to_utf8(text);
    case ProfileEncoding::utf16le:
    case ProfileEncoding::utf16be: {
      bool little = encoding == ProfileEncoding::utf16le;
      std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
      for (char16_t c : text) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += little ? lo : hi;
        out += little ? hi : lo;
      }
      return out;
    }
  }
  return {};
}

namespace {

// What identifies one version of a file for the document cache.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileVersion version_of(const struct stat& info) { return {info.st_dev, info.st_ino, info.st_size, info.st_mtim}; }

// A file changed this recently may change again within the same tick of
// the file system's clock (coarse, up to two seconds on some file systems)
// without its time showing it: its bytes are read again and compared with
// the ones its document was parsed from.
constexpr time_t kSettledSeconds = 2;

bool settled(const FileVersion& version) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - version.modified.tv_sec > kSettledSeconds;
}

struct CachedProfile {
  FileVersion version;
  UINT code_page = 0;
  std::string bytes;  // what the document was parsed from
  std::shared_ptr<const ProfileDocument> document;
};

// Documents by path. Called with profile_lock() held.
std::unordered_map<std::string, CachedProfile>& profile_cache() {
  static auto* cache = new std::unordered_map<std::string, CachedProfile>;
  return *cache;
}

// Paths of every file a process reads are few (the preset files, the
// driver's own INI files); a bound keeps a long-running process in check.
constexpr size_t kCachedFiles = 64;

void forget_profile(const fs::path& path) { profile_cache().erase(path.string()); }

}  // namespace

std::optional<LoadedProfile> load_profile(const fs::path& path) {
  std::lock_guard guard(profile_lock());
  UINT code_page = GetACP();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      forget_profile(path);
      return LoadedProfile{std::make_shared<const ProfileDocument>(), false};
    }
    SetLastError(error_from_errno(errno));
    return std::nullopt;
  }
  // No lock: a change replaces the file whole, so a reader sees the old
  // file or the new one, never a part.
  LockedFile file(fd, 0);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    SetLastError(error_from_errno(errno));
    return std::nullopt;
  }
  FileVersion version = version_of(info);
  auto& cache = profile_cache();
  auto found = cache.find(path.string());
  bool same_version =
      found != cache.end() && found->second.version == version && found->second.code_page == code_page;
  if (same_version && settled(version)) return LoadedProfile{found->second.document, true};
  std::string bytes;
  if (!read_all(fd, bytes)) {
    SetLastError(error_from_errno(errno));
    return std::nullopt;
  }
  if (same_version && found->second.bytes == bytes) return LoadedProfile{found->second.document, true};
  ProfileEncoding encoding;
  auto document = std::make_shared<const ProfileDocument>(ProfileDocument::parse(decode_profile(bytes, encoding)));
  if (found == cache.end() && cache.size() >= kCachedFiles) cache.clear();
  cache[path.string()] = CachedProfile{version, code_page, std::move(bytes), document};
  return LoadedProfile{std::move(document), true};
}

namespace {

// Opens the file and locks it for a change. Since changes replace the file
// by renaming, the lock is only good while the path still names the file
// that was locked: otherwise another writer replaced it meanwhile, and the
// new one is locked instead. -1 with errno.
int open_locked_for_change(const fs::path& path) {
  for (;;) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
      }
    }
    struct stat locked {}, named {};
    if (fstat(fd, &locked) == 0 && stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino)
      return fd;
    close(fd);
  }
}

// Writes `bytes` to a new file beside `path` with the old file's mode and
// owner and renames it over `path`. A Windows error code or 0;
// on failure `path` is left as it was.
DWORD replace_file(const fs::path& path, const struct stat& old, std::string_view bytes) {
  fs::path temporary = path;
  temporary += ".new." + std::to_string(getpid());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return error_from_errno(errno);
  bool ok = write_all(fd, bytes) && fchmod(fd, old.st_mode & 07777) == 0;
  if (ok && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    // Kept where the caller may keep it; a file of another owner becomes
    // the writer's otherwise, as a rewritten file would.
    [[maybe_unused]] int owned = fchown(fd, old.st_uid, old.st_gid);
  }
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return error_from_errno(error);
  }
  return ERROR_SUCCESS;
}

}  // namespace

DWORD update_profile(const fs::path& given, const std::function<void(ProfileDocument&)>& change) {
  std::lock_guard guard(profile_lock());
  // A link to the file stays a link: the file it names is replaced.
  std::error_code ec;
  fs::path path = fs::is_symlink(given, ec) ? fs::weakly_canonical(given, ec) : given;
  if (ec) path = given;
  forget_profile(given);
  forget_profile(path);
  int fd = open_locked_for_change(path);
  if (fd < 0 && errno == ENOENT) {
    // A change that leaves an empty document empty (deleting from a file
    // that is not there) creates no file.
    ProfileDocument empty;
    change(empty);
    if (empty.text().empty()) return ERROR_SUCCESS;
    int created = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (created < 0) return errno == ENOENT ? missing_file_error(path) : error_from_errno(errno);
    close(created);
    fd = open_locked_for_change(path);
  }
  if (fd < 0) return errno == ENOENT ? missing_file_error(path) : error_from_errno(errno);
  LockedFile file(fd, LOCK_EX);
  struct stat info {};
  if (fstat(fd, &info) != 0) return error_from_errno(errno);
  if (!(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return ERROR_ACCESS_DENIED;
  if (access(path.c_str(), W_OK) != 0 && errno == EACCES) return ERROR_ACCESS_DENIED;
  std::string bytes;
  if (!read_all(fd, bytes)) return error_from_errno(errno);
  ProfileEncoding encoding;
  ProfileDocument document = ProfileDocument::parse(decode_profile(bytes, encoding));
  std::u16string before = document.text();
  change(document);
  std::u16string after = document.text();
  if (after == before) return ERROR_SUCCESS;
  return replace_file(path, info, encode_profile(after, encoding));
}

}  // namespace kemaro::platform
