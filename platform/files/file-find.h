// The directory listing behind FindFirstFile, shared by its A and W forms.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "win/files.h"

namespace kemaro::platform {

// The entries of the directory of `spec` whose names match its last
// component, in listing order; nullopt with the last error set
// (ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the
// directory is missing).
std::optional<std::vector<WIN32_FIND_DATAW>> find_files(std::u16string_view spec);

// A find handle over `entries`; the first one is copied to `first`.
HANDLE open_find(std::vector<WIN32_FIND_DATAW> entries, WIN32_FIND_DATAW* first);
BOOL find_next(HANDLE handle, WIN32_FIND_DATAW* out);
BOOL find_close(HANDLE handle);

}  // namespace kemaro::platform
