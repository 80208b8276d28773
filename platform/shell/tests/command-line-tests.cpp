#include <gtest/gtest.h>

#include "shell/process-command-line.h"
#include "win/base.h"
#include "win/process.h"

namespace {

using kemaro::platform::split_command_line;

struct SplitCase {
  const char16_t* line;
  std::vector<std::u16string> args;
};

TEST(CommandLine, SplitsByWindowsRules) {
  const SplitCase cases[] = {
      {u"prog", {u"prog"}},
      {u"prog a  b\tc", {u"prog", u"a", u"b", u"c"}},
      // A quoted program name keeps its spaces; backslashes in it are plain.
      {u"\"C:\\Program Files\\x\\tool.exe\" /L:My Printer", {u"C:\\Program Files\\x\\tool.exe", u"/L:My", u"Printer"}},
      {u"C:\\a\\b\\ \"c d\"", {u"C:\\a\\b\\", u"c d"}},
      // Quoted parts join with their neighbours.
      {u"p a\"b c\"d", {u"p", u"ab cd"}},
      // 2n backslashes + quote: n backslashes, the quote delimits.
      {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},
      // 2n+1 backslashes + quote: n backslashes and a literal quote.
      {u"p a\\\"b", {u"p", u"a\"b"}},
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
      // Backslashes before anything else are plain.
      {u"p a\\\\b\\c", {u"p", u"a\\\\b\\c"}},
      // Two quotes inside a quoted part give one quote.
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},
      {u"p \"\"", {u"p", u""}},
      {u"p \"unterminated part", {u"p", u"unterminated part"}},
      {u"p   ", {u"p"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)));
    EXPECT_EQ(split_command_line(c.line), c.args);
  }
}

TEST(CommandLine, ArgvBlockIsOneLocalAllocation) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(reinterpret_cast<LPCWSTR>(u"tool \"two words\" x"), &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(argv[1])), u"two words");
  EXPECT_EQ(argv[3], nullptr);
  EXPECT_EQ(LocalFree(argv), nullptr);

  EXPECT_EQ(CommandLineToArgvW(reinterpret_cast<LPCWSTR>(u"x"), nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // An empty line names the running program.
  argv = CommandLineToArgvW(reinterpret_cast<LPCWSTR>(u""), &count);
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_GT(std::u16string(reinterpret_cast<const char16_t*>(argv[0])).size(), 0u);
  LocalFree(argv);
}

}  // namespace
