// SetupAPI, device paths, pipes and control codes over the device directory
// of the data root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kemaro/base-config.h"
#include "kemaro/platform.h"
#include "kemaro/usb-config.h"
#include "registry/registry-system.h"
#include "windows.h"
#include "win/registry.h"
#include "win/setupapi.h"
#include "win/usbprint.h"

namespace fs = std::filesystem;
using kemaro::platform::data_root;

namespace {

// In lower case, as the interface paths carry them.
const char* const kPrinterGuidText = "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
const char* const kDeviceGuidText = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Describes a device by a directory with a device.ini. The lists follow the order of the directory
// names, so the a-, b- and c- prefixes in the tests decide the indices. The stream is a temporary
// and closes at the end of its statement, so the file is complete before a list reads it.
fs::path add_device(const std::string& name, const std::string& lines) {
  fs::path dir = data_root() / "usb" / name;
  fs::create_directories(dir);
  std::ofstream(dir / "device.ini") << lines;
  return dir;
}

// Binary mode keeps the bytes as they are. A file that is not there reads as empty, so a
// comparison with expected content fails instead of the helper.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The standard three: a printer, a composite device whose interface 1 is a
// printer, and a device that is no printer.
void add_standard_devices() {
  add_device("a-printer",
             "vid=0d2f\npid=1001\nserial=ABC123\ndescription=USB Printing Support\nlocation=KP-7010\n"
             "device_id=MFG:Kemaro;MDL:KP-7010;CMD:PCLXL;\n");
  // The empty location line matters: RegistryPropertiesOfEachDevice expects it as a property that
  // exists with size 0.
  add_device("b-composite",
             "vid=0d2f\npid=2002\nserial=MFP9\ninterfaces=2\nprinter_interfaces=1\ndescription=Kemaro MFP\n"
             "location=\ndevice_id=MFG:Kemaro;MDL:MFP-20;\n");
  add_device("c-scanner", "vid=04b8\npid=0101\nserial=S1\nservice=\nprinter_interfaces=\n");
}

// Owns the list handle, so the list is destroyed even when an ASSERT leaves the test early. It
// must not be copied, or two objects would destroy the same handle.
struct DeviceList {
  HDEVINFO set;
  explicit DeviceList(const GUID& guid)
      : set(SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
  ~DeviceList() { SetupDiDestroyDeviceInfoList(set); }
};

// Every interface path of a list, as a caller walks it.
std::vector<std::string> paths_of(const GUID& guid) {
  DeviceList list(guid);
  std::vector<std::string> paths;
  // The loop has no bound of its own: the first index that fails ends it, and that failure must be
  // the end of the list.
  for (DWORD i = 0;; ++i) {
    // Sets cbSize, the first field, and zeroes the rest; the call refuses any other size.
    SP_DEVICE_INTERFACE_DATA data{sizeof data};
    if (!SetupDiEnumDeviceInterfaces(list.set, nullptr, &guid, i, &data)) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
      break;
    }
    DWORD needed = 0;
    // The first of the two usual calls: without a buffer it fails but reports the size to
    // allocate.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(list.set, &data, nullptr, 0, &needed, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<char> buffer(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(list.set, &data, detail, needed, nullptr, nullptr));
    paths.push_back(detail->DevicePath);
  }
  return paths;
}

// Expects the serial in lower case, because paths carry it so: the device with serial ABC123 is
// found under abc123.
std::string printer_path(const std::string& serial_lower) {
  return "\\\\?\\usb#vid_0d2f&pid_1001#" + serial_lower + "#" + kPrinterGuidText;
}

// The two marker texts keep a missing key and a missing value apart in a failed comparison, and
// neither looks like a stored value.
std::string registry_text(const std::string& key, const char* value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<no key>";
  char text[512] = {};
  // Holds back one byte of the zeroed buffer, so the text is terminated even if the stored value
  // is not.
  DWORD size = sizeof text - 1;
  LONG rc = RegQueryValueExA(handle, value, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(handle);
  return rc == ERROR_SUCCESS ? std::string(text) : "<no value>";
}

// Both settings this fixture touches outlive a test, so they are reset after each one. The
// operating system's identity is reset even though just one test changes it.
class UsbDirectory : public ::testing::Test {
 protected:
  // The machine's own USB devices stay out of these lists.
  void SetUp() override { kemaro::platform::set_real_usb_devices(false); }
  void TearDown() override {
    kemaro::platform::reset_os_identity();
    kemaro::platform::reset_real_usb_devices();
  }
};

TEST_F(UsbDirectory, ListsEachClassInDirectoryOrderWithWindowsPaths) {
  add_standard_devices();
  std::vector<std::string> printers = paths_of(GUID_DEVINTERFACE_USBPRINT);
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0], printer_path("abc123"));
  // One interface of a composite device: its parent's id prefix and the
  // interface number make its instance id.
  EXPECT_EQ(printers[1].rfind("\\\\?\\usb#vid_0d2f&pid_2002&mi_01#7&", 0), 0u) << printers[1];
  // The interface number appears twice in the path, as two digits in mi_01 and as four in 0001.
  EXPECT_NE(printers[1].find("&0&0001#" + std::string(kPrinterGuidText)), std::string::npos) << printers[1];

  std::vector<std::string> devices = paths_of(GUID_DEVINTERFACE_USB_DEVICE);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0], "\\\\?\\usb#vid_0d2f&pid_1001#abc123#" + std::string(kDeviceGuidText));
  EXPECT_EQ(devices[1], "\\\\?\\usb#vid_0d2f&pid_2002#mfp9#" + std::string(kDeviceGuidText));
  EXPECT_EQ(devices[2], "\\\\?\\usb#vid_04b8&pid_0101#s1#" + std::string(kDeviceGuidText));

  // The same order every time, and nothing for another class.
  EXPECT_EQ(paths_of(GUID_DEVINTERFACE_USBPRINT), printers);
  GUID other = GUID_DEVINTERFACE_USBPRINT;
  // Flipping one bit makes a class that nobody offers. Its list still opens and simply has no
  // members.
  other.Data1 ^= 1;
  EXPECT_TRUE(paths_of(other).empty());
}

TEST_F(UsbDirectory, InterfaceDetailCallsFollowTheSizeContract) {
  add_standard_devices();
  DeviceList list(GUID_DEVINTERFACE_USBPRINT);
  SP_DEVICE_INTERFACE_DATA data{sizeof data};
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(list.set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &data));
  DWORD needed = 0;
  ASSERT_FALSE(SetupDiGetDeviceInterfaceDetailA(list.set, &data, nullptr, 0, &needed, nullptr));
  // The path starts at offset 4 and has 26 + 6 + 1 + 38 = 71 characters, so 4 + 71 + 1 = 76 bytes
  // are needed.
  ASSERT_EQ(needed, 4 + printer_path("abc123").size() + 1);

  struct Case {
    const char* what;
    DWORD cb_size;
    DWORD buffer_size;
    DWORD devinfo_size;
    bool ok;
    DWORD error;
  };
  // Just one thing is wrong in each failing row, so the error can come from that alone. The right
  // cbSize is 8, because the structure is padded after the path's first character; neither 5 nor
  // the 76 of the whole buffer will do. The 28 is the size SP_DEVINFO_DATA has with a 4-byte
  // Reserved.
  const Case cases[] = {
      {"the detail", 8, needed, sizeof(SP_DEVINFO_DATA), true, 0},
      {"a 32-bit cbSize", 5, needed, sizeof(SP_DEVINFO_DATA), false, ERROR_INVALID_USER_BUFFER},
      {"the whole buffer as cbSize", needed, needed, sizeof(SP_DEVINFO_DATA), false, ERROR_INVALID_USER_BUFFER},
      {"a buffer one short", 8, needed - 1, sizeof(SP_DEVINFO_DATA), false, ERROR_INSUFFICIENT_BUFFER},
      {"a bad SP_DEVINFO_DATA", 8, needed, 28, false, ERROR_INVALID_USER_BUFFER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The 8 spare bytes keep a small overrun inside the vector; the call is told only of
    // buffer_size.
    std::vector<char> buffer(needed + 8);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = c.cb_size;
    SP_DEVINFO_DATA devinfo{};
    devinfo.cbSize = c.devinfo_size;
    BOOL ok = SetupDiGetDeviceInterfaceDetailA(list.set, &data, detail, c.buffer_size, nullptr, &devinfo);
    EXPECT_EQ(ok != FALSE, c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(detail->DevicePath), printer_path("abc123"));
    } else {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  // Four bytes short, so the call must refuse the structure before it looks at the index, which is
  // a valid one.
  SP_DEVICE_INTERFACE_DATA wrong{sizeof wrong - 4};
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(list.set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  // No open handle has this value, so the lookup fails before anything is closed.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(reinterpret_cast<HDEVINFO>(0x1234)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(UsbDirectory, RegistryPropertiesOfEachDevice) {
  add_standard_devices();
  DeviceList list(GUID_DEVINTERFACE_USBPRINT);
  // Gets a device's SP_DEVINFO_DATA as a caller would: enumerate, ask for the size, then fetch the
  // detail along with the device. The result holds a position in this list and is of no use with
  // another.
  auto devinfo_of = [&](DWORD index) {
    SP_DEVICE_INTERFACE_DATA data{sizeof data};
    EXPECT_TRUE(SetupDiEnumDeviceInterfaces(list.set, nullptr, &GUID_DEVINTERFACE_USBPRINT, index, &data));
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailA(list.set, &data, nullptr, 0, &needed, nullptr);
    std::vector<char> buffer(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = sizeof *detail;
    SP_DEVINFO_DATA devinfo{sizeof devinfo};
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(list.set, &data, detail, needed, nullptr, &devinfo));
    return devinfo;
  };
  struct Case {
    DWORD index;
    DWORD property;
    bool ok;
    std::string text;  // with ok
    DWORD size;        // reported size
  };
  // Sizes include the terminator: the 20 characters of the description report 21 and "usbprint"
  // reports 9. The first device's file names no service, so that row also checks the default. The
  // friendly name stands for a property the layer does not provide.
  const Case cases[] = {
      {0, SPDRP_DEVICEDESC, true, "USB Printing Support", 21},
      {0, SPDRP_SERVICE, true, "usbprint", 9},
      {0, SPDRP_LOCATION_INFORMATION, true, "KP-7010", 8},
      {1, SPDRP_LOCATION_INFORMATION, true, "", 0},  // present, size 0
      {1, SPDRP_FRIENDLYNAME, false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.property));
    SP_DEVINFO_DATA devinfo = devinfo_of(c.index);
    // The starting values differ from the expected ones, so an output that the call leaves unset
    // is noticed.
    char text[256] = "untouched";
    DWORD size = 77, type = 0;
    BOOL ok = SetupDiGetDeviceRegistryPropertyA(list.set, &devinfo, c.property, &type, reinterpret_cast<BYTE*>(text),
                                                sizeof text, &size);
    EXPECT_EQ(ok != FALSE, c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
      continue;
    }
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // With size 0 the call copies nothing and the buffer keeps its old text, so there is nothing
    // to compare.
    if (c.size) {
      EXPECT_EQ(std::string(text), c.text);
    }
    // A buffer that is too short reports the size.
    if (c.size > 1) {
      DWORD needed = 0;
      EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(list.set, &devinfo, c.property, nullptr,
                                                     reinterpret_cast<BYTE*>(text), c.size - 1, &needed));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      EXPECT_EQ(needed, c.size);
    }
  }
}

TEST_F(UsbDirectory, DeviceWhosePathCannotBeReadFailsItsDetail) {
  add_device("a-broken", "vid=0d2f\npid=1001\nserial=X1\nfail_detail=1\n");
  DeviceList list(GUID_DEVINTERFACE_USBPRINT);
  SP_DEVICE_INTERFACE_DATA data{sizeof data};
  // The device is listed like any other; only the detail call fails.
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(list.set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &data));
  DWORD needed = 0;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(list.set, &data, nullptr, 0, &needed, nullptr));
  // A caller takes ERROR_INSUFFICIENT_BUFFER as the normal answer to a size query and would go on
  // to allocate, so the failure has to be a different error.
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(UsbDirectory, ListingWritesThePlugAndPlayEntries) {
  add_standard_devices();
  // Making the list is what writes the registry entries, so it must come before the lookups below.
  std::vector<std::string> printers = paths_of(GUID_DEVINTERFACE_USBPRINT);
  ASSERT_EQ(printers.size(), 2u);
  const std::string usb = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
  EXPECT_EQ(registry_text(usb + "VID_0D2F&PID_1001\\ABC123\\Device Parameters", "SymbolicName"),
            "\\??\\USB#VID_0D2F&PID_1001#ABC123#" + std::string(kDeviceGuidText));
  // The composite device's prefix is the one its interface's path carries.
  std::string prefix = registry_text(usb + "VID_0D2F&PID_2002\\MFP9", "ParentIdPrefix");
  EXPECT_NE(printers[1].find("#" + prefix + "&0001#"), std::string::npos) << prefix << " " << printers[1];
  EXPECT_EQ(registry_text(usb + "VID_0D2F&PID_2002&MI_01\\" + prefix + "&0001", "Service"), "usbprint");
  // This branch belongs to the Windows 98 identity set below and must not exist before that.
  EXPECT_EQ(registry_text("Enum\\USB\\VID_0D2F&PID_1001\\ABC123", "SymbolicName"), "<no key>");

  // Platform 1 with version 4.10 is how Windows 98 identifies itself.
  kemaro::platform::OsIdentity windows98;
  windows98.major = 4;
  windows98.minor = 10;
  windows98.platform_id = 1;
  kemaro::platform::set_os_identity(windows98);
  // Called only for its effect on the registry, so the paths are dropped. The new identity takes
  // effect with this new listing, which writes the other branch with its own form of the name.
  paths_of(GUID_DEVINTERFACE_USB_DEVICE);
  EXPECT_EQ(registry_text("Enum\\USB\\VID_0D2F&PID_1001\\ABC123", "SymbolicName"),
            "\\DosDevices\\usb#vid_0d2f&pid_1001#abc123#" + std::string(kDeviceGuidText));
}

class UsbPipe : public UsbDirectory {
 protected:
  // Overlapped unless told otherwise, to suit the pipe tests; those that send control codes
  // without an OVERLAPPED pass 0.
  HANDLE open(const std::string& path, DWORD flags = FILE_FLAG_OVERLAPPED) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
  }
};

TEST_F(UsbPipe, OverlappedWritesCompleteThroughTheEventAndAreRecorded) {
  // The faults go by the number of the write, from 1: the second is cut short and the third fails.
  fs::path dir = add_device("a-printer", "vid=0d2f\npid=1001\nserial=ABC123\nshort_write=2\nfail_write=3\n");
  HANDLE pipe = open(printer_path("abc123") + "\\PIPE01");
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // An auto-reset event: each successful wait clears it, so the next write can use it again
  // without a ResetEvent.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  struct Case {
    std::string data;
    BOOL result_ok;
    DWORD transferred;
    DWORD error;
  };
  // The second write offers 12 bytes and completes with 6, which is still a success. The fourth
  // shows that the pipe goes on working after the failed third.
  const Case cases[] = {
      {"first piece", TRUE, 11, 0},
      {"second piece", TRUE, 6, 0},  // completes short
      {"third", FALSE, 0, ERROR_GEN_FAILURE},
      {"fourth", TRUE, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    BOOL started = WriteFile(pipe, c.data.data(), static_cast<DWORD>(c.data.size()), nullptr, &overlapped);
    // The write may finish at once or stay pending. Both are right, and either way the event must
    // be signalled.
    if (!started) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    DWORD transferred = 99;
    // Asks without waiting, since the event has already told that the write is over.
    BOOL ok = GetOverlappedResult(pipe, &overlapped, &transferred, FALSE);
    EXPECT_EQ(ok, c.result_ok);
    if (ok) {
      EXPECT_EQ(transferred, c.transferred);
    } else {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  CloseHandle(event);
  CloseHandle(pipe);
  // The log keeps the length offered, the pipe file the bytes taken. So the short write appears as
  // 12 here but adds only "second" to the file, and the failed one appears in neither.
  EXPECT_EQ(lines_of(dir / "writes.log"), (std::vector<std::string>{"11", "12", "6"}));
  EXPECT_EQ(read_file(dir / "pipe.bin"), "first piecesecondfourth");
}

TEST_F(UsbPipe, ControlCodesOfThePrintingClass) {
  fs::path dir = add_device("a-printer", "vid=0d2f\npid=1001\nserial=ABC123\ndevice_id=MFG:Kemaro;MDL:KP-7010;\n");
  // Opened without the overlapped flag, so each control call below finishes before it returns and
  // needs no event.
  HANDLE device = open(printer_path("abc123"), 0);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  BYTE reply[512] = {};
  DWORD got = 0;
  ASSERT_TRUE(DeviceIoControl(device, IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, reply, sizeof reply, &got, nullptr));
  std::string id = "MFG:Kemaro;MDL:KP-7010;";
  // The reply starts with a two-byte length, high byte first, which counts itself: 23 characters
  // give 25, so the bytes are 0 and 25.
  ASSERT_EQ(got, id.size() + 2);
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(reply[1], id.size() + 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 2), id.size()), id);

  PAR_DEVICE_ID_SIZE_INFORMATION size{};
  ASSERT_TRUE(DeviceIoControl(device, IOCTL_PAR_QUERY_DEVICE_ID_SIZE, nullptr, 0, &size, sizeof size, &got, nullptr));
  // This pair of codes deals in plain text: the size counts the closing zero but no length bytes,
  // 23 + 1 = 24.
  EXPECT_EQ(size.DeviceIdSize, id.size() + 1);
  char text[64] = {};
  ASSERT_TRUE(DeviceIoControl(device, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, 0, text, size.DeviceIdSize, &got, nullptr));
  EXPECT_EQ(std::string(text), id);
  // One byte less leaves no room for the closing zero, and the call fails instead of cutting the
  // text.
  EXPECT_FALSE(DeviceIoControl(device, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, 0, text, size.DeviceIdSize - 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // The vendor command: request, value with its high byte first, data.
  BYTE command[] = {0x10, 0x12, 0x34, 'S', 'I', 'Z', 'E', '=', 'A', 0};
  ASSERT_TRUE(DeviceIoControl(device, IOCTL_USBPRINT_VENDOR_SET_COMMAND, command, sizeof command, nullptr, 0, &got,
                              nullptr));
  EXPECT_EQ(lines_of(dir / "vendor.log"), (std::vector<std::string>{"10 1234 53495a453d4100"}));
  // Two bytes cannot hold the request and its two-byte value, which come before any data.
  EXPECT_FALSE(DeviceIoControl(device, IOCTL_USBPRINT_VENDOR_SET_COMMAND, command, 2, nullptr, 0, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(DeviceIoControl(device, 0x220000, nullptr, 0, nullptr, 0, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  // The device path itself has no pipe.
  EXPECT_FALSE(WriteFile(device, "x", 1, &got, nullptr));
  CloseHandle(device);

  // A plain file answers no control code.
  HANDLE file = CreateFileA("c:\\plain.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeviceIoControl(file, IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, reply, sizeof reply, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  CloseHandle(file);
}

TEST_F(UsbPipe, OverlappedVendorCommandCompletesThroughTheEvent) {
  fs::path dir = add_device("a-printer", "vid=0d2f\npid=1001\nserial=ABC123\n");
  HANDLE pipe = open(printer_path("abc123") + "\\PIPE01");
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // A zero value is logged with all four digits, and the character '1' as 31.
  BYTE command[] = {0x10, 0, 0, 'S', 'I', 'Z', 'E', '=', '1', 0};
  BYTE answer[256];
  DWORD got = 0;
  BOOL started = DeviceIoControl(pipe, IOCTL_USBPRINT_VENDOR_SET_COMMAND, command, sizeof command, answer,
                                 sizeof answer, &got, &overlapped);
  // As with writes, the command may complete at once or stay pending; the event is signalled in
  // both cases.
  if (!started) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  ASSERT_EQ(WaitForSingleObject(overlapped.hEvent, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(pipe, &overlapped, &got, FALSE));
  EXPECT_EQ(lines_of(dir / "vendor.log"), (std::vector<std::string>{"10 0000 53495a453d3100"}));
  CloseHandle(overlapped.hEvent);
  CloseHandle(pipe);
}

TEST_F(UsbPipe, DeviceIdIsBoundedByWhatCameAndCutAtItsZero) {
  // The device claims an id of 4,000 bytes but supplies six characters.
  add_device("a-printer", "vid=0d2f\npid=1001\nserial=ABC123\ndevice_id=MDL:X;\ndevice_id_length=4000\n");
  HANDLE device = open(printer_path("abc123"), 0);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  PAR_DEVICE_ID_SIZE_INFORMATION size{};
  DWORD got = 0;
  ASSERT_TRUE(DeviceIoControl(device, IOCTL_PAR_QUERY_DEVICE_ID_SIZE, nullptr, 0, &size, sizeof size, &got, nullptr));
  EXPECT_EQ(size.DeviceIdSize, 7u);  // "MDL:X;" and its zero, not 4,000
  CloseHandle(device);
}

TEST_F(UsbPipe, OpensThatFail) {
  // With fail_pipe the device path still opens and only its pipe does not; with fail_open the
  // device itself refuses. The first two rows and the access-denied row rest on this difference.
  add_device("a-printer", "vid=0d2f\npid=1001\nserial=ABC123\nfail_pipe=1\n");
  add_device("b-busy", "vid=0d2f\npid=1002\nserial=B\nfail_open=1\n");
  struct Case {
    std::string path;
    DWORD error;  // 0: opens
  };
  const Case cases[] = {
      {printer_path("abc123"), 0},
      {printer_path("abc123") + "\\PIPE01", ERROR_FILE_NOT_FOUND},
      {printer_path("abc123") + "\\NOPIPE", ERROR_FILE_NOT_FOUND},
      {printer_path("other"), ERROR_FILE_NOT_FOUND},
      {"\\\\?\\usb#vid_0d2f&pid_1002#b#" + std::string(kPrinterGuidText), ERROR_ACCESS_DENIED},
      // The path matches without regard to case, as Windows' does.
      {"\\\\?\\USB#VID_0D2F&PID_1001#ABC123#" + std::string(kPrinterGuidText), 0},
  };
  // A missing device and a missing pipe both give ERROR_FILE_NOT_FOUND, so the error alone does
  // not tell a caller which part of the path was wrong.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HANDLE handle = CreateFileA(c.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (!c.error) {
      EXPECT_NE(handle, INVALID_HANDLE_VALUE);
      CloseHandle(handle);
      continue;
    }
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
