// Windows version codes and classes, on the versions the platform layer can
// be told to report.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "kemaro/base-config.h"
#include "kemaro/drvcore/os-version.h"
#include "kemaro/testing.h"

namespace {

struct VersionCase {
  DWORD platform, major, minor;
  WORD code;
  int buildClass;
};

class OsVersion : public ::testing::Test {
 protected:
  void TearDown() override { kemaro::platform::reset_os_identity(); }
};

TEST_F(OsVersion, CodesAndClasses) {
  const VersionCase cases[] = {
      {1, 4, 0, 0x101, 0},   // Windows 95
      {1, 4, 10, 0x102, 1},  // Windows 98
      {1, 4, 90, 0x102, 1},  // Windows Me
      {1, 5, 0, 0x102, 1},
      {1, 3, 10, 0x100, 0},
      {2, 4, 0, 0x201, 0},  // NT 4
      {2, 5, 0, 0x202, 1},  // 2000
      {2, 5, 1, 0x202, 1},  // XP
      {2, 6, 1, 0x202, 1},
      {2, 3, 51, 0x200, 0},
      {0, 3, 10, 0, 1},  // Win32s: neither family
  };
  for (const VersionCase& c : cases) {
    kemaro::platform::OsIdentity identity;
    identity.platform_id = c.platform;
    identity.major = c.major;
    identity.minor = c.minor;
    kemaro::platform::set_os_identity(identity);
    WORD code = 0xFFFF;
    ASSERT_EQ(GetOsVersionCode(&code), 1);
    EXPECT_EQ(code, c.code) << c.platform << " " << c.major << "." << c.minor;
    WORD word = 7;
    EXPECT_EQ(GetOsBuildClass(&word), c.buildClass) << c.platform << " " << c.major << "." << c.minor;
    EXPECT_EQ(word, c.buildClass == 1 ? OS_BUILD_CLASS_WORD : 7);
  }
  EXPECT_EQ(GetOsVersionCode(nullptr), -1);
}

// IsXpOrLater asks once per process, so each answer is checked in a child
// process of its own (this program, running only the test below).
TEST(IsXpOrLater, FirstAnswerOfAProcess) {
  if (const char* expected = std::getenv("DRVCORE_EXPECT_XP")) {
    const BOOL first = IsXpOrLater();
    EXPECT_EQ(first, std::string(expected) == "1");
    kemaro::platform::OsIdentity other;
    other.major = first ? 4 : 6;
    kemaro::platform::set_os_identity(other);
    EXPECT_EQ(IsXpOrLater(), first) << "remembered";
    return;
  }
  const std::string program = (kemaro::testing::bin_dir() / "drvcore_os_version_tests").string();
  struct Child {
    const char* version;
    const char* expected;
  };
  for (const Child& child : {Child{"5.0", "0"}, Child{"5.1", "1"}, Child{"6.1", "1"}, Child{"4.0", "0"}}) {
    const std::string command = std::string("KEMARO_OS_VERSION=") + child.version +
                                " DRVCORE_EXPECT_XP=" + child.expected + " " + program +
                                " --gtest_filter=IsXpOrLater.FirstAnswerOfAProcess > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << child.version;
  }
}

}  // namespace
