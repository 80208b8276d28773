// Both USB update libraries against a printer umockdev plays, through libusb:
// listing, identification, the vendor command, the firmware pieces on the
// bulk pipe and the device id.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "emulated-printer.h"
#include "usbflash-library.h"

using kemaro::testing::EmulatedPrinter;
using kemaro::testing::EmulatedPrinterSpec;
using namespace usbflash_testing;

namespace {

class EmulatedUpdate : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    // Failing here skips the test body, so nothing is tried on the bus without the preloaded
    // library.
    ASSERT_TRUE(EmulatedPrinter::available()) << "run with LD_PRELOAD=libumockdev-preload.so.0";
    RunOn(GetParam());
    library.load(GetParam().library);
  }
  void TearDown() override { kemaro::platform::reset_os_identity(); }
  Library library;
};

TEST_P(EmulatedUpdate, FirmwareGoesToThePrinterInPieces) {
  EmulatedPrinter printer;
  EmulatedPrinterSpec other;  // a second printer of another model
  other.pid = 0x1005;
  other.serial = "KP9000B2";
  other.product = "Kemaro KP-9000";
  other.device_id = "MFG:Kemaro;MDL:KP-9000;";
  other.address = 3;
  other.port = "2";
  printer.add(other);

  // Windows 7 names it by the 1284 id's model, Windows 98 by its
  // description (the product string); 98 takes the serial from the registry.
  const bool w98 = GetParam().windows_9x;
  std::string name = w98 ? "Kemaro KP-7010" : "KP-7010 PCL XL";
  std::string serial = w98 ? "KP7010A1" : "kp7010a1";
  // The text is part of the printer's name on both variants and not of the second printer's, so
  // exactly one device may come back.
  Listing listing = List(library, {"KP-7010"});
  ASSERT_EQ(listing.result, 0);
  ASSERT_EQ(listing.devices, (std::vector<std::pair<std::string, std::string>>{{name, serial}}));

  UsbOpenTarget target{name.c_str(), serial.c_str()};
  TransportHandle* handle = nullptr;
  ASSERT_EQ(library.Open(1, &target, &handle), 0);
  DWORD size = 2500;
  EXPECT_TRUE(library.Start(handle, &size));
  std::vector<BYTE> data(2500);
  // 251 is prime and divides neither 256 nor 1024, so neighbouring pieces differ and a swapped or
  // repeated one would show in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i % 251);
  DWORD written = 0;
  EXPECT_EQ(library.Write(handle, data.data(), 2500, &written), 0);
  EXPECT_EQ(written, 2500u);
  char id[256] = {};
  EXPECT_TRUE(library.GetId(handle, id, sizeof id));
  EXPECT_STREQ(id, EmulatedPrinterSpec{}.device_id.c_str());
  EXPECT_EQ(library.Close(handle), 0);

  std::vector<size_t> pieces;
  for (const auto& write : printer.bulk_writes()) {
    EXPECT_EQ(write.endpoint, 0x01);
    pieces.push_back(write.data.size());
  }
  std::vector<size_t> expected;
  // For 2500 bytes this gives 1024, 1024, 452 or nine times 256 and then 196.
  for (DWORD left = 2500; left; left -= std::min(left, GetParam().piece)) expected.push_back(std::min(left, GetParam().piece));
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(printer.pipe_bytes(), data);

  bool vendor_seen = false;
  for (const auto& control : printer.controls()) {
    // 0x41 is a vendor request to an interface, from host to device. Other control transfers, such
    // as reading the device id, are passed over.
    if (control.request_type != 0x41) continue;
    vendor_seen = true;
    // The size 2500 is 9C4 in hex. The expected text is 9 bytes long for 8 characters, because the
    // terminating zero is sent as well.
    EXPECT_EQ(control.request, 0x10);
    EXPECT_EQ(control.value, 0);
    EXPECT_EQ(std::string(control.data.begin(), control.data.end()), std::string("SIZE=9C4", 9));
  }
  // Without this the loop would pass even if no vendor request had been sent.
  EXPECT_TRUE(vendor_seen);
}

TEST_P(EmulatedUpdate, PipeFaultsAndACancelOnTheBus) {
  const DWORD piece = GetParam().piece;
  const bool w98 = GetParam().windows_9x;
  struct Case {
    const char* what;
    // A pointer to the spec's field lets one loop set a different fault in each case.
    int EmulatedPrinterSpec::*fault;
    int result;
    DWORD written;
  };
  // All three faults strike the second transfer, so only the first piece is counted, even where
  // part of the second went out.
  const Case cases[] = {
      {"a stalled second write", &EmulatedPrinterSpec::fail_bulk_write, 4, piece},
      {"a short second write", &EmulatedPrinterSpec::short_bulk_write, 4, piece},
      {"a cancel while the second write waits", &EmulatedPrinterSpec::hold_bulk_write, 2, piece},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmulatedPrinterSpec spec;
    spec.*c.fault = 2;
    EmulatedPrinter printer(spec);
    std::string name = w98 ? "Kemaro KP-7010" : "KP-7010 PCL XL";
    std::string serial = w98 ? "KP7010A1" : "kp7010a1";
    UsbOpenTarget target{name.c_str(), serial.c_str()};
    TransportHandle* handle = nullptr;
    ASSERT_EQ(library.Open(1, &target, &handle), 0);
    std::vector<BYTE> data(3 * piece, 0x5A);
    // A start value that no case expects shows that Write sets the count.
    DWORD written = 99;
    int result = -1;
    std::thread writer([&] { result = library.Write(handle, data.data(), static_cast<DWORD>(data.size()), &written); });
    // Only the held write needs help to finish; the other two return by themselves. The cancel
    // waits until the printer really holds the transfer, so it cannot come before the second
    // piece.
    if (c.result == 2) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!printer.holding() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Not an ASSERT, because leaving before the join would destroy a running thread and end the
      // process.
      EXPECT_TRUE(printer.holding());
      EXPECT_EQ(library.Cancel(handle), 0);
    }
    writer.join();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(library.Close(handle), 0);  // also takes back the abandoned write
    // Close must not leave a transfer waiting on the printer.
    EXPECT_FALSE(printer.holding());
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, EmulatedUpdate, ::testing::ValuesIn(kVariants), VariantName);

}  // namespace
