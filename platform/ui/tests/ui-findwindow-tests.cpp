// FindWindow across processes: a second process's window is found by title
// and class, its last active pop-up too, and ShowWindow and
// SetForegroundWindow on them are carried out by that process.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "kemaro/testing.h"
#include "ui-test-support.h"

extern char** environ;

using namespace ui_test;

namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool wait_for(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST_F(WindowTest, FindWindowSeesAnotherProcesssWindowAndForwardsCallsToIt) {
  kemaro::platform::freeze_clock(false);
  const auto log = kemaro::testing::test_root() / "child.log";
  const std::string program = (kemaro::testing::bin_dir() / "window-child").string();
  const std::string log_arg = log.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(log_arg.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(wait_for([&] { return read_all(log).find("ready") != std::string::npos; }));

  HWND found = FindWindowA(nullptr, "romflash");
  ASSERT_TRUE(found);
  EXPECT_EQ(FindWindowW(u"romflashwnd", u"romflash"), found);  // class names fold case
  EXPECT_EQ(FindWindowW(u"Other", u"romflash"), nullptr);
  // Titles keep their line breaks and backslashes across processes.
  HWND two = FindWindowW(nullptr, u"two\nlines \\n");
  ASSERT_TRUE(two);
  EXPECT_EQ(GetLastActivePopup(two), two);
  EXPECT_TRUE(IsWindow(found));
  WCHAR cls[32];
  GetClassNameW(found, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"RomFlashWnd");

  HWND popup = GetLastActivePopup(found);
  ASSERT_TRUE(popup);
  ASSERT_NE(popup, found);
  WCHAR title[32];
  GetWindowTextW(popup, title, 32);
  EXPECT_EQ(std::u16string(title), u"Progress");

  EXPECT_TRUE(ShowWindow(found, SW_SHOWNORMAL));
  EXPECT_TRUE(SetForegroundWindow(popup));
  EXPECT_TRUE(wait_for([&] {
    const std::string text = read_all(log);
    return text.find("shown romflash") != std::string::npos && text.find("active Progress") != std::string::npos;
  })) << read_all(log);

  // When the process ends its windows are gone.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_FALSE(IsWindow(found));
  EXPECT_EQ(FindWindowA(nullptr, "romflash"), nullptr);
}

}  // namespace
