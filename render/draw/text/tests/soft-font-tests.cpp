// The soft-font writers on real fonts: DejaVu Sans as installed, and copies
// of it damaged or rearranged at test time. Header and character bytes are
// checked field by field and against the font's own tables; what reaches the
// printer is read back with the tree's PCL XL decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoder-fixture.h"
#include "text/soft-font.h"

namespace {

using encoder_testing::FileCapture;
using encoder_testing::ReadBytes;

// Each byte is widened to DWORD before its shift; a BYTE promotes to int, and a top byte of 0x80
// or more shifted by 24 would run into the sign bit.
DWORD Be32(const BYTE* p) { return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]); }
WORD Be16(const BYTE* p) { return WORD((p[0] << 8) | p[1]); }
// The two store helpers overwrite bytes in place and never resize, so offsets found earlier by
// RecordOf stay valid after a patch.
void Store32(BYTE* p, DWORD v) {
  p[0] = BYTE(v >> 24), p[1] = BYTE(v >> 16), p[2] = BYTE(v >> 8), p[3] = BYTE(v);
}
void Store16(BYTE* p, WORD v) { p[0] = BYTE(v >> 8), p[1] = BYTE(v); }

// Uses EXPECT because gtest's ASSERT macros need a function returning void. The path is printed
// with the failure, so a wrong font location shows up here.
std::vector<BYTE> Font(const char* path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  EXPECT_GT(bytes.size(), 1000u) << path;
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// The directory record of `tag` in a plain font file: its offset in the file.
size_t RecordOf(const std::vector<BYTE>& font, DWORD tag) {
  // An sfnt file has a 12-byte header with its table count at byte 4, then 16-byte records: tag at
  // 0, checksum at 4, offset at 8, length at 12. The tests add 4, 8 or 12 to the returned position
  // to reach a field.
  const WORD n = Be16(&font[4]);
  for (WORD i = 0; i < n; ++i)
    if (Be32(&font[12 + 16 * i]) == tag) return 12 + 16 * size_t(i);
  ADD_FAILURE() << "no table " << std::hex << tag;
  // Zero can't be mistaken for a real record, since the first one starts at byte 12.
  return 0;
}

// The run shared by most tests. The name is 13 characters long, which is the length passed to
// PxlBeginChar and expected in the decoded BeginFontHeader line; the resolution of 600 comes back
// as 0x02, 0x58 in the bitmap header.
TextRunFont RunFont(bool classOne) {
  TextRunFont font;
  std::strcpy(font.fontName, "DejaVuSans--T");
  font.charClassOne = classOne;
  font.xResolution = 600;
  font.yResolution = 600;
  font.charSize = 100;
  return font;
}

// The first composite glyph of the font.
WORD FirstComposite(const TrueTypeTableIndex& index) {
  for (WORD g = 0; g < index.numGlyphs; ++g) {
    std::vector<WORD> components;
    // A simple glyph also returns 0 but leaves the list empty, so both conditions are needed; a
    // glyph that fails to parse is passed over.
    if (CollectTrueTypeComponents(index, g, &components) == 0 && !components.empty()) return g;
  }
  ADD_FAILURE() << "no composite glyph";
  return 0;
}

// The glyph's data offset inside the file (long loca format).
size_t GlyphOffset(const std::vector<BYTE>& font, WORD glyph) {
  const size_t loca = Be32(&font[RecordOf(font, TrueTypeTag("loca")) + 8]);
  const size_t glyf = Be32(&font[RecordOf(font, TrueTypeTag("glyf")) + 8]);
  // "loca" offsets count from the start of "glyf", four bytes per glyph. A glyph ends where the
  // next one starts, so asking for glyph + 1 gives the end of this one.
  return glyf + Be32(&font[loca + 4 * size_t(glyph)]);
}

TEST(TrueTypeHeader, FieldsAndTablesMatchTheFont) {
  const std::vector<BYTE> font = Font(KEMARO_DEJAVU_SANS);
  TrueTypeTableIndex index;
  ASSERT_EQ(ReadTrueTypeTables(font.data(), font.size(), u"DejaVu Sans", &index), 0);
  // GlyphOffset and the "loca" patches below read four-byte entries, so they depend on this.
  ASSERT_EQ(index.indexToLocFormat, 1);  // DejaVu keeps long offsets
  struct Case {
    bool classOne;
    std::vector<std::string> tags;
    WORD searchRange, entrySelector, rangeShift;
  };
  // The search fields follow the sfnt rule: 16 times the largest power of two not above the table
  // count, that power's exponent, and the rest. Six tables give 16 * 4 = 64, 2 and 96 - 64 = 32.
  // Class 1 leaves out "hhea" and "hmtx" because its characters carry their own bearing and
  // advance.
  const Case cases[] = {
      {false, {"cvt ", "fpgm", "gdir", "head", "hhea", "hmtx", "maxp", "prep"}, 128, 3, 0},
      {true, {"cvt ", "fpgm", "gdir", "head", "maxp", "prep"}, 64, 2, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classOne ? "class 1" : "class 0");
    const std::vector<BYTE> h = BuildTrueTypeFontHeader(321, RunFont(c.classOne), index);
    const size_t n = c.tags.size();
    // The fixed fields of the header and of the GT segment.
    struct Field {
      size_t at, width;
      DWORD value;
    };
    // The GT segment's data starts at byte 14 and stops before the six closing bytes (0xFFFF and a
    // zero length), so its length field holds the total less 14 and less 6.
    const Field fields[] = {{0, 1, 0},    {1, 1, 0},         {2, 2, 590},          {4, 1, 1},
                            {5, 1, 0},    {6, 2, 321},       {8, 2, 0x4754},       {10, 4, DWORD(h.size() - 20)},
                            {14, 4, 0x00010000}, {18, 2, WORD(n)}, {20, 2, c.searchRange},
                            {22, 2, c.entrySelector}, {24, 2, c.rangeShift},
                            {h.size() - 6, 2, 0xFFFF}, {h.size() - 4, 4, 0}};
    for (const Field& f : fields) {
      const DWORD value = f.width == 1 ? h[f.at] : f.width == 2 ? Be16(&h[f.at]) : Be32(&h[f.at]);
      EXPECT_EQ(value, f.value) << "byte " << f.at;
    }
    // Each record: the font's own table, at its offset from byte 14, with the
    // checksum the font itself records ("head" excepted: the font's value
    // is taken with its checksum adjustment zeroed).
    DWORD expectOffset = DWORD(12 + 16 * n);
    // Records start at byte 26, after 14 bytes of header and the 12-byte sfnt header. Offsets
    // count from byte 14: with eight tables the first data is at 12 + 128 = 140, which is byte 154
    // of the whole.
    for (size_t i = 0; i < n; ++i) {
      const BYTE* record = &h[26 + 16 * i];
      // TrueTypeTag takes a five-char array, that is four characters and the terminator. The cast
      // holds because each tag in the list is exactly four long, the trailing space of "cvt "
      // included.
      const DWORD tag = TrueTypeTag(*reinterpret_cast<const char(*)[5]>(c.tags[i].c_str()));
      EXPECT_EQ(Be32(record), tag) << c.tags[i];
      // "gdir" has a record but no data: checksum, offset and length are zero. Skipping the rest
      // leaves expectOffset alone, so the next table follows as if "gdir" weren't there.
      if (c.tags[i] == "gdir") {
        for (int b = 4; b < 16; ++b) EXPECT_EQ(record[b], 0);
        continue;
      }
      const size_t own = RecordOf(font, tag);
      if (c.tags[i] != "head") EXPECT_EQ(Be32(record + 4), Be32(&font[own + 4])) << c.tags[i];
      EXPECT_EQ(Be32(record + 8), expectOffset) << c.tags[i];
      const DWORD length = Be32(record + 12);
      EXPECT_EQ(length, Be32(&font[own + 12])) << c.tags[i];
      // Stops the test before the memcmp could read past the end of the header.
      ASSERT_LE(14 + expectOffset + length, h.size());
      EXPECT_EQ(0, std::memcmp(&h[14 + expectOffset], &font[Be32(&font[own + 8])], length)) << c.tags[i];
      // Tables are padded to four bytes: a length of 5 moves the offset on by 8, one of 8 by 8.
      expectOffset += (length + 3) & ~3u;
    }
    // After the last padded table come the six closing bytes and nothing else.
    EXPECT_EQ(h.size(), 14 + expectOffset + 6);
  }
}

// With two of the eight tables gone, the six found ones move up to records 0 to 5 and records 6
// and 7 are blank. The table count stays 8.
TEST(TrueTypeHeader, MissingTablesLeaveZeroRecordsAtTheEnd) {
  std::vector<BYTE> font = Font(KEMARO_DEJAVU_SANS);
  // The copy's "cvt " and "fpgm" are renamed to tags no one takes.
  Store32(&font[RecordOf(font, TrueTypeTag("cvt "))], TrueTypeTag("zzz1"));
  Store32(&font[RecordOf(font, TrueTypeTag("fpgm"))], TrueTypeTag("zzz2"));
  TrueTypeTableIndex index;
  ASSERT_EQ(ReadTrueTypeTables(font.data(), font.size(), nullptr, &index), 0);
  const std::vector<BYTE> h = BuildTrueTypeFontHeader(1, RunFont(false), index);
  EXPECT_EQ(Be16(&h[18]), 8);
  EXPECT_EQ(Be32(&h[26]), TrueTypeTag("gdir"));
  EXPECT_EQ(Be32(&h[26 + 16]), TrueTypeTag("head"));
  EXPECT_EQ(Be32(&h[26 + 16 * 5]), TrueTypeTag("prep"));
  for (size_t b = 26 + 16 * 6; b < 26 + 16 * 8; ++b) EXPECT_EQ(h[b], 0) << b;
  // The offset still leaves room for eight records, blank ones included; counting six would put
  // the data 32 bytes too early.
  EXPECT_EQ(Be32(&h[26 + 16 + 8]), DWORD(12 + 16 * 8));  // "head" is the first table
}

TEST(TrueTypeFile, RefusesFontsWithoutTheirCoreTables) {
  for (const char* tag : {"maxp", "hhea", "head"}) {
    // A fresh copy on each pass keeps exactly one core table missing at a time.
    std::vector<BYTE> font = Font(KEMARO_DEJAVU_SANS);
    Store32(&font[RecordOf(font, TrueTypeTag(*reinterpret_cast<const char(*)[5]>(tag)))], TrueTypeTag("zzzz"));
    TrueTypeTableIndex index;
    EXPECT_EQ(ReadTrueTypeTables(font.data(), font.size(), nullptr, &index), -1) << tag;
  }
  std::vector<BYTE> font = Font(KEMARO_DEJAVU_SANS);
  // "glyf" doesn't start at byte 0, so a length equal to the whole file must end beyond it.
  Store32(&font[RecordOf(font, TrueTypeTag("glyf")) + 12], DWORD(font.size()));  // runs past the file
  TrueTypeTableIndex index;
  EXPECT_EQ(ReadTrueTypeTables(font.data(), font.size(), nullptr, &index), -1);
  // Eleven bytes is one short of the sfnt header, so not even the table count and search fields
  // are complete.
  EXPECT_EQ(ReadTrueTypeTables(font.data(), 11, nullptr, &index), -1);
}

// A collection made at test time of DejaVu Sans Bold and DejaVu Sans: the
// member is found by its full name, with or without a leading '@'.
TEST(TrueTypeFile, CollectionMemberFoundByFullName) {
  const std::vector<BYTE> members[] = {Font(KEMARO_DEJAVU_SANS_BOLD), Font(KEMARO_DEJAVU_SANS)};
  // The collection header takes 20 bytes: tag, version and member count, then one four-byte offset
  // for each of the two members.
  std::vector<BYTE> ttc(20, 0);
  Store32(&ttc[0], TrueTypeTag("ttcf"));
  Store32(&ttc[4], 0x00010000);
  Store32(&ttc[8], 2);
  for (int m = 0; m < 2; ++m) {
    const DWORD base = DWORD(ttc.size());
    Store32(&ttc[12 + 4 * m], base);
    ttc.insert(ttc.end(), members[m].begin(), members[m].end());
    // Table offsets in a collection count from the start of the collection, not of the member, so
    // each is raised by the member's base. The pointer is taken after the insert, which may have
    // moved the vector's storage.
    for (WORD i = 0; i < Be16(&members[m][4]); ++i) {
      BYTE* offset = &ttc[base + 12 + 16 * i + 8];
      Store32(offset, Be32(offset) + base);
    }
    // Padding keeps the next member on a four-byte boundary, as its base is read from the size at
    // the top of the loop.
    ttc.resize((ttc.size() + 3) & ~size_t(3), 0);
  }
  // The wanted face is the second member, and the first one's name begins with the same words, so
  // taking the first member or matching by prefix would show up in the comparison with the plain
  // file.
  TrueTypeTableIndex plain, index;
  ASSERT_EQ(ReadTrueTypeTables(members[1].data(), members[1].size(), nullptr, &plain), 0);
  for (const char16_t* face : {u"DejaVu Sans", u"@DejaVu Sans"}) {
    ASSERT_EQ(ReadTrueTypeTables(ttc.data(), ttc.size(), face, &index), 0);
    // For a collection the index keeps "ttcf" as its version, and the header built from it carries
    // that at byte 14, where a plain font has 0x00010000.
    EXPECT_EQ(index.sfntVersion, TrueTypeTag("ttcf"));
    EXPECT_EQ(index.numGlyphs, plain.numGlyphs);
    const TrueTypeTableEntry* glyf = index.Find(TrueTypeTag("glyf"));
    ASSERT_NE(glyf, nullptr);
    EXPECT_EQ(glyf->length, plain.Find(TrueTypeTag("glyf"))->length);
    EXPECT_EQ(0, std::memcmp(glyf->data, plain.Find(TrueTypeTag("glyf"))->data, glyf->length));
    EXPECT_EQ(Be32(&BuildTrueTypeFontHeader(1, RunFont(false), index)[14]), TrueTypeTag("ttcf"));
  }
  EXPECT_EQ(ReadTrueTypeTables(ttc.data(), ttc.size(), u"DejaVu Serif", &index), -1);
}

TEST(TrueTypeChar, ClassesCarryTheGlyphAndItsMetrics) {
  const std::vector<BYTE> font = Font(KEMARO_DEJAVU_SANS);
  TrueTypeTableIndex index;
  ASSERT_EQ(ReadTrueTypeTables(font.data(), font.size(), nullptr, &index), 0);
  const WORD g = 36;  // "A" in DejaVu Sans
  const size_t start = GlyphOffset(font, g), end = GlyphOffset(font, g + 1);
  ASSERT_GT(end, start);
  const size_t hmtx = Be32(&font[RecordOf(font, TrueTypeTag("hmtx")) + 8]);
  std::vector<BYTE> c0, c1;
  ASSERT_EQ(BuildTrueTypeChar(index, g, false, &c0), 0);
  ASSERT_EQ(BuildTrueTypeChar(index, g, true, &c1), 0);
  // Class 0 puts six bytes before the outline: format, class, a two-byte size and the glyph index.
  // Class 1 puts four more between size and index, for bearing and advance.
  ASSERT_EQ(c0.size(), 6 + end - start);
  EXPECT_EQ(c0[0], 1);
  EXPECT_EQ(c0[1], 0);
  // The size field counts itself and all that follows, but not the format and class bytes.
  EXPECT_EQ(Be16(&c0[2]), c0.size() - 2);
  EXPECT_EQ(Be16(&c0[4]), g);
  EXPECT_EQ(0, std::memcmp(&c0[6], &font[start], end - start));
  ASSERT_EQ(c1.size(), 10 + end - start);
  EXPECT_EQ(c1[1], 1);
  EXPECT_EQ(Be16(&c1[2]), c1.size() - 2);
  // "hmtx" stores the advance first and the bearing second; the character has them the other way
  // round.
  EXPECT_EQ(Be16(&c1[4]), Be16(&font[hmtx + 4 * g + 2]));  // left side bearing
  EXPECT_EQ(Be16(&c1[6]), Be16(&font[hmtx + 4 * g]));      // advance width
  EXPECT_EQ(Be16(&c1[8]), g);
  // Short offsets: the same font with its "loca" rewritten as uint16 halves.
  std::vector<BYTE> shortFont = font;
  const size_t locaRecord = RecordOf(font, TrueTypeTag("loca"));
  const size_t loca = Be32(&font[locaRecord + 8]);
  bool fits = true;
  // "loca" has one entry more than there are glyphs, marking the end of the last one, hence the
  // <=.
  for (WORD i = 0; i <= index.numGlyphs; ++i) {
    const DWORD offset = Be32(&font[loca + 4 * i]);
    // A short entry is half the offset in 16 bits, so offsets must be even and at most 131,070. A
    // font with any larger offset skips the rest of this test.
    fits = fits && offset % 2 == 0 && offset / 2 <= 0xFFFF;
    Store16(&shortFont[loca + 2 * i], WORD(offset / 2));
  }
  if (fits) {
    // Byte 50 of "head" is indexToLocFormat; 0 selects the short form.
    Store16(&shortFont[Be32(&font[RecordOf(font, TrueTypeTag("head")) + 8]) + 50], 0);
    TrueTypeTableIndex shortIndex;
    ASSERT_EQ(ReadTrueTypeTables(shortFont.data(), shortFont.size(), nullptr, &shortIndex), 0);
    std::vector<BYTE> s0;
    ASSERT_EQ(BuildTrueTypeChar(shortIndex, g, false, &s0), 0);
    // The offset format must not show in the output: the same glyph gives the same bytes.
    EXPECT_EQ(s0, c0);
  }
}

TEST(TrueTypeChar, CompositeIsFollowedByItsComponents) {
  const std::vector<BYTE> font = Font(KEMARO_DEJAVU_SANS);
  TrueTypeTableIndex index;
  ASSERT_EQ(ReadTrueTypeTables(font.data(), font.size(), nullptr, &index), 0);
  const WORD composite = FirstComposite(index);
  std::vector<WORD> components;
  ASSERT_EQ(CollectTrueTypeComponents(index, composite, &components), 0);
  const size_t at = GlyphOffset(font, composite);
  // A composite's data is a 10-byte glyph header, then two bytes of flags, then the first
  // component's index, which puts that at byte 12. The damage below patches the same place.
  EXPECT_EQ(components[0], Be16(&font[at + 12]));  // the first component's glyph index

  FileCapture capture("composite.pxl");
  const TextRunFont run = RunFont(false);
  ASSERT_EQ(PxlBeginChar(capture.pdev(), 13, reinterpret_cast<const BYTE*>(run.fontName)), 0);
  // One call sends the composite and its components. The composite goes out under its character
  // code and the components under 65535, so they take no code of their own.
  ASSERT_EQ(DownloadTrueTypeGlyph(capture.pdev(), composite, 65, run, index), 0);
  ASSERT_EQ(PxlEndChar(capture.pdev()), 0);
  std::vector<std::string> reads;
  for (const std::string& line : capture.Lines())
    if (line.starts_with("ReadChar")) reads.push_back(line);
  ASSERT_EQ(reads.size(), 1 + components.size());
  EXPECT_TRUE(reads[0].starts_with("ReadChar CharCode=65 ")) << reads[0];
  for (size_t i = 1; i < reads.size(); ++i) EXPECT_TRUE(reads[i].starts_with("ReadChar CharCode=65535 ")) << reads[i];
}

// Damaged copies: a composite naming itself, a composite naming a glyph past
// the font, and a "loca" entry past "glyf" fail that glyph alone.
TEST(TrueTypeChar, DamagedGlyphsFailAlone) {
  const std::vector<BYTE> original = Font(KEMARO_DEJAVU_SANS);
  TrueTypeTableIndex index;
  ASSERT_EQ(ReadTrueTypeTables(original.data(), original.size(), nullptr, &index), 0);
  const WORD composite = FirstComposite(index);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; what they need comes
    // in as arguments.
    void (*damage)(std::vector<BYTE>&, WORD composite, WORD numGlyphs);
  };
  // Valid glyphs run from 0 to numGlyphs - 1, so numGlyphs itself is the first index past the
  // font. The "loca" case patches entry g + 1, the composite's end, and leaves its start intact.
  const Case cases[] = {
      {"names itself", [](std::vector<BYTE>& f, WORD g, WORD) { Store16(&f[GlyphOffset(f, g) + 12], g); }},
      {"names a glyph past the font",
       [](std::vector<BYTE>& f, WORD g, WORD n) { Store16(&f[GlyphOffset(f, g) + 12], n); }},
      {"loca past glyf",
       [](std::vector<BYTE>& f, WORD g, WORD) {
         const size_t loca = Be32(&f[RecordOf(f, TrueTypeTag("loca")) + 8]);
         Store32(&f[loca + 4 * (size_t(g) + 1)], 0x7FFFFFF0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> font = original;
    c.damage(font, composite, index.numGlyphs);
    TrueTypeTableIndex damaged;
    // Opening the font must still succeed: glyph damage is found when the glyph is used, not when
    // the tables are read.
    ASSERT_EQ(ReadTrueTypeTables(font.data(), font.size(), nullptr, &damaged), 0);
    FileCapture capture("damaged.pxl");
    EXPECT_EQ(DownloadTrueTypeGlyph(capture.pdev(), composite, 66, RunFont(false), damaged), -1);
    // Glyph 36 from the same damaged copy still downloads, which shows that the failure before it
    // didn't spoil the font.
    EXPECT_EQ(DownloadTrueTypeGlyph(capture.pdev(), 36, 65, RunFont(false), damaged), 0);
  }
  std::vector<BYTE> data;
  EXPECT_EQ(BuildTrueTypeChar(index, index.numGlyphs, false, &data), -1);
}

TEST(FontHeaders, SentInPiecesThroughTheEncoder) {
  // The copy's "prep" is made 150,000 bytes long (the first bytes of the
  // file), so that the header needs three pieces.
  std::vector<BYTE> font = Font(KEMARO_DEJAVU_SANS);
  ASSERT_GT(font.size(), 150000u);
  // Offset 0 with length 150,000 stays inside the file thanks to the size check above, so the
  // reader accepts the table.
  Store32(&font[RecordOf(font, TrueTypeTag("prep")) + 8], 0);
  Store32(&font[RecordOf(font, TrueTypeTag("prep")) + 12], 150000);
  TrueTypeTableIndex index;
  ASSERT_EQ(ReadTrueTypeTables(font.data(), font.size(), nullptr, &index), 0);
  const TextRunFont run = RunFont(false);
  const size_t size = BuildTrueTypeFontHeader(200, run, index).size();
  ASSERT_GT(size, 2 * 65535u);
  FileCapture capture("headers.pxl");
  ASSERT_EQ(DownloadTrueTypeFontHeader(capture.pdev(), 200, run, index), 0);
  ASSERT_EQ(DownloadBitmapFontHeader(capture.pdev(), 10, run), 0);
  std::vector<std::string> expected = {"BeginFontHeader FontName=ubyte_array[13]\"DejaVuSans--T\" FontFormat=0"};
  // Pieces are full at 65,535 bytes until the last: 160,000 bytes would go as 65,535, 65,535 and
  // 28,930.
  for (size_t left = size; left > 0; left -= left > 65535 ? 65535 : left) {
    const size_t piece = left > 65535 ? 65535 : left;
    expected.push_back("ReadFontHeader FontHeaderLength=" + std::to_string(piece));
    expected.push_back("data " + std::to_string(piece) + " bytes (font header)");
  }
  expected.push_back("EndFontHeader");
  // The bitmap header opens with the same name and format, so the first line is repeated.
  expected.push_back(expected[0]);
  expected.push_back("ReadFontHeader FontHeaderLength=24");
  expected.push_back("data 24 bytes (font header)");
  expected.push_back("EndFontHeader");
  EXPECT_EQ(capture.Lines(), expected);
}

TEST(FontHeaders, BitmapHeaderBytes) {
  const std::vector<BYTE> h = BuildBitmapFontHeader(77, RunFont(false));
  // Big-endian fields: 0x0135 is 309, the symbol set the bitmap font name test expects, and 77 is
  // the font number. The BR segment holds four bytes, the two resolutions of 600, and 0xFFFF with
  // a zero length closes the header as in the outline one.
  const std::vector<BYTE> expected = {0, 0, 0x01, 0x35, 254, 0, 0, 77, 'B', 'R', 0, 0, 0, 4,
                                      0x02, 0x58, 0x02, 0x58, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(h, expected);
}

TEST(BitmapChar, BoldMarginsByEmSize) {
  struct Case {
    FLOAT charSize;
    WORD xResolution;
    BoldMargins m;
  };
  // The numbers in the comments are charSize * 7200 / resolution, the em in hundredths of a point:
  // 300 * 7200 / 800 = 2,700. The total t is split per axis; when it is odd, right and top take
  // the larger half, so 11 gives 5 and 6.
  const Case cases[] = {
      {100, 600, {0, 1, 1, 0}},   // 1,200: a 12-point em
      {50, 600, {0, 0, 0, 0}},    // 600
      {150, 600, {1, 1, 1, 1}},   // 1,800
      {200, 600, {1, 2, 2, 1}},   // 2,400
      {300, 800, {2, 2, 2, 2}},   // 2,700
      {500, 600, {5, 5, 5, 5}},   // 6,000: t = 10
      {550, 600, {5, 6, 6, 5}},   // 6,600: t = 11
      {10, 0, {0, 1, 1, 0}},      // resolution 0 counts as 72: 1,000
  };
  for (const Case& c : cases) {
    const BoldMargins m = BitmapBoldMargins(c.charSize, c.xResolution, false);
    SCOPED_TRACE(testing::Message() << c.charSize << " at " << c.xResolution);
    EXPECT_EQ(m.left, c.m.left);
    EXPECT_EQ(m.top, c.m.top);
    EXPECT_EQ(m.right, c.m.right);
    EXPECT_EQ(m.bottom, c.m.bottom);
    // A true last argument turns the margins off at any of these sizes.
    const BoldMargins none = BitmapBoldMargins(c.charSize, c.xResolution, true);
    EXPECT_EQ(none.left + none.top + none.right + none.bottom, 0);
  }
}

TEST(BitmapChar, EmboldenedAndPlainBytes) {
  // A 3 by 2 glyph: row 0 "X.X", row 1 ".X." with junk beyond its width.
  struct Bits {
    // Laid out like GLYPHBITS, with origin and size ahead of the rows, so that the cast below can
    // stand in for a glyph from the system.
    POINTL origin;
    SIZEL size;
    BYTE rows[2];
  } bits{{-1, -2}, {3, 2}, {0xA7, 0x5F}};
  const GLYPHBITS& glyph = *reinterpret_cast<const GLYPHBITS*>(&bits);
  const std::vector<BYTE> plain = BuildBitmapChar(glyph, {});
  // After two zero bytes come the left offset (-1), the top as the negated origin y (2), width 3
  // and height 2. Without margins the rows are copied as they are, junk bits included.
  const std::vector<BYTE> plainExpected = {0, 0, 0xFF, 0xFF, 0, 2, 0, 3, 0, 2, 0xA7, 0x5F};
  EXPECT_EQ(plain, plainExpected);
  // Margins 0, 1, 1, 0: 4 by 3, the glyph ORed at offsets (0,-1), (1,0) and
  // (0,0) from one row down.
  const std::vector<BYTE> bold = BuildBitmapChar(glyph, {0, 1, 1, 0});
  // The top margin raises the top from 2 to 3, and width and height each grow by one. Here the
  // junk must be masked off before the rows are shifted and ORed, or it would show as extra dots.
  const std::vector<BYTE> boldExpected = {0, 0, 0xFF, 0xFF, 0, 3, 0, 4, 0, 3,
                                          0xA0,   // X.X.
                                          0xF0,   // .X.. | .X.X | X.X. -> XXXX
                                          0x60};  // ..X. | .X.. -> .XX.
  EXPECT_EQ(bold, boldExpected);
}

// A whole page that prints "Hello" in DejaVu Sans downloaded as an outline
// font: the decoder reads the stream through the header, the characters and
// the text. KEMARO_TEXT_JOB_COPY names a file to keep the job in, to render
// it by hand.
TEST(OutlineDownload, PrintsAPageOfText) {
  const std::vector<BYTE> font = Font(KEMARO_DEJAVU_SANS);
  TrueTypeTableIndex index;
  ASSERT_EQ(ReadTrueTypeTables(font.data(), font.size(), u"DejaVu Sans", &index), 0);
  const TextRunFont run = RunFont(false);
  const BYTE* name = reinterpret_cast<const BYTE*>(run.fontName);
  // Glyph indices of H, e, l, o in DejaVu Sans (the Macintosh standard order).
  const WORD glyphs[] = {43, 72, 79, 82};
  const WORD codes[] = {'H', 'e', 'l', 'l', 'o'};
  const SHORT advances[] = {150, 123, 55, 55, 122};  // the "hmtx" advances at 200 pixels an em
  FileCapture capture("hello.pxl");
  Pdev* p = capture.pdev();
  ASSERT_EQ(PxlBeginSession(p, 600, 600, 0, 0), 0);
  ASSERT_EQ(PxlOpenDataSource(p, 0, 1), 0);
  ASSERT_EQ(PxlBeginPage(p, 0, 1, 2, 0, 0, 0, nullptr, kPxlAbsent, kPxlAbsent, kPxlAbsent, kPxlAbsent), 0);
  // The header has to come before the characters, and both before PxlSetFont selects the font by
  // the same 13-character name. The 590 given there matches the symbol set written in the header.
  ASSERT_EQ(DownloadTrueTypeFontHeader(p, 4, run, index), 0);
  ASSERT_EQ(PxlBeginChar(p, 13, name), 0);
  for (WORD g : glyphs) ASSERT_EQ(DownloadTrueTypeGlyph(p, g, g == 43 ? 'H' : g == 72 ? 'e' : g == 79 ? 'l' : 'o', run, index), 0);
  ASSERT_EQ(PxlEndChar(p), 0);
  ASSERT_EQ(PxlSetColorSpace(p, 1), 0);
  ASSERT_EQ(PxlSetBrushGray(p, 0), 0);
  ASSERT_EQ(PxlSetFont(p, 13, name, 200.0f, 590), 0);
  const POINTL at{600, 800};
  ASSERT_EQ(PxlSetCursor(p, &at), 0);
  ASSERT_EQ(PxlText(p, 5, codes, TRUE, FALSE, advances, nullptr), 0);
  ASSERT_EQ(PxlEndPage(p, 1), 0);
  ASSERT_EQ(PxlCloseDataSource(p), 0);
  ASSERT_EQ(PxlEndSession(p), 0);
  const std::vector<uint8_t> bytes = capture.Bytes();
  // With the variable unset getenv returns null and no copy is written.
  if (const char* keep = std::getenv("KEMARO_TEXT_JOB_COPY")) {
    std::ofstream out(keep, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const std::vector<std::string> lines = encoder_testing::Texts(encoder_testing::Decode(bytes));
  size_t reads = 0;
  bool text = false;
  for (const std::string& line : lines) {
    reads += line.starts_with("ReadChar CharCode=");
    text = text || line.starts_with("Text ");
  }
  // "Hello" has five letters but four distinct ones, and 'l' is downloaded once.
  EXPECT_EQ(reads, 4u);
  EXPECT_TRUE(text);
  // The closing operator as the last line shows that the decoder got through the whole stream.
  EXPECT_EQ(lines.back(), "EndSession");
}

TEST(DownloadFontName, SuffixesAndTheCutToTheField) {
  struct Case {
    int kind;
    std::u16string face;
    bool bold, italic;
    std::string expected;
  };
  const std::u16string longFace(120, u'W');
  // The suffix is kept whole and the face is cut to fit 104 characters: ":OL:B:I:1A2B" takes 12,
  // leaving 92 of the 120 letters. Kind 2 also writes size and angle in hexadecimal: 42C80000 is
  // the bit pattern of 100.0f and 005A is 90.
  const Case cases[] = {
      {1, u"DejaVu Sans", true, false, "DejaVu Sans:OL:B:1A2B"},
      {1, u"DejaVu Sans", false, true, "DejaVu Sans:OL:I:1A2B"},
      {2, u"DejaVu Sans", false, false, "DejaVu Sans:42C80000:005A:3F800000:BM:1A2B"},
      {1, longFace, true, true, std::string(104 - 12, 'W') + ":OL:B:I:1A2B"},
      {2, longFace, true, false, std::string(104 - 33, 'W') + ":42C80000:005A:3F800000:BM:B:1A2B"},
  };
  for (const Case& c : cases) {
    TextRunFont font;
    font.charSize = 100.0f;
    font.charAngle = 90;
    ASSERT_EQ(BuildDownloadFontName(c.kind, c.face.c_str(), c.bold, c.italic, 0x1A2B, &font), 0);
    EXPECT_EQ(std::string(font.fontName), c.expected);
    EXPECT_LE(std::strlen(font.fontName), 104u);
    EXPECT_EQ(font.symbolSet, c.kind == 1 ? 590 : 309);
    // Kind 2 has the angle in its name and resets the field to 0 afterwards; kind 1 leaves it at
    // 90 and out of the name.
    EXPECT_EQ(font.charAngle, c.kind == 1 ? 90 : 0);
  }
}

}  // namespace
