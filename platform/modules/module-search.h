// From the name a caller gives LoadLibrary to the file that stands for it.
//
//   "kemarodm.dll", "KEMARODM"   -> kemarodm.so (".dll" becomes ".so"; a name
//                                   without extension gets ".dll" first, as
//                                   Windows appends it; "name." has none)
//   "kemaroir.xrs"               -> kemaroir.xrs
//   "c:\drv\kemarodm.dll"        -> that directory only (mapped into the data
//                                   root); POSIX paths are taken as they are
//
// A bare name is looked for in the directory of the program, the system
// directory (c:\WINDOWS\system32), c:\WINDOWS\system, the Windows directory,
// the current directory and then each directory of $KEMARO_DLL_PATH
// (colon-separated Linux paths). Names match without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kemaro::platform {

// Whether the name carries a directory (a separator or a drive).
bool has_directory(std::u16string_view name);

// The Windows file name a request means: the last component, with ".dll"
// added when it has no extension and a trailing dot dropped.
std::u16string windows_file_name(std::u16string_view name);

// The Windows file name of a module file: "kemarodm.so" is "kemarodm.dll".
std::u16string module_windows_name(const std::filesystem::path& file);

// The file a request names; nullopt and ERROR_MOD_NOT_FOUND (or the path
// mapping's error) when there is none.
std::optional<std::filesystem::path> find_library_file(std::u16string_view name);

}  // namespace kemaro::platform
