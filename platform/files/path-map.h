// Windows paths as the system's code passes them, mapped to the Linux paths
// they name, and back. The layer's other areas (modules, registry, spooler)
// use these so that every Windows path means the same file everywhere.
//
//   c:\DEBUG_LOG\WIN2000   -> $KEMARO_ROOT/drive_c/DEBUG_LOG/WIN2000
//   \DEBUG_LOG             -> the current drive (the drive of the current
//                             directory, c: when it lies on no drive)
//   foo\bar.ini            -> relative to the current directory
//   /usr/share/x           -> a POSIX absolute path, passed through unchanged
//   z:\usr\share\x         -> the whole Linux file system (as /usr/share/x)
//   LPT1, LPT1:, c:\x\PRN.txt, \\.\LPT1
//                          -> the device node configured for the device
//   \\server\share\x       -> refused (ERROR_BAD_NETPATH)
//
// `\` and `/` both separate components. `..` never climbs above the root of
// a drive (refused with ERROR_ACCESS_DENIED). Components of a Windows path
// match existing names without regard to case (see docs/files.md).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace kemaro::platform {

struct MappedPath {
  std::filesystem::path path;
  // Set when the path named a DOS device (LPT1, COM2, PRN, \\.\NAME): the
  // node is a stream whose file offsets mean nothing, as on Windows.
  bool device = false;
  std::u16string device_name;  // upper case, without colon: "LPT1"
};

// Maps a Windows path. On failure sets the last error and returns nullopt:
//   ERROR_PATH_NOT_FOUND  empty path
//   ERROR_INVALID_NAME    characters Windows refuses in names (<>"|?* and
//                         control characters, a colon inside a name), a bad
//                         drive letter
//   ERROR_ACCESS_DENIED   `..` above the root of the drive
//   ERROR_BAD_NETPATH     UNC paths (\\server\share, \\?\UNC\...)
//   ERROR_FILE_NOT_FOUND  a device name without a configured node
KEMARO_EXPORT std::optional<MappedPath> resolve_windows_path(std::u16string_view path);

KEMARO_EXPORT std::optional<std::filesystem::path> map_windows_path(std::u16string_view path);

// Calls `visit` with the name of every entry of `dir` but "." and "..", in
// the order the directory lists them; false when the directory cannot be
// read. The names are not copied: a case-blind search through a large
// directory (a temporary folder) costs a comparison per entry.
KEMARO_EXPORT bool for_each_entry_name(const std::filesystem::path& dir,
                                       const std::function<void(std::string_view)>& visit);
KEMARO_EXPORT std::optional<std::filesystem::path> map_windows_path(std::string_view utf8_path);

// The absolute Windows form of a Windows path, as GetFullPathName gives it:
// `.` and `..` resolved, the current directory and drive filled in, the file
// system not consulted. A device name gives "\\.\LPT1". Fails as
// resolve_windows_path does.
KEMARO_EXPORT std::optional<std::u16string> full_windows_path(std::u16string_view path);

// The Windows form of a Linux path: "C:\DEBUG_LOG\WIN2000" for a path inside
// drive_c of the data root, "Z:\usr\lib\x.so" for any other absolute path.
// A relative path is taken from the current directory first. No trailing
// backslash except for a drive root ("C:\").
KEMARO_EXPORT std::u16string to_windows_path(const std::filesystem::path& path);

// The Linux directory standing for a drive letter (`c` -> drive_c of the data
// root, created on demand; `z` -> "/"); nullopt for anything but a letter.
KEMARO_EXPORT std::optional<std::filesystem::path> drive_root(char16_t letter);

// Whether the last component of a Windows path is a DOS device name as
// Windows reads it (LPT1-9, COM1-9, PRN, AUX, NUL, CON; any case; the
// extension, trailing blanks and a trailing colon ignored). Gives the
// canonical device name ("LPT1" for "prn", "lpt1:" and "LPT1.txt").
KEMARO_EXPORT std::optional<std::u16string> dos_device_name(std::u16string_view component);

// The device node configured for a device name (see docs/files.md):
// $KEMARO_DEVICE_<NAME>, else [devices] <NAME>= in $KEMARO_ROOT/devices.ini.
// NUL is always /dev/null. nullopt when nothing is configured.
KEMARO_EXPORT std::optional<std::filesystem::path> device_node(std::u16string_view name);

}  // namespace kemaro::platform
