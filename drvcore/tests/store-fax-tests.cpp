// Fax data: the attribute line of a destination, its code list, the DFAX001
// record packed from and unpacked into a session, and the clean-up of the
// direct-fax temporary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core-fixture.h"
#include "kemaro/drvcore/fax-data.h"
#include "kemaro/drvcore/fax-temp-files.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/text-codec.h"
#include "kemaro/ui/keyed-list.h"
#include "kemaro/ui/ui-session.h"
#include "store-fixture.h"

using store_testing::TestPrinter;

namespace {

// Clears the whole field before copying, so no rest of a longer text stays behind. At most N - 1
// characters are taken, which keeps the terminator: a field of 4 turns "abcd" into "abc".
template <size_t N>
void Put(WCHAR (&field)[N], const char16_t* text) {
  std::memset(field, 0, sizeof(field));
  for (size_t i = 0; i + 1 < N && text[i]; ++i) field[i] = text[i];
}

// The other fields stay zero, which gives the plainest line: no prefix, and the items {20} and
// {30} only.
FaxDestination Destination(const char16_t* number) {
  FaxDestination d{};
  Put(d.number, number);
  return d;
}

// The two prefixes and their flags differ, so a built line shows which was chosen. Prefix kind 2
// takes "9" and writes its flag as {21}; kind 1 takes "0" and writes {20}.
FaxDialContext Context() {
  FaxDialContext c{};
  Put(c.firstPrefix, u"9");
  c.firstPrefixFlag = 1;
  Put(c.secondPrefix, u"0");
  c.secondPrefixFlag = 0;
  c.noPrefixFlag = 0;
  return c;
}

// Gives the expected encoded text by way of the codec itself, so the line tests check where
// encoding is applied and not the encoding. The codec allocates the result, which is freed here.
std::string Encoded(const char16_t* text) {
  LPWSTR encoded = nullptr;
  EXPECT_TRUE(TextCodecProcessText(TEXT_CODEC_ENCODE, text, &encoded));
  std::string out;
  for (LPWSTR p = encoded; *p; ++p) out.push_back(static_cast<char>(*p));
  GlobalFree(encoded);
  return out;
}

struct LineCase {
  const char* what;
  int mode;
  BOOL wrapper;
  void (*shape)(FaxDestination&);
  std::string line;  // empty: refused
  // Used only when `line` is empty: -1 for a first part that is too long, 0 for the other
  // refusals.
  LONG refusedLength;
};

class FaxLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(FaxLines, AreBuiltFromTheDestination) {
  const LineCase& c = GetParam();
  FaxDestination destination = Destination(u"555");
  // The case changes a destination that already has the number 555, so each lambda names just the
  // fields it is about.
  c.shape(destination);
  const FaxDialContext context = Context();
  char buffer[512];
  // Starts at a length no case expects, so a refused call must itself have set 0 or -1.
  LONG length = 77;
  const BOOL built = BuildFaxAttrLine(c.mode, &destination, &context, sizeof(buffer), c.wrapper, FALSE, buffer, &length);
  if (c.line.empty()) {
    EXPECT_FALSE(built) << c.what;
    EXPECT_EQ(length, c.refusedLength) << c.what;
    return;
  }
  ASSERT_TRUE(built) << c.what;
  EXPECT_EQ(std::string(buffer), c.line) << c.what;
  // The reported length counts the closing CR and LF but not the terminating null.
  EXPECT_EQ(length, static_cast<LONG>(c.line.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, FaxLines,
    ::testing::Values(
        LineCase{"kind 1 alone and quoted", 1, FALSE,
                 [](FaxDestination& d) {
                   // Kind 1 writes the quoted number and nothing more: the item selector and the
                   // text of item 5 are set here to show that they are ignored.
                   d.kind = 1;
                   Put(d.number, u"0123");
                   d.itemSelector = 2;
                   Put(d.item5Text, u"ignored");
                 },
                 "@FANU='0123'\r\n", 0},
        LineCase{"kind 1 in the wrapper", 1, TRUE, [](FaxDestination& d) { d.kind = 1; },
                 "@PJL SET JOBATTR=\"@FANU='555'\"\r\n", 0},
        LineCase{"item 1 with the code list", 1, FALSE,
                 [](FaxDestination& d) {
                   // The item reads as 1, 0007, 1, 0005, 0012: the item digit, the number in four
                   // digits, the flag in one, then each code in four.
                   d.itemSelector = 2;
                   d.item1Number = 7;
                   d.item1Flag = 1;
                   Put(d.item1Codes, u"5,12");
                 },
                 "@FANU=555{10007100050012}{20}{30}\r\n", 0},
        LineCase{"item 1 flag other than 1", 1, FALSE,
                 [](FaxDestination& d) {
                   // A flag other than 1 is written as 0, so 5 never reaches the line: 1, 0012, 0,
                   // 0001. The comma after the last code is accepted.
                   d.itemSelector = 2;
                   d.item1Number = 12;
                   d.item1Flag = 5;
                   Put(d.item1Codes, u"1,");
                 },
                 "@FANU=555{1001200001}{20}{30}\r\n", 0},
        LineCase{"a code list of 3 characters", 1, FALSE,
                 [](FaxDestination& d) {
                   // One bad code refuses the whole line; the item isn't left out or shortened.
                   d.itemSelector = 2;
                   Put(d.item1Codes, u"123");
                 },
                 "", 0},
        LineCase{"item 4 and the first prefix", 1, FALSE,
                 [](FaxDestination& d) {
                   // Selector 1 writes item 4 in place of item 1: the digit 4, the number as 0042,
                   // then the text. Prefix kind 2 puts "9" before the number.
                   d.prefixKind = 2;
                   d.itemSelector = 1;
                   d.item4Number = 42;
                   Put(d.item4Text, u"abc");
                 },
                 "@FANU=9555{40042abc}{21}{30}\r\n", 0},
        LineCase{"the second prefix and item 3 selector 1", 1, FALSE,
                 [](FaxDestination& d) {
                   // Selectors 0, 1 and 2 of item 3 come out as {30}, {32} and {34}; the case with
                   // selector 3 is refused.
                   d.prefixKind = 1;
                   d.item3Selector = 1;
                 },
                 "@FANU=0555{20}{32}\r\n", 0},
        LineCase{"item 3 selector 2 and items 5 and 6", 1, FALSE,
                 [](FaxDestination& d) {
                   // Items 5 and 6 appear only when they have text, and follow item 3.
                   d.item3Selector = 2;
                   Put(d.item5Text, u"five");
                   Put(d.item6Text, u"six");
                 },
                 "@FANU=555{20}{34}{5five}{6six}\r\n", 0},
        LineCase{"an unknown item 3 selector", 1, FALSE, [](FaxDestination& d) { d.item3Selector = 3; }, "", 0},
        LineCase{"a number too long for the first part", 1, FALSE,
                 [](FaxDestination& d) {
                   // The number alone overfills the first part, the one with the number and items
                   // 1 to 4. This refusal reports -1, which lets a caller tell it from bad input.
                   std::u16string number(124, u'1');
                   Put(d.number, number.c_str());
                 },
                 "", -1},
        LineCase{"an unknown mode", 3, FALSE, [](FaxDestination&) {}, "", 0}));

TEST(FaxLinesEncoded, WriteItems4And6EncodedAndCountTheirPlainLength) {
  FaxDestination destination = Destination(u"555");
  destination.itemSelector = 1;
  destination.item4Number = 3;
  Put(destination.item4Text, u"12345678");
  // Items 5 and 6 at their limit of 46 characters in their plain form.
  Put(destination.item5Text, u"AAAAAAAAAAAAAAAAAAAA");
  // Each item takes 20 characters and 3 for its digit and braces, so the two come to 46, just at
  // the limit. The encoded form of item 6 is longer, but the limit is checked against the plain
  // text.
  Put(destination.item6Text, u"BBBBBBBBBBBBBBBBBBBB");
  const FaxDialContext context = Context();
  char buffer[512];
  LONG length = 0;
  ASSERT_TRUE(BuildFaxAttrLine(FAX_LINE_ENCODED, &destination, &context, sizeof(buffer), FALSE, FALSE, buffer, &length));
  // Only the texts of items 4 and 6 are encoded. The number 0003 before the text of item 4 stays
  // readable, and so does item 5.
  const std::string expected = "@FAEN=555{40003" + Encoded(u"12345678") + "}{20}{30}{5AAAAAAAAAAAAAAAAAAAA}{6" +
                               Encoded(u"BBBBBBBBBBBBBBBBBBBB") + "}\r\n";
  EXPECT_EQ(std::string(buffer), expected);

  // Texts that are already encoded are written as they are.
  FaxDestination shortText = Destination(u"1");
  Put(shortText.item6Text, u"QUJD");  // the Base64 of a three-byte text
  // TRUE as the sixth argument says that the texts are encoded already; without it "QUJD" would be
  // encoded a second time.
  ASSERT_TRUE(BuildFaxAttrLine(FAX_LINE_ENCODED, &shortText, &context, sizeof(buffer), FALSE, TRUE, buffer, &length));
  EXPECT_EQ(std::string(buffer), "@FAEN=1{20}{30}{6QUJD}\r\n");

  // Without a buffer: the length of the first part, counted plain.
  ASSERT_TRUE(BuildFaxAttrLine(FAX_LINE_ENCODED, &destination, &context, 0, FALSE, FALSE, nullptr, &length));
  // The count is 3 for the number, 15 for item 4 and 8 for {20}{30}, 26 in all. The "@FAEN=" in
  // front, items 5 and 6 and the line end aren't part of it.
  EXPECT_EQ(length, static_cast<LONG>(std::string("555{4000312345678}{20}{30}").size()));
}

TEST(FaxLinesBuffer, AndTheirArgumentsMustHoldTheLine) {
  FaxDestination destination = Destination(u"555");
  const FaxDialContext context = Context();
  char buffer[64];
  LONG length = 5;
  // "@FANU=555{20}{30}\r\n" is 19 bytes: it needs 20.
  EXPECT_FALSE(BuildFaxAttrLine(1, &destination, &context, 19, FALSE, FALSE, buffer, &length));
  EXPECT_EQ(length, 0);
  // The size passed in includes the terminating null, while the length that comes back doesn't: 20
  // in, 19 out.
  EXPECT_TRUE(BuildFaxAttrLine(1, &destination, &context, 20, FALSE, FALSE, buffer, &length));
  EXPECT_EQ(length, 19);
  EXPECT_FALSE(BuildFaxAttrLine(1, nullptr, &context, 64, FALSE, FALSE, buffer, &length));
  EXPECT_FALSE(BuildFaxAttrLine(1, &destination, nullptr, 64, FALSE, FALSE, buffer, &length));
  EXPECT_FALSE(BuildFaxAttrLine(1, &destination, &context, 64, FALSE, FALSE, buffer, nullptr));
}

TEST(FaxCodeLists, PadEachItemToFourDigits) {
  // The list may be empty or end in a comma, but an empty item at the start or in the middle
  // refuses it, as does an item of three digits. Twenty items are the most it may have; they give
  // 80 digits, which fit the buffer of 100 below.
  struct {
    const char16_t* list;
    const char16_t* formatted;  // null: refused
  } const cases[] = {
      {u"1,23", u"00010023"}, {u"5,12,", u"00050012"}, {u"", u""},          {u",5", nullptr},
      {u"5,,6", nullptr},     {u"123", nullptr},       {u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",
                                                        u"00010002000300040005000600070008000900100011001200130014001500160017001800190020"},
      {u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21", nullptr},
  };
  for (const auto& c : cases) {
    WCHAR out[100];
    const BOOL formatted = FormatFaxCodeList(c.list, out, 100);
    EXPECT_EQ(formatted, c.formatted != nullptr) << std::string(c.list, c.list + std::char_traits<char16_t>::length(c.list));
    if (c.formatted && formatted) {
      EXPECT_EQ(std::u16string(out), c.formatted);
    }
  }
  // One item gives the four digits "0001" and needs a fifth place for the terminator, so 4 is one
  // too few.
  WCHAR small[4];
  EXPECT_FALSE(FormatFaxCodeList(u"1", small, 4));
  WCHAR item[16] = u"";
  EXPECT_TRUE(AppendFaxItem(5, u"x", item, 16));
  // An empty text still appends a bare {6}. Leaving out items without text is done by
  // BuildFaxAttrLine, not here.
  EXPECT_TRUE(AppendFaxItem(6, u"", item, 16));
  EXPECT_EQ(std::u16string(item), u"{5x}{6}");
  // The item holds 7 characters, and "{7long text}" would add 12. With the terminator that makes
  // 20, more than the 16 places.
  EXPECT_FALSE(AppendFaxItem(7, u"long text", item, 16));
}

// ---- the record --------------------------------------------------------------

LPBYTE NewDestination(const char16_t* number) {
  auto* copy = static_cast<LPBYTE>(GlobalAlloc(GPTR, FAX_DESTINATION_BYTES));
  const FaxDestination d = Destination(number);
  std::memcpy(copy, &d, sizeof(d));
  return copy;
}

class FaxSession : public ::testing::Test {
 protected:
  void SetUp() override { fax_.destinations = KeyedListCreate(); }
  // Frees the entries' data first and then the list, because the blocks can't be reached once the
  // list is gone. `next` is fetched before the data it follows is freed. other_ has a list only if
  // a test unpacked a record into it.
  void TearDown() override {
    for (UiFaxData* fax : {&fax_, &other_}) {
      if (!fax->destinations) continue;
      KeyedListNode* next = nullptr;
      for (LPVOID data = KeyedListFirst(fax->destinations, &next); data; data = KeyedListNext(next, &next))
        GlobalFree(data);
      KeyedListDestroy(&fax->destinations);
    }
  }
  // Adds at the front, so the list runs opposite to the order of the calls: after 111, 222, 333
  // the entry at index 0 is 333.
  void Add(const char16_t* number) { KeyedListPushFront(fax_.destinations, 0, 0xFFFF, NewDestination(number)); }
  static std::u16string NumberAt(const UiFaxData& fax, LONG index) {
    return reinterpret_cast<const FaxDestination*>(KeyedListAt(fax.destinations, index))->number;
  }
  UiFaxData fax_{};
  UiFaxData other_{};
};

TEST_F(FaxSession, PackedRecordsHoldTheDestinationsInTheOrderTheyWereAdded) {
  Put(fax_.textA, u"sender");
  Put(fax_.textB, u"cover note");
  Add(u"111");
  Add(u"222");
  Add(u"333");
  // A record is a header followed by destinations of equal size, and PackFaxRecord gets no buffer
  // size, so the caller must provide room for all of them.
  std::vector<BYTE> record(FAX_RECORD_HEADER_BYTES + 3 * FAX_DESTINATION_BYTES);
  ASSERT_TRUE(PackFaxRecord(3, &fax_, record.data()));
  WORD count = 0;
  // With record bytes passed in, no printer is needed. The result is a separate copy, which
  // FreeFaxBuffer releases.
  LPBYTE copy = ReadFaxRecord(nullptr, static_cast<DWORD>(record.size()), record.data(), &count);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(count, 3);
  FaxRecordHeader header;
  ASSERT_TRUE(GetFaxHeader(copy, &header));
  EXPECT_EQ(std::u16string(header.textA), u"sender");
  EXPECT_EQ(std::u16string(header.textB), u"cover note");
  FaxDestination destination;
  for (WORD i = 0; i < 3; ++i) {
    ASSERT_TRUE(GetFaxDestination(copy, i, &destination));
    // Record index 0 is 111, the first one added. The list has it last, so packing must walk the
    // list from its end.
    EXPECT_EQ(std::u16string(destination.number), std::u16string(3, static_cast<char16_t>(u'1' + i)));
  }
  EXPECT_FALSE(GetFaxDestination(copy, 3, &destination));
  EXPECT_FALSE(GetFaxDestination(nullptr, 0, &destination));

  ASSERT_TRUE(UnpackFaxRecord(copy, &other_));
  // Freed before other_ is looked at, so unpacking must have copied the texts and destinations
  // instead of pointing into the record.
  FreeFaxBuffer(copy);
  EXPECT_EQ(std::u16string(other_.textA), u"sender");
  ASSERT_EQ(KeyedListCount(other_.destinations), 3);
  // Unpacking turns the order round once more, so both lists agree index by index, with 333 first.
  for (LONG i = 0; i < 3; ++i) EXPECT_EQ(NumberAt(other_, i), NumberAt(fax_, i));

  std::vector<BYTE> more(FAX_RECORD_HEADER_BYTES + 4 * FAX_DESTINATION_BYTES);
  // The count passed in must not exceed the destinations in the list: 4 are asked for and 3 exist.
  // The buffer is large enough for four, so its size plays no part.
  EXPECT_FALSE(PackFaxRecord(4, &fax_, more.data()));
}

TEST(FaxRecords, AreAcceptedOnlyWithTheirTagAndAllTheirDestinations) {
  std::vector<BYTE> record(FAX_RECORD_HEADER_BYTES + 2 * FAX_DESTINATION_BYTES);
  const char16_t tag[8] = u"DFAX001";
  // Seven characters and the terminator make 8 * 2 = 16 bytes, so the count follows at byte 16.
  std::memcpy(record.data(), tag, 16);
  // Sets the low byte of the count; the high byte is still zero from the vector.
  record[16] = 2;
  WORD count = 0;
  LPBYTE copy = ReadFaxRecord(nullptr, static_cast<DWORD>(record.size()), record.data(), &count);
  EXPECT_NE(copy, nullptr);
  FreeFaxBuffer(copy);
  // One byte short of two whole destinations. The size must be checked against the count, or the
  // last destination would be read past the end.
  EXPECT_EQ(ReadFaxRecord(nullptr, static_cast<DWORD>(record.size()) - 1, record.data(), &count), nullptr);
  EXPECT_EQ(ReadFaxRecord(nullptr, 100, record.data(), &count), nullptr);
  record[16] = 200;  // more destinations than a record can carry
  EXPECT_EQ(ReadFaxRecord(nullptr, static_cast<DWORD>(record.size()), record.data(), &count), nullptr);
  record[16] = 2;
  // Byte 12 is the low half of the seventh character, the "1" at the end of the tag. The count was
  // set back to 2 just before, so the tag alone causes the refusal.
  record[12] = u'2';  // "DFAX002"
  EXPECT_EQ(ReadFaxRecord(nullptr, static_cast<DWORD>(record.size()), record.data(), &count), nullptr);
  EXPECT_TRUE(FreeFaxBuffer(nullptr));
}

TEST(FaxRecords, AreReadFromTheFaxSendList) {
  TestPrinter printer;
  std::vector<BYTE> record(FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES);
  const char16_t tag[8] = u"DFAX001";
  std::memcpy(record.data(), tag, 16);
  record[16] = 1;
  WORD count = 0;
  // Without record bytes the record comes from the printer's FaxSendList, and nothing is stored
  // there yet.
  EXPECT_EQ(ReadFaxRecord(printer.handle(), 0, nullptr, &count), nullptr);
  ASSERT_TRUE(WriteChunkedPrinterData(printer.handle(), record.data(), static_cast<DWORD>(record.size()),
                                      u"FaxSendList", u"FaxSendListSize"));
  LPBYTE read = ReadFaxRecord(printer.handle(), 0, nullptr, &count);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(count, 1);
  FreeFaxBuffer(read);
  // Writing length 0 succeeds and stores a size of 0, which ReadFaxSendList takes as no list.
  ASSERT_TRUE(WriteChunkedPrinterData(printer.handle(), nullptr, 0, u"FaxSendList", u"FaxSendListSize"));
  LPBYTE list = nullptr;
  DWORD length = 0;
  EXPECT_FALSE(ReadFaxSendList(printer.handle(), &list, &length));
}

TEST_F(FaxSession, TravelsWithTheExtensionRecords) {
  TestPrinter printer;
  Put(fax_.textA, u"from");
  Add(u"1");
  Add(u"2");
  std::vector<BYTE> extension(SETTINGS_EXTENSION_BYTES, 0x11);
  ASSERT_TRUE(WriteFaxRecord(printer.handle(), nullptr, STORE_KIND_PRINTER_DATA, &fax_, extension.data(), nullptr, 0));
  std::vector<BYTE> read(SETTINGS_EXTENSION_BYTES);
  LPBYTE payload = nullptr;
  DWORD payloadLength = 0;
  ASSERT_TRUE(LoadFaxDestinationList(printer.handle(), nullptr, STORE_KIND_PRINTER_DATA, &other_, read.data(),
                                     &payload, &payloadLength));
  // The record was written without a payload (null and 0), and loading reports that as a null
  // pointer.
  EXPECT_EQ(payload, nullptr);
  EXPECT_EQ(std::u16string(other_.textA), u"from");
  ASSERT_EQ(KeyedListCount(other_.destinations), 2);
  EXPECT_EQ(NumberAt(other_, 0), u"1");
  EXPECT_EQ(NumberAt(other_, 1), u"2");

  // The two destinations from above and 85 more make 87, which is over the limit of a record; the
  // write is refused as a whole.
  for (int i = 0; i < 85; ++i) Add(u"9");  // 87 in all
  EXPECT_FALSE(WriteFaxRecord(printer.handle(), nullptr, STORE_KIND_PRINTER_DATA, &fax_, extension.data(), nullptr, 0));
  EXPECT_FALSE(WriteFaxRecord(nullptr, nullptr, STORE_KIND_PRINTER_DATA, &fax_, extension.data(), nullptr, 0));
}

// ---- temporary files -------------------------------------------------------------

std::u16string TempDirectory() {
  WCHAR directory[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, directory);
  return directory;
}

// Creates an empty file and, for an age other than 0, moves its last-write time back. The creation
// and access times stay as they are.
std::u16string MakeFile(const std::u16string& path, int daysOld) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  if (daysOld) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts units of 100 nanoseconds in two 32-bit halves, which are joined here for the
    // subtraction. One day is 86400 * 10,000,000 units.
    ULONGLONG ticks = ULONGLONG{now.dwHighDateTime} << 32 | now.dwLowDateTime;
    ticks -= ULONGLONG(daysOld) * 86400ULL * 10000000ULL;
    FILETIME then{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &then));
  }
  CloseHandle(file);
  return path;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Lists the values of a key as "name=path". A missing key gives an empty list, so a test needn't
// care whether the clean-up removes the key or only its values.
std::vector<std::u16string> Recorded(LPCWSTR keyPath) {
  std::vector<std::u16string> paths;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return paths;
  for (DWORD i = 0;; ++i) {
    WCHAR name[300];
    FaxTempFileRecord record{};
    // Set anew in every round, because RegEnumValueW overwrites both sizes with the lengths it
    // found; a short entry would otherwise leave too little room for the next.
    DWORD chars = 300, type = 0, size = sizeof(record);
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, reinterpret_cast<LPBYTE>(&record), &size) != ERROR_SUCCESS)
      break;
    paths.push_back(std::u16string(name) + u"=" + record.path);
  }
  RegCloseKey(key);
  // The registry promises no order of enumeration, so the names are sorted before they are
  // compared.
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(FaxTempFiles, AreRecordedOnceUnderTheLowestFreeNumber) {
  const std::u16string a = MakeFile(TempDirectory() + u"QVFA.TMP", 0);
  const std::u16string b = MakeFile(TempDirectory() + u"QVFB.TMP", 0);
  RegisterFaxTempFile(nullptr, a.c_str());
  RegisterFaxTempFile(nullptr, b.c_str());
  std::u16string upper = a;
  for (char16_t& c : upper) c = static_cast<char16_t>(towupper(c));
  // Windows paths don't depend on case, so the upper-case form of `a` must be recognised and must
  // not get a third number.
  RegisterFaxTempFile(nullptr, upper.c_str());  // the same path
  EXPECT_EQ(Recorded(FAX_TEMP_KEY), (std::vector<std::u16string>{u"DFaxInfo_1=" + a, u"DFaxInfo_2=" + b}));
  EXPECT_TRUE(IsRegisteredFaxTempFile(a.c_str()));
  EXPECT_TRUE(IsRegisteredFaxTempFile(upper.c_str()));
  EXPECT_FALSE(IsRegisteredFaxTempFile(u"c:\\other.tmp"));
  EXPECT_TRUE(IsFaxTempValueName(u"DFaxInfo_12"));
  EXPECT_FALSE(IsFaxTempValueName(u"DFaxInf"));
}

TEST(FaxTempFiles, TheCleanUpKeepsRecentFilesAndDeletesOnlyItsOwnOldOnes) {
  // The two ages lie on either side of the limit: a file of one day is kept and one of eight days
  // is deleted.
  const std::u16string recent = MakeFile(TempDirectory() + u"QVFNEW.TMP", 1);
  const std::u16string old = MakeFile(TempDirectory() + u"QVFOLD.TMP", 8);
  // This file is never created. Its record must go all the same, or records of vanished files
  // would pile up.
  const std::u16string gone = TempDirectory() + u"QVFGONE.TMP";
  // A record naming a file outside the driver's temporary directory.
  std::filesystem::create_directories(kemaro::testing::test_root() / "drive_c" / "docs");
  // At 30 days its age alone would have it deleted; only its place outside the temporary directory
  // keeps it.
  const std::u16string foreign = MakeFile(u"c:\\docs\\letter.doc", 30);
  for (const std::u16string& path : {recent, old, gone, foreign})
    ASSERT_TRUE(AddFaxTempFileValue(path.c_str(), nullptr, nullptr));
  // The older key is cleaned as well.
  HKEY oldKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FAX_TEMP_OLD_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &oldKey,
                            nullptr),
            ERROR_SUCCESS);
  FaxTempFileRecord record{};
  std::memcpy(record.path, old.c_str(), (old.size() + 1) * 2);
  RegSetValueExW(oldKey, u"DFaxInfo_1", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof(record));
  // The value names the same old file, but its own name lacks the DFaxInfo_ prefix. The clean-up
  // must leave the entry in place even though the file itself is deleted.
  RegSetValueExW(oldKey, u"Other", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof(record));
  RegCloseKey(oldKey);

  ClearFaxTempFiles();
  // The surviving record keeps its number; the ones that remain aren't renumbered.
  EXPECT_EQ(Recorded(FAX_TEMP_KEY), std::vector<std::u16string>{u"DFaxInfo_1=" + recent});
  EXPECT_EQ(Recorded(FAX_TEMP_OLD_KEY), std::vector<std::u16string>{u"Other=" + old});
  EXPECT_TRUE(Exists(recent));
  EXPECT_FALSE(Exists(old));
  EXPECT_TRUE(Exists(foreign));  // its record goes, the file stays

  EXPECT_TRUE(IsInDriverTempDirectory(recent.c_str()));
  EXPECT_FALSE(IsInDriverTempDirectory(foreign.c_str()));
  // Only files directly in the directory count. A plain comparison of the path's beginning would
  // accept both ".." and the subdirectory.
  EXPECT_FALSE(IsInDriverTempDirectory((TempDirectory() + u"..").c_str()));
  EXPECT_FALSE(IsInDriverTempDirectory((TempDirectory() + u"sub\\x.tmp").c_str()));
}

TEST(FaxTempFiles, AnOldFileIsKeptWhileTheWindowThatMadeItLives) {
  // Older than the file the clean-up deletes in the test above, so only the living window can save
  // it.
  const std::u16string old = MakeFile(TempDirectory() + u"QVFLIVE.TMP", 9);
  // The sheet that made it: a page inside a top-level window of an instance.
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
  HWND top = CreateWindowExW(0, u"#32770", u"Sheet", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, instance,
                             nullptr);
  ASSERT_TRUE(top);
  HWND page = CreateWindowExW(0, u"#32770", u"Page", WS_CHILD, 0, 0, 100, 50, top, nullptr, instance, nullptr);
  ASSERT_TRUE(page);
  // Registers with the child page, yet the record must name the top-level window, as the check on
  // record.window shows.
  RegisterFaxTempFile(page, old.c_str());
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, FAX_TEMP_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
  FaxTempFileRecord record{};
  DWORD size = sizeof(record), type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"DFaxInfo_1", nullptr, &type, reinterpret_cast<LPBYTE>(&record), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(record.window, reinterpret_cast<ULONG_PTR>(top)) << "the top-level window is recorded";
  EXPECT_EQ(record.instance, reinterpret_cast<ULONG_PTR>(instance));
  ClearFaxTempFiles();
  EXPECT_TRUE(Exists(old));
  EXPECT_EQ(Recorded(FAX_TEMP_KEY).size(), 1u);
  // Destroying the top-level window takes the page with it. The same record, untouched until now,
  // no longer protects the file, so the next clean-up removes both.
  DestroyWindow(top);
  ClearFaxTempFiles();
  EXPECT_FALSE(Exists(old));
  EXPECT_TRUE(Recorded(FAX_TEMP_KEY).empty());
}

}  // namespace
