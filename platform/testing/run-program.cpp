// Running a built program of the bin directory from a test: posix_spawn,
// never a shell; what it wrote is read back from files of the test's root.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "kemaro/testing.h"

extern char** environ;

namespace kemaro::testing {

namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that is missing or empty gives an empty string.
  text << in.rdbuf();
  return text.str();
}

// The name part of "NAME=value", or of "NAME*" (a prefix) with the star.
std::string name_of(const std::string& entry) {
  const size_t end = entry.find('=');
  // Keeping the "=" makes the match exact: "HOME=/x" gives "HOME=", which does not match
  // "HOMEPATH=/y".
  return end == std::string::npos ? entry : entry.substr(0, end + 1);
}

// Tells whether a variable of the caller is left out of the child's environment. rfind from
// position 0 tests only the beginning, so "LC_*" covers "LC_ALL=C" but not "MY_LC_ALL=C".
bool replaced(const std::string& entry, const std::vector<std::string>& environment) {
  for (const std::string& change : environment) {
    if (!change.empty() && change.back() == '*') {
      if (entry.rfind(change.substr(0, change.size() - 1), 0) == 0) return true;
    } else if (entry.rfind(name_of(change), 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

ProgramRun run_program(const std::string& program, std::vector<std::string> args,
                       const std::vector<std::string>& environment) {
  // Comes before environ is copied, so that the child's copy has the KEMARO_ROOT of this test.
  const std::filesystem::path root = test_root();
  const std::filesystem::path out = root / (program + ".out"), err = root / (program + ".err");
  std::vector<std::string> strings;
  for (char** e = environ; *e; ++e)
    if (!replaced(*e, environment)) strings.emplace_back(*e);
  for (const std::string& change : environment)
    if (change.empty() || change.back() != '*') strings.push_back(change);
  std::vector<char*> env;
  // These pointers lead into strings, so they are taken only once it is complete; adding an entry
  // later could move the texts. The same holds for args and argv below.
  for (auto& entry : strings) env.push_back(entry.data());
  env.push_back(nullptr);
  const std::string path = (bin_dir() / program).string();
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Files rather than pipes, so a program that writes much never waits for a reader.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ProgramRun run;
  pid_t pid = 0;
  // When the spawn fails, status keeps its -1.
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // With WNOHANG, waitpid returns 0 while the child runs, so the loop can watch the deadline
    // between sleeps of 10 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // Collects the killed child, which leaves no zombie and fills status for the line below
        // the loop.
        waitpid(pid, &status, 0);
        ADD_FAILURE() << program << " did not end within 90 s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An exit code of 3 gives 3; a child ended by SIGKILL, signal 9, gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

}  // namespace kemaro::testing
