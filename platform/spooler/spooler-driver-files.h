// A driver's files in the driver directory of the data root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "win/types.h"

namespace kemaro::platform::spooler {

// The directories, created on demand.
std::optional<std::filesystem::path> driver_top_directory();      // ...\DRIVERS\x64
std::optional<std::filesystem::path> driver_version_directory();  // ...\DRIVERS\x64\3

// Copies a driver file into the version directory and gives the name the
// driver records for it; nullopt with `error` when it cannot be found or
// copied.
std::optional<std::u16string> install_driver_file(std::u16string_view source, DWORD& error);

}  // namespace kemaro::platform::spooler
