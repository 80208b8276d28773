// The driver library's paths and its resource module, on a copy of the test
// driver in a directory of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include "driver-copy.h"

using namespace drvcore_testing;

namespace {

// Asks the driver for its directory and returns it as a string. The size is given in bytes, not
// characters. The call has to succeed even while no directory is known; the text is then empty,
// which the fallback test relies on.
std::u16string DriverDirectory(const TestDriverApi& api) {
  WCHAR directory[DRIVER_PATH_CHARS] = {};
  EXPECT_TRUE(api.getDriverDirectory(directory, sizeof directory));
  return directory;
}

TEST(ModulePaths, DriverDirectoryIsTheLibrarysOwnWithItsBackslash) {
  DriverCopy driver(kemaro::testing::test_root() / "drv", DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  driver.InitPaths();
  EXPECT_EQ(DriverDirectory(driver.api()), WindowsPath(driver.directory()) + u"\\");
  EXPECT_EQ(driver.api().getModuleInstance(), driver.api().instance);
  // InitPaths adds a user of the resource module, so it is paired with one release.
  driver.api().freeResourceModule();
}

// The fallback path stands in when the library's own file name cannot be
// found, and whenever the directory was known before.
TEST(ModulePaths, FallbackPath) {
  DriverCopy driver(kemaro::testing::test_root() / "drv", DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  // No module is loaded at 0x10, so asking for its file name fails and the fallback path has to be
  // used.
  auto forged = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x10));

  // The path has 3 + 260 + 10 = 273 characters, more than the 260 that fit.
  const std::u16string too_long = u"C:\\" + std::u16string(260, u'x') + u"\\kmdrv.dll";
  api.initModulePaths(forged, too_long.c_str());
  EXPECT_EQ(DriverDirectory(api), u"") << "a path that does not fit is not taken";
  api.freeResourceModule();

  api.initModulePaths(forged, u"C:\\drivers\\kmdrv.dll");
  EXPECT_EQ(DriverDirectory(api), u"C:\\drivers\\");
  EXPECT_EQ(api.getModuleInstance(), forged);
  api.freeResourceModule();

  // The steps build on each other: the directory outlives the release before this line. With no
  // fallback given the old directory stays, although the real instance could name its own file.
  // The next call shows that a fallback replaces a known directory.
  api.initModulePaths(api.instance, nullptr);
  EXPECT_EQ(DriverDirectory(api), u"C:\\drivers\\") << "the directory is known: no new file name is asked for";
  api.freeResourceModule();
  api.initModulePaths(api.instance, u"C:\\other\\kmdrv.dll");
  EXPECT_EQ(DriverDirectory(api), u"C:\\other\\");
  api.freeResourceModule();
}

TEST(ModulePaths, DriverDirectoryNeedsA520ByteBuffer) {
  DriverCopy driver(kemaro::testing::test_root() / "drv", DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  driver.InitPaths();
  WCHAR buffer[DRIVER_PATH_CHARS] = {u'x'};
  // 260 characters of two bytes make 520, so 518 is one character short. The size is refused
  // however short the directory itself is.
  EXPECT_FALSE(driver.api().getDriverDirectory(buffer, 518));
  EXPECT_EQ(buffer[0], u'x') << "a refused buffer is not written";
  EXPECT_FALSE(driver.api().getDriverDirectory(nullptr, 520));
  EXPECT_TRUE(driver.api().getDriverDirectory(buffer, 520));
  EXPECT_EQ(std::u16string(buffer).back(), u'\\');
  driver.api().freeResourceModule();
}

TEST(ModulePaths, ResourceModuleLoadsOnFirstUseAndLeavesWithTheLastUser) {
  DriverCopy driver(kemaro::testing::test_root() / "drv", DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  // Asking for the module does not add a user, and without users nothing is loaded.
  EXPECT_EQ(api.getResourceModule(), nullptr) << "nothing before the paths are set";

  // Two calls make two users, so the module has to survive the first release below and go with the
  // second.
  driver.InitPaths();
  driver.InitPaths();
  HMODULE resources = api.getResourceModule();
  ASSERT_NE(resources, nullptr);
  WCHAR text[64] = {};
  EXPECT_GT(LoadStringW(resources, 1, text, 64), 0);
  EXPECT_EQ(std::u16string(text), u"test resource module");
  EXPECT_EQ(api.getResourceModule(), resources) << "loaded once";

  api.freeResourceModule();
  EXPECT_EQ(api.getResourceModule(), resources) << "one user is left";
  EXPECT_EQ(api.getModuleInstance(), api.instance);
  api.freeResourceModule();
  EXPECT_EQ(api.getModuleInstance(), nullptr) << "the last user forgets the instance";
  EXPECT_EQ(api.getResourceModule(), nullptr) << "no users: nothing is loaded";
  // The handle is out of date by now; finding no string through it shows that the module is really
  // gone and not merely forgotten.
  EXPECT_EQ(LoadStringW(resources, 1, text, 64), 0) << "the module was unloaded";
  api.freeResourceModule();  // one release too many changes nothing
}

TEST(ModulePaths, ForceUnloadDropsEveryUser) {
  DriverCopy driver(kemaro::testing::test_root() / "drv", DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  // Three users would need three releases. The single forced unload has to drop them together,
  // along with the instance.
  for (int i = 0; i < 3; ++i) driver.InitPaths();
  api.loadResourceModule();
  ASSERT_NE(api.getResourceModule(), nullptr);
  api.forceUnloadResourceModule();
  EXPECT_EQ(api.getModuleInstance(), nullptr);
  EXPECT_EQ(api.getResourceModule(), nullptr);
}

TEST(ModulePaths, MissingResourceModuleGivesNone) {
  DriverCopy driver(kemaro::testing::test_root() / "drv", DeviceData::None, /*resources=*/false);
  ASSERT_TRUE(driver.loaded());
  driver.InitPaths();
  // A missing file gives null and not a failure of the paths. The user is still counted, so the
  // release below is needed.
  EXPECT_EQ(driver.api().getResourceModule(), nullptr);
  driver.api().freeResourceModule();
}

// The resource module path is built only while the module path and the
// 12-character name "kemaroir.xrs" stay within 260 characters together.
TEST(ModulePaths, ResourcePathLimit) {
  struct Case {
    size_t module_path_chars;
    bool loads;
  };
  // 248 + 12 = 260 just fits, while 250 + 12 = 262 does not.
  const Case cases[] = {{248, true}, {250, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module_path_chars);
    const std::string file_name = "kmtestdrv.so";
    fs::path base = kemaro::testing::test_root() / std::to_string(c.module_path_chars);
    // Windows form: "Z:" + the Linux path; pad the directory to the length.
    const size_t fixed = 2 + base.string().size() + 1 + 1 + file_name.size();
    ASSERT_LT(fixed, c.module_path_chars);
    fs::path directory = base / std::string(c.module_path_chars - fixed, 'd');
    DriverCopy driver(directory, DeviceData::None, true, file_name);
    ASSERT_TRUE(driver.loaded());
    // Confirms the length on the path really used, since a miscount would move the case to the
    // wrong side of the limit.
    ASSERT_EQ(WindowsPath(directory / file_name).size(), c.module_path_chars);
    driver.InitPaths();
    EXPECT_EQ(driver.api().getResourceModule() != nullptr, c.loads);
    driver.api().forceUnloadResourceModule();
  }
}

}  // namespace
