#include "files/profile-file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/utf.h"
#include "files/file-dirs.h"
#include "files/file-errors.h"
#include "files/path-map.h"
#include "text/codepage.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace kemaro::platform {
namespace {

// Threads of this process take turns on profile files; flock keeps other
// processes out while a file is rewritten.
std::mutex& profile_lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

class LockedFile {
 public:
  LockedFile(int fd, int how) : fd_(fd) {
    if (fd_ >= 0) {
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

bool read_all(int fd, std::string& out) {
  char chunk[8192];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(chunk, static_cast<size_t>(n));
  }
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

std::optional<LoadedProfile> load_profile(const fs::path& path) {
  std::lock_guard guard(profile_lock());
  LockedFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY), LOCK_SH);
  if (file.fd() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return LoadedProfile{};
    SetLastError(error_from_errno(errno));
    return std::nullopt;
  }
  std::string bytes;
  if (!read_all(file.fd(), bytes)) {
    SetLastError(error_from_errno(errno));
    return std::nullopt;
  }
  ProfileEncoding encoding;
  return LoadedProfile{ProfileDocument::parse(decode_profile(bytes, encoding)), true};
}

DWORD update_profile(const fs::path& path, const std::function<void(ProfileDocument&)>& change) {
  std::lock_guard guard(profile_lock());
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    // A change that leaves an empty document empty (deleting from a file
    // that is not there) creates no file.
    ProfileDocument empty;
    change(empty);
    if (empty.text().empty()) return ERROR_SUCCESS;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  }
  if (fd < 0) return errno == ENOENT ? missing_file_error(path) : error_from_errno(errno);
  LockedFile file(fd, LOCK_EX);
  struct stat info {};
  if (fstat(fd, &info) == 0 && !(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return ERROR_ACCESS_DENIED;
  std::string bytes;
  if (!read_all(fd, bytes)) return error_from_errno(errno);
  ProfileEncoding encoding;
  ProfileDocument document = ProfileDocument::parse(decode_profile(bytes, encoding));
  std::u16string before = document.text();
  change(document);
  std::u16string after = document.text();
  if (after == before) return ERROR_SUCCESS;
  std::string out = encode_profile(after, encoding);
  if (!write_all(fd, out) || ftruncate(fd, static_cast<off_t>(out.size())) != 0) return error_from_errno(errno);
  return ERROR_SUCCESS;
}

}  // namespace kemaro::platform
