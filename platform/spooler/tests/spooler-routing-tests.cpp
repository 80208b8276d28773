// Calls that reach the driver's interface DLL: the printer events of
// AddPrinter and DeletePrinter, DocumentProperties with its size query and
// its merge, DeviceCapabilities in both character forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/utf.h"
#include "spooler-fixture.h"
#include "win/spooler.h"

using namespace spooler_test;
using kemaro::platform::to_utf8;
using kemaro::platform::wide_view;

namespace {

// Checks what the spooler hands to a driver's DLL and what it makes of the answers. The test
// driver keeps a log of the calls it receives, and a test compares both ends: the result its
// caller got and the line the driver wrote. A line must match whole, but its place and how often
// it occurs do not count. Adding Office in SetUp already calls the driver, so the log has entries
// before a test begins. The tests cover the printer events first, then the document settings and
// the capabilities, each in wide and ANSI form.
bool logged(const std::string& line) {
  auto lines = driver_log();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_test_driver();
    add_printer(u"Office", u"LPT1:");
  }
};

TEST_F(RoutingTest, AddPrinterInitializesThePrinterInItsDriver) {
  // The first number is the event: 3 is initialization, and 4, seen when a printer is deleted, is
  // removal.
  EXPECT_TRUE(logged("DrvPrinterEvent Office 3 1")) << ::testing::PrintToString(driver_log());
  // The driver opened the new printer and left data for it.
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  DWORD value = 0, type = 0, needed = 0;
  // This call returns its error code directly, unlike the others, which return FALSE and set the
  // last error.
  EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"Initialized"), &type, reinterpret_cast<LPBYTE>(&value), 4,
                            &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(value, 1u);
  // The printer's default DEVMODE is the one the driver gave.
  std::vector<BYTE> info(4096);
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), 4096, &needed));
  DEVMODEW* devmode = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
  ASSERT_NE(devmode, nullptr);
  // The driver's private data starts right behind the public structure; finding its marker there
  // shows that the DEVMODE was kept whole.
  EXPECT_STREQ(reinterpret_cast<char*>(devmode) + sizeof(DEVMODEW), "TESTDRV");
  ClosePrinter(printer);
}

TEST_F(RoutingTest, ADriverThatRefusesInitializationLeavesNoPrinter) {
  // The caller has the rights and the port and driver exist, so the failure comes from the
  // driver's answer to the event.
  AsAdministrator admin;
  std::u16string name(u"Refused Printer"), port(u"LPT1:"), driver(kDriver);
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  HANDLE handle = nullptr;
  // The driver can open a new printer during its event, so the printer already exists by then. A
  // refusal has to take it away again.
  EXPECT_FALSE(OpenPrinterW(name.data(), &handle, nullptr));
}

TEST_F(RoutingTest, DeletePrinterTellsTheDriver) {
  AsAdministrator admin;
  HANDLE printer = open_printer(u"Office", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(DeletePrinter(printer));
  ClosePrinter(printer);
  EXPECT_TRUE(logged("DrvPrinterEvent Office 4 1"));
}

TEST_F(RoutingTest, DocumentPropertiesAsksTheSizeThenMerges) {
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  std::u16string device(u"Office");
  // A mode of 0 asks for the size of the full DEVMODE: 220 public bytes and 16 private ones make
  // 236.
  LONG size = DocumentPropertiesW(nullptr, printer, device.data(), nullptr, nullptr, 0);
  EXPECT_EQ(size, static_cast<LONG>(sizeof(DEVMODEW) + 16));
  EXPECT_TRUE(logged("DrvDocumentPropertySheets Office fMode=0 cbOut=0 in=0 out=0 size=48"));

  std::vector<BYTE> in(size), out(size);
  auto* input = reinterpret_cast<DEVMODEW*>(in.data());
  input->dmSize = sizeof(DEVMODEW);
  input->dmSpecVersion = DM_SPECVERSION;
  // dmFields names the members that count. Only the copies are marked, so the zeros elsewhere in
  // the input are not settings to merge.
  input->dmFields = DM_COPIES;
  input->dmCopies = 7;
  LONG result = DocumentPropertiesW(nullptr, printer, device.data(), reinterpret_cast<DEVMODEW*>(out.data()), input,
                                    DM_IN_BUFFER | DM_OUT_BUFFER);
  EXPECT_EQ(result, 1);  // IDOK
  // fMode 10 is DM_IN_BUFFER (8) with DM_OUT_BUFFER (2), and cbOut is the 236 bytes reported
  // before.
  EXPECT_TRUE(logged("DrvDocumentPropertySheets Office fMode=10 cbOut=236 in=1 out=1 size=48"))
      << ::testing::PrintToString(driver_log());
  auto* output = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(output->dmCopies, 7);
  // The input had neither a device name nor private data, so these come from the driver's own
  // settings while the 7 copies come from the caller.
  EXPECT_EQ(to_utf8(wide_view(output->dmDeviceName)), "Office");
  EXPECT_STREQ(reinterpret_cast<char*>(out.data()) + sizeof(DEVMODEW), "TESTDRV");

  // An output buffer the caller did not give is refused before the driver.
  EXPECT_LT(DocumentPropertiesW(nullptr, printer, device.data(), nullptr, nullptr, DM_OUT_BUFFER), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ClosePrinter(printer);
}

TEST_F(RoutingTest, DocumentPropertiesWithoutAHandleOpensTheNamedPrinter) {
  std::u16string device(u"Office");
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, device.data(), nullptr, nullptr, 0),
            static_cast<LONG>(sizeof(DEVMODEW) + 16));
  std::u16string nowhere(u"Nowhere");
  // Failure is a negative size, so a caller must test the sign before allocating with it.
  EXPECT_LT(DocumentPropertiesW(nullptr, nullptr, nowhere.data(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(RoutingTest, DocumentPropertiesAConvertsTheDevmode) {
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  char device[] = "Office";
  LONG size = DocumentPropertiesA(nullptr, printer, device, nullptr, nullptr, 0);
  // The ANSI structure is 64 bytes shorter, so the size is 156 + 16 = 172 and not the 236 of the
  // wide call.
  EXPECT_EQ(size, static_cast<LONG>(sizeof(DEVMODEA) + 16));
  std::vector<BYTE> in(size), out(size);
  auto* input = reinterpret_cast<DEVMODEA*>(in.data());
  input->dmSize = sizeof(DEVMODEA);
  input->dmSpecVersion = DM_SPECVERSION;
  input->dmFields = DM_COPIES;
  input->dmCopies = 3;
  ASSERT_EQ(DocumentPropertiesA(nullptr, printer, device, reinterpret_cast<DEVMODEA*>(out.data()), input,
                                DM_IN_BUFFER | DM_OUT_BUFFER),
            1);
  auto* output = reinterpret_cast<DEVMODEA*>(out.data());
  EXPECT_STREQ(reinterpret_cast<char*>(output->dmDeviceName), "Office");
  EXPECT_EQ(output->dmSize, sizeof(DEVMODEA));
  EXPECT_EQ(output->dmCopies, 3);
  EXPECT_EQ(output->dmDriverExtra, 16);
  // The private bytes must move with the shorter public part: they start at offset 156 here, where
  // the wide form has them at 220.
  EXPECT_STREQ(reinterpret_cast<char*>(out.data()) + sizeof(DEVMODEA), "TESTDRV");
  ClosePrinter(printer);
}

TEST_F(RoutingTest, DeviceCapabilitiesReachesTheDriver) {
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_COPIES, nullptr, nullptr), 99);
  // 18 is DC_COPIES. The caller gave just a name, yet the driver was passed a printer handle, so
  // the spooler opened the printer for it.
  EXPECT_TRUE(logged("DrvDeviceCapabilities Office 18 output=0 devmode=0 handle=1"));
  DEVMODEW devmode{};
  devmode.dmSize = sizeof devmode;
  devmode.dmFields = DM_COPIES;
  devmode.dmCopies = 4;
  // The answer changes from 99 to 40 once a DEVMODE is given, which shows that it reached the
  // driver.
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_COPIES, nullptr, &devmode), 40);
  ASSERT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_PAPERNAMES, nullptr, nullptr), 2);
  // Paper names come in fixed slots of 64 characters; the call without a buffer above returned how
  // many slots are needed.
  WCHAR names[2][64];
  ASSERT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_PAPERNAMES, &names[0][0], nullptr), 2);
  EXPECT_EQ(to_utf8(wide_view(names[1])), "B\xc3\xa9ta");
  // An answer the driver does not give is -1.
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_BINS, nullptr, nullptr), -1);
  EXPECT_EQ(DeviceCapabilitiesW(u"Nowhere", u"LPT1:", DC_COPIES, nullptr, nullptr), -1);
  // An unknown printer gives the same -1 as an unsupported query, so the last error is what
  // identifies it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(RoutingTest, DeviceCapabilitiesANarrowsNamesThroughTheCodePage) {
  // Slots are 64 bytes here but 128 in the wide form, so each name must be placed anew: the second
  // starts at byte 64.
  char names[2][64];
  ASSERT_EQ(DeviceCapabilitiesA("Office", "LPT1:", DC_PAPERNAMES, &names[0][0], nullptr), 2);
  EXPECT_STREQ(names[0], "Alpha");
  EXPECT_STREQ(names[1], "B\xe9ta");  // code page 1252
  // The size has to be that of the ANSI structure, 156, since that is what an ANSI caller
  // allocates.
  EXPECT_EQ(DeviceCapabilitiesA("Office", "LPT1:", DC_SIZE, nullptr, nullptr), static_cast<int>(sizeof(DEVMODEA)));
}

}  // namespace
