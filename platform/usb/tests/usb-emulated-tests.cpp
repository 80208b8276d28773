// The libusb path against printers umockdev plays: listing, the 1284 id by
// the printer class's request, the vendor command and the bulk pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulated-printer.h"
#include "windows.h"
#include "win/setupapi.h"
#include "win/usbprint.h"

using kemaro::testing::EmulatedPrinter;
using kemaro::testing::EmulatedPrinterSpec;

namespace {

// Walks the interfaces by index until the enumeration call refuses one, so an empty set gives an
// empty vector. An interface whose detail cannot be read is left out and the walk goes on.
std::vector<std::string> paths_of(const GUID& guid) {
  HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  std::vector<std::string> paths;
  for (DWORD i = 0;; ++i) {
    // The first member, cbSize, must hold the structure's size before the call; the rest is
    // zeroed.
    SP_DEVICE_INTERFACE_DATA data{sizeof data};
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data)) break;
    DWORD needed = 0;
    // Asked with no buffer, this call only reports in needed how many bytes the path takes; the
    // second call fills a buffer of that size.
    SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &needed, nullptr);
    std::vector<char> buffer(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    // cbSize is the size of the fixed structure, not of the whole buffer, which is longer by the
    // path.
    detail->cbSize = sizeof *detail;
    if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, needed, nullptr, nullptr)) paths.push_back(detail->DevicePath);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

HANDLE open(const std::string& path, DWORD flags) {
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

class EmulatedUsb : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on without the preload
  // library.
  void SetUp() override {
    ASSERT_TRUE(EmulatedPrinter::available()) << "run with LD_PRELOAD=libumockdev-preload.so.0";
  }
};

// The path the default spec must yield: vendor, product and serial number in lower case, then the
// printer interface class GUID. Tests that change the spec cannot use it.
const std::string kPrinterPath = "\\\\?\\usb#vid_0d2f&pid_1001#kp7010a1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

TEST_F(EmulatedUsb, PrinterIsListedByItsSerialNumber) {
  EmulatedPrinter printer;
  EXPECT_EQ(paths_of(GUID_DEVINTERFACE_USBPRINT), std::vector<std::string>{kPrinterPath});
  EXPECT_EQ(paths_of(GUID_DEVINTERFACE_USB_DEVICE),
            std::vector<std::string>{"\\\\?\\usb#vid_0d2f&pid_1001#kp7010a1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"});
}

TEST_F(EmulatedUsb, CompositeDeviceListsItsPrinterInterfaceOnly) {
  EmulatedPrinterSpec spec;
  spec.pid = 0x2002;
  // Each triple is class, subclass and protocol. Class 7 is the printer, and being second makes it
  // interface 1, hence mi_01 in the path below.
  spec.interfaces = {{8, 6, 0x50}, {7, 1, 2}};  // a card reader, then the printer
  EmulatedPrinter printer(spec);
  std::vector<std::string> paths = paths_of(GUID_DEVINTERFACE_USBPRINT);
  ASSERT_EQ(paths.size(), 1u);
  // rfind with position 0 can only match at the start, so this is a prefix test; the rest of the
  // instance id is generated and stays unchecked.
  EXPECT_EQ(paths[0].rfind("\\\\?\\usb#vid_0d2f&pid_2002&mi_01#7&", 0), 0u) << paths[0];

  HANDLE pipe = open(paths[0] + "\\PIPE01", 0);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(pipe, "@PJL\r\n", 6, &written, nullptr));
  CloseHandle(pipe);
  auto writes = printer.bulk_writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].endpoint, 0x03);  // interface 1's bulk OUT endpoint
}

TEST_F(EmulatedUsb, DeviceIdComesFromTheClassRequest) {
  EmulatedPrinter printer;
  HANDLE device = open(kPrinterPath, 0);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  BYTE reply[512] = {};
  DWORD got = 0;
  ASSERT_TRUE(DeviceIoControl(device, IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, reply, sizeof reply, &got, nullptr));
  std::string id = EmulatedPrinterSpec{}.device_id;
  // The reply is two length bytes followed by the id, and the length counts those two bytes as
  // well.
  ASSERT_EQ(got, id.size() + 2);
  // The length is sent high byte first.
  EXPECT_EQ((reply[0] << 8) | reply[1], static_cast<int>(id.size() + 2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 2), id.size()), id);
  CloseHandle(device);
  auto controls = printer.controls();
  ASSERT_EQ(controls.size(), 1u);
  // 0xA1 is device to host, class request, addressed to an interface; request 0 of the printer
  // class is GET_DEVICE_ID.
  EXPECT_EQ(controls[0].request_type, 0xA1);
  EXPECT_EQ(controls[0].request, 0);
  EXPECT_EQ(controls[0].index, 0x0000);  // interface 0, alternate setting 0
}

TEST_F(EmulatedUsb, VendorCommandAndOverlappedPipeWrites) {
  EmulatedPrinter printer;
  HANDLE pipe = open(kPrinterPath + "\\PIPE01", FILE_FLAG_OVERLAPPED);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  OVERLAPPED overlapped{};
  // An auto-reset event, initially unsignalled: each successful wait clears it, so the same
  // OVERLAPPED serves the vendor command and both writes in turn.
  overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD got = 0;
  // The first byte is the request, the next two the value with the high byte first (0x0002), and
  // the remaining seven the data, closing zero included.
  BYTE command[] = {0x10, 0x00, 0x02, 'S', 'I', 'Z', 'E', '=', '9', 0};
  // An overlapped call may finish at once or return FALSE with ERROR_IO_PENDING; any other error
  // is a failure. Both good outcomes are then collected through the event.
  if (!DeviceIoControl(pipe, IOCTL_USBPRINT_VENDOR_SET_COMMAND, command, sizeof command, nullptr, 0, &got, &overlapped)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  ASSERT_EQ(WaitForSingleObject(overlapped.hEvent, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(pipe, &overlapped, &got, FALSE));

  // Two sizes, so that the check at the end shows that each WriteFile stays one transfer: 1476
  // bytes must arrive as 1024 and 452, neither merged nor split.
  std::vector<std::string> pieces = {std::string(1024, 'a'), std::string(452, 'b')};
  for (const auto& piece : pieces) {
    if (!WriteFile(pipe, piece.data(), static_cast<DWORD>(piece.size()), nullptr, &overlapped)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    ASSERT_EQ(WaitForSingleObject(overlapped.hEvent, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetOverlappedResult(pipe, &overlapped, &got, FALSE));
    EXPECT_EQ(got, piece.size());
  }
  CloseHandle(overlapped.hEvent);
  CloseHandle(pipe);

  auto controls = printer.controls();
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].request_type, 0x41);  // vendor, to the interface
  EXPECT_EQ(controls[0].request, 0x10);
  EXPECT_EQ(controls[0].value, 0x0002);
  EXPECT_EQ(controls[0].index, 0x0000);
  // The explicit length 7 keeps the terminating zero in the expected text, since the device must
  // receive it too.
  EXPECT_EQ(std::string(controls[0].data.begin(), controls[0].data.end()), std::string("SIZE=9", 7));
  auto writes = printer.bulk_writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].endpoint, 0x01);
  EXPECT_EQ(writes[0].data.size(), 1024u);
  EXPECT_EQ(writes[1].data.size(), 452u);
}

TEST_F(EmulatedUsb, UnpluggedPrinterIsGone) {
  {
    // The inner scope ends this printer's life before the next one is created, which plays the
    // unplugging.
    EmulatedPrinter printer;
    ASSERT_EQ(paths_of(GUID_DEVINTERFACE_USBPRINT).size(), 1u);
  }
  EmulatedPrinter other([] {
    EmulatedPrinterSpec spec;
    spec.serial = "";  // none: the instance id comes from the port
    spec.pid = 0x1003;
    return spec;
  }());
  std::vector<std::string> paths = paths_of(GUID_DEVINTERFACE_USBPRINT);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].rfind("\\\\?\\usb#vid_0d2f&pid_1003#5&", 0), 0u) << paths[0];
  // The old path must not open although another printer is present now.
  EXPECT_EQ(open(kPrinterPath, 0), INVALID_HANDLE_VALUE);
}

}  // namespace
