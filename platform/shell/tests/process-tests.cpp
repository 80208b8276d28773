/*
 * Exercises the Windows process calls by starting real Unix programs and looking at what they
 * leave: exit codes, files under the data root and the process history. Most tests go through run,
 * which starts a command, waits for it to end and closes both handles; the still-active test calls
 * CreateProcessW itself because it needs the process handle while the child lives. A refused start
 * is judged by its error code, which the history entry must repeat. The tests write into one
 * shared data root, each under its own file names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "kemaro/platform.h"
#include "kemaro/shell-driver.h"
#include "win/base.h"
#include "win/files.h"
#include "win/process.h"

namespace {

using kemaro::platform::data_root;
using kemaro::platform::process_history;

// Runs a command line and answers its exit code (or -1 when it did not start).
struct RunResult {
  BOOL started = FALSE;
  DWORD error = 0;
  DWORD exit_code = 0;
};
// Takes the command by value because CreateProcessW wants a writable buffer for the line. A child
// still running after 20 seconds fails the test.
RunResult run(std::u16string command, BOOL inherit = FALSE, LPCWSTR directory = nullptr, void* environment = nullptr,
        DWORD flags = 0) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  PROCESS_INFORMATION info{};
  RunResult result;
  result.started = CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(command.data()), nullptr, nullptr, inherit,
                                  flags, environment, directory, &startup, &info);
  if (!result.started) {
    // The last error is read at once, before another call can replace it. No handles exist on this
    // path, so there is nothing to close.
    result.error = GetLastError();
    return result;
  }
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  // A zero wait polls: once the process has ended, its first thread must already be signalled too.
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
  GetExitCodeProcess(info.hProcess, &result.exit_code);
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  return result;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Processes, ExitCodesAndWindowsArguments) {
  EXPECT_EQ(run(u"/bin/sh -c \"exit 7\"").exit_code, 7u);
  // The program receives the arguments Windows' rules make of the line.
  auto out = data_root() / "args.txt";
  // Once split, the line gives /bin/sh, -c, the script, a b and c"d, hence five arguments. The
  // shell takes the first word after its script as $0, so $0 is "a b" and $1 is c"d, and printf
  // puts a bar after each.
  std::u16string line = u"/bin/sh -c \"printf '%s|' \\\"$0\\\" \\\"$1\\\" > " +
                        std::u16string(out.u16string()) + u"\" \"a b\" c\\\"d";
  RunResult r = run(line);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(read_file(out), "a b|c\"d|");
  auto history = process_history();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().program, "/bin/sh");
  EXPECT_EQ(history.back().argv.size(), 5u);
}

TEST(Processes, RunningProcessIsStillActiveUntilItEndsOrIsTerminated) {
  std::u16string command = u"/bin/sleep 30";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(command.data()), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &info));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetProcessId(info.hProcess), info.dwProcessId);
  // 1234 does not fit the eight bits of a Unix exit status, so the code read back below must be
  // the one passed here, not one taken from the ended child.
  EXPECT_TRUE(TerminateProcess(info.hProcess, 1234));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 1234u);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST(Processes, DirectoryAndEnvironment) {
  CreateDirectoryW(reinterpret_cast<LPCWSTR>(u"C:\\work"), nullptr);
  // The environment block is a run of strings each closed by a 0, with one more 0 at the end; the
  // literal's own terminator is that last one. The relative file names land in the start
  // directory, which is drive_c/work on the host.
  RunResult r = run(u"/bin/sh -c \"pwd > here.txt; printf %s \\\"$KEMARO_TEST_VAR\\\" > env.txt\"", FALSE,
              reinterpret_cast<LPCWSTR>(u"C:\\work"), const_cast<char16_t*>(u"KEMARO_TEST_VAR=w\u00e4rme\0PATH=/bin\0"),
              CREATE_UNICODE_ENVIRONMENT);
  ASSERT_TRUE(r.started) << r.error;
  auto dir = data_root() / "drive_c" / "work";
  EXPECT_EQ(read_file(dir / "here.txt"), std::filesystem::canonical(dir).string() + "\n");
  EXPECT_EQ(read_file(dir / "env.txt"), "w\xc3\xa4rme");
  // The program exists here, so the error must come from the missing start directory.
  EXPECT_EQ(run(u"/bin/true", FALSE, reinterpret_cast<LPCWSTR>(u"C:\\no such dir")).error,
            static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST(Processes, HandlesAreInheritedOnlyWhenAsked) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // without close-on-exec
  std::u16string check = u"/bin/sh -c \"test -e /proc/self/fd/" + std::u16string(u"") ;
  std::string number = std::to_string(fds[1]);
  check += std::u16string(number.begin(), number.end()) + u"\"";
  // Descriptor numbers stay the same across a start, so the shell looks for the pipe's number
  // among its own: test exits with 0 when it is there and 1 when not.
  EXPECT_EQ(run(check, TRUE).exit_code, 0u);
  EXPECT_EQ(run(check, FALSE).exit_code, 1u);
  close(fds[0]);
  close(fds[1]);
}

TEST(Processes, ProgramsThatCannotStart) {
  std::filesystem::create_directories(data_root() / "drive_c");
  auto plain = data_root() / "drive_c" / "notes.txt";
  std::ofstream(plain) << "just text\n";
  auto script = data_root() / "drive_c" / "noformat";
  std::ofstream(script) << "no interpreter line\n";
  // With the execute permission set, the start gets past the access check and fails on the
  // contents instead.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  struct Case {
    std::u16string command;
    DWORD error;
  } cases[] = {
      {u"C:\\missing.exe", ERROR_FILE_NOT_FOUND},
      {u"\"C:\\no dir\\x.exe\" /q", ERROR_FILE_NOT_FOUND},
      {u"C:\\notes.txt", ERROR_ACCESS_DENIED},  // not executable
      {u"/bin", ERROR_ACCESS_DENIED},           // a directory
      {u"C:\\noformat", ERROR_BAD_EXE_FORMAT},
      {u"\\\\server\\share\\x.exe", ERROR_BAD_NETPATH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command.begin(), c.command.end()));
    RunResult r = run(c.command);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(process_history().back().error, c.error);
  }
  // A suspended start is refused outright, not run as if the flag were absent.
  EXPECT_EQ(run(u"/bin/true", FALSE, nullptr, nullptr, CREATE_SUSPENDED).error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
