// The transports against real peers: a raw-port printer on loopback, the
// parallel port as a configured device node, the USB library beside the
// program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kemaro/base-config.h"
#include "kemaro/usb-config.h"
#include "kemaro/testing.h"
#include "romflash-test-support.h"
#include "tcp-printer.h"
#include "transports.h"

namespace fs = std::filesystem;
using namespace romflash;
using romflash::testing::TcpPrinter;
using romflash::testing::TcpPrinterBehaviour;

namespace {

// The first term alone would repeat after 256 bytes; the second shifts it by one for each further
// 977, so a lost, doubled or swapped block shows in a comparison. Byte 0 is 0, but byte 1024 is 1:
// 1024 * 131 is a multiple of 256, and 1024 / 977 is 1.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return s;
}

class RomflashTransportTest : public ::testing::Test {
 protected:
  // The transports, the OS identity, the environment and the USB setting belong to the process,
  // not to the test object. TearDown undoes them even when an ASSERT has left the test early.
  void SetUp() override { ResetTransportsForTesting(); }
  void TearDown() override {
    ResetTransportsForTesting();
    kemaro::platform::reset_os_identity();
    unsetenv("KEMARO_DEVICE_LPT1");
    kemaro::platform::reset_real_usb_devices();
  }
  // Opens, writes `data` in one call, closes; answers the write's code.
  int send_tcp(const std::string& address, const std::string& data, DWORD* written, int* open_code = nullptr) {
    SendTargetPair target{"Vosk", address.c_str()};
    TransportHandlePtr handle = nullptr;
    int code = TransportOpen(kTransportNetwork, &target, &handle);
    // Stored before the early return, because a failed open and a failed write can give the same
    // code and callers tell them apart by this value. After a failed open `written` keeps what the
    // caller put in.
    if (open_code) *open_code = code;
    if (code != kTransferOk) return code;
    code = TransportWrite(handle, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), written);
    TransportClose(handle);
    return code;
  }
};

TEST_F(RomflashTransportTest, AvailableMethodsFollowTheWindowsVersion) {
  struct Case {
    DWORD major, minor;
    uint32_t available;
  };
  const Case cases[] = {
      {5, 1, 7},   // XP: the 2000 library
      {6, 1, 7},
      {4, 10, 7},  // 98: the 9x library
      {4, 0, 5},   // 95: never USB
      {10, 0, 5},  // unknown: no USB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    ResetTransportsForTesting();
    kemaro::platform::OsIdentity os;
    os.major = c.major;
    os.minor = c.minor;
    kemaro::platform::set_os_identity(os);
    EXPECT_EQ(InitTransports(7), c.available);
  }
  // With just the network asked for, the parallel row stays unfilled, which the calls below depend
  // on.
  ResetTransportsForTesting();
  EXPECT_EQ(InitTransports(kMethodNetwork), kMethodNetwork);
  // Rows not filled answer "invalid argument" without a call.
  SendTargetPair target{"", ""};
  // Starts non-null, so that the null check proves that a refused open clears the handle.
  TransportHandlePtr handle = reinterpret_cast<TransportHandlePtr>(1);
  EXPECT_EQ(TransportOpen(kTransportParallel, &target, &handle), kTransferInvalidArgument);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(TransportOpen(3, &target, &handle), kTransferInvalidArgument);
  EXPECT_EQ(TransportWrite(nullptr, nullptr, 0, nullptr), kTransferInvalidArgument);
}

TEST_F(RomflashTransportTest, NetworkSendsEveryByteToTheRawPort) {
  ASSERT_EQ(InitTransports(kMethodNetwork), kMethodNetwork);
  TcpPrinterBehaviour slow;
  slow.read_delay_ms = 5;
  slow.read_size = 4096;
  slow.receive_buffer = 8192;
  // 300000 bytes are over 36 times the slow printer's 8192-byte receive buffer, so the write must
  // cope with a peer that drains the connection in small pieces.
  for (TcpPrinterBehaviour behaviour : {TcpPrinterBehaviour{}, slow}) {
    TcpPrinter printer(behaviour);
    ASSERT_FALSE(printer.address().empty());
    std::string data = pattern(300000);
    DWORD written = 0;
    EXPECT_EQ(send_tcp(printer.address(), data, &written), kTransferOk);
    EXPECT_EQ(written, data.size());
    // A finished write means only that the system took the bytes, so the test waits up to 10 s for
    // the whole job before it reads jobs().
    ASSERT_TRUE(printer.wait_jobs(1, 10000));
    EXPECT_TRUE(printer.jobs()[0] == data);
  }
}

TEST_F(RomflashTransportTest, NetworkFailures) {
  ASSERT_EQ(InitTransports(kMethodNetwork), kMethodNetwork);
  DWORD written = 0;
  int open = 0;
  // Not a dotted address: fails at once, without connecting.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(send_tcp("192.168.0.300", "x", &written, &open), kTransferFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // Nobody listens: the open fails.
  EXPECT_EQ(send_tcp(TcpPrinter::refusing_address(), "x", &written, &open), kTransferFailed);
  EXPECT_EQ(open, kTransferFailed);
  // The printer resets the connection while the data is on its way.
  TcpPrinterBehaviour reset;
  reset.reset_after = 100000;
  reset.read_size = 4096;
  reset.receive_buffer = 8192;
  TcpPrinter printer(reset);
  // 8 MiB is far more than the small buffers take in, so the write is still busy when the reset
  // comes; a short text could be accepted whole before it. How much counts as written depends on
  // timing, hence just an upper bound.
  EXPECT_EQ(send_tcp(printer.address(), pattern(8 << 20), &written, &open), kTransferFailed);
  EXPECT_EQ(open, kTransferOk);
  EXPECT_LT(written, 8u << 20);
}

TEST_F(RomflashTransportTest, NetworkCancel) {
  ASSERT_EQ(InitTransports(kMethodNetwork), kMethodNetwork);
  TcpPrinterBehaviour slow;
  slow.read_delay_ms = 20;
  slow.read_size = 1024;
  slow.receive_buffer = 4096;
  TcpPrinter printer(slow);
  SendTargetPair target{"Vosk", printer.address().c_str()};
  TransportHandlePtr handle = nullptr;
  ASSERT_EQ(TransportOpen(kTransportNetwork, &target, &handle), kTransferOk);
  std::string data = pattern(16 << 20);
  DWORD written = 0;
  // TransportWrite blocks this thread, so the cancel comes from a second one on the same handle.
  // 16 MiB read in 1024-byte pieces are far from through after 200 ms.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TransportCancel(handle);
  });
  EXPECT_EQ(TransportWrite(handle, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), &written),
            kTransferCancelled);
  // Joined before the handle is closed, so that the cancel cannot reach a closed handle.
  canceller.join();
  EXPECT_LT(written, data.size());
  // Once cancelled, a write sends nothing.
  DWORD more = 7;
  EXPECT_EQ(TransportWrite(handle, reinterpret_cast<const BYTE*>(data.data()), 10, &more), kTransferCancelled);
  // `more` began as 7, so the refused write itself set the 0.
  EXPECT_EQ(more, 0u);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TransportClose(handle), kTransferOk);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kClosePauseMs));
}

TEST_F(RomflashTransportTest, ParallelPortIsTheConfiguredNode) {
  ASSERT_EQ(InitTransports(kMethodParallel), kMethodParallel);
  SendTargetPair target{"", ""};
  TransportHandlePtr handle = nullptr;
  // Not configured: no port.
  EXPECT_EQ(TransportOpen(kTransportParallel, &target, &handle), kTransferFailed);
  EXPECT_EQ(handle, nullptr);

  fs::path node = kemaro::testing::test_root() / "lpt1.out";
  // Set after InitTransports, so the variable must be looked up when the port is opened, not when
  // the transports are set up.
  setenv("KEMARO_DEVICE_LPT1", node.c_str(), 1);
  ASSERT_EQ(TransportOpen(kTransportParallel, &target, &handle), kTransferOk);
  std::string data = pattern(200000);
  DWORD written = 0;
  EXPECT_EQ(TransportWrite(handle, reinterpret_cast<const BYTE*>(data.data()), 131072, &written), kTransferOk);
  EXPECT_EQ(written, 131072u);
  // The remaining 68928 bytes must follow where the first write ended.
  EXPECT_EQ(TransportWrite(handle, reinterpret_cast<const BYTE*>(data.data()) + 131072, 200000 - 131072, &written),
            kTransferOk);
  EXPECT_EQ(TransportWrite(handle, nullptr, 5, &written), kTransferInvalidArgument);
  // The cancel stops further writes but leaves the handle to be closed. The node ends up holding
  // exactly `data`, so neither the null write nor the cancelled one added a byte.
  TransportCancel(handle);
  EXPECT_EQ(TransportWrite(handle, reinterpret_cast<const BYTE*>(data.data()), 5, &written), kTransferCancelled);
  EXPECT_EQ(TransportClose(handle), kTransferOk);
  EXPECT_TRUE(romflash::testing::read_file(node) == data);
}

TEST_F(RomflashTransportTest, UsbLibraryBesideTheProgramListsAndSends) {
  fs::path usb = kemaro::testing::test_root() / "usb" / "printer";
  fs::create_directories(usb);
  romflash::testing::write_file(usb / "device.ini",
                                "vid=0d2f\npid=1001\nserial=SER123\ndescription=USB Printing Support\n"
                                "location=Vosk Laser Printer 4800qx\ndevice_id=MFG:Vosk;MDL:Vosk Laser Printer 4800qx;\n");
  // Keeps printers really plugged into the machine out of the list, which must hold one entry.
  kemaro::platform::set_real_usb_devices(false);
  ASSERT_EQ(InitTransports(kMethodUsb), kMethodUsb);
  ModelNameNode model{};
  std::snprintf(model.name, sizeof model.name, "4800qx");
  PrinterInfoRecord* records = nullptr;
  int count = 0;
  ASSERT_EQ(UsbEnumPrinters(1, 1, &model, &records, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STRCASEEQ(records[0].second, "SER123");
  SendTargetPair target{records[0].name, records[0].second};
  TransportHandlePtr handle = nullptr;
  ASSERT_EQ(TransportOpen(kTransportUsb, &target, &handle), kTransferOk);
  // The handle points to an object that begins with the transport type as 32 bits; a change of
  // that layout breaks this cast.
  EXPECT_EQ(*static_cast<int32_t*>(handle), kTransportUsb);
  std::string data = pattern(5000);
  DWORD written = 0;
  EXPECT_EQ(TransportWrite(handle, reinterpret_cast<const BYTE*>(data.data()), 5000, &written), kTransferOk);
  EXPECT_EQ(written, 5000u);
  EXPECT_EQ(TransportClose(handle), kTransferOk);
  // Freed after the transfer, because the target was filled from the record's strings.
  EXPECT_EQ(UsbFreePrinters(records, count), 0);
  EXPECT_TRUE(romflash::testing::read_file(usb / "pipe.bin") == data);
}

}  // namespace
