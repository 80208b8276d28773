// The printer's global default DEVMODE (level 8) and each user's own default
// (level 9): a user without the right to administer the printer sets their
// own, DocumentProperties without an input DEVMODE starts from it, another
// user still starts from the printer's default, and the global default
// needs the administer right.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kemaro/base-config.h"
#include "kemaro/platform.h"
#include "spooler-fixture.h"
#include "win/spooler.h"

using namespace spooler_test;

namespace {

// Runs the test as the named user, without administrator standing.
class AsUser {
 public:
  // admin_ is a member, so administrator standing is dropped before the name changes. At the end
  // the name is reset first and the standing restored after it.
  explicit AsUser(std::u16string_view name) : admin_(false) { kemaro::platform::set_user_name(name); }
  ~AsUser() { kemaro::platform::reset_user_name(); }

 private:
  AsAdministrator admin_;
};

std::vector<BYTE> devmode_with_copies(short copies) {
  // The vector starts zeroed, so dmDriverExtra is 0 and no field but the copies is flagged.
  std::vector<BYTE> bytes(sizeof(DEVMODEW));
  auto* devmode = reinterpret_cast<DEVMODEW*>(bytes.data());
  devmode->dmSize = sizeof(DEVMODEW);
  devmode->dmSpecVersion = DM_SPECVERSION;
  devmode->dmFields = DM_COPIES;
  devmode->dmCopies = copies;
  return bytes;
}

// The copies of the DEVMODE GetPrinterW answers at a level of one DEVMODE
// pointer (8 or 9); 0 for a null DEVMODE.
short stored_copies(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  // The first call has no buffer and must fail; it is made for the byte count it leaves in needed.
  EXPECT_FALSE(GetPrinterW(printer, level, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  EXPECT_TRUE(GetPrinterW(printer, level, buffer.data(), needed, &needed));
  // Levels 8 and 9 both hold a single DEVMODE pointer, so one structure reads either. The tests
  // store no DEVMODE with 0 copies, which keeps 0 free to mean none.
  const DEVMODEW* devmode = reinterpret_cast<PRINTER_INFO_9W*>(buffer.data())->pDevMode;
  return devmode ? devmode->dmCopies : 0;
}

// The copies of the DEVMODE a job of the user would start from.
short job_copies(HANDLE printer) {
  std::u16string device(u"Office");
  // Mode 0 asks for the size, which covers the driver's private bytes as well as the DEVMODEW.
  LONG size = DocumentPropertiesW(nullptr, printer, device.data(), nullptr, nullptr, 0);
  EXPECT_GT(size, 0);
  std::vector<BYTE> out(static_cast<size_t>(size));
  // DM_OUT_BUFFER without DM_IN_BUFFER leaves the starting values to the spooler, and that choice
  // is what the callers check.
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, device.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                DM_OUT_BUFFER),
            1);
  return reinterpret_cast<DEVMODEW*>(out.data())->dmCopies;
}

BOOL set_devmode(HANDLE printer, DWORD level, std::vector<BYTE>* devmode) {
  // A null devmode still passes a valid structure, with a null pointer inside: at level 9 this
  // drops the user's default, at level 8 it is refused.
  PRINTER_INFO_9W info{devmode ? reinterpret_cast<DEVMODEW*>(devmode->data()) : nullptr};
  return SetPrinterW(printer, level, reinterpret_cast<LPBYTE>(&info), 0);
}

class UserDevmodeTest : public ::testing::Test {
 protected:
  // Gives each test the test driver and one printer, whose default starts at the driver's 1 copy.
  void SetUp() override {
    install_test_driver();
    add_printer(u"Office", u"LPT1:");
  }
};

TEST_F(UserDevmodeTest, AUsersOwnDefaultIsTheirsAlone) {
  {
    AsUser alice(u"alice");
    HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
    EXPECT_EQ(stored_copies(printer, 9), 0) << "no default of her own yet";
    EXPECT_EQ(stored_copies(printer, 8), 1) << "the driver's default, the printer's";
    EXPECT_EQ(job_copies(printer), 1);

    auto three = devmode_with_copies(3);
    ASSERT_TRUE(set_devmode(printer, 9, &three)) << GetLastError();
    EXPECT_EQ(stored_copies(printer, 9), 3);
    EXPECT_EQ(job_copies(printer), 3) << "DocumentProperties without input starts from her default";
    EXPECT_EQ(stored_copies(printer, 8), 1) << "the printer's default is untouched";

    // An input DEVMODE still wins over her default.
    std::u16string device(u"Office");
    auto five = devmode_with_copies(5);
    // 64 spare bytes are more than the 16 private bytes the test driver adds.
    std::vector<BYTE> out(sizeof(DEVMODEW) + 64);
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer, device.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                  reinterpret_cast<DEVMODEW*>(five.data()), DM_IN_BUFFER | DM_OUT_BUFFER),
              1);
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmCopies, 5);

    // The global default needs the administer right, at level 8 as at 2.
    EXPECT_FALSE(set_devmode(printer, 8, &five));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(stored_copies(printer, 8), 1);
    ClosePrinter(printer);
  }
  {
    // The block before has ended, so its AsUser has reset the name. Alice's 3 copies stay stored
    // meanwhile, and the last block counts on them.
    AsUser bob(u"bob");
    HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
    EXPECT_EQ(stored_copies(printer, 9), 0) << "alice's default is not bob's";
    EXPECT_EQ(job_copies(printer), 1);
    ClosePrinter(printer);
  }
  {
    // Dropping her default brings the printer's back.
    AsUser alice(u"alice");
    HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
    // Her default has outlived both her closed handle and bob's turn.
    EXPECT_EQ(job_copies(printer), 3);
    ASSERT_TRUE(set_devmode(printer, 9, nullptr));
    EXPECT_EQ(stored_copies(printer, 9), 0);
    EXPECT_EQ(job_copies(printer), 1);
    ClosePrinter(printer);
  }
}

TEST_F(UserDevmodeTest, AnAdministratorSetsTheGlobalDefault) {
  AsAdministrator admin;
  HANDLE printer = open_printer(u"Office", PRINTER_ALL_ACCESS);
  auto four = devmode_with_copies(4);
  ASSERT_TRUE(set_devmode(printer, 8, &four));
  EXPECT_EQ(stored_copies(printer, 8), 4);
  // A fixed buffer replaces the size query here; if level 2 needed more than 4096 bytes, the
  // ASSERT below would stop the test.
  std::vector<BYTE> info(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), 4096, &needed));
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode->dmCopies, 4) << "the same DEVMODE as level 2";
  // Level 9 takes the same null as a request to drop the default, so the two levels must be told
  // apart.
  EXPECT_FALSE(set_devmode(printer, 8, nullptr)) << "a printer always has a global default";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ClosePrinter(printer);
}

TEST_F(UserDevmodeTest, ABadDevmodeIsRefusedAndKeepsTheStoredOne) {
  AsUser alice(u"alice");
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  // The stored 2 is the witness: the bad ones carry 9 copies, so a refused DEVMODE that was stored
  // after all would show.
  auto two = devmode_with_copies(2);
  ASSERT_TRUE(set_devmode(printer, 9, &two));
  struct Case {
    const char* what;
    WORD size;
    WORD extra;
  } const cases[] = {
      {"shorter than a DEVMODE's fixed part", 20, 0},
      {"longer than a DEVMODE", sizeof(DEVMODEW) + 2, 0},
      {"driver data beyond any DEVMODE", sizeof(DEVMODEW), 65535},
  };
  for (const Case& c : cases) {
    auto bad = devmode_with_copies(9);
    auto* devmode = reinterpret_cast<DEVMODEW*>(bad.data());
    devmode->dmSize = c.size;
    devmode->dmDriverExtra = c.extra;
    // Grows the buffer past the sizes the DEVMODE claims, so that reading as far as they say stays
    // inside it and only the values are at test. The resize may move the bytes, so devmode must
    // not be used after it; set_devmode takes the address afresh.
    bad.resize(size_t{c.size} + c.extra + sizeof(DEVMODEW));
    EXPECT_FALSE(set_devmode(printer, 9, &bad)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
    EXPECT_EQ(stored_copies(printer, 9), 2) << c.what;
  }
  ClosePrinter(printer);
}

TEST_F(UserDevmodeTest, TheAnsiFormCarriesTheSameDefault) {
  AsUser alice(u"alice");
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  DEVMODEA ansi{};
  std::strcpy(reinterpret_cast<char*>(ansi.dmDeviceName), "Office");
  ansi.dmSize = sizeof(DEVMODEA);
  ansi.dmSpecVersion = DM_SPECVERSION;
  ansi.dmFields = DM_COPIES;
  ansi.dmCopies = 6;
  PRINTER_INFO_9A info{&ansi};
  ASSERT_TRUE(SetPrinterA(printer, 9, reinterpret_cast<LPBYTE>(&info), 0));
  // Set through the ANSI call and read through the wide one, which shows that both forms share one
  // stored default.
  EXPECT_EQ(stored_copies(printer, 9), 6);
  DWORD needed = 0;
  std::vector<BYTE> buffer(4096);
  ASSERT_TRUE(GetPrinterA(printer, 9, buffer.data(), 4096, &needed));
  const DEVMODEA* back = reinterpret_cast<PRINTER_INFO_9A*>(buffer.data())->pDevMode;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->dmCopies, 6);
  // The name has gone from ANSI into the store and back.
  EXPECT_STREQ(reinterpret_cast<const char*>(back->dmDeviceName), "Office");
  ClosePrinter(printer);
}

}  // namespace
