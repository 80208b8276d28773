// Windows' rules for splitting a command line into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace kemaro::platform {

// The arguments of `line`; the first is the program name (empty for an
// empty line).
KEMARO_EXPORT std::vector<std::u16string> split_command_line(std::u16string_view line);

}  // namespace kemaro::platform
