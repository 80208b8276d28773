/*
 * Turns the bytes of a printer job into text lines in one forward pass, with the cursor pos_ as
 * the shared position. DecodeJob makes a Decoder whose Run calls Header, Operators and Trailer in
 * that order; each starts where the one before left pos_, and the first to return false ends the
 * pass. Operators gathers values and attribute identifiers until an operator byte closes the list
 * and yields one line. Lines go into result_ as items are decoded, so those before a fault survive
 * it. The low-level readers do no bounds check: their callers compare the needed size with Left()
 * first.
 */
#include "pxl-decoder.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace kemaro::pxl {

namespace {

// A row of either name table. Lookup scans the rows from the front, so their order does not matter
// to it, and of two rows with the same value the first would win.
struct Code {
  unsigned value;
  const char* name;
};

// Operators refuses a byte missing here as an unknown tag. The codes overlap ASCII capitals: 0x44
// 0x41 is EndPage, BeginSession but also the letters "DA" of a cover record, which is why
// CoverRecord tracks whether a block is open.
constexpr Code kOperators[] = {
    {0x41, "BeginSession"}, {0x42, "EndSession"}, {0x43, "BeginPage"}, {0x44, "EndPage"},
    {0x47, "Comment"}, {0x48, "OpenDataSource"}, {0x49, "CloseDataSource"},
    {0x4F, "BeginFontHeader"}, {0x50, "ReadFontHeader"}, {0x51, "EndFontHeader"},
    {0x52, "BeginChar"}, {0x53, "ReadChar"}, {0x54, "EndChar"}, {0x55, "RemoveFont"},
    {0x56, "SetCharAttributes"}, {0x5B, "BeginStream"}, {0x5C, "ReadStream"},
    {0x5D, "EndStream"}, {0x5E, "ExecStream"}, {0x5F, "RemoveStream"}, {0x60, "PopGS"},
    {0x61, "PushGS"}, {0x62, "SetClipReplace"}, {0x63, "SetBrushSource"},
    {0x64, "SetCharAngle"}, {0x65, "SetCharScale"}, {0x66, "SetCharShear"},
    {0x67, "SetClipIntersect"}, {0x68, "SetClipRectangle"}, {0x69, "SetClipToPage"},
    {0x6A, "SetColorSpace"}, {0x6B, "SetCursor"}, {0x6C, "SetCursorRel"},
    {0x6D, "SetHalftoneMethod"}, {0x6E, "SetFillMode"}, {0x6F, "SetFont"},
    {0x70, "SetLineDash"}, {0x71, "SetLineCap"}, {0x72, "SetLineJoin"},
    {0x73, "SetMiterLimit"}, {0x74, "SetPageDefaultCTM"}, {0x75, "SetPageOrigin"},
    {0x76, "SetPageRotation"}, {0x77, "SetPageScale"}, {0x78, "SetPatternTxMode"},
    {0x79, "SetPenSource"}, {0x7A, "SetPenWidth"}, {0x7B, "SetROP"},
    {0x7C, "SetSourceTxMode"}, {0x7D, "SetCharBoldValue"}, {0x7F, "SetClipMode"},
    {0x80, "SetPathToClip"}, {0x81, "SetCharSubMode"}, {0x84, "CloseSubPath"},
    {0x85, "NewPath"}, {0x86, "PaintPath"}, {0x91, "ArcPath"}, {0x93, "BezierPath"},
    {0x95, "BezierRelPath"}, {0x96, "Chord"}, {0x97, "ChordPath"}, {0x98, "Ellipse"},
    {0x99, "EllipsePath"}, {0x9B, "LinePath"}, {0x9D, "LineRelPath"}, {0x9E, "Pie"},
    {0x9F, "PiePath"}, {0xA0, "Rectangle"}, {0xA1, "RectanglePath"},
    {0xA2, "RoundRectangle"}, {0xA3, "RoundRectanglePath"}, {0xA8, "Text"},
    {0xA9, "TextPath"}, {0xB0, "BeginImage"}, {0xB1, "ReadImage"}, {0xB2, "EndImage"},
    {0xB3, "BeginRastPattern"}, {0xB4, "ReadRastPattern"}, {0xB5, "EndRastPattern"},
    {0xB6, "BeginScan"}, {0xB8, "EndScan"}, {0xB9, "ScanLineRel"}, {0xBF, "PassThrough"},
};

// The gaps count: identifier 7 has no row, so a list that uses it is refused rather than shown
// with a bare number.
constexpr Code kAttributes[] = {
    {2, "PaletteDepth"}, {3, "ColorSpace"}, {4, "NullBrush"}, {5, "NullPen"},
    {6, "PaletteData"}, {8, "PatternSelectID"}, {9, "GrayLevel"}, {10, "Lightness"},
    {11, "RGBColor"}, {12, "PatternOrigin"}, {13, "NewDestinationSize"},
    {14, "PrimaryArray"}, {15, "PrimaryDepth"}, {16, "Saturation"},
    {17, "ColorimetricColorSpace"}, {18, "XYChromaticities"}, {19, "WhiteReferencePoint"},
    {20, "CRGBMinMax"}, {21, "GammaGain"}, {29, "AllObjectTypes"}, {30, "TextObjects"},
    {31, "VectorObjects"}, {32, "RasterObjects"}, {33, "DeviceMatrix"},
    {34, "DitherMatrixDataType"}, {35, "DitherOrigin"}, {36, "MediaDestination"},
    {37, "MediaSize"}, {38, "MediaSource"}, {39, "MediaType"}, {40, "Orientation"},
    {41, "PageAngle"}, {42, "PageOrigin"}, {43, "PageScale"}, {44, "ROP3"}, {45, "TxMode"},
    {47, "CustomMediaSize"}, {48, "CustomMediaSizeUnits"}, {49, "PageCopies"},
    {50, "DitherMatrixSize"}, {51, "DitherMatrixDepth"}, {52, "SimplexPageMode"},
    {53, "DuplexPageMode"}, {54, "DuplexPageSide"}, {65, "ArcDirection"},
    {66, "BoundingBox"}, {67, "DashOffset"}, {68, "EllipseDimension"}, {69, "EndPoint"},
    {70, "FillMode"}, {71, "LineCapStyle"}, {72, "LineJoinStyle"}, {73, "MiterLength"},
    {74, "LineDashStyle"}, {75, "PenWidth"}, {76, "Point"}, {77, "NumberOfPoints"},
    {78, "SolidLine"}, {79, "StartPoint"}, {80, "PointType"}, {81, "ControlPoint1"},
    {82, "ControlPoint2"}, {83, "ClipRegion"}, {84, "ClipMode"}, {98, "ColorDepth"},
    {99, "BlockHeight"}, {100, "ColorMapping"}, {101, "CompressMode"},
    {102, "DestinationBox"}, {103, "DestinationSize"}, {104, "PatternPersistence"},
    {105, "PatternDefineID"}, {107, "SourceHeight"}, {108, "SourceWidth"},
    {109, "StartLine"}, {110, "PadBytesMultiple"}, {111, "BlockByteLength"},
    {115, "NumberOfScanLines"}, {120, "ColorTreatment"}, {129, "CommentData"},
    {130, "DataOrg"}, {134, "Measure"}, {136, "SourceType"}, {137, "UnitsPerMeasure"},
    {139, "StreamName"}, {140, "StreamDataLength"}, {141, "PCLSelectFont"},
    {143, "ErrorReport"}, {145, "VUExtension"}, {146, "VUDataLength"}, {147, "VUAttr1"},
    {148, "VUAttr2"}, {149, "VUAttr3"}, {150, "VUAttr4"}, {151, "VUAttr5"},
    {152, "VUAttr6"}, {161, "CharAngle"}, {162, "CharCode"}, {163, "CharDataSize"},
    {164, "CharScale"}, {165, "CharShear"}, {166, "CharSize"}, {167, "FontHeaderLength"},
    {168, "FontName"}, {169, "FontFormat"}, {170, "SymbolSet"}, {171, "TextData"},
    {172, "CharSubModeArray"}, {173, "WritingMode"}, {175, "XSpacingData"},
    {176, "YSpacingData"}, {177, "CharBoldValue"},
};

// The names are string literals, so a returned pointer stays valid for the whole run; Operators
// relies on this when it keeps last_operator.
const char* Lookup(std::span<const Code> table, unsigned value) {
  for (const Code& code : table)
    if (code.value == value) return code.name;
  return nullptr;
}

// The element kinds of the data type tags: low three bits of the tag.
enum Element { kUByte, kUInt16, kUInt32, kSInt16, kSInt32, kReal32 };
// Both arrays are indexed by Element, so they must keep its order. IsValueTag lets through tags
// whose low three bits are 0 to 5, which keeps the index inside them.
constexpr const char* kElementNames[] = {"ubyte", "uint16", "uint32", "sint16", "sint32", "real32"};
constexpr size_t kElementSizes[] = {1, 2, 4, 2, 4, 4};

enum Shape { kScalar, kArray, kXy, kBox };

constexpr uint8_t kEsc = 0x1B;
constexpr char kUel[] = "\x1b%-12345X";
// Leaves out the terminating zero of the literal: ESC and the eight characters after it make 9.
constexpr size_t kUelLength = sizeof(kUel) - 1;
constexpr size_t kArrayShown = 8;    // array elements shown before "..."
constexpr size_t kTextShown = 64;    // characters of a text array shown

// Text over 127 characters is cut to fit the buffer, so strings of unbounded length, such as names
// and PJL lines, are joined with + by the callers instead of passing through here.
std::string Format(const char* format, auto... args) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Good for one Run, which moves result_ out. The span is borrowed, so the bytes must outlive the
// decoder.
class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Success and failure return the same result_: ok starts true and Fail clears it, so callers
  // look at ok and not at the number of lines.
  DecodeResult Run() {
    if (Header() && Operators() && Trailer()) return std::move(result_);
    return std::move(result_);
  }

 private:
  // Returns false so that a caller can record the fault and leave in one statement. The offset is
  // passed in, since pos_ has often moved past the start of the faulty item by then.
  bool Fail(size_t offset, std::string what) {
    result_.ok = false;
    result_.error_offset = offset;
    result_.error = std::move(what);
    return false;
  }

  void Line(size_t offset, const std::string& text) {
    result_.lines.push_back(std::to_string(offset) + " " + text);
  }

  // Needs pos_ <= bytes_.size(), or the unsigned difference wraps to a huge number. Bounds checks
  // compare a size with Left() instead of adding it to pos_, so a large length from the stream
  // cannot overflow the sum.
  size_t Left() const { return bytes_.size() - pos_; }

  // The length test comes first so that memcmp stays inside the span. A UEL cut short by the end
  // therefore does not count as one.
  bool AtUel() const {
    return Left() >= kUelLength && std::memcmp(bytes_.data() + pos_, kUel, kUelLength) == 0;
  }

  // One text line ending in LF (a CR before it is dropped); false when the
  // bytes end first.
  bool TextLine(std::string& text) {
    size_t start = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
    if (pos_ == bytes_.size()) {
      // Puts the cursor back, so a false result leaves pos_ at the start of the unfinished line.
      pos_ = start;
      return false;
    }
    text.assign(reinterpret_cast<const char*>(bytes_.data() + start), pos_ - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    ++pos_;
    return true;
  }

  // UEL and PJL lines up to ENTER LANGUAGE (all optional), then the stream
  // header line.
  bool Header() {
    // PJL lines are accepted after a leading UEL; a job that starts with anything else must start
    // with the stream header itself.
    if (AtUel()) {
      Line(pos_, "UEL");
      pos_ += kUelLength;
      for (;;) {
        // Tested before a text line is read because a UEL has no line feed: "@PJL ..." may follow
        // it directly and would otherwise be joined to it as one line.
        if (AtUel()) {
          Line(pos_, "UEL");
          pos_ += kUelLength;
          continue;
        }
        size_t start = pos_;
        // Kept apart from the TextLine failure below: here the bytes end after a complete line,
        // there in the middle of one.
        if (pos_ == bytes_.size()) return Fail(start, "PJL header without ENTER LANGUAGE");
        std::string text;
        if (!TextLine(text)) return Fail(start, "PJL line not ended by a line feed");
        Line(start, "PJL " + text);
        // The language after the prefix is not compared; a job for another language is stopped by
        // the stream header check that follows.
        if (text.starts_with("@PJL ENTER LANGUAGE")) break;
      }
    }
    size_t start = pos_;
    if (pos_ == bytes_.size()) return Fail(start, "missing stream header");
    // The first header byte names the byte order of what follows. It is settled before any value
    // is read, since Read puts values together low byte first.
    uint8_t binding = bytes_[pos_];
    if (binding == '(') return Fail(start, "stream binding '(' (binary, high byte first) is not supported; only ')'");
    if (binding == '\'') return Fail(start, "stream binding ''' (ASCII) is not supported; only ')'");
    if (binding != ')') return Fail(start, "missing stream header");
    std::string text;
    if (!TextLine(text)) return Fail(start, "stream header not ended by a line feed");
    // Compared up to the first semicolon; the rest of the line is copied to the output unchecked.
    if (!text.starts_with(") HP-PCL XL;")) return Fail(start, "wrong stream header");
    Line(start, "HEADER " + text);
    return true;
  }

  // The caller must have made sure that count bytes are left, and count may be at most 8 to keep
  // the shift within 64 bits. The bytes 70 11 01 00 give 0x11170, that is 70000.
  bool Read(size_t count, uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < count; ++i) value |= uint64_t{bytes_[pos_ + i]} << (8 * i);
    pos_ += count;
    return true;
  }

  // Reads one untagged element and moves pos_ past it; Value has checked the room. Signed kinds
  // are narrowed before printing so that the sign bit counts: raw 0x8000 as sint16 prints -32768,
  // not 32768. %g keeps six significant digits of a real32.
  std::string Element(int kind) {
    uint64_t raw = 0;
    Read(kElementSizes[kind], raw);
    switch (kind) {
      case kSInt16: return std::to_string(static_cast<int16_t>(raw));
      case kSInt32: return std::to_string(static_cast<int32_t>(raw));
      case kReal32: {
        uint32_t bits = static_cast<uint32_t>(raw);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return Format("%g", static_cast<double>(value));
      }
      default: return std::to_string(raw);
    }
  }

  // A tagged value at pos_; its text form into value.
  bool Value(uint8_t tag, std::string& value) {
    // Faults for missing bytes point at the tag, not at the place where the bytes ran out.
    size_t start = pos_;
    ++pos_;
    int kind = tag & 0x07;
    // These ranges hold only for tags that passed IsValueTag. For example 0xD1 has low bits 1 and
    // lies between 0xD0 and 0xDF, so it is a uint16 pair.
    Shape shape = tag < 0xC8 ? kScalar : tag < 0xD0 ? kArray : tag < 0xE0 ? kXy : kBox;
    size_t size = kElementSizes[kind];
    if (shape == kArray) {
      if (Left() < 1) return Fail(start, "truncated array length");
      uint8_t length_tag = bytes_[pos_];
      // The array length is itself a tagged value, of one or two bytes; 0 stands for any other tag
      // and is refused at the length tag's own offset.
      size_t length_size = length_tag == 0xC0 ? 1 : length_tag == 0xC1 ? 2 : 0;
      if (length_size == 0) return Fail(pos_, Format("array length tag 0x%02X is not ubyte or uint16", length_tag));
      ++pos_;
      if (Left() < length_size) return Fail(start, "truncated array length");
      uint64_t count = 0;
      Read(length_size, count);
      // Divides instead of multiplying, so count * size is never formed. With 2 bytes left and 4
      // uint16 elements announced, 2 / 2 = 1 is below 4 and the array is refused; a count of 0
      // passes.
      if (Left() / size < count) return Fail(start, Format("truncated %s array of %llu elements", kElementNames[kind], static_cast<unsigned long long>(count)));
      const uint8_t* first = bytes_.data() + pos_;
      // A ubyte array is shown as text when it is not empty and holds nothing but printable ASCII
      // without a double quote. One other byte turns the whole array into numbers: 0, 0xFF, 'A' is
      // shown as {0,255,65}.
      bool text = kind == kUByte && count > 0;
      for (size_t i = 0; text && i < count; ++i) text = first[i] >= 0x20 && first[i] < 0x7F && first[i] != '"';
      value = Format("%s_array[%llu]", kElementNames[kind], static_cast<unsigned long long>(count));
      if (text) {
        value += '"';
        value.append(reinterpret_cast<const char*>(first), count < kTextShown ? count : kTextShown);
        value += count > kTextShown ? "\"..." : "\"";
        // Skips all the characters, including those beyond the 64 shown, so that pos_ lands on the
        // next tag.
        pos_ += count;
        return true;
      }
      value += '{';
      // Goes through all the elements even though eight are shown: Element moves pos_ for those,
      // and the rest are stepped over. Stopping early would leave the cursor inside the array.
      for (uint64_t i = 0; i < count; ++i) {
        if (i < kArrayShown) {
          if (i) value += ',';
          value += Element(kind);
        } else {
          pos_ += size;
        }
      }
      value += count > kArrayShown ? ",...}" : "}";
      return true;
    }
    size_t elements = shape == kScalar ? 1 : shape == kXy ? 2 : 4;
    // Covers all the elements at once, so the Element calls below need no check. A real32 pair
    // with 6 bytes left gives 6 / 4 = 1, less than 2, and is refused.
    if (Left() / size < elements) return Fail(start, Format("truncated %s%s value", kElementNames[kind], shape == kScalar ? "" : shape == kXy ? "_xy" : "_box"));
    if (shape == kScalar) {
      value = Element(kind);
      return true;
    }
    value = "(";
    for (size_t i = 0; i < elements; ++i) {
      if (i) value += ',';
      value += Element(kind);
    }
    value += ')';
    return true;
  }

  // Guards Value: low nibbles 6, 7, 0xE and 0xF are rejected because their low three bits would
  // index past the six element kinds.
  static bool IsValueTag(uint8_t tag) {
    uint8_t low = tag & 0x0F;
    switch (tag & 0xF0) {
      case 0xC0: return low <= 5 || (low >= 8 && low <= 0x0D);
      case 0xD0:
      case 0xE0: return low <= 5;
      default: return false;
    }
  }

  // Expects a tag of two letters. The casts matter where char is signed, and with one byte left
  // the answer is false, so that byte is handled as PCL XL.
  bool At(const char* tag) const {
    return Left() >= 2 && bytes_[pos_] == static_cast<uint8_t>(tag[0]) && bytes_[pos_ + 1] == static_cast<uint8_t>(tag[1]);
  }

  // Cover records store numbers high byte first, unlike Read. It takes an absolute offset and
  // leaves pos_ alone, which lets CoverRecord look at fields in any order and move on once at the
  // end. The caller checks the bounds.
  uint32_t BigEndian(size_t at, size_t count) const {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | bytes_[at + i];
    return value;
  }

  std::string BigFloat(size_t at) const {
    const uint32_t bits = BigEndian(at, 4);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return Format("%g", static_cast<double>(value));
  }

  // Escapes the quote, the backslash and unprintable bytes as \xNN, so a line feed in a name
  // cannot split the output line. No limit on length applies here.
  std::string QuotedBytes(size_t at, size_t count) const {
    std::string text = "\"";
    for (size_t i = 0; i < count; ++i) {
      const uint8_t c = bytes_[at + i];
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
        text += static_cast<char>(c);
      else
        text += Format("\\x%02X", c);
    }
    return text + "\"";
  }

  // The fax cover records a cover page carries between PCL XL operators:
  // the document-name record ("Eg", anywhere), and after the preamble
  // ("AR" "AK" .. "AL" ..) the mode, font, matrix and text records. 1 when
  // a record was read, 0 when none starts here, -1 on a fault.
  int CoverRecord(bool& in_cover) {
    const size_t start = pos_;
    auto need = [&](size_t count) { return Left() >= count; };
    // All four letters are required because 'A' and 'R' are also the operators BeginSession and
    // BeginChar; 'K' (0x4B) is no operator, so no valid operator run is taken for the preamble.
    if (At("AR") && Left() >= 4 && bytes_[pos_ + 2] == 'A' && bytes_[pos_ + 3] == 'K') {
      // The 12 bytes are "ARAK", one byte, "AL", one byte and a four-byte number. Fail returns
      // false, so the conditional yields -1.
      if (!need(12) || bytes_[pos_ + 5] != 'A' || bytes_[pos_ + 6] != 'L')
        return Fail(start, "truncated cover record preamble") ? 1 : -1;
      Line(start, Format("CoverRecords AK=%u AL=%u %u", bytes_[pos_ + 4], bytes_[pos_ + 7], BigEndian(pos_ + 8, 4)));
      pos_ += 12;
      in_cover = true;
      return 1;
    }
    // Can be accepted outside a block because 'E' (0x45) is not an operator code.
    if (At("Eg")) {
      if (!need(4)) return Fail(start, "truncated cover document-name record") ? 1 : -1;
      const size_t n = BigEndian(pos_ + 2, 2);
      // After the name come six floats and one byte, hence 25. A six-letter name makes a record of
      // 4 + 6 + 25 = 35 bytes.
      if (!need(4 + n + 25)) return Fail(start, "truncated cover document-name record") ? 1 : -1;
      std::string line = "CoverDocumentName " + QuotedBytes(pos_ + 4, n) + " (";
      for (size_t i = 0; i < 6; ++i) line += (i ? "," : "") + BigFloat(pos_ + 4 + n + 4 * i);
      line += Format(") %u", bytes_[pos_ + 4 + n + 24]);
      Line(start, line);
      pos_ += 4 + n + 25;
      return 1;
    }
    // Past this point the record letters are also operator bytes, so they are read as records only
    // after a preamble.
    if (!in_cover) return 0;
    if (At("AM")) {
      // The record takes 7 bytes, of which two are shown; the last three are skipped.
      if (!need(7)) return Fail(start, "truncated cover record") ? 1 : -1;
      Line(start, Format("CoverMode %u %u", bytes_[pos_ + 2], bytes_[pos_ + 3]));
      pos_ += 7;
      return 1;
    }
    if (At("DA")) {
      if (!need(4)) return Fail(start, "truncated cover record") ? 1 : -1;
      Line(start, Format("CoverFont %u", BigEndian(pos_ + 2, 2)));
      pos_ += 4;
      return 1;
    }
    if (At("Db")) {
      if (!need(26)) return Fail(start, "truncated cover record") ? 1 : -1;
      std::string line = "CoverMatrix (";
      for (size_t i = 0; i < 6; ++i) line += (i ? "," : "") + BigFloat(pos_ + 2 + 4 * i);
      Line(start, line + ")");
      pos_ += 26;
      return 1;
    }
    if (At("Dd")) {
      if (!need(13)) return Fail(start, "truncated cover text record") ? 1 : -1;
      const size_t count = BigEndian(pos_ + 11, 2);
      // The fixed part is 13 bytes, then come count floats, a two-byte text length and the text.
      // Each check proves the bytes that the next length is read from, and also keeps the
      // subtraction below from wrapping. Three floats and three letters make 15 + 12 + 3 = 30
      // bytes.
      if (Left() - 13 < 4 * count + 2) return Fail(start, "truncated cover text record") ? 1 : -1;
      const size_t n = BigEndian(pos_ + 13 + 4 * count, 2);
      if (Left() - 15 - 4 * count < n) return Fail(start, "truncated cover text record") ? 1 : -1;
      std::string line = "CoverText (" + BigFloat(pos_ + 2) + "," + BigFloat(pos_ + 6) + Format(") %u", bytes_[pos_ + 10]);
      line += " " + QuotedBytes(pos_ + 15 + 4 * count, n) + Format(" advances[%zu]{", count);
      for (size_t i = 0; i < count && i < kArrayShown; ++i) line += (i ? "," : "") + BigFloat(pos_ + 13 + 4 * i);
      line += count > kArrayShown ? ",...}" : "}";
      Line(start, line);
      pos_ += 15 + 4 * count + n;
      return 1;
    }
    // The first thing that is not a record closes the block; a new preamble is needed to open
    // another.
    in_cover = false;
    return 0;
  }

  // The binary stream, up to a UEL or the end of the bytes.
  bool Operators() {
    bool in_cover = false;                  // inside a block of cover records
    // Each entry starts with a blank, so the operator name can be put straight in front. An empty
    // string also means that no list is open.
    std::string attributes;                 // the attribute list read so far
    size_t list_start = 0;                  // where that list began
    std::optional<std::string> value;       // a value waiting for its identifier
    size_t value_start = 0;
    const char* last_operator = nullptr;
    // A UEL is looked for between items, so the same nine bytes inside an array or a data block do
    // not end the stream.
    while (pos_ < bytes_.size() && !AtUel()) {
      size_t start = pos_;
      // A record can start only between complete items; while a value or a list is pending, the
      // bytes go to the tag handling below.
      if (!value && attributes.empty()) {
        const int cover = CoverRecord(in_cover);
        if (cover < 0) return false;
        if (cover > 0) continue;
      }
      uint8_t tag = bytes_[pos_];
      if (IsValueTag(tag)) {
        // Reported at the earlier value, the one left without an identifier.
        if (value) return Fail(value_start, "value not followed by an attribute identifier");
        // Remembers the first value of the list, because that offset is printed for the operator
        // and reported if the list is never closed.
        if (attributes.empty()) list_start = start;
        std::string text;
        if (!Value(tag, text)) return false;
        value = std::move(text);
        value_start = start;
        continue;
      }
      if (tag == 0xF8 || tag == 0xF9) {
        size_t id_size = tag == 0xF8 ? 1 : 2;
        if (Left() < 1 + id_size) return Fail(start, "truncated attribute identifier");
        ++pos_;
        uint64_t id = 0;
        Read(id_size, id);
        if (!value) return Fail(start, "attribute identifier without a value");
        const char* name = AttributeName(static_cast<unsigned>(id));
        if (!name) return Fail(start, Format("unknown attribute %llu", static_cast<unsigned long long>(id)));
        attributes += ' ';
        attributes += name;
        attributes += '=';
        attributes += *value;
        value.reset();
        continue;
      }
      // Embedded data: 0xFB carries a one-byte length, 0xFA a four-byte one. The content is
      // skipped, not decoded.
      if (tag == 0xFA || tag == 0xFB) {
        if (value) return Fail(value_start, "value not followed by an attribute identifier");
        if (!attributes.empty()) return Fail(list_start, "attribute list not closed by an operator");
        size_t length_size = tag == 0xFB ? 1 : 4;
        if (Left() < 1 + length_size) return Fail(start, "truncated data length");
        ++pos_;
        uint64_t length = 0;
        Read(length_size, length);
        if (Left() < length)
          return Fail(start, Format("data length %llu past the end of the stream", static_cast<unsigned long long>(length)));
        pos_ += length;
        std::string kind;
        // last_operator is kept after a data block, so several blocks in a row get the same label.
        // The string_view makes == compare letters instead of pointers.
        if (last_operator) {
          std::string_view op = last_operator;
          if (op == "ReadImage") kind = " (image)";
          else if (op == "ReadRastPattern") kind = " (pattern)";
          else if (op == "ReadFontHeader") kind = " (font header)";
          else if (op == "ReadChar") kind = " (glyph)";
          else if (op == "LinePath" || op == "LineRelPath" || op == "BezierPath" || op == "BezierRelPath") kind = " (points)";
        }
        Line(start, "data " + std::to_string(length) + " bytes" + kind);
        continue;
      }
      const char* name = OperatorName(tag);
      // Tested before the pending value, so a bad byte after a value is reported as an unknown tag
      // at its own offset.
      if (!name) return Fail(start, Format("unknown tag 0x%02X", tag));
      if (value) return Fail(value_start, "value not followed by an attribute identifier");
      ++pos_;
      // The line starts where the operator's attribute list starts.
      Line(attributes.empty() ? start : list_start, name + attributes);
      attributes.clear();
      last_operator = name;
    }
    // Reached both at a UEL and at the end of the bytes; neither may leave a value or a list open.
    if (value) return Fail(value_start, "value not followed by an attribute identifier");
    if (!attributes.empty()) return Fail(list_start, "attribute list not closed by an operator");
    return true;
  }

  // UEL and PJL lines to the end of the bytes.
  bool Trailer() {
    // Starts at a UEL or at the end of the bytes, so a job without a trailer is accepted.
    while (pos_ < bytes_.size()) {
      size_t start = pos_;
      if (AtUel()) {
        Line(start, "UEL");
        pos_ += kUelLength;
        continue;
      }
      // Also catches a UEL cut short by the end of the bytes, which AtUel does not recognise.
      if (bytes_[pos_] == kEsc) return Fail(start, "escape sequence in the trailer that is not a UEL");
      std::string text;
      if (!TextLine(text)) return Fail(start, "PJL line not ended by a line feed");
      Line(start, "PJL " + text);
    }
    return true;
  }

  std::span<const uint8_t> bytes_;
  // Next byte to decode; it stays at or below bytes_.size(), as Left() requires.
  size_t pos_ = 0;
  DecodeResult result_;
};

}  // namespace

const char* OperatorName(uint8_t code) { return Lookup(kOperators, code); }
const char* AttributeName(unsigned id) { return Lookup(kAttributes, id); }

// The bytes are used in place and need to live only until this returns, as the result owns its
// strings.
DecodeResult DecodeJob(std::span<const uint8_t> bytes) { return Decoder(bytes).Run(); }

}  // namespace kemaro::pxl
