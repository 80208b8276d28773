// Drivers: AddPrinterDriver puts the files into the driver directory and the
// spooler reports them there as full paths; the registry holds what the
// driver's own code and other parts of the package read.
#include <gtest/gtest.h>

#include <fstream>

#include "core/utf.h"
#include "files/path-map.h"
#include "kemaro/testing.h"
#include "spooler-fixture.h"
#include "win/registry.h"
#include "win/spooler.h"

using namespace spooler_test;
using kemaro::platform::to_utf16;
using kemaro::platform::to_utf8;
using kemaro::platform::wide_view;

namespace {

// The driver directory with the driver's version below it: the "3" is the cVersion given when the
// driver is installed. The tests append file names to it, so it has no closing backslash.
const std::string kVersionDirectory = "C:\\WINDOWS\\system32\\spool\\DRIVERS\\x64\\3";

// Leaves a driver installed and one printer using it, which also keeps that driver from being
// deleted. The tests open their own handles.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_test_driver();
    add_printer(u"Office", u"LPT1:");
  }
};

TEST_F(DriverTest, GetPrinterDriverGivesFullPathsInTheDriverDirectory) {
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  DWORD needed = 0;
  // The usual two calls: without a buffer the call fails but sets `needed`, and the second call
  // gets a buffer of exactly that size.
  EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed));
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
  EXPECT_EQ(info->cVersion, 3u);
  EXPECT_EQ(to_utf8(wide_view(info->pName)), to_utf8(kDriver));
  EXPECT_EQ(to_utf8(wide_view(info->pEnvironment)), "Windows x64");
  // The library built as a .so is known by its Windows name.
  EXPECT_EQ(to_utf8(wide_view(info->pConfigFile)), kVersionDirectory + "\\spooler_test_driver.dll");
  // The same library was installed as driver and as configuration file, so both paths must be
  // equal.
  EXPECT_EQ(to_utf8(wide_view(info->pDriverPath)), kVersionDirectory + "\\spooler_test_driver.dll");
  EXPECT_EQ(to_utf8(wide_view(info->pDataFile)), kVersionDirectory + "\\TESTMODEL.DDD");
  EXPECT_EQ(to_utf8(wide_view(info->pHelpFile)), "");
  // The files are really there, under the names the loader maps.
  auto data = kemaro::platform::map_windows_path(info->pDataFile);
  ASSERT_TRUE(data);
  // Compares the content with what install_test_driver wrote into the source file, so the file
  // must have been copied and not merely registered.
  EXPECT_EQ(read_file(*data), "model database of the test driver");
  auto directory = kemaro::platform::map_windows_path(to_utf16(kVersionDirectory));
  ASSERT_TRUE(directory);
  // On disk the library keeps its .so name, although the spooler reports it as a .dll.
  EXPECT_TRUE(std::filesystem::exists(*directory / "spooler_test_driver.so"));
  // Level 2 is the start of level 3.
  std::vector<BYTE> two(needed);
  // `needed` still holds the size for level 3, which is enough for the shorter level 2 record.
  ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 2, two.data(), needed, &needed));
  EXPECT_EQ(to_utf8(wide_view(reinterpret_cast<DRIVER_INFO_2W*>(two.data())->pDataFile)),
            kVersionDirectory + "\\TESTMODEL.DDD");
  ClosePrinter(printer);
}

// The registry holds bare file names, whereas GetPrinterDriverW gives full paths. The version is
// part of the key's name, "Version-3".
TEST_F(DriverTest, RegistryKeepsTheDriverWhereWindowsDoes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\"
                          u"Version-3\\Kemaro Test Driver",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  WCHAR value[260];
  DWORD size = sizeof value, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"Configuration File", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(to_utf8(wide_view(value)), "spooler_test_driver.dll");
  // `size` goes in as the buffer's size in bytes and comes out as the value's size, so it is set
  // again before each query.
  size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(key, u"Data File", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(to_utf8(wide_view(value)), "TESTMODEL.DDD");
  // The variable is used again for the printer's key, so the driver's key has to be closed first.
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  // Without this reset the 13 characters of "TESTMODEL.DDD" would be the room left for the 18 of
  // the driver's name, and the query would fail.
  size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(key, u"Printer Driver", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(to_utf8(wide_view(value)), to_utf8(kDriver));
  size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(key, u"Port", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size), ERROR_SUCCESS);
  EXPECT_EQ(to_utf8(wide_view(value)), "LPT1:");
  RegCloseKey(key);
}

TEST_F(DriverTest, DriverDirectoryIsMadeOnDemand) {
  WCHAR directory[MAX_PATH];
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory,
                                         &needed));
  EXPECT_EQ(to_utf8(wide_view(directory)), "C:\\WINDOWS\\system32\\spool\\DRIVERS\\x64");
  // After success `needed` is the size used, not the buffer's 520 bytes: 37 characters and the
  // terminator, times 2, are 76.
  EXPECT_EQ(needed, (wide_view(directory).size() + 1) * 2);
  auto mapped = kemaro::platform::map_windows_path(directory);
  ASSERT_TRUE(mapped);
  EXPECT_TRUE(std::filesystem::is_directory(*mapped));
  // The buffer was large enough a moment ago, so the environment is the one thing that can be
  // refused here.
  std::u16string arm(u"Windows ARM64");
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, arm.data(), 1, reinterpret_cast<LPBYTE>(directory),
                                          sizeof directory, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
}

// The data and help files are given by name alone, to be found in the driver directory; the
// library comes with its full Linux path from the build.
TEST_F(DriverTest, AddPrinterDriverTakesBareNamesFromTheDriverDirectory) {
  AsAdministrator admin;
  WCHAR directory[MAX_PATH];
  DWORD needed = 0;
  // This call also makes the directory, so it must come before the two files are written into it.
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory,
                                         &needed));
  auto mapped = kemaro::platform::map_windows_path(directory);
  // The stream is a temporary and closes at the end of the statement, so the content is on disk
  // before the driver is added.
  std::ofstream(*mapped / "OTHER.DDD") << "other model";
  std::ofstream(*mapped / "OTHER.HLP") << "help";
  std::u16string name(u"Other Driver"), data(u"OTHER.DDD"), help(u"OTHER.HLP");
  std::u16string ui = to_utf16((kemaro::testing::bin_dir() / "spooler_test_driver.so").string());
  // Builds "OTHER.HLP", 0, "OTHER.DDD", 0. The string's own terminator supplies the second 0 that
  // ends the list.
  std::u16string dependents = u"OTHER.HLP";
  dependents += u'\0';
  dependents += data;
  dependents += u'\0';
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = name.data();
  info.pDriverPath = ui.data();
  info.pConfigFile = ui.data();
  info.pDataFile = data.data();
  info.pHelpFile = help.data();
  info.pDependentFiles = dependents.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  DWORD count = 0;
  std::vector<BYTE> buffer(8192);
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), 8192, &needed, &count));
  // The driver from SetUp and the one added here. The next lines find the new one by name, as the
  // order is not fixed.
  ASSERT_EQ(count, 2u);
  auto* drivers = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
  const DRIVER_INFO_3W* other = to_utf8(wide_view(drivers[0].pName)) == "Other Driver" ? &drivers[0] : &drivers[1];
  // The file was put into the driver directory itself and is reported from the version's directory
  // below it.
  EXPECT_EQ(to_utf8(wide_view(other->pHelpFile)), kVersionDirectory + "\\OTHER.HLP");
  // Dependent files: full paths, each ended by a 0, the list by another.
  const WCHAR* list = other->pDependentFiles;
  EXPECT_EQ(to_utf8(wide_view(list)), kVersionDirectory + "\\OTHER.HLP");
  // Steps over the string and its 0 to the next entry of the list.
  list += wide_view(list).size() + 1;
  EXPECT_EQ(to_utf8(wide_view(list)), kVersionDirectory + "\\OTHER.DDD");
  list += wide_view(list).size() + 1;
  EXPECT_EQ(*list, u'\0');
}

// One record serves for three refusals, so the error that comes back also shows which check is
// made first.
TEST_F(DriverTest, AddPrinterDriverRefusesWhatItCannotInstall) {
  std::u16string name(u"Broken"), missing(u"/nonexistent/kemaroiu.so"), data(u"TESTMODEL.DDD");
  DRIVER_INFO_2W info{};
  info.cVersion = 3;
  info.pName = name.data();
  info.pDriverPath = missing.data();
  info.pConfigFile = missing.data();
  info.pDataFile = data.data();
  {
    // The library is missing too, but a plain user must learn of the missing rights and not of the
    // missing file.
    AsAdministrator user(false);
    EXPECT_FALSE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  AsAdministrator admin;
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The same record with an unsupported level: the level must be refused before the files are
  // looked for.
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 4, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  std::u16string driver(kDriver);
  // The printer added in SetUp still uses this driver.
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, driver.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
}

}  // namespace
