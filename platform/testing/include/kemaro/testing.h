// What every test program shares: the data root of the running test and the
// places of the build.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kemaro::testing {

// A fresh directory made for the running test; $KEMARO_ROOT points at it too,
// so child processes started by the test share it.
std::filesystem::path test_root();

// The directory holding every built deliverable, program and test.
inline std::filesystem::path bin_dir() { return KEMARO_BIN_DIR; }

// The root of the source tree (fixtures, sample models).
inline std::filesystem::path source_dir() { return KEMARO_SOURCE_DIR; }

// Sets (or, with nullopt, removes) an environment variable for one scope
// and puts back what was there before, also when an assertion ends the test
// early. Guards of one name nest: each restores what it found.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kemaro::testing
