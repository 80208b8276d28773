// The cover page's text layout and its records, called directly: line
// cutting, the sizes and places of the table rows, the common recipient,
// and the bytes of the records as the printer reads them.
#include <gtest/gtest.h>

#include "fax/fax-cover.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Widens byte by byte, one UTF-16 unit per char, so it is right for ASCII text only.
std::u16string U(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Takes the place of the string table: id 1774 gives "S1774", so an expectation on the text tells
// which string id the layout asked for.
std::u16string Strings(WORD id) { return u"S" + U(std::to_string(id)); }

template <size_t N>
void Put(WCHAR (&field)[N], const std::u16string& text) {
  // The field is a reference to an array, so sizeof is its full size in bytes. Clearing it first
  // and copying at most N - 1 characters leaves a terminator even when the text is too long.
  std::memset(field, 0, sizeof field);
  std::copy(text.begin(), text.begin() + std::min(text.size(), N - 1), field);
}

FaxCoverRecord Destination(const std::u16string& number, const std::u16string& name, const std::u16string& company) {
  FaxCoverRecord record{};
  Put(record.destination.number, number);
  // The recipient field holds the name (41 characters) and then the
  // recipient's further text.
  Put(record.destination.recipient, name);
  // This has to follow the Put of the name, which clears the whole recipient field. A name of up
  // to 40 characters keeps its terminator before index 41. The copy has no bound of its own, so
  // the company must fit in the rest of the field with a zero left after it.
  std::copy(company.begin(), company.end(), record.destination.recipient + 41);
  Put(record.textA, u"Quarterly figures");
  Put(record.textB, u"Please find the figures attached.");
  return record;
}

// Matches the whole text and returns the first hit, or null. The pointer leads into the caller's
// vector, so it is good only while that vector lives unchanged.
const FaxCoverItem* Find(const std::vector<FaxCoverItem>& items, const std::u16string& text) {
  for (const FaxCoverItem& item : items)
    if (item.text == text) return &item;
  return nullptr;
}

// Covers both limits of FaxSplitLines, the characters in a line and the number of lines. With a
// width of 40, 45 characters become 40 and 5; 100 characters with two lines allowed become 40 and
// 40, and the last 20 are lost.
TEST(FaxCoverLayout, LinesAreCutAtTheRowWidthAndTheirCount) {
  struct Case {
    const char* name;
    std::string text;
    WORD width, lines;
    std::vector<std::string> expected;
  } cases[] = {
      {"a 45-byte line goes on at 40 bytes", std::string(45, 'a'), 40, 5, {std::string(40, 'a'), "aaaaa"}},
      {"CR LF ends a line", "Kemaro Ltd\r\n1 High Street\r\nLeeds", 40, 5, {"Kemaro Ltd", "1 High Street", "Leeds"}},
      {"an empty line between two is kept", "one\r\n\r\nthree", 40, 5, {"one", "", "three"}},
      {"a sixth line is dropped", "1\r\n2\r\n3\r\n4\r\n5\r\n6", 40, 5, {"1", "2", "3", "4", "5"}},
      {"text beyond the last line is dropped", std::string(100, 'b'), 40, 2, {std::string(40, 'b'), std::string(40, 'b')}},
  };
  for (const Case& c : cases) {
    const std::vector<std::u16string> lines = FaxSplitLines(U(c.text), c.width, c.lines);
    std::vector<std::string> got;
    // Narrowed back to bytes so that a failed comparison prints readable text; the cases are plain
    // ASCII.
    for (const std::u16string& line : lines) got.emplace_back(line.begin(), line.end());
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Sizes are tenths of a point, and a character counts as half the type size wide. For 60 digits,
// 107 mm / 30 is 3.57 mm or 10.11 pt, cut to 101; for 52 digits it is 11.67 pt, cut to 116. At 12
// pt, 51 digits come to 107.95 mm and still keep the full 120.
TEST(FaxCoverLayout, ALongFaxNumberIsSetSmallerToFit107mm) {
  const FaxCoverRow* rows = FaxCoverTableRows(FAX_TABLE_RECIPIENT);
  const FaxCoverRow* number = nullptr;
  // A row of kind 11 ends the table and there is no count, so the walk must stop there. Kind 8 is
  // the row that shows the fax number.
  for (const FaxCoverRow* row = rows; row->kind != 11; ++row)
    if (row->kind == 8) number = row;
  ASSERT_NE(number, nullptr);
  struct Case { size_t length; SHORT size; } cases[] = {{60, 101}, {52, 116}, {51, 120}, {12, 120}};
  for (const Case& c : cases) {
    std::vector<FaxCoverItem> items;
    FaxCoverTextItem(*number, std::u16string(c.length, u'5'), &items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].size, c.size) << c.length << " digits";
    EXPECT_EQ(items[0].x, 680);
    EXPECT_EQ(items[0].y, 864);
  }
}

// Places are tenths of a millimetre. Half the estimated width is 3.528 mm * 7.5 = 26.46 mm, so x
// is 1750 - 264.58 = 1485.42, which the cast to WORD cuts to 1485.
TEST(FaxCoverLayout, CentredRowsAreMovedLeftByHalfTheirWidth) {
  const FaxCoverRow& heading = FaxCoverTableRows(FAX_TABLE_TITLE)[0];
  std::vector<FaxCoverItem> items;
  FaxCoverTextItem(heading, u"FAX COVER SHEET", &items);
  ASSERT_EQ(items.size(), 1u);
  // 10 pt is 3.53 mm; 15 characters at half of it: 26.5 mm left of 175 mm.
  EXPECT_EQ(items[0].x, static_cast<WORD>(1750 - 10.0 * 25.4 / 72.0 * 7.5 * 10.0));
  EXPECT_EQ(items[0].y, 518);
}

TEST(FaxCoverLayout, EachDestinationOrTheCommonRecipient) {
  FaxCoverSettings settings{};
  Put(settings.title, u"Sales");
  Put(settings.commonText, u"All branch offices");
  Put(settings.senderName, u"Jane Smith");
  Put(settings.senderAddress, u"Kemaro Ltd\r\n1 High Street");
  Put(settings.senderPhone, u"0113 496 0000");
  Put(settings.senderFax, u"0113 496 0001");
  // Both choices are set so that the mark and reply rows have strings to show, S1770 and S1773.
  // Their absence is checked further down for the common recipient and for variant b.
  settings.markChoice = 1;
  settings.replyChoice = 2;
  FaxCoverDialContext dial{};
  const FaxCoverRecord record = Destination(u"0311234567", u"John Doe", u"Acme Corporation");

  const std::vector<FaxCoverItem> own = FaxCoverTextList(settings, dial, record, Strings);
  for (const char16_t* text : {u"S1774", u"Sales", u"S1776", u"John Doe", u"S1770", u"Acme Corporation", u"S1773",
                               u"S1778", u"0311234567", u"S1780", u"Jane Smith", u"Kemaro Ltd", u"1 High Street",
                               u"S1782", u"0113 496 0000", u"S1784", u"0113 496 0001", u"S1786", u"Quarterly figures",
                               u"S1788", u"Please find the figures attached."})
    EXPECT_NE(Find(own, text), nullptr) << std::string(text, text + std::char_traits<char16_t>::length(text));
  EXPECT_EQ(Find(own, u"All branch offices"), nullptr);
  // The sender's address continues 4 mm lower.
  EXPECT_EQ(Find(own, u"1 High Street")->y, Find(own, u"Kemaro Ltd")->y + 40);

  // The record still holds John Doe's data; the setting alone must replace it. The common text
  // takes the place of the recipient's name, 66.9 mm down, while the sender's rows stay.
  settings.commonRecipient = 1;
  const std::vector<FaxCoverItem> common = FaxCoverTextList(settings, dial, record, Strings);
  ASSERT_NE(Find(common, u"All branch offices"), nullptr);
  EXPECT_EQ(Find(common, u"All branch offices")->y, 669);
  for (const char16_t* text : {u"John Doe", u"S1770", u"Acme Corporation", u"S1773", u"S1778", u"0311234567"})
    EXPECT_EQ(Find(common, text), nullptr) << std::string(text, text + std::char_traits<char16_t>::length(text));
  EXPECT_NE(Find(common, u"Jane Smith"), nullptr);

  // Variant b: its own strings, and no mark or reply rows.
  settings.commonRecipient = 0;
  // The common recipient is switched off before this, because it hides S1770 and S1773 as well and
  // the last two expectations would then say nothing about the variant.
  settings.variant = 1;
  const std::vector<FaxCoverItem> b = FaxCoverTextList(settings, dial, record, Strings);
  EXPECT_NE(Find(b, u"S1777"), nullptr);
  EXPECT_EQ(Find(b, u"S1776"), nullptr);
  EXPECT_EQ(Find(b, u"S1770"), nullptr);
  EXPECT_EQ(Find(b, u"S1773"), nullptr);
}

TEST(FaxCoverLayout, TheNumberTakesItsDiallingPrefixAndKindOneShowsNone) {
  FaxCoverSettings settings{};
  settings.prefixNumber = 1;
  FaxCoverDialContext dial{};
  Put(dial.firstPrefix, u"9");
  Put(dial.secondPrefix, u"0");
  FaxCoverRecord record = Destination(u"0311234567", u"John Doe", u"");
  // A prefixKind of 2 puts firstPrefix ("9") before the number, 1 puts secondPrefix ("0") there,
  // and 0 adds nothing. The last case has both a prefix and kind 1, and kind 1 wins: no number is
  // shown.
  struct Case { WORD prefixKind, kind; const char16_t* shown; } cases[] = {
      {2, 0, u"90311234567"}, {1, 0, u"00311234567"}, {0, 0, u"0311234567"}, {2, 1, nullptr}};
  for (const Case& c : cases) {
    record.destination.prefixKind = c.prefixKind;
    record.destination.kind = c.kind;
    const std::vector<FaxCoverItem> items = FaxCoverTextList(settings, dial, record, Strings);
    const FaxCoverItem* number = nullptr;
    // The number is looked up by its place, 86.4 mm down, because its text differs from case to
    // case.
    for (const FaxCoverItem& item : items)
      if (item.y == 864) number = &item;
    if (!c.shown) {
      EXPECT_EQ(number, nullptr) << "a destination of kind 1 shows no number";
      EXPECT_EQ(Find(items, u"S1778"), nullptr);
    } else {
      ASSERT_NE(number, nullptr) << c.prefixKind;
      EXPECT_EQ(number->text, c.shown);
    }
  }
}

// Big-endian readers of the record bytes.
WORD Word(const std::vector<BYTE>& b, size_t at) { return static_cast<WORD>(b[at] << 8 | b[at + 1]); }
// The four bytes are joined into a DWORD first and its bits then copied into the float, so the
// result does not depend on the byte order of the machine running the test.
float Float(const std::vector<BYTE>& b, size_t at) {
  const DWORD bits = static_cast<DWORD>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Widths are thousandths of the type size. Style 2 is made wider so that the advances in a record
// show which style was measured, and '~' plays the character without a width.
LONG Widths(void*, SHORT style, DWORD code) {
  if (code == '~') return -1;
  return style == 2 ? 600 : 500;
}

TEST(FaxCoverRecords, TheRecordsAsThePrinterReadsThem) {
  // Each item is x, y, size, style and text. The second changes only the size and the third only
  // the style, so that the font and matrix records can be seen to appear just when needed.
  std::vector<FaxCoverItem> items = {{350, 680, 110, 1, u"To:"}, {680, 669, 145, 1, u"Jo"}, {680, 762, 145, 2, u"A"}};
  FaxCoverMetrics metrics{{3, 1}, 600, 600, Widths, nullptr};
  std::vector<BYTE> r;
  ASSERT_EQ(FaxBuildCoverRecords(items, metrics, &r), 0);
  EXPECT_EQ(r.size(), FaxCoverRecordsSize(items));
  const std::vector<BYTE> preamble = {'A', 'R', 'A', 'K', 2, 'A', 'L', 1, 0, 0, 0, 13, 'A', 'M', 2, 4, 0, 0, 0};
  ASSERT_EQ(std::vector<BYTE>(r.begin(), r.begin() + 19), preamble);
  size_t at = 19;
  // First item: its font (number 3 with bit 2), its matrix, its text.
  EXPECT_EQ(std::string(r.begin() + at, r.begin() + at + 2), "DA");
  EXPECT_EQ(Word(r, at + 2), 3 | 2);
  at += 4;
  EXPECT_EQ(std::string(r.begin() + at, r.begin() + at + 2), "Db");
  // The matrix scales by the type size in dots: 11 pt at 600 dpi is 600 * 110 / 720 = 91.67. The
  // fourth value, at offset 14, is the same with its sign turned.
  EXPECT_FLOAT_EQ(Float(r, at + 2), 600.0f * 110 / 720);
  EXPECT_FLOAT_EQ(Float(r, at + 14), -(600.0f * 110 / 720));
  at += 26;
  EXPECT_EQ(std::string(r.begin() + at, r.begin() + at + 2), "Dd");
  // Tenths of a millimetre become dots: 350 * 600 / 254 = 826.77.
  EXPECT_FLOAT_EQ(Float(r, at + 2), 350 * 600.0f / 254);
  EXPECT_FLOAT_EQ(Float(r, at + 6), 680 * 600.0f / 254);
  EXPECT_EQ(r[at + 10], 2);
  ASSERT_EQ(Word(r, at + 11), 3);
  // One advance per character starts here: 500 thousandths of 11 pt are 5.5 pt, or 45.83 dots at
  // 600 dpi. Three floats of 4 bytes put the text's length at offset 13 + 12 = 25.
  EXPECT_FLOAT_EQ(Float(r, at + 13), 500.0f * 110 / 1000 * 600 / 72 / 10);
  EXPECT_EQ(Word(r, at + 25), 3);
  EXPECT_EQ(std::string(r.begin() + at + 27, r.begin() + at + 30), "To:");
  // A text record takes 15 bytes and 5 more per character, 4 for the advance and 1 for the
  // character: 15 + 3 * 5 = 30.
  at += 30;
  // Same style, new size: a matrix record only.
  EXPECT_EQ(std::string(r.begin() + at, r.begin() + at + 2), "Db");
  // Skips the 26-byte matrix record (a 2-byte tag and six floats) and the text record of "Jo".
  at += 26 + 15 + 2 * 5;
  // Style 2: the second font of the table.
  EXPECT_EQ(std::string(r.begin() + at, r.begin() + at + 2), "DA");
  EXPECT_EQ(Word(r, at + 2), 1 | 2);
  at += 4;
  // No matrix record comes between, since the size is still 145.
  EXPECT_EQ(std::string(r.begin() + at, r.begin() + at + 2), "Dd");
  EXPECT_FLOAT_EQ(Float(r, at + 13), 600.0f * 145 / 1000 * 600 / 72 / 10);
  EXPECT_EQ(at + 15 + 5, r.size());

  // A character the font has no width for fails the page.
  items.push_back({680, 900, 145, 1, u"a~b"});
  EXPECT_EQ(FaxBuildCoverRecords(items, metrics, &r), -1);
}

TEST(FaxCoverRecords, DocumentNameRecord) {
  EXPECT_EQ(FaxDocumentBaseName(u"C:\\Users\\jane\\Documents\\Budget 2027.xls"), u"Budget 2027");
  EXPECT_EQ(FaxDocumentBaseName(u"report"), u"report");
  EXPECT_EQ(FaxDocumentBaseName(u""), u"");
  const std::vector<BYTE> r = FaxDocNameRecord("Budget");
  // A 2-byte tag, a 2-byte length, the 6 characters, six 4-byte floats and a closing zero byte: 35
  // bytes.
  ASSERT_EQ(r.size(), 2 + 2 + 6 + 24 + 1u);
  EXPECT_EQ(std::string(r.begin(), r.begin() + 2), "Eg");
  EXPECT_EQ(Word(r, 2), 6);
  EXPECT_EQ(std::string(r.begin() + 4, r.begin() + 10), "Budget");
  const float matrix[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Float(r, 10 + 4 * i), matrix[i]);
  EXPECT_EQ(r.back(), 0);
}

}  // namespace
