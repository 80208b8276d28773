/*
 * Checks the translation between Windows paths and Linux paths under a data root, in both
 * directions, along with the caseless name comparison. Most tests are tables of inputs and
 * expected results walked by one loop, with a trace naming the failing row. The fixture gives each
 * path test a working directory inside drive c:, which is what relative inputs are resolved
 * against. Tests then add files, directories or device settings below the root before they ask for
 * a mapping. The name comparison needs no files and runs without the fixture.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "core/utf.h"
#include "files/name-case.h"
#include "files/path-map.h"
#include "kemaro/testing.h"
#include "win/errors.h"

namespace fs = std::filesystem;
using namespace kemaro::platform;

namespace {

// Runs each test from a working directory inside drive c: and puts the old
// one back afterwards.
class PathMap : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the directory change below, or TearDown would return to the test's own
    // directory.
    saved_ = fs::current_path();
    root_ = kemaro::testing::test_root();
    // The directory has to exist first, because current_path throws when it cannot enter its
    // argument.
    fs::create_directories(root_ / "drive_c/work");
    fs::current_path(root_ / "drive_c/work");
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so leaving it changed would alter
    // relative paths in later tests.
    fs::current_path(saved_);
  }
  fs::path saved_;
  fs::path root_;
};

struct MapCase {
  std::u16string_view windows;
  const char* expected;  // below the data root, or absolute; null: refused
  // Compared only when expected is null; the 0 in accepted rows is never checked.
  DWORD error;
};

// With c:\work current, "c:f.ini" lands in work, while "d:f.ini" starts at the top of drive d:.
// Dot-dot may reach a drive's root but not pass it: "..\x" gives drive_c/x, and "..\..\x" is
// refused. A leading forward slash marks a Linux path, which comes back unchanged, dot-dot
// included.
TEST_F(PathMap, DrivesSeparatorsAndDotDot) {
  const MapCase cases[] = {
      {u"c:\\DEBUG_LOG\\WIN2000", "drive_c/DEBUG_LOG/WIN2000", 0},
      {u"C:/DEBUG_LOG/WIN2000", "drive_c/DEBUG_LOG/WIN2000", 0},
      {u"c:\\DEBUG_LOG/WIN2000\\\\x.txt", "drive_c/DEBUG_LOG/WIN2000/x.txt", 0},
      {u"c:\\a\\..\\b", "drive_c/b", 0},
      {u"c:\\a\\.\\b\\", "drive_c/a/b", 0},
      {u"c:\\dir.\\name ", "drive_c/dir/name", 0},
      {u"c:\\", "drive_c", 0},
      {u"d:\\x", "drive_d/x", 0},
      {u"\\DEBUG_LOG", "drive_c/DEBUG_LOG", 0},
      {u"sub\\f.ini", "drive_c/work/sub/f.ini", 0},
      {u"..\\x", "drive_c/x", 0},
      {u"c:f.ini", "drive_c/work/f.ini", 0},
      {u"d:f.ini", "drive_d/f.ini", 0},
      {u"\\\\?\\c:\\x", "drive_c/x", 0},
      {u"/usr/share/x", "/usr/share/x", 0},
      {u"/a/../b", "/a/../b", 0},
      {u"z:\\usr\\share", "/usr/share", 0},
      {u"LPT10", "drive_c/work/LPT10", 0},
      {u"c:\\..\\x", nullptr, ERROR_ACCESS_DENIED},
      {u"c:\\a\\..\\..\\x", nullptr, ERROR_ACCESS_DENIED},
      {u"..\\..\\x", nullptr, ERROR_ACCESS_DENIED},
      {u"z:\\..\\etc", nullptr, ERROR_ACCESS_DENIED},
      {u"\\\\server\\share\\x", nullptr, ERROR_BAD_NETPATH},
      {u"//server/share/x", "//server/share/x", 0},
      {u"\\\\?\\UNC\\server\\share", nullptr, ERROR_BAD_NETPATH},
      {u"c:\\a<b", nullptr, ERROR_INVALID_NAME},
      {u"c:\\a\\b:c", nullptr, ERROR_INVALID_NAME},
      {u"c:\\*.txt", nullptr, ERROR_INVALID_NAME},
      {u"1:\\x", nullptr, ERROR_INVALID_NAME},
      {u"", nullptr, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.windows));
    // Clears the code left by the row before, since neighbouring refused rows often expect the
    // same error.
    SetLastError(0);
    auto mapped = resolve_windows_path(c.windows);
    if (!c.expected) {
      EXPECT_FALSE(mapped);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    // Stops the test here on failure, as the lines below dereference the result.
    ASSERT_TRUE(mapped);
    fs::path expected = c.expected[0] == '/' ? fs::path(c.expected) : root_ / c.expected;
    // Path equality compares element by element without normalizing, so "/a/../b" would not match
    // "/b".
    EXPECT_EQ(mapped->path, expected);
    EXPECT_FALSE(mapped->device);
  }
}

// Only the bare name follows the Linux directory; a leading backslash without a drive falls back
// to the root of drive c:.
TEST_F(PathMap, OutsideEveryDriveRelativePathsFollowTheLinuxDirectory) {
  fs::create_directories(root_ / "outside");
  fs::current_path(root_ / "outside");
  EXPECT_EQ(map_windows_path(u"x.ini"), root_ / "outside/x.ini");
  EXPECT_EQ(map_windows_path(u"\\x.ini"), root_ / "drive_c/x.ini");
  EXPECT_EQ(map_windows_path(std::string_view("c:\\x.ini")), root_ / "drive_c/x.ini");
}

// Parts that exist take their spelling on disk, and the rest keep the caller's. Both Model.DDD and
// model.ddd must exist side by side at the end, so the data root needs a case-sensitive file
// system.
TEST_F(PathMap, ExistingNamesMatchWithoutRegardToCase) {
  fs::create_directories(root_ / "drive_c/Data");
  std::ofstream(root_ / "drive_c/Data/Model.DDD") << "x";
  EXPECT_EQ(map_windows_path(u"c:\\DATA\\model.ddd"), root_ / "drive_c/Data/Model.DDD");
  EXPECT_EQ(map_windows_path(u"C:\\data\\New File.txt"), root_ / "drive_c/Data/New File.txt");
  // Once a part is missing, what follows is kept as given, even though a Data directory exists at
  // the drive's root.
  EXPECT_EQ(map_windows_path(u"c:\\nothere\\DATA"), root_ / "drive_c/nothere/DATA");
  // An exact match wins over a name differing in case only.
  std::ofstream(root_ / "drive_c/Data/model.ddd") << "y";
  EXPECT_EQ(map_windows_path(u"c:\\data\\model.ddd"), root_ / "drive_c/Data/model.ddd");
}

TEST_F(PathMap, CaseBlindMatchesInALargeDirectory) {
  // Enough neighbours that a match must be found among them, not first.
  const fs::path dir = root_ / "drive_c/Many";
  fs::create_directories(dir);
  // Creates entry0.tmp to entry299.tmp, so ENTRY299.TMP below has a match and entry300.tmp has
  // none.
  for (int i = 0; i < 300; ++i) std::ofstream(dir / ("entry" + std::to_string(i) + ".tmp")) << "x";
  // Report.txt and REPORT.TXT differ in case only; "E" (0x45) sorts before "e" (0x65), which makes
  // REPORT.TXT the first in byte order.
  for (const char* name : {"Report.txt", "REPORT.TXT", "\xc3\x84rger.ini", "Arger.ini", "\xd0\x9f\xd0\xb5\xd1\x87\xd0\xb0\xd1\x82\xd1\x8c"})
    std::ofstream(dir / name) << "x";
  const struct {
    std::u16string_view windows;
    const char* expected;  // the entry it names, below Many
  } cases[] = {
      {u"c:\\many\\report.txt", "REPORT.TXT"},  // no exact name: the first in byte order
      {u"c:\\many\\Report.txt", "Report.txt"},  // the exact name wins
      {u"c:\\many\\\u00e4RGER.INI", "\xc3\x84rger.ini"},  // letters beyond ASCII fold too
      {u"c:\\many\\ARGER.ini", "Arger.ini"},    // and an ASCII name never takes them
      {u"c:\\many\\\u043f\u0415\u0427\u0410\u0442\u044c", "\xd0\x9f\xd0\xb5\xd1\x87\xd0\xb0\xd1\x82\xd1\x8c"},
      {u"c:\\many\\ENTRY299.TMP", "entry299.tmp"},
      {u"c:\\many\\entry300.tmp", "entry300.tmp"},  // none: the name as given
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.windows));
    EXPECT_EQ(map_windows_path(c.windows), dir / c.expected);
  }
}

// The left name is UTF-8 and the right one UTF-16, so equal names can differ in length. "@" (0x40)
// and "`" (0x60) are 0x20 apart just like "A" and "a", which catches a fold that merely ignores
// that bit.
TEST(NameCase, LinuxNamesCompareWithWindowsNamesWithoutRegardToCase) {
  const struct {
    std::string_view linux_name;
    std::u16string_view windows_name;
    bool equal;
  } cases[] = {
      {"model.ddd", u"MODEL.DDD", true},
      {"Model.DDD", u"model.ddd", true},
      {"model.dd", u"model.ddd", false},
      {"model.ddd", u"model.dd", false},
      {"", u"", true},
      {"a[b]", u"A[B]", true},
      {"a@b", u"a`b", false},                   // neighbours of the letters do not fold
      {"\xc3\xa4rger", u"\u00c4RGER", true},  // two bytes, one unit
      {"\xc3\xa4rger", u"ARGER", false},
      {"arger", u"\u00e4rger", false},
      {"\xef\xbd\x81", u"\uff21", true},     // full-width a and A
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.linux_name));
    EXPECT_EQ(equal_nocase_utf8(c.linux_name, c.windows_name), c.equal);
  }
}

// A device is recognized by the last part of the path, whatever its case, directory, extension or
// trailing colon, and PRN answers as LPT1. The reported name is the plain upper-case one.
TEST_F(PathMap, DeviceNamesMapToConfiguredNodes) {
  // LPT1 gets its node from the environment, while the COM ports below come from devices.ini.
  kemaro::testing::ScopedEnv device("KEMARO_DEVICE_LPT1", (root_ / "lpt1.out").string());
  // The entries vary in blanks, quotes and letter case on purpose. The relative node com4.out is
  // expected below the data root, not in the working directory.
  std::ofstream(root_ / "devices.ini") << "; ports of this machine\n[Devices]\n com2 = \"/dev/ttyS1\"\nCOM4=com4.out\n";
  struct DeviceCase {
    std::u16string_view windows;
    const char* node;
    std::u16string_view name;
  } cases[] = {
      {u"LPT1", "lpt1.out", u"LPT1"},
      {u"lpt1:", "lpt1.out", u"LPT1"},
      {u"LPT1 .txt", "lpt1.out", u"LPT1"},
      {u"c:\\any\\dir\\LPT1.prn", "lpt1.out", u"LPT1"},
      {u"PRN", "lpt1.out", u"LPT1"},
      {u"\\\\.\\LPT1", "lpt1.out", u"LPT1"},
      {u"\\\\.\\lpt1:", "lpt1.out", u"LPT1"},
      {u"COM2", "/dev/ttyS1", u"COM2"},
      {u"com4:", "com4.out", u"COM4"},
      {u"NUL", "/dev/null", u"NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.windows));
    auto mapped = resolve_windows_path(c.windows);
    ASSERT_TRUE(mapped);
    EXPECT_TRUE(mapped->device);
    EXPECT_EQ(mapped->device_name, c.name);
    EXPECT_EQ(mapped->path, c.node[0] == '/' ? fs::path(c.node) : root_ / c.node);
  }
  // A device name without a node is refused rather than treated as an ordinary file in the working
  // directory, unlike LPT10 in the first table, which is no device name.
  for (auto unconfigured : {u"COM3", u"LPT2:", u"\\\\.\\COM9", u"AUX", u"\\\\.\\SOMETHING"}) {
    SCOPED_TRACE(to_utf8(unconfigured));
    SetLastError(0);
    EXPECT_FALSE(resolve_windows_path(unconfigured));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

// Paths inside a drive directory get that drive's letter and other absolute paths go to Z:.
// Dot-dot is resolved on the way, so drive_d/x/../y becomes D:\y although this test creates
// neither directory, and a relative path is completed from the working directory.
TEST_F(PathMap, LinuxPathsGoBackToTheirWindowsForm) {
  struct Case {
    fs::path linux;
    std::u16string_view windows;
  } cases[] = {
      {root_ / "drive_c/DEBUG_LOG/WIN2000", u"C:\\DEBUG_LOG\\WIN2000"},
      {root_ / "drive_c", u"C:\\"},
      {root_ / "drive_c/", u"C:\\"},
      {root_ / "drive_d/x/../y", u"D:\\y"},
      {"/usr/lib/x.so", u"Z:\\usr\\lib\\x.so"},
      {"/", u"Z:\\"},
      {"here.txt", u"C:\\work\\here.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linux.string());
    EXPECT_EQ(to_windows_path(c.linux), c.windows);
  }
  // Round trip through both directions.
  EXPECT_EQ(map_windows_path(to_windows_path(root_ / "drive_c/a b/c.txt")), root_ / "drive_c/a b/c.txt");
  EXPECT_EQ(map_windows_path(to_windows_path("/usr/lib")), fs::path("/usr/lib"));
}

}  // namespace
