// A resource script (syntax in docs/resources.md) compiled into the
// resources of a container.
#pragma once

#include <filesystem>
#include <vector>

#include "resources/resource-format.h"

namespace rescomp {

struct Compiled {
  std::vector<kemaro::platform::ResourceItem> items;
  std::vector<std::filesystem::path> inputs;  // the script and every file it read
};

// Throws ScriptError (with the place) or std::runtime_error (file faults,
// prefixed with the place) when the script is wrong.
Compiled compile_script(const std::filesystem::path& script, const std::vector<std::filesystem::path>& include_dirs);

}  // namespace rescomp
