// Well-known directories (temp, Windows, system, current) and path names
// (temp file names, full, short and long forms).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "core/utf.h"
#include "files/file-dirs.h"
#include "files/file-errors.h"
#include "files/path-map.h"
#include "kemaro/platform.h"
#include "win/errors.h"
#include "win/files.h"

namespace fs = std::filesystem;
using namespace kemaro::platform;

namespace kemaro::platform {
namespace {

// Windows forms, without a trailing backslash; well_known_directory maps them to Linux paths when
// it creates the directories.
constexpr std::u16string_view kWindowsDirectory = u"C:\\WINDOWS";
constexpr std::u16string_view kSystemDirectory = u"C:\\WINDOWS\\system32";

// The next number GetTempFileName tries when the caller gives 0: seeded
// from the clock as Windows does, then counting up in 16 bits (never 0).
std::atomic<unsigned> next_unique{0};

// Safe to call from several threads: each fetch_add hands out a different counter value.
unsigned take_unique() {
  unsigned expected = 0;
  if (next_unique.load() == 0) {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    unsigned seed = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) & 0xFFFF;
    // The exchange succeeds for one thread, so a second one arriving at the same time cannot reset
    // the counter. A seed of 0 becomes 1, because 0 marks the counter as not yet seeded.
    next_unique.compare_exchange_strong(expected, seed ? seed : 1);
  }
  for (;;) {
    // The counter itself runs past 16 bits and is masked on the way out: after 0xFFFF comes
    // 0x10000, which masks to 0 and is skipped, then 1.
    unsigned value = next_unique.fetch_add(1) & 0xFFFF;
    if (value) return value;
  }
}

}  // namespace

DWORD copy_path_out(std::u16string_view text, LPWSTR buffer, DWORD size) {
  // The size must exceed the length to leave room for the zero. For the 10 characters of
  // "C:\WINDOWS", size 10 copies nothing and returns 11, while size 11 copies and returns 10.
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

std::optional<std::u16string> well_known_directory(WellKnown which) {
  std::u16string windows;
  switch (which) {
    case WellKnown::temp: {
      // The temp directory is defined as a Linux path under the data root and translated to its
      // Windows form; the other two start from the Windows form and are mapped to Linux.
      fs::path tmp = data_root() / "tmp";
      std::error_code ec;
      fs::create_directories(tmp, ec);
      windows = to_windows_path(tmp);
      if (windows.back() != u'\\') windows += u'\\';
      return windows;
    }
    case WellKnown::windows:
      windows = kWindowsDirectory;
      break;
    case WellKnown::system:
      windows = kSystemDirectory;
      break;
  }
  auto path = map_windows_path(windows);
  if (!path) return std::nullopt;
  std::error_code ec;
  // An existing directory is not an error, so this can run on every call.
  fs::create_directories(*path, ec);
  if (ec) {
    SetLastError(error_from_errno(ec.value()));
    return std::nullopt;
  }
  return windows;
}

UINT temp_file_name(std::u16string_view directory, std::u16string_view prefix, UINT unique, std::u16string& name) {
  // The directory must exist already, even when the caller supplies the number and no file will be
  // created.
  auto mapped = resolve_windows_path(directory);
  struct stat info {};
  if (!mapped || mapped->device || stat(mapped->path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // The limit is 246 characters. A backslash, 3 of prefix, 4 digits and ".TMP" add at most 12,
  // giving 258 and one more for the zero, which fits MAX_PATH.
  if (directory.size() > MAX_PATH - 14) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  std::u16string base(directory);
  if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base += u'\\';
  // At most three characters of the prefix are used: directory "C:\TEMP", prefix "abcd" and number
  // 0x2F give "C:\TEMP\abc2F.TMP".
  base += prefix.substr(0, 3);
  auto make = [&](unsigned number) {
    // The mask keeps the number to four hexadecimal digits, so the text and its zero fit the 8
    // bytes.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", number & 0xFFFF);
    return base + to_utf16(digits) + u".TMP";
  };
  // A number chosen by the caller only forms the name: no file is created and an existing one is
  // not looked for.
  if (unique != 0) {
    name = make(unique);
    return unique;
  }
  // Count up from the next number until a name is free, and create it.
  for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt) {
    unsigned number = take_unique();
    std::u16string candidate = make(number);
    auto target = map_windows_path(candidate);
    if (!target) return 0;
    // O_EXCL makes the test for a free name and the creation one step, so two processes cannot
    // both get the same name. The empty file stays behind to reserve it.
    int fd = open(target->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      name = std::move(candidate);
      return number;
    }
    // A taken name moves on to the next number; any other error would most likely repeat for each
    // number, so it ends the search.
    if (errno != EEXIST) {
      SetLastError(error_from_errno(errno));
      return 0;
    }
  }
  // Reached after 65535 attempts, as many as there are nonzero 16-bit numbers.
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

}  // namespace kemaro::platform

DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  auto path = well_known_directory(WellKnown::temp);
  return path ? copy_path_out(*path, lpBuffer, nBufferLength) : 0;
}

UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  UINT number = temp_file_name(wide_view(lpPathName), wide_view(lpPrefixString), uUnique, name);
  if (!number) return 0;
  // Checked before the copy, because copy_path_out would return the needed size and leave the
  // buffer unwritten. 259 characters is the longest name that fits.
  if (name.size() >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  copy_path_out(name, lpTempFileName, MAX_PATH);
  return number;
}

UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  auto path = well_known_directory(WellKnown::windows);
  return path ? copy_path_out(*path, lpBuffer, uSize) : 0;
}

UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  auto path = well_known_directory(WellKnown::system);
  return path ? copy_path_out(*path, lpBuffer, uSize) : 0;
}

DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::error_code ec;
  // The current directory is that of the Linux process, the one SetCurrentDirectoryW changes with
  // chdir, so all threads share it.
  fs::path cwd = fs::current_path(ec);
  if (ec) {
    SetLastError(error_from_errno(ec.value()));
    return 0;
  }
  return copy_path_out(to_windows_path(cwd), lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
  if (!lpPathName) return fail_with(ERROR_INVALID_PARAMETER);
  auto mapped = resolve_windows_path(wide_view(lpPathName));
  if (!mapped) return FALSE;
  struct stat info {};
  // A device name such as NUL resolves but cannot be a directory; it is tested first, so stat is
  // not run on its node.
  if (mapped->device || stat(mapped->path.c_str(), &info) != 0)
    return fail_with(mapped->device ? static_cast<DWORD>(ERROR_DIRECTORY) : missing_file_error(mapped->path));
  if (!S_ISDIR(info.st_mode)) return fail_with(ERROR_DIRECTORY);
  if (chdir(mapped->path.c_str()) != 0) return fail_with_errno(errno);
  return TRUE;
}

DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto full = full_windows_path(wide_view(lpFileName));
  if (!full) return 0;
  DWORD result = copy_path_out(*full, lpBuffer, nBufferLength);
  // When the size is too small, the result is the size needed, which is greater than
  // nBufferLength, and the pointer is left alone.
  if (lpFilePart && result < nBufferLength) {
    // The file part is what follows the last backslash: index 7 in "C:\TEMP\a.txt" makes it start
    // at 8. A path that ends in a backslash has no file part and gives null.
    size_t cut = full->find_last_of(u'\\');
    bool has_name = cut != std::u16string::npos && cut + 1 < full->size();
    *lpFilePart = has_name ? lpBuffer + cut + 1 : nullptr;
  }
  return result;
}

// No short (8.3) names are kept: the short form of an existing path is the
// path as given.
DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
  if (!lpszLongPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string path(wide_view(lpszLongPath));  // the buffers may be one
  auto mapped = resolve_windows_path(path);
  if (!mapped) return 0;
  struct stat info {};
  // A device name is accepted without looking for its node; any other path must exist.
  if (!mapped->device && stat(mapped->path.c_str(), &info) != 0) {
    SetLastError(missing_file_error(mapped->path));
    return 0;
  }
  return copy_path_out(path, lpszShortPath, cchBuffer);
}

DWORD WINAPI GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer) {
  // With no short names, both conversions come down to the same existence check and copy.
  return GetShortPathNameW(lpszShortPath, lpszLongPath, cchBuffer);
}
