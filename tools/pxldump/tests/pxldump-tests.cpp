// The decoder and the pxldump program over jobs built here from readable
// byte lists: a whole page decoded line by line, the value forms, and every
// kind of malformed stream refused at its offset.
#include <kemaro/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "pxl-decoder.h"

namespace {

namespace fs = std::filesystem;

// Writes a job the way the driver's encoder does: values low byte first,
// each value followed by its attribute identifier, then the operator.
class Job {
 public:
  // The builders return *this, so a chain of calls lists the items in stream order. Adds the
  // characters alone, without a terminating zero.
  Job& Text(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // Adds 9 bytes, so whatever follows a leading UEL starts at offset 9.
  Job& Uel() { return Text("\x1b%-12345X"); }
  Job& Byte(uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
  // The inverse of the decoder's Read: Le(600, 2) adds 58 02. Bits above the requested size are
  // dropped.
  Job& Le(uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  // A tag byte and then the value. The tag counts in the offsets the tests work out: a ubyte takes
  // 2 bytes, a uint16 3, a uint32 5.
  Job& UByte(uint8_t value) { return Byte(0xC0).Byte(value); }
  Job& UInt16(uint16_t value) { return Byte(0xC1).Le(value, 2); }
  Job& UInt32(uint32_t value) { return Byte(0xC2).Le(value, 4); }
  // Goes through uint16_t to get the two's complement bits: -5 becomes 0xFFFB and is stored as FB
  // FF.
  Job& SInt16(int16_t value) { return Byte(0xC3).Le(static_cast<uint16_t>(value), 2); }
  // Copies the bits of the float instead of converting its value: 12.5 is 0x41480000, stored as 00
  // 00 48 41.
  Job& Real32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Byte(0xC5).Le(bits, 4);
  }
  // One tag covers both numbers, so the pair takes 5 bytes and not 6.
  Job& UInt16Xy(uint16_t x, uint16_t y) { return Byte(0xD1).Le(x, 2).Le(y, 2); }
  Job& UByteXy(uint8_t x, uint8_t y) { return Byte(0xD0).Byte(x).Byte(y); }
  // The four numbers follow a single tag in the order given, 9 bytes in all.
  Job& SInt16Box(int16_t a, int16_t b, int16_t c, int16_t d) {
    Byte(0xE3);
    for (int16_t v : {a, b, c, d}) Le(static_cast<uint16_t>(v), 2);
    return *this;
  }
  Job& Real32Xy(float x, float y) {
    uint32_t bx, by;
    std::memcpy(&bx, &x, 4);
    std::memcpy(&by, &y, 4);
    return Byte(0xD5).Le(bx, 4).Le(by, 4);
  }
  // The length is a tagged ubyte of its own, so the text must stay below 256 characters; the
  // longer array in the value test is put together by hand with a uint16 length. "QVPC=01" takes 3
  // + 7 = 10 bytes.
  Job& TextArray(const std::string& text) {
    Byte(0xC8).UByte(static_cast<uint8_t>(text.size()));
    return Text(text);
  }
  // The length counts elements, not bytes.
  Job& UInt16Array(const std::vector<uint16_t>& values) {
    Byte(0xC9).UByte(static_cast<uint8_t>(values.size()));
    for (uint16_t v : values) Le(v, 2);
    return *this;
  }
  Job& Attr(uint8_t id) { return Byte(0xF8).Byte(id); }
  // Adds the same byte as Byte; the separate name marks where an attribute list is closed.
  Job& Op(uint8_t code) { return Byte(code); }
  // Takes the short form up to 255 bytes and the four-byte form from 256 on: 300 is written FA 2C
  // 01 00 00. The filler 0x55 is itself an operator code, RemoveFont, so a decoder that failed to
  // skip the data would print extra lines.
  Job& Data(size_t length) {
    if (length < 256)
      Byte(0xFB).Byte(static_cast<uint8_t>(length));
    else
      Byte(0xFA).Le(static_cast<uint32_t>(length), 4);
    bytes.insert(bytes.end(), length, 0x55);
    return *this;
  }
  // 56 bytes with the line feed, which is where the offsets 56, 72 and 81 in the program test come
  // from.
  Job& StreamHeader() { return Text(") HP-PCL XL;2;1;QVKPL2-1.0.0,WINNT-a.0,KPL2DRV-1.0.16.0\n"); }
  Job& PjlHeader() {
    return Uel().Text("@PJL JOB NAME=\"test\"\r\n").Text("@PJL ENTER LANGUAGE=PCLXL\n");
  }
  // BeginSession with its three attributes takes 16 bytes and OpenDataSource with two takes 9, so
  // the next item starts 25 bytes later.
  Job& Session() {
    return UInt16Xy(600, 600).Attr(0x89).UByte(0).Attr(0x86).UByte(0).Attr(0x8F).Op(0x41)
        .UByte(0).Attr(0x88).UByte(1).Attr(0x82).Op(0x48);
  }
  // Taken before an item is added, this is the offset the decoder should print for it.
  size_t Size() const { return bytes.size(); }

  std::vector<uint8_t> bytes;
};

// The decoded lines of a job, with the fault line appended when refused.
std::vector<std::string> Decode(const std::vector<uint8_t>& bytes) {
  // A heap copy of exactly the job's size, so that a read past the end is
  // caught by the address sanitizer.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
  // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  // The span gets the true size, so an empty job stays empty although one byte was allocated.
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob({copy.get(), bytes.size()});
  std::vector<std::string> lines = result.lines;
  // The fault goes last, so tests find it with back() while the lines decoded before it stay
  // visible.
  if (!result.ok) lines.push_back("error " + std::to_string(result.error_offset) + ": " + result.error);
  return lines;
}

// Notes the offset before each item, then compares the complete list, so a missing, extra or
// shifted line fails. The expected offset of an operator with attributes is that of its first
// value, not of the operator byte.
TEST(PxlDecoder, DecodesAPageLineByLine) {
  Job job;
  job.PjlHeader();
  size_t header = job.Size();
  job.StreamHeader();
  size_t session = job.Size();
  job.Session();
  size_t comment = job.Size();
  job.TextArray("QVPC=01").Attr(0x81).Op(0x47);
  size_t page = job.Size();
  job.UByte(0).Attr(0x28).UByte(1).Attr(0x26).UByte(2).Attr(0x25).Op(0x43);
  size_t cursor = job.Size();
  // The negative first number shows that sint16 elements of a box keep their sign.
  job.SInt16Box(-5, 10, 300, 400).Attr(0x42).Op(0xA0);
  size_t set_cursor = job.Size();
  job.UByteXy(10, 20).Attr(0x4C).Op(0x6B);
  size_t image = job.Size();
  job.UInt16(0).Attr(0x6D).UInt16(8).Attr(0x63).UByte(0).Attr(0x65).Op(0xB1);
  size_t image_data = job.Size();
  // More than 255 bytes, so the four-byte length form is used. The expected "(image)" comes from
  // the ReadImage just before it.
  job.Data(300);
  size_t end_image = job.Size();
  // With no attributes, the line's offset is that of the operator byte itself.
  job.Op(0xB2);
  size_t end_page = job.Size();
  job.Op(0x44);
  size_t close = job.Size();
  // Two bare operators of one byte each, hence close and close + 1 in the expected lines.
  job.Op(0x49).Op(0x42);
  size_t trailer = job.Size();
  job.Uel().Text("@PJL EOJ\n");

  std::vector<std::string> expected = {
      "0 UEL",
      "9 PJL @PJL JOB NAME=\"test\"",
      "31 PJL @PJL ENTER LANGUAGE=PCLXL",
      std::to_string(header) + " HEADER ) HP-PCL XL;2;1;QVKPL2-1.0.0,WINNT-a.0,KPL2DRV-1.0.16.0",
      std::to_string(session) + " BeginSession UnitsPerMeasure=(600,600) Measure=0 ErrorReport=0",
      std::to_string(session + 16) + " OpenDataSource SourceType=0 DataOrg=1",
      std::to_string(comment) + " Comment CommentData=ubyte_array[7]\"QVPC=01\"",
      std::to_string(page) + " BeginPage Orientation=0 MediaSource=1 MediaSize=2",
      std::to_string(cursor) + " Rectangle BoundingBox=(-5,10,300,400)",
      std::to_string(set_cursor) + " SetCursor Point=(10,20)",
      std::to_string(image) + " ReadImage StartLine=0 BlockHeight=8 CompressMode=0",
      std::to_string(image_data) + " data 300 bytes (image)",
      std::to_string(end_image) + " EndImage",
      std::to_string(end_page) + " EndPage",
      std::to_string(close) + " CloseDataSource",
      std::to_string(close + 1) + " EndSession",
      std::to_string(trailer) + " UEL",
      std::to_string(trailer + 9) + " PJL @PJL EOJ",
  };
  EXPECT_EQ(Decode(job.bytes), expected);
}

// The value field holds just the tagged bytes; the test adds the stream header, the attribute
// identifier and the operator around it.
struct ValueCase {
  const char* name;
  Job value;
  std::string shown;
};

// Each value is sent as LineDashStyle of SetLineDash. The decoder does not tie value types to
// attributes, so one attribute can carry all the forms.
TEST(PxlDecoder, ShowsEachValueForm) {
  std::vector<uint16_t> long_array;
  // 100 to 1000 in ten elements, two more than are shown, so 900 and 1000 give way to the dots.
  for (uint16_t i = 1; i <= 10; ++i) long_array.push_back(i * 100);
  // The values sit at the edges: 70000 does not fit in 16 bits, -32768 is the lowest sint16 and
  // 65535 the highest uint16. The 300 letters need a two-byte length and are cut to 64 in the
  // output, and the empty array must show braces with nothing between them.
  const ValueCase cases[] = {
      {"uint32", Job().UInt32(70000), "70000"},
      {"negative sint16", Job().SInt16(-32768), "-32768"},
      {"real32", Job().Real32(12.5f), "12.5"},
      {"real32 xy", Job().Real32Xy(210.0f, 297.5f), "(210,297.5)"},
      {"short uint16 array", Job().UInt16Array({1, 65535}), "uint16_array[2]{1,65535}"},
      {"long uint16 array summarised", Job().UInt16Array(long_array),
       "uint16_array[10]{100,200,300,400,500,600,700,800,...}"},
      {"binary ubyte array", Job().Byte(0xC8).UByte(3).Byte(0).Byte(0xFF).Byte('A'), "ubyte_array[3]{0,255,65}"},
      {"uint16 array length", Job().Byte(0xC8).UInt16(300).Text(std::string(300, 'x')),
       "ubyte_array[300]\"" + std::string(64, 'x') + "\"..."},
      {"empty array", Job().Byte(0xC9).UByte(0), "uint16_array[0]{}"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.StreamHeader();
    size_t at = job.Size();
    job.bytes.insert(job.bytes.end(), c.value.bytes.begin(), c.value.bytes.end());
    job.Attr(0x4A).Op(0x70);
    std::vector<std::string> lines = Decode(job.bytes);
    // The header line and one operator line. A value that left the cursor in the wrong place would
    // normally change this count, and the assertion also protects lines[1] below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], std::to_string(at) + " SetLineDash LineDashStyle=" + c.shown);
  }
}

// The offset is where the fault starts in the whole job, header included, and the message must
// match to the letter.
struct FaultCase {
  const char* name;
  Job job;
  size_t offset;
  std::string what;
};

TEST(PxlDecoder, RefusesMalformedStreams) {
  const std::string header = ") HP-PCL XL;2;1;QVKPL2-1.0.0,WINNT-a.0,KPL2DRV-1.0.16.0\n";
  // The same text as StreamHeader() adds, so h is the offset of the first byte after the header;
  // the two must be changed together.
  const size_t h = header.size();
  // Offsets follow from the item sizes. In the unknown attribute case the ubyte takes two bytes,
  // so its identifier is at h + 2. A value without an identifier is reported at the value, h, and
  // not at the operator after it. In the trailer cases one operator and a 9-byte UEL come first,
  // giving h + 10.
  const FaultCase cases[] = {
      {"unknown tag", Job().StreamHeader().Op(0x61).Byte(0x40), h + 1, "unknown tag 0x40"},
      {"unknown attribute", Job().StreamHeader().UByte(0).Attr(0x07).Op(0x6A), h + 2, "unknown attribute 7"},
      {"truncated value", Job().StreamHeader().Byte(0xC1).Byte(0x01), h, "truncated uint16 value"},
      {"truncated xy", Job().StreamHeader().Byte(0xD5).Le(0, 4).Le(0, 2), h, "truncated real32_xy value"},
      {"truncated array", Job().StreamHeader().Byte(0xC9).UByte(4).Le(1, 2), h, "truncated uint16 array of 4 elements"},
      {"bad array length tag", Job().StreamHeader().Byte(0xC8).Byte(0xC5), h + 1,
       "array length tag 0xC5 is not ubyte or uint16"},
      {"truncated attribute id", Job().StreamHeader().UByte(0).Byte(0xF8), h + 2, "truncated attribute identifier"},
      {"attribute without value", Job().StreamHeader().Attr(0x28).Op(0x43), h, "attribute identifier without a value"},
      {"value without attribute", Job().StreamHeader().UByte(1).Op(0x43), h, "value not followed by an attribute identifier"},
      {"two values", Job().StreamHeader().UByte(1).UByte(2).Attr(0x28), h, "value not followed by an attribute identifier"},
      {"attribute list at the end", Job().StreamHeader().Op(0x43).UByte(0).Attr(0x28), h + 1,
       "attribute list not closed by an operator"},
      {"attribute list before a UEL", Job().StreamHeader().UByte(0).Attr(0x28).UByte(1).Attr(0x26).Uel(), h,
       "attribute list not closed by an operator"},
      {"attribute list before data", Job().StreamHeader().UByte(0).Attr(0x65).Data(4), h,
       "attribute list not closed by an operator"},
      {"data past the end", Job().StreamHeader().Op(0xB1).Byte(0xFA).Le(1000, 4).Text("abc"), h + 1,
       "data length 1000 past the end of the stream"},
      {"short data past the end", Job().StreamHeader().Op(0xB1).Byte(0xFB).Byte(5).Text("abcd"), h + 1,
       "data length 5 past the end of the stream"},
      {"truncated data length", Job().StreamHeader().Op(0xB1).Byte(0xFA).Le(1, 2), h + 1, "truncated data length"},
      {"no stream header", Job().Op(0x41), 0, "missing stream header"},
      {"empty file", Job(), 0, "missing stream header"},
      {"high byte first binding", Job().Text("( HP-PCL XL;2;1\n"), 0,
       "stream binding '(' (binary, high byte first) is not supported; only ')'"},
      {"ASCII binding", Job().Text("' HP-PCL XL;2;1\n"), 0, "stream binding ''' (ASCII) is not supported; only ')'"},
      {"wrong header text", Job().Text(") HP-PCL 5\n"), 0, "wrong stream header"},
      {"header without line feed", Job().Text(") HP-PCL XL;2;1"), 0, "stream header not ended by a line feed"},
      {"PJL without ENTER LANGUAGE", Job().Uel().Text("@PJL JOB\n"), 18, "PJL header without ENTER LANGUAGE"},
      {"PJL line without line feed", Job().Uel().Text("@PJL JOB"), 9, "PJL line not ended by a line feed"},
      {"stream header missing after PJL", Job().PjlHeader().Op(0x41), 57, "missing stream header"},
      {"trailer line without line feed", Job().StreamHeader().Op(0x42).Uel().Text("@PJL EOJ"), h + 10,
       "PJL line not ended by a line feed"},
      {"other escape in the trailer", Job().StreamHeader().Op(0x42).Uel().Text("\x1b" "E"), h + 10,
       "escape sequence in the trailer that is not a UEL"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = Decode(c.job.bytes);
    // Stops this test before back() would be called on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "error " + std::to_string(c.offset) + ": " + c.what);
  }
}

// Every prefix of a good job decodes or is refused; none is read past its end.
TEST(PxlDecoder, EveryTruncationIsRefusedOrDecoded) {
  Job job;
  job.PjlHeader().StreamHeader().Session().TextArray("QVPC=01").Attr(0x81).Op(0x47)
      .Real32Xy(210, 297).Attr(0x2F).UByte(1).Attr(0x30).Op(0x43).Op(0xB1).Data(300).Op(0x44)
      .Op(0x49).Op(0x42).Uel().Text("@PJL EOJ\n");
  // Runs from the empty job to the whole one, both included. For the cuts the check is that Decode
  // returns without reading outside its exact-size copy; the full job must also end without a
  // fault.
  for (size_t length = 0; length <= job.Size(); ++length) {
    std::vector<uint8_t> prefix(job.bytes.begin(), job.bytes.begin() + static_cast<ptrdiff_t>(length));
    std::vector<std::string> lines = Decode(prefix);
    if (length == job.Size()) {
      // rfind with position 0 looks at the start of the line only, so this asks whether the line
      // begins with "error".
      EXPECT_EQ(lines.back().rfind("error", 0), std::string::npos);
    }
  }
}

// Fax cover records: big-endian numbers, floats as their IEEE bits.
Job& Be(Job& job, uint32_t value, int size) {
  // Writes the high byte first, the reverse of Le: the number 6 in two bytes is 00 06. The index
  // is signed because it has to drop below zero to end the loop.
  for (int i = size - 1; i >= 0; --i) job.Byte(static_cast<uint8_t>(value >> (8 * i)));
  return job;
}
Job& BeFloat(Job& job, float value) {
  // The same bit copy as Real32 but without a tag byte, since fields of cover records are
  // untagged; 1.0 becomes 3F 80 00 00.
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Be(job, bits, 4);
}

// Puts a document name, a block of records and ordinary operators into one page, to check that the
// decoder moves between the two encodings and back at the right bytes.
TEST(PxlDecoder, ReadsTheFaxCoverRecordsOfACoverPage) {
  Job job;
  job.StreamHeader().Session();
  job.UByte(0).Attr(0x28).UByte(0).Attr(0x26).UByte(2).Attr(0x25).Op(0x43);
  const size_t name = job.Size();
  // Placed ahead of the preamble to show that this record is read outside a block. The length 6
  // must match "Budget"; with the six floats and the last byte the record takes 35 bytes.
  job.Text("Eg");
  Be(job, 6, 2).Text("Budget");
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) BeFloat(job, v);
  job.Byte(0);
  const size_t preamble = job.Size();
  // Opens the block; without it the letters of the records below would be read as operators.
  job.Text("ARAK").Byte(2).Text("AL").Byte(1);
  Be(job, 13, 4);
  const size_t mode = job.Size();
  // Five bytes follow the letters, and the expected line shows the first two, 2 and 4.
  job.Text("AM").Byte(2).Byte(4).Byte(0).Byte(0).Byte(0);
  const size_t font = job.Size();
  job.Text("DA");
  // 3 | 2 is 3, the number in the expected CoverFont line.
  Be(job, 3 | 2, 2);
  const size_t matrix = job.Size();
  job.Text("Db");
  for (float v : {91.75f, 0.0f, 0.0f, -91.75f, 0.0f, 0.0f}) BeFloat(job, v);
  const size_t text = job.Size();
  job.Text("Dd");
  BeFloat(job, 826.5f);
  BeFloat(job, 1606.25f);
  job.Byte(2);
  // Counts the floats that follow; the text has its own length after them. Both are 3 here, so the
  // record takes 15 + 12 + 3 = 30 bytes.
  Be(job, 3, 2);
  for (float v : {51.0f, 51.0f, 25.5f}) BeFloat(job, v);
  Be(job, 3, 2).Text("To:");
  // PCL XL again after the records: a comment and the page's end.
  const size_t comment = job.Size();
  // Starts with the tag 0xC8, which begins no record, so the block ends here and the 0x44 after it
  // is EndPage.
  job.TextArray("x").Attr(0x81).Op(0x47);
  const size_t end = job.Size();
  job.Op(0x44);
  const std::vector<std::string> lines = Decode(job.bytes);
  const std::vector<std::string> expected = {
      std::to_string(name) + " CoverDocumentName \"Budget\" (1,0,0,1,0,0) 0",
      std::to_string(preamble) + " CoverRecords AK=2 AL=1 13",
      std::to_string(mode) + " CoverMode 2 4",
      std::to_string(font) + " CoverFont 3",
      std::to_string(matrix) + " CoverMatrix (91.75,0,0,-91.75,0,0)",
      std::to_string(text) + " CoverText (826.5,1606.25) 2 \"To:\" advances[3]{51,51,25.5}",
      std::to_string(comment) + " Comment CommentData=ubyte_array[1]\"x\"",
      std::to_string(end) + " EndPage",
  };
  // Keeps the iterator arithmetic below inside the vector. The last eight lines are compared; the
  // header, session and BeginPage lines before them are left out.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<ptrdiff_t>(expected.size()), lines.end()), expected);

  // A text record whose count or length runs past the end is refused at
  // its start; every shorter cut is refused or decoded, never read past.
  for (size_t length = text; length < comment; ++length) {
    const std::vector<std::string> cut = Decode(std::vector<uint8_t>(job.bytes.begin(), job.bytes.begin() + static_cast<ptrdiff_t>(length)));
    // Cutting at text leaves a complete job, and one byte more leaves a lone 'D', which is 0x44
    // and decodes as EndPage. From two bytes on the "Dd" is recognised and the cut must be
    // refused.
    if (length > text + 1) EXPECT_EQ(cut.back(), "error " + std::to_string(text) + ": truncated cover text record") << length;
  }
  // Outside a block of records the two bytes are PCL XL again.
  Job plain;
  // 0x44 0x41 are the letters "DA", a font record inside a block. No preamble came before, so they
  // must decode as two operators, the second at the last byte.
  plain.StreamHeader().Op(0x44).Op(0x41);
  EXPECT_EQ(Decode(plain.bytes).back(), std::to_string(plain.Size() - 1) + " BeginSession");
}

// The status is the exit code, or -1 when the command did not exit normally.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Opened as binary so that the output is compared byte for byte. A file that cannot be opened
// reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ToolRun Pxldump(const std::vector<uint8_t>& bytes) {
  fs::path root = kemaro::testing::test_root();
  fs::path input = root / "job.pxl";
  // The stream is a temporary that is closed at the end of this statement, so the whole job is on
  // disk before the program starts.
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  std::string command = (kemaro::testing::bin_dir() / "pxldump").string() + " " + input.string() + " >" +
                        (root / "out").string() + " 2>" + (root / "err").string();
  // system returns a wait status, not an exit code, hence the macros below. The two outputs went
  // to separate files, so each can be compared alone.
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(root / "out"), ReadAll(root / "err")};
}

TEST(Pxldump, PrintsTheLinesOrRefusesWithTheOffset) {
  Job good;
  good.StreamHeader().Session().Op(0x49).Op(0x42);
  Job bad;
  // 0x00 is not a value tag, an identifier tag or an operator, so it is refused at 56 + 25 = 81.
  bad.StreamHeader().Session().Byte(0x00);
  // Holds the job by reference, so good and bad must outlive the array.
  struct Case {
    const char* name;
    const Job& job;
    int status;
    std::string out;
    std::string err;
  };
  // The bad job still prints its three good lines to standard output; the fault goes to standard
  // error alone and turns the status to 1. The good job must leave standard error empty.
  const Case cases[] = {
      {"good", good, 0,
       "0 HEADER ) HP-PCL XL;2;1;QVKPL2-1.0.0,WINNT-a.0,KPL2DRV-1.0.16.0\n"
       "56 BeginSession UnitsPerMeasure=(600,600) Measure=0 ErrorReport=0\n"
       "72 OpenDataSource SourceType=0 DataOrg=1\n"
       "81 CloseDataSource\n82 EndSession\n",
       ""},
      {"bad", bad, 1,
       "0 HEADER ) HP-PCL XL;2;1;QVKPL2-1.0.0,WINNT-a.0,KPL2DRV-1.0.16.0\n"
       "56 BeginSession UnitsPerMeasure=(600,600) Measure=0 ErrorReport=0\n"
       "72 OpenDataSource SourceType=0 DataOrg=1\n",
       "pxldump: offset 81: unknown tag 0x00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = Pxldump(c.job.bytes);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// Asks for a name that the tests here never write. The expected status is 1, as for a malformed
// job; 2 is kept for wrong usage. The message is thrown away, so the status alone is checked.
TEST(Pxldump, RefusesAMissingFile) {
  std::string command = (kemaro::testing::bin_dir() / "pxldump").string() + " " +
                        (kemaro::testing::test_root() / "none.pxl").string() + " 2>/dev/null";
  int status = std::system(command.c_str());
  // WEXITSTATUS has a meaning only after a normal exit, so this has to hold first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
