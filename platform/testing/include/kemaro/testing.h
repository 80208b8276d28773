// What every test program shares: the data root of the running test and the
// places of the build.
#pragma once

#include <filesystem>

namespace kemaro::testing {

// A fresh directory made for the running test; $KEMARO_ROOT points at it too,
// so child processes started by the test share it.
std::filesystem::path test_root();

// The directory holding every built deliverable, program and test.
inline std::filesystem::path bin_dir() { return KEMARO_BIN_DIR; }

// The root of the source tree (fixtures, sample models).
inline std::filesystem::path source_dir() { return KEMARO_SOURCE_DIR; }

}  // namespace kemaro::testing
