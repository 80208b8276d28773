// Starting a helper program of the desktop (the document opener, the help
// viewer) with its arguments, never through a shell, and not waiting for it.
#pragma once

#include <string>
#include <vector>

namespace kemaro::platform {

// Runs `program` (looked up in PATH) with `args`; false when it could not
// start. A reaper thread collects its end.
bool start_helper_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace kemaro::platform
