// Starting programs with posix_spawn, never through a shell: the programs
// CreateProcess runs and the desktop's helper programs (the document
// opener, the help viewer). A reaper thread per program collects its end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kemaro::platform {

struct SpawnOptions {
  // Where the program starts; empty: the caller's current directory.
  std::filesystem::path directory;
  // The program's environment ("NAME=value" strings); null: the caller's.
  const std::vector<std::string>* environment = nullptr;
  // Hands on every descriptor without close-on-exec; else only the
  // standard streams.
  bool keep_descriptors = false;
  // A name without a slash is looked up in PATH.
  bool search_path = false;
};

// Starts `program` with `argv` (argv[0] included) and default signal
// handling with nothing blocked (the layer's own signals, such as the one
// that suspends threads, are not handed on). Answers 0 and sets `*pid`, or
// the error of posix_spawn. Once the program has ended, its reaper thread
// calls `ended` (when given) with the wait status.
int spawn_program(const std::string& program, const std::vector<std::string>& argv, const SpawnOptions& options,
                  std::function<void(int status)> ended, pid_t* pid);

// Runs a helper `program` (looked up in PATH) with `args`, not waiting for
// it; false when it could not start.
bool start_helper_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace kemaro::platform
