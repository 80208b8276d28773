// The directories and names behind GetTempPath, GetWindowsDirectory,
// GetSystemDirectory and GetTempFileName, shared by their A and W forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace kemaro::platform {

enum class WellKnown { temp, windows, system };

// The directory's Windows form (the temp path with its trailing backslash),
// created on demand; nullopt with the last error set.
std::optional<std::u16string> well_known_directory(WellKnown which);

// GetTempFileName: the number used (0 on failure, last error set) and the
// name. `unique` 0 creates the file under the first free number.
UINT temp_file_name(std::u16string_view directory, std::u16string_view prefix, UINT unique, std::u16string& name);

// Copies `text` and its terminating zero when it fits `size` characters and
// gives its length; else gives the size needed, zero included, as the
// Windows path functions do.
DWORD copy_path_out(std::u16string_view text, LPWSTR buffer, DWORD size);

}  // namespace kemaro::platform
