// The tool run as a program in a folder of its own, as a user starts it:
// what it reports about its configuration (the message boxes it shows,
// logged through $KEMARO_MESSAGEBOX_LOG) and that it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "kemaro/testing.h"
#include "romflash-test-support.h"
#include "windows.h"

namespace fs = std::filesystem;
using romflash::testing::firmware;
using romflash::testing::write_file;
using romflash::testing::write_ini;

namespace {

// Looks beside the test's own executable, so the result does not depend on the current folder.
fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path() / "romflash"; }

struct ToolRun {
  // Stays -1 when the tool had to be killed or ended by a signal, so it cannot be mistaken for a
  // normal exit.
  int exit_code = -1;
  std::vector<std::string> boxes;  // "caption|text" (line breaks as \n)
};

// Starts the tool in `dir` and waits (at most 60 s) for it to end.
ToolRun run_in(const fs::path& dir) {
  fs::path log = kemaro::testing::test_root() / "boxes.log";
  // The log path is the same for each run, so boxes from an earlier run must not be left in it.
  fs::remove(log);
  pid_t pid = fork();
  if (pid == 0) {
    // From here to the last _exit is the child. 126 means the folder could not be entered and 127
    // that the program could not be started. _exit skips the exit handlers and buffered output
    // copied from the test process.
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("KEMARO_DISPLAY", "headless", 1);
    setenv("KEMARO_MESSAGEBOX_LOG", log.c_str(), 1);
    std::string path = program().string();
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ToolRun run;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  // Polls without blocking so that the deadline can be checked every 20 ms.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie. The boxes it logged
      // are not read, so the caller gets an empty list and -1.
      waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(romflash::testing::read_file(log));
  for (std::string line; std::getline(lines, line);) {
    // caption<TAB>flags<TAB>answer<TAB>text
    size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    // Takes everything after the third tab, so a tab inside the text would be kept.
    run.boxes.push_back(line.substr(0, a) + "|" + line.substr(c + 1));
  }
  return run;
}

class RomflashStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kemaro::testing::test_root() / "update";
    fs::create_directories(dir_);
    // The model token is KM4800QX: the ID "KM48" used in the good configuration is part of it,
    // while "XY" in the failing case is not.
    write_file(dir_ / "ctl.bin", firmware("RELEASE", "01.10.02", "KM4800QX"));
  }
  fs::path dir_;
};

TEST_F(RomflashStartupTest, WhatTheToolReportsAboutItsConfiguration) {
  const std::string good = "PORT=LAN\r\nMDL=Vosk Laser Printer 4800qx\r\nFILE1=ctl.bin\r\nID=KM48\r\n";
  struct Case {
    const char* name;
    std::string ini;  // empty: no ROMFLASH.INI at all
    std::vector<std::string> boxes;
  };
  // Each case shows how far the checks get. An empty PORT ends them, so the empty MDL beside it is
  // not reported; an unknown token in PORT lets them continue, and the absent MDL key gives a
  // second box.
  const Case cases[] = {
      {"no INI in the current folder", "", {"Confirm INI file|Cannot find INI file."}},
      {"empty PORT ends the program", "PORT=\r\nMDL=\r\n", {"Confirm INI file|Please check PORT key in INI file."}},
      {"an unknown PORT token is reported, the rest goes on", "PORT=LAN/XYZ\r\nFILE1=ctl.bin\r\nID=KM48\r\n",
       {"Confirm INI file|Please check PORT key in INI file.", "Confirm INI file|Please check MDL key in INI file."}},
      {"missing firmware file", "PORT=LAN\r\nMDL=Vosk\r\nFILE1=gone.bin\r\nID=KM48\r\n",
       {"Confirm INI file|Please check File key in INI file."}},
      {"model token without the ID", "PORT=LAN\r\nMDL=Vosk\r\nFILE1=ctl.bin\r\nID=XY\r\n",
       {"Confirm INI file|Please check ID key in INI file."}},
      {"a good configuration reports nothing", good, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's file, which matters for the case that needs none.
    fs::remove(dir_ / "ROMFLASH.INI");
    if (!c.ini.empty()) write_ini(dir_ / "ROMFLASH.INI", c.ini);
    ToolRun run = run_in(dir_);
    // The tool exits with 0 even when it has reported a problem, so the boxes are what tells the
    // cases apart.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.boxes, c.boxes);
  }
}

TEST_F(RomflashStartupTest, OneToolAtATime) {
  write_ini(dir_ / "ROMFLASH.INI", "PORT=LAN\r\nMDL=Vosk\r\nFILE1=ctl.bin\r\nID=KM48\r\n");
  // A running tool: a top-level window titled "romflash" (here the test's).
  HWND running = CreateWindowExW(0, u"Static", u"romflash", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                 nullptr);
  ASSERT_NE(running, nullptr);
  ToolRun run = run_in(dir_);
  // Destroyed before the expectations, and needed gone for the second run below: the same folder
  // then starts without a box, which shows that the window caused the refusal and not the
  // configuration.
  DestroyWindow(running);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.boxes, std::vector<std::string>{"F/W Update Tool Multiple Startup Error|Unable to perform multiple startup "
                                                "for F/W Update Tool."});
  EXPECT_TRUE(run_in(dir_).boxes.empty());
}

TEST_F(RomflashStartupTest, ReadableIniIsNotTakenAsStored) {
  // romflash-ini turns the readable text into the stored form.
  fs::path readable = dir_ / "readable.ini";
  write_file(readable, "PORT=LAN\r\nMDL=Vosk\r\nFILE1=ctl.bin\r\nID=KM48\r\n");
  // Copies the readable text unchanged, unlike write_ini in the other tests, whose files the tool
  // accepts.
  write_file(dir_ / "ROMFLASH.INI", romflash::testing::read_file(readable));
  ToolRun plain = run_in(dir_);
  // Checks just that something is reported, not which key is named first.
  ASSERT_FALSE(plain.boxes.empty());
  std::string tool = (fs::read_symlink("/proc/self/exe").parent_path() / "romflash-ini").string();
  // The quotes keep paths with spaces whole. The converter writes over the plain copy, so the last
  // run differs from the first in the form of the file alone.
  std::string command = tool + " '" + readable.string() + "' '" + (dir_ / "ROMFLASH.INI").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(run_in(dir_).boxes.empty());
}

}  // namespace
