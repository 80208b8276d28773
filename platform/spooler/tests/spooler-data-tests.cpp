// Printer data: values of every type round trip, sizes are reported as
// Windows reports them, missing values are ERROR_FILE_NOT_FOUND, writes need
// administer access, and keyed data stays apart from the plain values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/utf.h"
#include "spooler-fixture.h"
#include "win/spooler.h"

using namespace spooler_test;
using kemaro::platform::to_utf8;
using kemaro::platform::wide_view;

namespace {

// Gives the value's bytes as the registry keeps text: UTF-16 with the terminating 0 counted in the
// size. The 10 characters of the "Text" case become 11 units, so 22 bytes. With `multi` one more 0
// follows, to end a list.
std::vector<BYTE> bytes_of(std::u16string_view text, bool multi = false) {
  std::u16string image(text);
  image += u'\0';
  if (multi) image += u'\0';
  std::vector<BYTE> bytes(image.size() * 2);
  std::memcpy(bytes.data(), image.data(), bytes.size());
  return bytes;
}

// Byte i is (i * 7 + 3) mod 256: 3, 10, 17 and so on. As 7 is odd, 256 bytes in a row hold every
// value once, so zeros and high bytes are covered, and a piece lost or moved shows unless the
// shift is a multiple of 256.
std::vector<BYTE> pattern(size_t size) {
  std::vector<BYTE> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>((i * 7 + 3) & 0xFF);
  return bytes;
}

// Every test starts with one printer and a handle to it with full access. The driver must be
// installed before the printer, which names it.
class PrinterDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_test_driver();
    add_printer(u"Office", u"LPT1:");
    // Full access includes administering the printer, hence the guard around the open. It ends
    // with SetUp, so the tests write through `printer_` under whatever standing was in force
    // before, relying on the access granted here.
    AsAdministrator admin;
    printer_ = open_printer(u"Office", PRINTER_ALL_ACCESS);
  }
  void TearDown() override { ClosePrinter(printer_); }
  HANDLE printer_ = nullptr;
};

// The name is kept narrow so that it can label a failed check directly; the test converts it to
// UTF-16 for the calls.
struct ValueCase {
  const char* name;
  DWORD type;
  std::vector<BYTE> data;
};

// All values are written before the first is read, so a value that overwrote or disturbed another
// would show up in the second loop.
TEST_F(PrinterDataTest, ValuesOfEveryTypeRoundTrip) {
  DWORD dword = 0x12345678;
  std::vector<BYTE> dword_bytes(4);
  std::memcpy(dword_bytes.data(), &dword, 4);
  // Zeros at the start, in the middle and at the end: handling the value as text anywhere on the
  // way would cut it short.
  std::vector<BYTE> with_zeros{0, 1, 0, 0, 0xFF, 0};
  const ValueCase cases[] = {
      {"Text", REG_SZ, bytes_of(u"Kemaro \u00e9t\u00e9")},
      {"Number", REG_DWORD, dword_bytes},
      {"Binary", REG_BINARY, with_zeros},
      {"Empty", REG_BINARY, {}},
      {"List", REG_MULTI_SZ, bytes_of(u"one\0two", true)},
      // A chunk of a chunked value, and a value far larger than a chunk.
      {"PrinterData1", REG_BINARY, pattern(768)},
      {"Large", REG_BINARY, pattern(76032)},
  };
  for (const auto& c : cases) {
    std::u16string name = kemaro::platform::to_utf16(c.name);
    ASSERT_EQ(SetPrinterDataW(printer_, name.data(), c.type, const_cast<BYTE*>(c.data.data()),
                              static_cast<DWORD>(c.data.size())),
              static_cast<DWORD>(ERROR_SUCCESS))
        << c.name;
  }
  // Read back through a user's handle: reading needs no more than printing.
  HANDLE user = open_printer(u"Office", PRINTER_ACCESS_USE);
  for (const auto& c : cases) {
    std::u16string name = kemaro::platform::to_utf16(c.name);
    DWORD type = 0, needed = 0;
    // Asks for the size with no buffer. A value with bytes gives ERROR_MORE_DATA and its size; the
    // "Empty" one has 0 bytes, which fit into a buffer of 0, so the same call succeeds.
    DWORD status = GetPrinterDataW(user, name.data(), &type, nullptr, 0, &needed);
    EXPECT_EQ(status, c.data.empty() ? static_cast<DWORD>(ERROR_SUCCESS) : static_cast<DWORD>(ERROR_MORE_DATA))
        << c.name;
    EXPECT_EQ(needed, c.data.size()) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    // The buffer is 8 bytes larger than the value and filled with 0xEE. `needed` must come back as
    // the value's size, not the buffer's: the resize below keeps that many bytes, and a wrong
    // count or an unwritten byte makes the comparison fail.
    std::vector<BYTE> data(needed + 8, 0xEE);
    ASSERT_EQ(GetPrinterDataW(user, name.data(), &type, data.data(), static_cast<DWORD>(data.size()), &needed),
              static_cast<DWORD>(ERROR_SUCCESS))
        << c.name;
    data.resize(needed);
    EXPECT_EQ(data, c.data) << c.name;
  }
  ClosePrinter(user);
}

TEST_F(PrinterDataTest, SizesMissingValuesAndDeletion) {
  std::vector<BYTE> data = pattern(100);
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"Block"), REG_BINARY, data.data(), 100),
            static_cast<DWORD>(ERROR_SUCCESS));
  // One byte less than the value's 100, the nearest size that must be refused; `needed` still
  // reports the full 100.
  std::vector<BYTE> small(99);
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"Block"), &type, small.data(), 99, &needed),
            static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 100u);
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"Missing"), &type, small.data(), 99, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Value names match without regard to case.
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"BLOCK"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_MORE_DATA));
  // The first delete succeeds; reading the value and deleting it again must then both report it
  // missing, so a repeated delete is an error and not silently accepted.
  EXPECT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"Block")), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"Block"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"Block")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The handle is opened for printing only, and plain writes, keyed writes and deletion must each be
// refused through it.
TEST_F(PrinterDataTest, WritingNeedsAdministerAccess) {
  HANDLE user = open_printer(u"Office", PRINTER_ACCESS_USE);
  DWORD one = 1;
  EXPECT_EQ(SetPrinterDataW(user, const_cast<LPWSTR>(u"Permission"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetPrinterDataExW(user, u"DsDriver", u"printDuplexSupported", REG_BINARY,
                              reinterpret_cast<LPBYTE>(&one), 1),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // "Initialized" is there since the printer was added, so the refusal cannot come from a missing
  // name.
  EXPECT_EQ(DeletePrinterDataW(user, const_cast<LPWSTR>(u"Initialized")), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(user);
}

TEST_F(PrinterDataTest, EnumPrinterDataGivesSizesThenEachValue) {
  // The driver left "Initialized" when the printer was added.
  std::vector<BYTE> block = pattern(40);
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"A much longer value name"), REG_BINARY, block.data(), 40);
  DWORD name_size = 0, data_size = 0, type = 0;
  // With both buffer sizes 0 the call succeeds and gives the largest name and the largest data
  // size among the values, in bytes, so one pair of buffers serves the whole enumeration.
  ASSERT_EQ(EnumPrinterDataW(printer_, 0, nullptr, 0, &name_size, &type, nullptr, 0, &data_size),
            static_cast<DWORD>(ERROR_SUCCESS));
  // The sizeof counts the terminator: 24 characters and the 0 make 25 units, 50 bytes.
  // "Initialized" needs just 24 bytes for its name and 4 for its data, so both maxima come from
  // the value added above.
  EXPECT_EQ(name_size, sizeof(u"A much longer value name"));
  EXPECT_EQ(data_size, 40u);
  std::vector<std::string> names;
  // The index runs until ERROR_NO_MORE_ITEMS. Any other failure leaves the test through the
  // ASSERT, so the loop cannot run on for ever.
  for (DWORD index = 0;; ++index) {
    // The size is in bytes and the vector counts WCHARs: 50 / 2 = 25.
    std::vector<WCHAR> name(name_size / 2);
    std::vector<BYTE> data(data_size);
    DWORD got_name = 0, got_data = 0;
    DWORD status = EnumPrinterDataW(printer_, index, name.data(), name_size, &got_name, &type, data.data(),
                                    data_size, &got_data);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
    names.push_back(to_utf8(wide_view(name.data())));
  }
  // Sorted because the test does not fix the order in which the values are listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A much longer value name", "Initialized"}));
  DWORD got_name = 0, got_data = 0;
  // 4 bytes hold neither name, whichever value has index 0, while the 64 data bytes are enough for
  // both values. The short name buffer alone must therefore cause ERROR_MORE_DATA.
  WCHAR tiny[2];
  BYTE data[64];
  EXPECT_EQ(EnumPrinterDataW(printer_, 0, tiny, sizeof tiny, &got_name, &type, data, 64, &got_data),
            static_cast<DWORD>(ERROR_MORE_DATA));
}

// Writes two values under one key, then looks for them by key, among the plain values and through
// the enumeration of the key.
TEST_F(PrinterDataTest, KeyedDataLivesUnderItsKey) {
  BYTE yes = 1, no = 0;
  ASSERT_EQ(SetPrinterDataExW(printer_, u"DsDriver", u"printDuplexSupported", REG_BINARY, &yes, 1),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(SetPrinterDataExW(printer_, u"DsDriver", u"printStaplingSupported", REG_BINARY, &no, 1),
            static_cast<DWORD>(ERROR_SUCCESS));
  DWORD type = 0, needed = 0;
  // Starts as neither 0 nor 1, so a call that reports success without writing the byte is noticed.
  BYTE value = 0xFF;
  ASSERT_EQ(GetPrinterDataExW(printer_, u"DsDriver", u"printDuplexSupported", &type, &value, 1, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  // Not among the plain values...
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"printDuplexSupported"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // ...which are the key "PrinterDriverData".
  ASSERT_EQ(GetPrinterDataExW(printer_, u"PrinterDriverData", u"Initialized", &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 4u);

  DWORD size = 0, count = 0;
  // The first call gives the size for the whole key. In the second, `size` goes in by value as the
  // room available and is also the place for the result.
  EXPECT_EQ(EnumPrinterDataExW(printer_, u"DsDriver", nullptr, 0, &size, &count), static_cast<DWORD>(ERROR_MORE_DATA));
  std::vector<BYTE> buffer(size);
  ASSERT_EQ(EnumPrinterDataExW(printer_, u"DsDriver", buffer.data(), size, &size, &count),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(count, 2u);
  auto* values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    EXPECT_EQ(values[i].cbData, 1u);
    EXPECT_EQ(values[i].dwType, static_cast<DWORD>(REG_BINARY));
    // The name's size is in bytes with its terminator: 42 for "printDuplexSupported" (20
    // characters) and 46 for "printStaplingSupported" (22).
    EXPECT_EQ(values[i].cbValueName, (wide_view(values[i].pValueName).size() + 1) * 2);
  }
  // The buffer has just held a whole key, so lack of room cannot be the reason for the error.
  EXPECT_EQ(EnumPrinterDataExW(printer_, u"NoSuchKey", buffer.data(), size, &size, &count),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrinterDataExW(printer_, u"", u"x", &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DeletePrinterDataExW(printer_, u"DsDriver", u"printStaplingSupported"), static_cast<DWORD>(ERROR_SUCCESS));
}

// Both printers share the driver and the port, so the name is what keeps their data apart. A value
// stored by driver or by port would turn up at the second printer.
TEST_F(PrinterDataTest, DataGoesWithItsPrinter) {
  DWORD one = 1;
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"Mine"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4);
  add_printer(u"Other", u"LPT1:");
  HANDLE other = open_printer(u"Other", PRINTER_ACCESS_USE);
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(other, const_cast<LPWSTR>(u"Mine"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ClosePrinter(other);
}

}  // namespace
