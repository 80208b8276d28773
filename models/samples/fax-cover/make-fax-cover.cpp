// make-fax-cover DESCRIPTION OUTPUT: writes the fax cover sheet of a form
// description (see fax-cover.txt) as PCL XL drawing operators, low byte
// first, at 600 dots per inch. The operators are wrapped in PushGS and
// PopGS, so that the page the driver copies them into keeps its state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the form description line by line and turns each drawing command into operator bytes
// gathered in one Writer, which reaches the output file only after the whole description has been
// read. Lengths in millimetres go through Dots, which rounds them to whole dots. The pen width is
// the one setting carried from line to line; box, line, fill and text set their own pen and brush
// sources, so their order matters only for what is painted over what. The first line that cannot
// be read ends the run with its number.
constexpr double kDotsPerMm = 600.0 / 25.4;

// Each value goes out as a type byte, the data and then the attribute id that names it. An
// operator takes the attributes written before it, so callers write its attributes first and the
// operator byte last.
struct Writer {
  std::vector<uint8_t> bytes;
  void Byte(uint8_t b) { bytes.push_back(b); }
  // Holds values up to 65535; higher bits are dropped.
  void U16(unsigned v) {
    Byte(static_cast<uint8_t>(v & 0xFF));
    Byte(static_cast<uint8_t>(v >> 8));
  }
  void Attr(uint8_t id) {
    Byte(0xF8);
    Byte(id);
  }
  void UByte(uint8_t v, uint8_t id) {
    Byte(0xC0);
    Byte(v);
    Attr(id);
  }
  void UInt16(unsigned v, uint8_t id) {
    Byte(0xC1);
    U16(v);
    Attr(id);
  }
  void Real(float v, uint8_t id) {
    Byte(0xC5);
    uint32_t bits;
    static_assert(sizeof bits == sizeof v);
    // Copying the bits and shifting them out gives low byte first on any host: 100.0 is 0x42C80000
    // and goes out as 00 00 C8 42.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(bits >> (8 * i)));
    Attr(id);
  }
  void Xy(unsigned x, unsigned y, uint8_t id) {
    Byte(0xD1);
    U16(x);
    U16(y);
    Attr(id);
  }
  void Box(unsigned x1, unsigned y1, unsigned x2, unsigned y2, uint8_t id) {
    Byte(0xE1);
    U16(x1);
    U16(y1);
    U16(x2);
    U16(y2);
    Attr(id);
  }
  void Text(const std::string& text, uint8_t id) {
    Byte(0xC8);
    Byte(0xC1);
    // The element count precedes the characters, so spaces and any other byte values need no
    // escaping.
    U16(static_cast<unsigned>(text.size()));
    for (char c : text) Byte(static_cast<uint8_t>(c));
    Attr(id);
  }
};

// Attribute ids and operators.
enum : uint8_t {
  kColorSpace = 3, kNullBrush = 4, kNullPen = 5, kGrayLevel = 9, kBoundingBox = 66, kEndPoint = 69,
  kPenWidth = 75, kPoint = 76, kCharSize = 166, kFontName = 168, kSymbolSet = 170, kTextData = 171,
  kXSpacingData = 175,
  kPopGS = 0x60, kPushGS = 0x61, kSetBrushSource = 0x63, kSetColorSpace = 0x6A, kSetCursor = 0x6B,
  kSetFont = 0x6F, kSetPenSource = 0x79, kSetPenWidth = 0x7A, kNewPath = 0x85, kPaintPath = 0x86,
  kLinePath = 0x9B, kRectangle = 0xA0, kText = 0xA8,
};

// Zero and negative lengths become 0, which keeps the unsigned result from wrapping. 25.4 mm gives
// 600 dots and 0.25 mm gives 6 (5.9 rounded).
unsigned Dots(double mm) { return mm <= 0 ? 0u : static_cast<unsigned>(std::lround(mm * kDotsPerMm)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-fax-cover DESCRIPTION OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make-fax-cover: cannot read " << argv[1] << "\n";
    return 1;
  }
  Writer w;
  w.Byte(kPushGS);
  w.UByte(1, kColorSpace);  // eGray
  w.Byte(kSetColorSpace);
  unsigned pen = Dots(0.25);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A # starts a comment, except on a line that begins with "text", where it may belong to the
    // words to print.
    if (const size_t hash = line.find('#'); hash != std::string::npos && line.rfind("text", 0) != 0) line.erase(hash);
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) continue;
    double a = 0, b = 0, c = 0, d = 0;
    bool ok = true;
    if (command == "pen") {
      ok = static_cast<bool>(words >> a);
      // At least one dot, so "pen 0" still draws a line.
      pen = std::max(1u, Dots(a));
    } else if (command == "box" || command == "line") {
      ok = static_cast<bool>(words >> a >> b >> c >> d);
      if (ok) {
        w.UByte(0, kGrayLevel);
        w.Byte(kSetPenSource);
        w.UInt16(pen, kPenWidth);
        w.Byte(kSetPenWidth);
        // The null brush leaves the inside unpainted, so a box is an outline and does not cover
        // what was drawn earlier.
        w.UByte(0, kNullBrush);
        w.Byte(kSetBrushSource);
        if (command == "box") {
          // The four numbers are two opposite corners, not a corner with a width and height.
          w.Box(Dots(a), Dots(b), Dots(c), Dots(d), kBoundingBox);
          w.Byte(kRectangle);
        } else {
          w.Byte(kNewPath);
          w.Xy(Dots(a), Dots(b), kPoint);
          w.Byte(kSetCursor);
          w.Xy(Dots(c), Dots(d), kEndPoint);
          w.Byte(kLinePath);
          w.Byte(kPaintPath);
        }
      }
    } else if (command == "fill") {
      double grey = 0;
      ok = static_cast<bool>(words >> a >> b >> c >> d >> grey) && grey >= 0 && grey <= 255;
      if (ok) {
        // Without a pen, the filled area ends at its corners and gains no outline.
        w.UByte(0, kNullPen);
        w.Byte(kSetPenSource);
        w.UByte(static_cast<uint8_t>(grey), kGrayLevel);
        w.Byte(kSetBrushSource);
        w.Box(Dots(a), Dots(b), Dots(c), Dots(d), kBoundingBox);
        w.Byte(kRectangle);
      }
    } else if (command == "text") {
      double size = 0, grey = 0;
      std::string text;
      ok = static_cast<bool>(words >> a >> b >> size >> grey) && grey >= 0 && grey <= 255 && size > 0;
      // Takes the rest of the line with its inner spaces. If a number failed to parse, the stream
      // is already in error and text stays empty.
      std::getline(words >> std::ws, text);
      ok = ok && !text.empty();
      if (ok) {
        w.Text("Univers       Bd", kFontName);
        // Points to dots: 12 points become 100.
        w.Real(static_cast<float>(size * 600.0 / 72.0), kCharSize);
        w.UInt16(277, kSymbolSet);  // Roman-8
        w.Byte(kSetFont);
        w.UByte(0, kNullPen);
        w.Byte(kSetPenSource);
        w.UByte(static_cast<uint8_t>(grey), kGrayLevel);
        w.Byte(kSetBrushSource);
        w.Xy(Dots(a), Dots(b), kPoint);
        w.Byte(kSetCursor);
        w.Text(text, kTextData);
        // Each letter advances by two thirds of the size (the heading is
        // a word in capitals).
        w.Byte(0xC9);
        w.Byte(0xC1);
        w.U16(static_cast<unsigned>(text.size()));
        // One advance for each byte of the text, matching the count above. The fraction is cut: at
        // 12 points, 66.67 becomes 66.
        for (size_t i = 0; i < text.size(); ++i) w.U16(static_cast<unsigned>(size * 600.0 / 72.0 * 2.0 / 3.0));
        w.Attr(kXSpacingData);
        w.Byte(kText);
      }
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << argv[1] << ":" << number << ": error: cannot read \"" << line << "\"\n";
      return 1;
    }
  }
  w.Byte(kPopGS);
  // Opened only now, so an error in the description leaves an existing output file as it was.
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
  if (!out) {
    std::cerr << "make-fax-cover: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
