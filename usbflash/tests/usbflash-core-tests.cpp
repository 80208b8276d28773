// The identification rules and the allocation failures of the USB update
// library, linked in directly so that a test can make allocations fail.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "kemaro/base-config.h"
#include "kemaro/platform.h"
#include "kemaro/usb-config.h"
#include "registry/registry-system.h"
#include "romflash-usb.h"
#include "usb-identify.h"

namespace fs = std::filesystem;
using namespace usbflash;

namespace {

// The instance id is found by walking the parts between "#" signs until one begins with vid, VID
// or Vid, then taking the text from there up to the next "#{". An instance id may therefore hold a
// "#" of its own, as the "a#b" row shows.
TEST(UsbIdentifyRules, InstanceIdFromPathsAndSymbolicNames) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"\\\\?\\usb#vid_0001&pid_0002#ABC123#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", "ABC123"},
      {"\\??\\USB#VID_0D2F&PID_2002#MFP9#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", "MFP9"},
      {"\\\\?\\usb#Vid_0001&pid_0002&mi_01#7&1a2b&0&0001#{x}", "7&1a2b&0&0001"},
      {"\\\\?\\usb#vid_0001&pid_0002#ABC123", ""},       // no "#{" after it
      {"\\\\?\\usb#pid_0002#ABC123#{x}", ""},            // no part begins with vid
      {"\\\\?\\usb#vid_0001", ""},                       // nothing after the hardware id
      {"\\\\?\\usb#vid_1#a#b#{x}", "a#b"},               // up to the "#" before "{"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer starts with a text in it, so a row that expects "" also proves that the output is
    // cleared when no id is found.
    char out[256] = "untouched";
    InstanceIdFromName(c.name, out, sizeof out);
    EXPECT_STREQ(out, c.expected);
  }
  // Four bytes leave room for three characters and the ending zero, so "ABCDEFG" comes back as
  // "ABC".
  char small[4];
  InstanceIdFromName("\\\\?\\usb#vid_1#ABCDEFG#{x}", small, sizeof small);
  EXPECT_STREQ(small, "ABC");
}

// Builds a device id reply: a two-byte length, high byte first, then the id. The length counts its
// own two bytes, so the 23 characters of "MFG:Kemaro;MDL:KP-7010;" give 25, stored as 00 19. A
// `claimed` of zero or more replaces the true length and lets a row lie about it; claiming 12
// leaves only the ten characters "MFG:Kemaro" to search.
std::vector<BYTE> Reply(const std::string& id, int claimed = -1) {
  size_t length = claimed < 0 ? id.size() + 2 : static_cast<size_t>(claimed);
  std::vector<BYTE> reply = {static_cast<BYTE>(length >> 8), static_cast<BYTE>(length & 0xFF)};
  reply.insert(reply.end(), id.begin(), id.end());
  return reply;
}

TEST(UsbIdentifyRules, ModelFromTheDeviceIdIsBoundedAndTerminated) {
  struct Case {
    std::vector<BYTE> reply;
    bool found;
    std::string model;
  };
  // 611 characters make a claimed length of 613, or 02 65, so this row also needs the high length
  // byte to be read correctly.
  std::string long_id = "MFG:K;MDL:" + std::string(600, 'Q') + ";";
  const Case cases[] = {
      {Reply("MFG:Kemaro;MDL:KP-7010;CMD:PCLXL;"), true, "KP-7010"},
      {Reply("MFG:Kemaro;MDL:KP-7010"), true, "KP-7010"},     // the last field needs no ";"
      {Reply("MDL:KP-7010;"), false, ""},                      // ";MDL:" is looked for
      {Reply("MFG:Kemaro;CMD:PCLXL;"), false, ""},
      {Reply("MFG:Kemaro;MDL:KP-7010;", 12), false, ""},      // the length cuts before the model
      {Reply("MFG:Kemaro;MDL:KP-7010;", 1), false, ""},       // a length below its own two bytes
      {Reply(std::string("MFG:K;\0;MDL:X;", 14)), false, ""},  // the id ends at a zero
      {Reply(long_id), true, std::string(255, 'Q')},           // cut at the buffer, and at 255
      {{0x00}, false, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    char out[256];
    // Filled with a non-zero byte so that the buffer has no terminator by chance: the string read
    // back below is right only if the function wrote its own zero, on failure as well.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(ModelFromDeviceId(cases[i].reply.data(), cases[i].reply.size(), out, sizeof out), cases[i].found);
    EXPECT_EQ(std::string(out), cases[i].model);
  }
  // A reply bounded at 512 bytes: a model running past it is cut there.
  std::vector<BYTE> reply = Reply("MFG:K;MDL:" + std::string(700, 'R'));
  char out[256];
  EXPECT_TRUE(ModelFromDeviceId(reply.data(), reply.size(), out, sizeof out));
  EXPECT_EQ(std::string(out), std::string(255, 'R'));
}

// Registry entries as a test writes them, with an administrator's rights.
void SetValue(const std::string& key, const char* name, const std::string& bytes) {
  // Must stay in scope until the value is written, since the rights it gives cover both registry
  // calls below.
  kemaro::platform::RegistrySystemScope system;
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // Exactly the bytes given are stored and no zero is added, so the caller decides whether a value
  // is terminated.
  ASSERT_EQ(RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

TEST(UsbIdentifyRules, ParentSerialFromThePlugAndPlayEntries) {
  const std::string usb = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
  // A single zero byte is an empty prefix. Every instance id begins with the empty text, so a
  // plain prefix comparison would take this entry as the parent of any device.
  SetValue(usb + "VID_0D2F&PID_2002\\EMPTY", "ParentIdPrefix", std::string("\0", 1));
  // The explicit count of 7 keeps the zero after the six characters; without it the string would
  // stop before that zero.
  SetValue(usb + "VID_0D2F&PID_2002\\OTHER", "ParentIdPrefix", std::string("8&99&0\0", 7));
  SetValue(usb + "VID_0D2F&PID_2002\\OTHER\\Device Parameters", "SymbolicName",
           std::string("\\??\\USB#VID_0D2F&PID_2002#OTHER#{a5dcbf10-6530-11d2-901f-00c04fb951ed}\0"));
  SetValue(usb + "VID_0D2F&PID_2002\\SER1", "ParentIdPrefix", std::string("7&1a2b&0", 8));  // unterminated
  SetValue(usb + "VID_0D2F&PID_2002\\SER1\\Device Parameters", "SymbolicName",
           std::string("\\??\\USB#VID_0D2F&PID_2002#SER1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
  struct Case {
    const char* instance;
    const char* prefix;
    int found;
    const char* serial;
  };
  // A parent matches when the instance id begins with its stored prefix: "7&1a2b&0&0001" begins
  // with "7&1a2b&0", which belongs to SER1. The last row repeats that instance under another
  // product id and must find nothing.
  const Case cases[] = {
      {"7&1a2b&0&0001", "vid_0d2f&pid_2002", 1, "SER1"},
      {"8&99&0&0000", "vid_0d2f&pid_2002", 1, "OTHER"},
      {"9&77&0&0000", "vid_0d2f&pid_2002", 0, ""},  // the empty prefix names no parent
      {"7&1a2b&0&0001", "vid_0d2f&pid_3003", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    char out[256] = "untouched";
    EXPECT_EQ(FindParentSerial(c.instance, c.prefix, out, sizeof out), c.found);
    EXPECT_STREQ(out, c.serial);
  }
}

TEST(UsbIdentifyRules, SerialFromTheWindows98Entries) {
  // Written in lower case while the registry entry is in upper case: the match must ignore case,
  // and the serial must come back as the entry spells it.
  const std::string path = "\\\\?\\usb#vid_0d2f&pid_1001#abc123#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
  // A name too short to lose 16 characters is skipped, not read before
  // its start; a name of exactly 256 bytes without a terminator is cut.
  SetValue("Enum\\USB\\VID_0D2F&PID_1001\\AAA-SHORT", "SymbolicName", "\\Dos");
  SetValue("Enum\\USB\\VID_0D2F&PID_1001\\AAB-LONG", "SymbolicName", std::string(256, 'x'));
  SetValue("Enum\\USB\\VID_0D2F&PID_1001\\ABC123", "SymbolicName",
           "\\DosDevices\\USB#VID_0D2F&PID_1001#ABC123#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  char out[256] = "untouched";
  FindSerialWin98(path.c_str(), out, sizeof out);
  EXPECT_STREQ(out, "ABC123");
  // `out` still holds "ABC123" from the call before, so the empty result shows that a failed
  // search clears it.
  FindSerialWin98("\\\\?\\usb#vid_0d2f&pid_1001#other#{x}", out, sizeof out);
  EXPECT_STREQ(out, "");
}

// Gives each test one simulated printer, described by a file under the data root, and a set system
// identity. These settings outlive a test, so TearDown puts them back.
class UsbAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    kemaro::platform::set_real_usb_devices(false);
    fs::path dir = kemaro::platform::data_root() / "usb" / "a";
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test lists devices.
    std::ofstream(dir / "device.ini") << "vid=0d2f\npid=1001\nserial=A1\ndevice_id=MFG:K;MDL:KP-7010;\n";
    kemaro::platform::OsIdentity windows7;
    windows7.major = 6;
    kemaro::platform::set_os_identity(windows7);
  }
  void TearDown() override {
    kemaro::platform::reset_real_usb_devices();
    // -1 turns the forced failures off, also after a test that an ASSERT ended early with a count
    // still set.
    SetAllocationFailureForTests(-1);
    kemaro::platform::reset_os_identity();
  }
};

TEST_F(UsbAllocation, EveryAllocationThatFailsGivesFive) {
  ModelNameNode node{"KP", nullptr};
  // The walk's work buffer, the grown array, the name copy, the serial copy.
  for (long after = 0; after < 4; ++after) {
    SCOPED_TRACE(after);
    // `after` is the number of allocations that still succeed: 0 fails the first one, 3 the
    // fourth.
    SetAllocationFailureForTests(after);
    // A bad pointer and a count of 9 go in, so the checks below prove that a failed call resets
    // both.
    PrinterInfoRecord* records = reinterpret_cast<PrinterInfoRecord*>(1);
    int count = 9;
    EXPECT_EQ(nUsbEnumDeviceName(1, 1, &node, &records, &count), 5);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0);
  }
  // With four allowed, each allocation of the listing succeeds, which confirms that the loop above
  // covered them all.
  SetAllocationFailureForTests(4);
  PrinterInfoRecord* records = nullptr;
  int count = 0;
  EXPECT_EQ(nUsbEnumDeviceName(1, 1, &node, &records, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(nUsbFreeDeviceName(records, count), 0);

  UsbOpenTarget target{"KP-7010", "a1"};
  TransportHandle* handle = reinterpret_cast<TransportHandle*>(1);
  for (long after = 0; after < 2; ++after) {  // the work buffer, the handle block
    SCOPED_TRACE(after);
    SetAllocationFailureForTests(after);
    EXPECT_EQ(nUsbOpenDevice(1, &target, &handle), 5);
    EXPECT_EQ(handle, nullptr);
  }
  SetAllocationFailureForTests(-1);
  // An ASSERT, because the calls below use the handle.
  ASSERT_EQ(nUsbOpenDevice(1, &target, &handle), 0);
  // The id buffer of the device id query.
  SetAllocationFailureForTests(0);
  char id[64];
  EXPECT_FALSE(bUsbGetDeviceIDFromDevice(handle, id, sizeof id));
  SetAllocationFailureForTests(-1);
  // The same handle answers once memory is available again, so the failed query did not spoil it.
  EXPECT_TRUE(bUsbGetDeviceIDFromDevice(handle, id, sizeof id));
  EXPECT_EQ(nUsbCloseDevice(handle), 0);
}

TEST_F(UsbAllocation, SerialNumbersCompareWithoutCase) {
  PrinterInfoRecord* records = nullptr;
  int count = 0;
  ModelNameNode node{"KP", nullptr};
  ASSERT_EQ(nUsbEnumDeviceName(1, 1, &node, &records, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(records[0].second, "a1") << "listed as the device path spells it";
  EXPECT_EQ(nUsbFreeDeviceName(records, count), 0);
  struct Case {
    const char* serial;
    int result;
  };
  // Only case is ignored: another serial, or the right one with a space after it, gives 4
  // (USB_TRANSFER_FAILED).
  const Case cases[] = {{"a1", 0}, {"A1", 0}, {"B1", 4}, {"a1 ", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    UsbOpenTarget target{"KP-7010", c.serial};
    TransportHandle* handle = nullptr;
    EXPECT_EQ(nUsbOpenDevice(1, &target, &handle), c.result);
    // The handle starts null in each round, so only one that was really opened is closed.
    if (handle) EXPECT_EQ(nUsbCloseDevice(handle), 0);
  }
}

}  // namespace
