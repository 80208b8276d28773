/*
 * Launches a program with posix_spawn and leaves its end to a detached thread, which blocks in
 * waitpid and then passes the wait status to the caller's callback. Helper programs take the same
 * route with a PATH search, the caller's environment and no callback.
 */
#include "shell/program-spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace kemaro::platform {
namespace {

// The result borrows the strings' memory, so they must stay alive and unchanged until the spawn
// call returns. The closing null marks the end of the array: two strings give three pointers.
std::vector<char*> pointers_of(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

int spawn_program(const std::string& program, const std::vector<std::string>& argv, const SpawnOptions& options,
                  std::function<void(int status)> ended, pid_t* pid) {
  std::vector<char*> argv_pointers = pointers_of(argv);
  std::vector<char*> env_pointers;
  if (options.environment) env_pointers = pointers_of(*options.environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  if (!options.keep_descriptors) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // exec resets caught signals to their defaults but keeps ignored ones and the blocked mask, so
  // both are set explicitly.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  char** env = options.environment ? env_pointers.data() : environ;
  const int err = options.search_path
                      ? posix_spawnp(&child, program.c_str(), &actions, &attributes, argv_pointers.data(), env)
                      : posix_spawn(&child, program.c_str(), &actions, &attributes, argv_pointers.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (err != 0) return err;
  *pid = child;
  // The callback and pid are captured by value, since this function returns long before the
  // program may end.
  std::thread([child, ended = std::move(ended)] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended) ended(status);
  }).detach();
  return 0;
}

bool start_helper_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions options;
  options.search_path = true;
  pid_t pid = 0;
  return spawn_program(program, argv, options, nullptr, &pid) == 0;
}

}  // namespace kemaro::platform
