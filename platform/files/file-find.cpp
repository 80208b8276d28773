// FindFirstFile / FindNextFile / FindClose over a snapshot of the directory
// taken at FindFirstFile, sorted as NTFS lists names (without regard to
// case, "." and ".." first).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/handles.h"
#include "core/utf.h"
#include "files/file-attributes.h"
#include "files/file-errors.h"
#include "files/file-find.h"
#include "files/file-time.h"
#include "files/file-wildcard.h"
#include "files/name-case.h"
#include "files/path-map.h"
#include "win/errors.h"
#include "win/files.h"

namespace fs = std::filesystem;
using namespace kemaro::platform;

namespace kemaro::platform {

namespace {

// One running search. It owns its entries, so files created or deleted after the search began do
// not change what it returns.
class FindObject : public KernelObject {
 public:
  explicit FindObject(std::vector<WIN32_FIND_DATAW> entries) : entries_(std::move(entries)) {}
  bool next(WIN32_FIND_DATAW* out) {
    // Guards the position, so threads that share a handle each get a different entry.
    std::lock_guard guard(lock_);
    if (position_ >= entries_.size()) return false;
    *out = entries_[position_++];
    return true;
  }

 private:
  std::mutex lock_;
  std::vector<WIN32_FIND_DATAW> entries_;
  size_t position_ = 0;
};

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

std::optional<WIN32_FIND_DATAW> describe(const fs::path& dir, const std::string& name) {
  fs::path path = dir / name;
  struct stat info {};
  // stat follows a link to its target. A dangling link makes it fail, and lstat then describes the
  // link itself, so it is still listed.
  if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) return std::nullopt;
  std::u16string wide = to_utf16(name);
  // The name must leave room for its zero in cFileName; the structure starts zeroed, so the copy
  // below needs no terminator of its own. Longer names are left out of the listing.
  if (wide.size() >= MAX_PATH) return std::nullopt;
  WIN32_FIND_DATAW data{};
  data.dwFileAttributes = attributes_of(path, info);
  FileTimes times = file_times(info, -1, path.c_str());
  data.ftCreationTime = times.creation;
  data.ftLastAccessTime = times.last_access;
  data.ftLastWriteTime = times.last_write;
  // Directories and other special files report size 0. A file of 5 GiB, 0x140000000 bytes, is
  // split into high 1 and low 0x40000000.
  uint64_t size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  std::copy(wide.begin(), wide.end(), data.cFileName);
  return data;
}

bool is_drive_root(const fs::path& dir) {
  if (dir == "/") return true;
  std::u16string windows = to_windows_path(dir);
  // Matches the three characters of a form such as "C:\".
  return windows.size() == 3 && windows[1] == u':';
}

}  // namespace

// Gives a sorted list with at least one entry, or nullopt with the last error set; open_find
// depends on the list not being empty.
std::optional<std::vector<WIN32_FIND_DATAW>> find_files(std::u16string_view spec) {
  // Split the directory from the pattern: "c:\dir\*.txt", "*.txt", "c:*.txt".
  size_t cut = spec.find_last_of(u"\\/");
  std::u16string_view directory, pattern;
  if (cut != std::u16string_view::npos) {
    // The separator stays with the directory for now, so "\*" yields "\" and not an empty
    // directory.
    directory = spec.substr(0, cut + 1);
    pattern = spec.substr(cut + 1);
  } else if (spec.size() >= 2 && spec[1] == u':') {
    directory = spec.substr(0, 2);
    pattern = spec.substr(2);
  } else {
    directory = u".";
    pattern = spec;
  }
  // A spec that ends in a separator, such as "C:\dir\", names no entry to look for.
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  // "C:\dir\" loses its separator, but "C:\" keeps it, because "C:" alone means the current
  // directory of that drive.
  std::u16string directory_text(directory);
  // "\" alone is the root of the current drive; a trailing separator is fine.
  if (directory_text.size() > 1 && is_separator(directory_text.back()) &&
      !(directory_text.size() == 3 && directory_text[1] == u':'))
    directory_text.pop_back();
  auto mapped = resolve_windows_path(directory_text);
  if (!mapped) return std::nullopt;
  if (mapped->device) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  DIR* handle = opendir(mapped->path.c_str());
  if (!handle) {
    SetLastError(errno == EACCES ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    return std::nullopt;
  }
  bool root = is_drive_root(mapped->path);
  std::vector<WIN32_FIND_DATAW> found;
  while (dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    // Linux lists both names in every directory, but a Windows drive root has neither.
    if (root && (name == "." || name == "..")) continue;
    if (!match_file_pattern(pattern, to_utf16(name))) continue;
    // An entry that vanished since readdir, or whose name is too long, is skipped and does not
    // fail the whole search.
    if (auto data = describe(mapped->path, name)) found.push_back(*data);
  }
  closedir(handle);
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  auto rank = [](std::u16string_view name) { return name == u"." ? 0 : name == u".." ? 1 : 2; };
  std::sort(found.begin(), found.end(), [&](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    std::u16string_view x(a.cFileName), y(b.cFileName);
    if (rank(x) != rank(y)) return rank(x) < rank(y);
    int order = compare_nocase(x, y);
    // A Linux directory can hold "a.txt" and "A.TXT" side by side. They compare equal without
    // case, so the exact comparison gives them a fixed order.
    return order != 0 ? order < 0 : x < y;
  });
  return found;
}

HANDLE open_find(std::vector<WIN32_FIND_DATAW> entries, WIN32_FIND_DATAW* first) {
  auto object = std::make_shared<FindObject>(std::move(entries));
  // Takes the first entry before the handle exists, so the first find_next continues with the
  // second.
  object->next(first);
  return insert_handle(std::move(object));
}

BOOL find_next(HANDLE handle, WIN32_FIND_DATAW* out) {
  auto object = lookup_handle_as<FindObject>(handle);
  if (!object) return fail_with(ERROR_INVALID_HANDLE);
  if (!out) return fail_with(ERROR_INVALID_PARAMETER);
  // The position stays at the end, so further calls keep failing with ERROR_NO_MORE_FILES.
  return object->next(out) ? TRUE : fail_with(ERROR_NO_MORE_FILES);
}

BOOL find_close(HANDLE handle) {
  // The type is checked first, so a handle that belongs to a file or another object is refused and
  // not closed.
  if (!lookup_handle_as<FindObject>(handle) || !close_handle(handle)) return fail_with(ERROR_INVALID_HANDLE);
  return TRUE;
}

}  // namespace kemaro::platform

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  // A null name is reported as a missing path, and a missing output structure as an invalid
  // parameter.
  if (!lpFileName || !lpFindFileData) {
    SetLastError(lpFileName ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto entries = find_files(wide_view(lpFileName));
  if (!entries) return INVALID_HANDLE_VALUE;
  return open_find(std::move(*entries), lpFindFileData);
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  // The null check of the output is in find_next, after the handle check, so a bad handle is
  // reported first.
  return find_next(hFindFile, lpFindFileData);
}

// Closes handles from FindFirstFileA as well, since both forms create them through open_find.
BOOL WINAPI FindClose(HANDLE hFindFile) { return find_close(hFindFile); }
