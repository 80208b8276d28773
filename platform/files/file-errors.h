// POSIX errno values as the Windows error codes the file functions report.
#pragma once

#include <filesystem>

#include "win/types.h"

namespace kemaro::platform {

DWORD error_from_errno(int error);

// ERROR_FILE_NOT_FOUND when the directory of `path` exists, else
// ERROR_PATH_NOT_FOUND, as Windows tells the two apart.
DWORD missing_file_error(const std::filesystem::path& path);

// Sets the last error and returns FALSE / the given failure value.
BOOL fail_with(DWORD error);
BOOL fail_with_errno(int error);

}  // namespace kemaro::platform
