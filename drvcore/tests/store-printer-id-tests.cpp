// MD5 against the test suite of RFC 1321, and the printer id made from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kemaro/drvcore/md5.h"
#include "kemaro/drvcore/printer-id.h"
#include "store-fixture.h"

using store_testing::TestPrinter;

namespace {

// Writes two lower-case digits per byte, high half first, to match the digests listed below.
// FormatPrinterId uses upper case, so its results are compared with separate texts.
std::string Hex(const BYTE* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  return text;
}

struct DigestCase {
  std::string message;
  const char* digest;
};

class Md5Suite : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Md5Suite, GivesTheDigestOfRfc1321) {
  const DigestCase& c = GetParam();
  BYTE digest[16];
  MD5_CTX context;
  // The context needs no clean-up between messages: MD5Init makes it ready again, and the second
  // half of the test relies on that after MD5Final.
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const BYTE*>(c.message.data()), static_cast<DWORD>(c.message.size()));
  MD5Final(&context, digest);
  EXPECT_EQ(Hex(digest, 16), c.digest);

  // The same message fed a byte at a time, across block boundaries.
  MD5Init(&context);
  for (char ch : c.message) MD5Update(&context, reinterpret_cast<const BYTE*>(&ch), 1);
  MD5Final(&context, digest);
  EXPECT_EQ(Hex(digest, 16), c.digest);
}

// The two longest messages test the 64-byte blocks. The one of 62 bytes leaves no room for the
// padding byte and the 8-byte length, so these spill into a second block. The one of 80 bytes
// fills a block and leaves 16 bytes over.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Suite,
    ::testing::Values(
        DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"}, DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
        DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        DigestCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        DigestCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                   "d174ab98d277d9f5a5611c2c9f419d9f"},
        DigestCase{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                   "57edf4a22be3c955ac49da2e2107b67a"}));

TEST(PrinterId, IsTheDigestOfTimeAndName) {
  struct {
    ULONGLONG seconds;
    const WCHAR* name;
    const WCHAR* id;
  } const cases[] = {
      {1000000000, u"Vosk Laser Printer 4800qx", u"A588306F16E9632CC10EA8DDD4A97EB8"},
      {0, u"", u"7DEA362B3FAC8E00956A4952A3D4F474"},
  };
  for (const auto& c : cases) {
    BYTE id[PRINTER_ID_BYTES];
    ComputePrinterId(c.seconds, c.name, id);
    WCHAR text[PRINTER_ID_TEXT_CHARS];
    FormatPrinterId(id, text);
    EXPECT_EQ(std::u16string(text), c.id);
  }
  // Two printers of one name made in the same second share their id.
  BYTE a[16], b[16];
  ComputePrinterId(1700000000, u"Office", a);
  ComputePrinterId(1700000000, u"Office", b);
  EXPECT_EQ(std::memcmp(a, b, 16), 0);
}

// The clock may pass a second during the call, so the time is taken before and after it, and the
// id may match any second in between, both ends included.
TEST(PrinterId, IsMadeFromTheCurrentTimeAndThePrinterName) {
  TestPrinter printer(u"Id Printer");
  FILETIME before{};
  GetSystemTimeAsFileTime(&before);
  BYTE made[PRINTER_ID_BYTES];
  ASSERT_TRUE(MakePrinterId(printer.handle(), made));
  FILETIME after{};
  GetSystemTimeAsFileTime(&after);
  // A FILETIME counts units of 100 nanoseconds from 1601. Dividing by 10000000 gives seconds, and
  // 11644473600 seconds lie between 1601 and 1970, so a count of 116444736000000000 becomes 0.
  auto seconds = [](const FILETIME& t) {
    return ((ULONGLONG{t.dwHighDateTime} << 32 | t.dwLowDateTime) / 10000000ULL) - 11644473600ULL;
  };
  bool matched = false;
  for (ULONGLONG s = seconds(before); s <= seconds(after); ++s) {
    BYTE expected[PRINTER_ID_BYTES];
    ComputePrinterId(s, u"Id Printer", expected);
    matched = matched || std::memcmp(expected, made, 16) == 0;
  }
  EXPECT_TRUE(matched);
  EXPECT_FALSE(MakePrinterId(nullptr, made));
}

// The first id written stays. A later write reports success but leaves the stored bytes alone, so
// callers cannot tell from the result whether their own id was kept and must read it back.
TEST(PrinterId, IsStoredOnceAndNeverReplaced) {
  TestPrinter printer;
  BYTE id[PRINTER_ID_BYTES];
  EXPECT_FALSE(ReadPrinterId(printer.handle(), id));

  const BYTE first[PRINTER_ID_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const BYTE second[PRINTER_ID_BYTES] = {0xFF};
  ASSERT_TRUE(WritePrinterId(printer.handle(), first));
  EXPECT_TRUE(WritePrinterId(printer.handle(), second));
  ASSERT_TRUE(ReadPrinterId(printer.handle(), id));
  EXPECT_EQ(std::memcmp(id, first, 16), 0);

  BYTE ensured[PRINTER_ID_BYTES];
  // EnsurePrinterId hands out the id already stored instead of making a new one from the current
  // time.
  ASSERT_TRUE(EnsurePrinterId(printer.handle(), ensured));
  EXPECT_EQ(std::memcmp(ensured, first, 16), 0);
  WCHAR text[PRINTER_ID_TEXT_CHARS];
  FormatPrinterId(first, text);
  EXPECT_EQ(std::u16string(text), u"0102030405060708090A0B0C0D0E0F10");
}

// A handle opened for use alone can print but not set printer data. EnsurePrinterId then fails as
// a whole instead of returning an id that was not stored, and no PRNID value may be left behind.
TEST(PrinterId, CannotBeStoredWithoutTheRightToChangeThePrinter) {
  TestPrinter printer;
  HANDLE reader = printer.Open(PRINTER_ACCESS_USE);
  BYTE id[PRINTER_ID_BYTES] = {7};
  EXPECT_FALSE(WritePrinterId(reader, id));
  EXPECT_FALSE(EnsurePrinterId(reader, id));
  EXPECT_FALSE(printer.HasData(u"PRNID"));
  ClosePrinter(reader);
}

}  // namespace
