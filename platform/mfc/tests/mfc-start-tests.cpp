// A program built on the classes' entry point, run as a process: what its
// InitInstance answers decides how it ends, and its exit code is
// ExitInstance's answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path probe() { return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mfcstartprobe"; }

// The probe's exit code; -1 when it did not end normally within 60 s.
int run_probe(std::vector<std::string> args) {
  std::string program = probe().string();
  std::vector<char*> argv{program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage{"KEMARO_DISPLAY=headless"};
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("KEMARO_DISPLAY=", 0) != 0) env.push_back(*e);
  env.push_back(env_storage[0].data());
  env.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramStart, ExitCodeComesFromExitInstance) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {"InitInstance FALSE: ExitInstance at once", {"fail", "42"}, 42},
      {"its own dialog template, cancelled by the stalled loop", {"dialog"}, 2},
      {"its own string table", {"string"}, 0},
      {"InitInstance TRUE: the message loop until WM_QUIT, whose code ExitInstance answers", {"quit", "5"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_probe(c.args), c.code);
  }
}

}  // namespace
