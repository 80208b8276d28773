// Both USB update libraries against printers of the device directory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kemaro/platform.h"
#include "kemaro/usb-config.h"
#include "usbflash-library.h"

namespace fs = std::filesystem;
using namespace usbflash_testing;
using Devices = std::vector<std::pair<std::string, std::string>>;

namespace {

// Each fake device is a directory holding device.ini under the data root. The temporary stream is
// destroyed at the end of its statement, so the ini file is complete before a library looks for
// devices. The returned path is where the tests later find writes.log, pipe.bin, vendor.log and
// the "stalled" marker.
fs::path AddDevice(const std::string& dir_name, const std::string& lines) {
  fs::path dir = kemaro::platform::data_root() / "usb" / dir_name;
  fs::create_directories(dir);
  std::ofstream(dir / "device.ini") << lines;
  return dir;
}

// A printer named `model` by every source a variant reads its name from.
fs::path AddPrinter(const std::string& dir_name, const std::string& model, const std::string& serial,
                    const std::string& extra = {}) {
  // Vendor and product numbers are the same for each printer made here, so only name and serial
  // tell them apart. The extra text comes last and must bring its own newline; tests use it to add
  // a service or a fault.
  return AddDevice(dir_name, "vid=0d2f\npid=1001\nserial=" + serial + "\ndescription=" + model + "\nlocation=" + model +
                                 "\ndevice_id=MFG:Kemaro;MDL:" + model + ";CMD:PCLXL;\n" + extra);
}

// A file that does not exist gives an empty list, the same as an empty file. Tests that expect no
// recorded write rely on this.
std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Binary mode on the stream keeps line-end bytes as they are, which matters when firmware data is
// compared byte for byte.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The serial number a variant reports for an instance id: the path's lower
// case on Windows 2000 and later, the registry key's on Windows 98.
std::string SerialOf(const Variant& variant, std::string instance) {
  // "A1" is expected as "a1" from the 2000 library and stays "A1" from the 98 one.
  if (!variant.windows_9x)
    for (char& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return instance;
}

// Full pieces followed by the rest: 2500 in pieces of 1024 gives 1024, 1024, 452, and in pieces of
// 256 gives nine times 256 and then 196. A total of 0 gives an empty list.
std::vector<std::string> PieceSizes(DWORD total, DWORD piece) {
  std::vector<std::string> sizes;
  for (DWORD left = total; left; left -= std::min(left, piece)) sizes.push_back(std::to_string(std::min(left, piece)));
  return sizes;
}

// Each TEST_P below runs once per entry of kVariants, so an expectation that differs between the
// libraries has to be derived from GetParam().
class UsbUpdate : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    kemaro::platform::set_real_usb_devices(false);  // the machine's own stay out
    // Without further arguments the 2000 variant runs as release 6.1, where names come from the
    // 1284 device id and not from the location.
    RunOn(GetParam());
    // A failed ASSERT inside load only leaves that helper, but googletest skips the test body
    // after a fatal failure in SetUp, so no test calls through a null function pointer.
    library.load(GetParam().library);
  }
  // This runs after a failed assertion too, so a changed OS identity does not reach the next test.
  // The library itself is unloaded later, when the fixture is destroyed.
  void TearDown() override {
    kemaro::platform::reset_os_identity();
    kemaro::platform::reset_real_usb_devices();
  }

  // ASSERT macros need a function returning void, so this one can only use EXPECT and return null
  // on failure. Callers therefore check the result with ASSERT_NE before they use it.
  TransportHandle* OpenOrFail(const std::string& name, const std::string& serial) {
    // The target only borrows the two strings, which have to live until Open returns.
    UsbOpenTarget target{name.c_str(), serial.c_str()};
    TransportHandle* handle = nullptr;
    EXPECT_EQ(library.Open(1, &target, &handle), 0);
    EXPECT_NE(handle, nullptr);
    return handle;
  }

  Library library;
};

// Printer b carries the service usbscan, which is what the printers-only flag filters on. The
// Windows 98 reader reports "usbprint" for each device it names, so there b passes the filter as
// well.
TEST_P(UsbUpdate, ListsDevicesWhoseNameHoldsAModelName) {
  AddPrinter("a", "KP-7010", "A1");
  AddPrinter("b", "KP-7010 PS", "B2", "service=usbscan\n");
  AddPrinter("c", "XP-100", "C3");
  const Variant& v = GetParam();
  std::string a = SerialOf(v, "A1"), b = SerialOf(v, "B2"), c = SerialOf(v, "C3");
  struct Case {
    std::vector<std::string> models;
    int printers_only;
    Devices expected_2k;
    Devices expected_98;  // every device counts as a printer there
  };
  // An empty model text and an empty model list both select nothing. In the last row "-" occurs in
  // all three names, yet XP-100, which also holds "XP", is listed once; with the flag set the 2000
  // library drops b.
  const Case cases[] = {
      {{""}, 0, {}, {}},
      {{}, 0, {}, {}},
      {{"7010"}, 1, {{"KP-7010", a}}, {{"KP-7010", a}, {"KP-7010 PS", b}}},
      {{"7010"}, 0, {{"KP-7010", a}, {"KP-7010 PS", b}}, {{"KP-7010", a}, {"KP-7010 PS", b}}},
      {{"kp-7010"}, 0, {}, {}},  // names match with their case
      {{"XP", "-"}, 1, {{"KP-7010", a}, {"XP-100", c}}, {{"KP-7010", a}, {"KP-7010 PS", b}, {"XP-100", c}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.models) + " printersOnly " + std::to_string(test.printers_only));
    Listing listing = List(library, test.models, test.printers_only);
    EXPECT_EQ(listing.result, 0);
    // Vectors compare in order, so the devices must also arrive as a, b, c, whatever the order of
    // the model names.
    EXPECT_EQ(listing.devices, v.windows_9x ? test.expected_98 : test.expected_2k);
  }
}

// Result 3 stands for a refused argument throughout, in contrast to 4 for a device that is not
// found or a transfer that fails. The two calls that return a BOOL can only answer false.
TEST_P(UsbUpdate, ArgumentsThatAreRefused) {
  AddPrinter("a", "KP-7010", "A1");
  PrinterInfoRecord* records = nullptr;
  int count = 0;
  ModelNameNode node{"KP", nullptr};
  EXPECT_EQ(library.Enum(3, 1, &node, &records, &count), 3);
  EXPECT_EQ(library.Enum(-1, 1, &node, &records, &count), 3);
  EXPECT_EQ(library.Enum(1, 2, &node, &records, &count), 3);
  EXPECT_EQ(library.Enum(1, 1, &node, nullptr, &count), 3);
  EXPECT_EQ(library.Enum(1, 1, &node, &records, nullptr), 3);
  // The serial is kept in a local because the target stores just its pointer; c_str() of a
  // temporary would dangle by the time Open runs.
  std::string serial = SerialOf(GetParam(), "A1");
  UsbOpenTarget target{"KP-7010", serial.c_str()};
  TransportHandle* handle = nullptr;
  EXPECT_EQ(library.Open(3, &target, &handle), 3);
  EXPECT_EQ(library.Open(1, nullptr, &handle), 3);
  EXPECT_EQ(library.Open(1, &target, nullptr), 3);
  DWORD written = 7;
  BYTE data[4] = {};
  EXPECT_EQ(library.Write(nullptr, data, 4, &written), 3);
  EXPECT_EQ(library.Cancel(nullptr), 3);
  EXPECT_EQ(library.Close(nullptr), 3);
  DWORD size = 4;
  EXPECT_FALSE(library.Start(nullptr, &size));
  // End takes no handle and succeeds even though nothing has been opened or started.
  EXPECT_TRUE(library.End());
  handle = OpenOrFail("KP-7010", SerialOf(GetParam(), "A1"));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(library.Write(handle, nullptr, 4, &written), 3);
  EXPECT_EQ(library.Write(handle, data, 4, nullptr), 3);
  // A length of zero is a valid write that reports 0 bytes, unlike a missing buffer or a missing
  // count.
  EXPECT_EQ(library.Write(handle, data, 0, &written), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(library.Start(handle, nullptr));
  EXPECT_EQ(library.Close(handle), 0);
}

TEST_P(UsbUpdate, OpensByExactNameAndSerialNumber) {
  fs::path dir = AddPrinter("a", "KP-7010", "A1");
  AddPrinter("b", "KP-7010", "B2");
  const Variant& v = GetParam();
  struct Case {
    std::string name, serial;
    int result;
  };
  // Listing matches a part of the name, but opening needs the whole of it: "KP-701" would list
  // KP-7010 and still opens nothing. Serial "A2" fails although the name fits two printers.
  const Case cases[] = {
      {"KP-7010", SerialOf(v, "B2"), 0},
      {"KP-7010", "A2", 4},
      {"KP-701", SerialOf(v, "A1"), 4},
      {"", "", 4},  // a device without a name is never opened
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + "/" + c.serial);
    UsbOpenTarget target{c.name.c_str(), c.serial.c_str()};
    // Starting from a pointer that is not null shows that a failed Open itself sets the handle to
    // null.
    TransportHandle* handle = reinterpret_cast<TransportHandle*>(1);
    EXPECT_EQ(library.Open(1, &target, &handle), c.result);
    if (c.result) {
      EXPECT_EQ(handle, nullptr);
      continue;
    }
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->transportIndex, 0);
    EXPECT_EQ(handle->cancelRequested, 0);
    EXPECT_NE(handle->pipe, INVALID_HANDLE_VALUE);
    EXPECT_EQ(library.Close(handle), 0);
  }
  // Unplugged between listing and opening.
  ASSERT_EQ(List(library, {"KP"}).devices.size(), 2u);
  // Removing the directory is the unplugging. The listing just before still counted two printers,
  // so result 4 shows that Open searches again and does not rely on an earlier listing.
  fs::remove_all(dir);
  std::string serial = SerialOf(v, "A1");
  UsbOpenTarget gone{"KP-7010", serial.c_str()};
  TransportHandle* handle = nullptr;
  EXPECT_EQ(library.Open(1, &gone, &handle), 4);
}

TEST_P(UsbUpdate, WritesTheDataInPiecesOfTheVariant) {
  fs::path dir = AddPrinter("a", "KP-7010", "A1");
  TransportHandle* handle = OpenOrFail("KP-7010", SerialOf(GetParam(), "A1"));
  ASSERT_NE(handle, nullptr);
  std::string data(2500, '\0');
  // Because 7 is odd, any 256 bytes in a row take all 256 values. Zeros and line-end bytes are
  // thus among the data, and stopping at a zero or converting text would change pipe.bin.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  DWORD written = 0;
  EXPECT_EQ(library.Write(handle, reinterpret_cast<const BYTE*>(data.data()), 2500, &written), 0);
  EXPECT_EQ(written, 2500u);
  EXPECT_EQ(library.Close(handle), 0);
  // writes.log has one line per write with its size, so this checks the split, while pipe.bin
  // checks that the joined pieces equal the data.
  EXPECT_EQ(Lines(dir / "writes.log"), PieceSizes(2500, GetParam().piece));
  EXPECT_EQ(Bytes(dir / "pipe.bin"), data);
}

TEST_P(UsbUpdate, CancelDuringTheSecondPieceEndsTheWrite) {
  // The first write goes through; the second one waits and leaves the "stalled" marker.
  fs::path dir = AddPrinter("a", "KP-7010", "A1", "stall_write=2\n");
  TransportHandle* handle = OpenOrFail("KP-7010", SerialOf(GetParam(), "A1"));
  ASSERT_NE(handle, nullptr);
  std::string data(2500, 'x');
  DWORD written = 0;
  int result = -1;
  // Write blocks while the piece is stalled, so it needs a thread of its own for Cancel to be
  // called from this one.
  std::thread writer([&] { result = library.Write(handle, reinterpret_cast<const BYTE*>(data.data()), 2500, &written); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waiting for the marker makes sure that the cancel meets the second piece; an earlier one could
  // end the write with nothing sent. The deadline keeps a missing marker from hanging the test.
  while (!fs::exists(dir / "stalled") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // This must not be an ASSERT: returning here would destroy a thread that is still joinable,
  // which ends the whole process.
  EXPECT_TRUE(fs::exists(dir / "stalled"));
  EXPECT_EQ(library.Cancel(handle), 0);
  // Only after the join may result and written be read, since the other thread writes them.
  writer.join();
  EXPECT_EQ(result, 2);
  // The abandoned piece does not count, so written is 1024 or 256.
  EXPECT_EQ(written, GetParam().piece);
  // The flag stays set once the write has ended, and that is why the next write on this handle is
  // turned away too.
  EXPECT_EQ(handle->cancelRequested, 1);
  // After a cancel every write answers 2 at once.
  EXPECT_EQ(library.Write(handle, reinterpret_cast<const BYTE*>(data.data()), 10, &written), 2);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(library.Close(handle), 0);
  // Neither the stalled piece nor the write refused afterwards leaves a line.
  EXPECT_EQ(Lines(dir / "writes.log").size(), 1u);
}

TEST_P(UsbUpdate, WriteThatFailsOrGoesOutShortIsAnError) {
  const DWORD piece = GetParam().piece;
  struct Case {
    std::string fault;
    DWORD expected_written;
    std::vector<std::string> recorded;  // writes.log
  };
  // The count covers only pieces that went out whole, while the log shows the size asked for. With
  // short_write=3 and pieces of 1024, three lines of 1024 are recorded but written is 2048. A
  // write that fails outright leaves no line.
  const Case cases[] = {
      {"fail_write=2", piece, {std::to_string(piece)}},
      {"short_write=1", 0, {std::to_string(piece)}},
      {"short_write=3", 2 * piece, PieceSizes(3 * piece, piece)},
      {"fail_pipe=1", 0, {}},  // the handle opens; the first write fails without a pipe
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.fault);
    // Each case gets its own directory and serial, F0 to F3, and the directory is removed at the
    // end of the round, so no fault carries over into the next case.
    std::string serial = "F" + std::to_string(i);
    fs::path dir = AddPrinter("f" + std::to_string(i), "KP-7010", serial, c.fault + "\n");
    TransportHandle* handle = OpenOrFail("KP-7010", SerialOf(GetParam(), serial));
    ASSERT_NE(handle, nullptr);
    std::string data(3 * piece, 'y');
    // The odd start value shows that Write sets the count itself, also to 0 when the first piece
    // fails.
    DWORD written = 99;
    EXPECT_EQ(library.Write(handle, reinterpret_cast<const BYTE*>(data.data()), 3 * piece, &written), 4);
    EXPECT_EQ(written, c.expected_written);
    EXPECT_EQ(library.Close(handle), 0);
    EXPECT_EQ(Lines(dir / "writes.log"), c.recorded);
    fs::remove_all(dir);
  }
}

TEST_P(UsbUpdate, VendorCommandAnnouncesTheSize) {
  fs::path dir = AddPrinter("a", "KP-7010", "A1");
  fs::path failing = AddPrinter("b", "KP-7010", "B2", "fail_vendor=1\n");
  TransportHandle* handle = OpenOrFail("KP-7010", SerialOf(GetParam(), "A1"));
  ASSERT_NE(handle, nullptr);
  // The value has hexadecimal letters in it, so the log also shows that the size is sent in
  // upper-case hex without leading zeros; in decimal it is 107184.
  DWORD size = 0x1A2B0;
  EXPECT_TRUE(library.Start(handle, &size));
  EXPECT_EQ(library.Close(handle), 0);
  // 10 00 00 "SIZE=1A2B0" 00
  EXPECT_EQ(Lines(dir / "vendor.log"), std::vector<std::string>{"10 0000 53495a453d314132423000"});

  handle = OpenOrFail("KP-7010", SerialOf(GetParam(), "B2"));
  ASSERT_NE(handle, nullptr);
  // The fault touches only the vendor command: the printer still opens and closes normally.
  EXPECT_FALSE(library.Start(handle, &size));
  EXPECT_EQ(library.Close(handle), 0);
}

TEST_P(UsbUpdate, DeviceIdFromThePipe) {
  AddPrinter("a", "KP-7010", "A1");
  TransportHandle* handle = OpenOrFail("KP-7010", SerialOf(GetParam(), "A1"));
  ASSERT_NE(handle, nullptr);
  char id[128];
  // The filling leaves no zero byte in the buffer, so the end of the text must come from the
  // library.
  std::memset(id, '#', sizeof id);
  EXPECT_TRUE(library.GetId(handle, id, sizeof id));
  EXPECT_STREQ(id, "MFG:Kemaro;MDL:KP-7010;CMD:PCLXL;");
  std::memset(id, '#', sizeof id);
  // Room for 8 bytes means 7 characters and the terminator.
  EXPECT_TRUE(library.GetId(handle, id, 8));  // cut, and still terminated
  EXPECT_STREQ(id, "MFG:Kem");
  EXPECT_FALSE(library.GetId(handle, nullptr, 8));
  EXPECT_EQ(library.Close(handle), 0);
}

TEST_P(UsbUpdate, EachHandleHasAnUnnamedEventOfItsOwn) {
  AddPrinter("a", "KP-7010", "A1");
  AddPrinter("b", "KP-7010", "B2");
  TransportHandle* first = OpenOrFail("KP-7010", SerialOf(GetParam(), "A1"));
  TransportHandle* second = OpenOrFail("KP-7010", SerialOf(GetParam(), "B2"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->overlapped.hEvent, second->overlapped.hEvent);
  // A named event would be one object shared by all handles, and a signal meant for one transfer
  // would reach the others. Finding none under this name is part of that check.
  EXPECT_EQ(OpenEventA(EVENT_MODIFY_STATE, FALSE, "USB Update"), nullptr);
  // A cancel of one leaves the other's transfer alone.
  EXPECT_EQ(library.Cancel(first), 0);
  BYTE data[10] = {};
  DWORD written = 0;
  EXPECT_EQ(library.Write(second, data, sizeof data, &written), 0);
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(library.Close(first), 0);
  EXPECT_EQ(library.Close(second), 0);
}

TEST_P(UsbUpdate, InterfaceWhosePathCannotBeReadEndsTheListing) {
  AddPrinter("a", "KP-7010", "A1");
  AddPrinter("b", "KP-7010", "B2", "fail_detail=1\n");
  AddPrinter("c", "KP-7010", "C3");
  // The broken interface b ends the listing without an error, so c is absent although it can be
  // read.
  Listing listing = List(library, {"KP"});
  EXPECT_EQ(listing.result, 0);
  EXPECT_EQ(listing.devices, (Devices{{"KP-7010", SerialOf(GetParam(), "A1")}}));
  // Opening skips it and finds the one behind it.
  TransportHandle* handle = OpenOrFail("KP-7010", SerialOf(GetParam(), "C3"));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(library.Close(handle), 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, UsbUpdate, ::testing::ValuesIn(kVariants), VariantName);

// ---- Windows 2000 and later: names from the device or its location --------

class UsbIdentify2k : public ::testing::Test {
 protected:
  // No library is loaded and no release chosen here, because each test below picks its own.
  void SetUp() override { kemaro::platform::set_real_usb_devices(false); }
  void TearDown() override {
    kemaro::platform::reset_os_identity();
    kemaro::platform::reset_real_usb_devices();
  }
  Library library;
};

TEST_F(UsbIdentify2k, NameByTheWindowsRelease) {
  // Longer than a name field can hold, so that the listing has to cut it to 255 characters.
  std::string long_model(300, 'M');
  // Location and MDL differ on purpose, so the name that comes back tells which source was used.
  // Printer b has no MDL and c has an empty location, so each of them is missing under one of the
  // two releases.
  AddDevice("a", "vid=0d2f\npid=1001\nserial=A1\nlocation=Kemaro KP-7010\ndevice_id=MFG:Kemaro;MDL:KP-7010;\n");
  AddDevice("b", "vid=0d2f\npid=1001\nserial=B2\nlocation=Kemaro KP-7020\ndevice_id=MFG:Kemaro;CMD:PCLXL;\n");
  AddDevice("c", "vid=0d2f\npid=1001\nserial=C3\nlocation=\ndevice_id=MFG:Kemaro;MDL:" + long_model + "\n");
  // Claims more than it sends: only what came counts.
  AddDevice("d", "vid=0d2f\npid=1001\nserial=D4\ndevice_id=MFG:K;MDL:Kemaro KP-7030;\ndevice_id_length=600\n");
  struct Case {
    DWORD major, minor;
    Devices expected;
  };
  const Case cases[] = {
      {6, 1, {{"KP-7010", "a1"}, {long_model.substr(0, 255), "c3"}, {"Kemaro KP-7030", "d4"}}},
      {5, 1, {{"Kemaro KP-7010", "a1"}, {"Kemaro KP-7020", "b2"}}},  // location; c's is empty, d has none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    RunOn(kVariants[0], c.major, c.minor);
    // The library stays loaded for the second case, which works because the release is asked for
    // again with each device read. A second load would overwrite the module handle without freeing
    // the first.
    if (!library.module) library.load(kVariants[0].library);
    Listing listing = List(library, {"K", "M"});
    EXPECT_EQ(listing.result, 0);
    EXPECT_EQ(listing.devices, c.expected);
  }
}

// The path of one function of a composite device contains "&mi_", and its instance id is not the
// serial number. The serial is taken from the parent's registry entry, which keeps its capitals:
// "MFP9", not "mfp9".
TEST_F(UsbIdentify2k, CompositePrinterTakesItsParentsSerialNumber) {
  RunOn(kVariants[0]);
  library.load(kVariants[0].library);
  AddDevice("a", "vid=0d2f\npid=2002\nserial=MFP9\ninterfaces=3\nprinter_interfaces=2\n"
                 "device_id=MFG:Kemaro;MDL:MFP-20;\n");
  Listing listing = List(library, {"MFP"});
  EXPECT_EQ(listing.devices, (Devices{{"MFP-20", "MFP9"}}));
  TransportHandle* handle = nullptr;
  UsbOpenTarget target{"MFP-20", "MFP9"};
  // Open compares the serial exactly, so it has to find the parent's number by the same way as the
  // listing.
  ASSERT_EQ(library.Open(1, &target, &handle), 0);
  BYTE data[3] = {1, 2, 3};
  DWORD written = 0;
  EXPECT_EQ(library.Write(handle, data, 3, &written), 0);
  EXPECT_EQ(library.Close(handle), 0);
}

}  // namespace
