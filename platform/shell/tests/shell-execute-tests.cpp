/*
 * Checks what ShellExecuteW answers for addresses, documents, folders and programs, and what it
 * hands to an opener. The fixture lays out the same small set of files on drive C for each test
 * and clears KEMARO_SHELL_OPEN, so a test that wants an opener sets it itself. One test compares
 * return values and history entries against a table; the other installs a script as the opener and
 * reads the script's log to see what really arrived.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "kemaro/platform.h"
#include "kemaro/shell-driver.h"
#include "win/base.h"
#include "win/shell.h"

namespace {

using kemaro::platform::data_root;
using kemaro::platform::shell_execute_history;

// ShellExecuteW returns a number dressed as a handle: above 32 means success, and 32 or less is an
// error code, so the result is compared as an integer.
intptr_t open(const char16_t* file, const char16_t* verb = u"open", const char16_t* directory = u"") {
  return reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, reinterpret_cast<LPCWSTR>(verb),
                                                  reinterpret_cast<LPCWSTR>(file), reinterpret_cast<LPCWSTR>(u""),
                                                  reinterpret_cast<LPCWSTR>(directory), 5 /* SW_SHOW */));
}

class ShellExecute : public testing::Test {
 protected:
  void SetUp() override {
    // Cleared before and after a test, so an opener from the caller's environment or from an
    // earlier test cannot change the results.
    unsetenv("KEMARO_SHELL_OPEN");
    drive = data_root() / "drive_c";
    std::filesystem::create_directories(drive / "docs");
    std::ofstream(drive / "docs" / "manual.pdf") << "%PDF-1.4\n";
    // The three program-like files differ in what gives them away: setup.exe has its name and
    // leading MZ, tool has a #! line, and the last has nothing but its execute permission.
    std::ofstream(drive / "docs" / "setup.exe") << "MZ....";
    std::ofstream(drive / "docs" / "tool") << "#!/bin/sh\necho hi\n";
    std::ofstream(drive / "docs" / "plain-but-executable.txt") << "text\n";
    std::filesystem::permissions(drive / "docs" / "plain-but-executable.txt", std::filesystem::perms::owner_all);
  }
  void TearDown() override { unsetenv("KEMARO_SHELL_OPEN"); }
  std::filesystem::path drive;
};

TEST_F(ShellExecute, AnswersByWhatTheFileIs) {
  // A missing file in an existing folder expects SE_ERR_FNF, a missing folder SE_ERR_PNF. A null
  // verb counts as open.
  struct Case {
    const char16_t* file;
    const char16_t* verb;
    intptr_t result;
  } cases[] = {
      {u"http://192.168.0.10/", u"open", 42},
      {u"HTTPS://printer.example/status", nullptr, 42},
      {u"C:\\docs\\manual.pdf", u"open", 42},
      {u"C:\\docs", u"open", 42},                             // a folder
      {u"C:\\docs\\missing.pdf", u"open", SE_ERR_FNF},
      {u"C:\\nowhere\\missing.pdf", u"open", SE_ERR_PNF},
      {u"", u"open", SE_ERR_FNF},
      {u"C:\\docs\\manual.pdf", u"print", SE_ERR_NOASSOC},  // only opening is offered
      {u"javascript:alert(1)", u"open", SE_ERR_NOASSOC},
      {u"file:///bin/sh", u"open", SE_ERR_NOASSOC},
      // Programs are never run, whatever they are called.
      {u"C:\\docs\\setup.exe", u"open", SE_ERR_ACCESSDENIED},
      {u"C:\\docs\\tool", u"open", SE_ERR_ACCESSDENIED},
      {u"C:\\docs\\plain-but-executable.txt", u"open", SE_ERR_ACCESSDENIED},
      {u"/bin/sh", u"open", SE_ERR_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)));
    EXPECT_EQ(open(c.file, c.verb), c.result);
    ASSERT_FALSE(shell_execute_history().empty());
    // Refused calls are recorded as well, with the same result the caller got.
    EXPECT_EQ(shell_execute_history().back().result, c.result);
  }
  // A relative name is taken from the directory given.
  EXPECT_EQ(open(u"manual.pdf", u"open", u"C:\\docs"), 42);
  EXPECT_EQ(shell_execute_history().back().directory, u"C:\\docs");
}

TEST_F(ShellExecute, HandsDocumentsAndAddressesToTheOpener) {
  // An opener that writes down what it was given.
  auto opener = data_root() / "opener.sh";
  auto log = data_root() / "opened.txt";
  // The script appends, so two openers running at once each add their own line.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  setenv("KEMARO_SHELL_OPEN", opener.c_str(), 1);

  EXPECT_EQ(open(u"http://10.0.0.5/"), 42);
  EXPECT_EQ(open(u"C:\\docs\\manual.pdf"), 42);
  EXPECT_EQ(open(u"C:\\docs\\setup.exe"), SE_ERR_ACCESSDENIED);
  std::string text;
  // The opener may still be running when ShellExecuteW returns, so the log is polled up to 1000
  // times at 10 ms, about ten seconds. Counting line ends keeps a half-written line from passing
  // as complete.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (std::count(text.begin(), text.end(), '\n') >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The two may arrive in either order; the program was not handed on.
  EXPECT_NE(text.find("http://10.0.0.5/\n"), std::string::npos) << text;
  // The opener is given the host path of the document, not its C: name.
  EXPECT_NE(text.find((drive / "docs" / "manual.pdf").string() + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("setup.exe"), std::string::npos) << text;

  // The address that gave 42 above now fails, because the configured opener does not exist.
  setenv("KEMARO_SHELL_OPEN", (data_root() / "no-such-opener").c_str(), 1);
  EXPECT_EQ(open(u"http://10.0.0.5/"), SE_ERR_NOASSOC);
}

}  // namespace
