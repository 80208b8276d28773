/*
 * Translates between Windows attribute flags and what Linux keeps for a file: its type, its write
 * bits and a small hexadecimal text in an extended attribute. Reading starts from a default, lets
 * the text replace it and then adds the flags that follow from the stat data. Setting goes the
 * other way and keeps no text when the flags equal the default, so both directions must agree on
 * default_stored.
 */
#include "files/file-attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/file-errors.h"
#include "win/errors.h"
#include "win/files.h"

namespace kemaro::platform {
namespace {

constexpr const char* kAttributeName = "user.kemaro.attributes";

// The attributes kept in the extended attribute; the others follow from
// the file itself.
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD default_stored(const struct stat& info) { return S_ISDIR(info.st_mode) ? 0 : FILE_ATTRIBUTE_ARCHIVE; }

}  // namespace

// One write bit of any class is enough to count as writable: 0444 is read-only, 0464 is not.
// Directories are never read-only here.
bool is_read_only(const struct stat& info) {
  return !S_ISDIR(info.st_mode) && !(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

DWORD attributes_of(const std::filesystem::path& path, const struct stat& info) {
  DWORD attributes = default_stored(info);
  char text[16] = {};
  // One byte less than the zeroed buffer is read, so the text is always terminated for strtoul. A
  // missing or unreadable record leaves the default in place.
  ssize_t size = getxattr(path.c_str(), kAttributeName, text, sizeof text - 1);
  // The text "22" gives hidden and archive. A record of "0" is also valid: it clears archive, and
  // a plain file then reports FILE_ATTRIBUTE_NORMAL.
  if (size > 0) attributes = static_cast<DWORD>(std::strtoul(text, nullptr, 16)) & kStoredAttributes;
  if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (is_read_only(info)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

DWORD set_attributes(const std::filesystem::path& path, DWORD attributes) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno == ENOENT ? missing_file_error(path) : error_from_errno(errno);
  if (!S_ISDIR(info.st_mode)) {
    mode_t mode = info.st_mode & 07777;
    // Setting read-only removes all three write bits, 0644 to 0444. Clearing it gives write back
    // to the owner alone, 0444 to 0644, and leaves a mode that is already writable unchanged.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                  : (is_read_only(info) ? (mode | S_IWUSR) : mode);
    if (mode != (info.st_mode & 07777) && chmod(path.c_str(), mode) != 0) return error_from_errno(errno);
  }
  DWORD stored = attributes & kStoredAttributes;
  if (stored == default_stored(info)) {
    // No record (ENODATA) or no support for records (ENOTSUP) is fine here, because attributes_of
    // then reports this same default.
    if (removexattr(path.c_str(), kAttributeName) != 0 && errno != ENODATA && errno != ENOTSUP)
      return error_from_errno(errno);
    return ERROR_SUCCESS;
  }
  char text[16];
  int length = std::snprintf(text, sizeof text, "%X", stored);
  // The length leaves out the terminating zero. Flags that differ from the default cannot be kept
  // without extended attributes, so ENOTSUP is an error on this path.
  if (setxattr(path.c_str(), kAttributeName, text, static_cast<size_t>(length), 0) != 0)
    return errno == ENOTSUP ? static_cast<DWORD>(ERROR_NOT_SUPPORTED) : error_from_errno(errno);
  return ERROR_SUCCESS;
}

// 0444 has no write bit, so is_read_only holds for the new file from the start.
mode_t creation_mode(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666; }

}  // namespace kemaro::platform
