// What every test program shares: the data root of the running test and the
// places of the build.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kemaro::testing {

// A fresh directory made for the running test; $KEMARO_ROOT points at it too,
// so child processes started by the test share it.
std::filesystem::path test_root();

// The directory holding every built deliverable, program and test.
inline std::filesystem::path bin_dir() { return KEMARO_BIN_DIR; }

// The root of the source tree (fixtures, sample models).
inline std::filesystem::path source_dir() { return KEMARO_SOURCE_DIR; }

// What a program run by run_program left: its exit status (128 + the
// signal when one ended it, -1 when it did not start) and what it wrote.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` of the bin directory with `args` on the test's data root
// (through $KEMARO_ROOT), reading /dev/null. Each `environment` entry
// "NAME=value" takes the place of the caller's NAME; "PREFIX*" leaves out
// every variable whose name begins with PREFIX. A program still running
// after 90 s is killed, and the test fails.
ProgramRun run_program(const std::string& program, std::vector<std::string> args,
                       const std::vector<std::string>& environment = {});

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
