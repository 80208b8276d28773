// Pixel art to packed DIBs and bitmap files.
#include "pixel-art.h"

#include <map>

namespace dddc {

namespace {

struct Colour {
  uint8_t r, g, b;
  bool transparent;
};

// After ParsePicture every row has exactly `width` entries and each entry is a valid index into
// the palette, so the writers index without checks.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Colour> palette;     // in the order written
  std::vector<std::vector<int>> pixels;  // rows top-down, palette indexes
  int bits = 0;
};

// A scalar is a name or a hexadecimal colour; anything else is read as a list of three numbers
// from 0 to 255.
Colour ParseColour(const Node& spec) {
  if (spec.isScalar()) {
    std::string text = spec.text();
    if (text == "transparent") {
      return {0, 0, 0, true};
    }
    if (text.size() == 7 && text[0] == '#') {
      unsigned long value = std::stoul(text.substr(1), nullptr, 16);
      // The casts cut each shifted value down to one byte: \"#FF8000\" gives FF, 80 and 00.
      return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), false};
    }
    spec.fail("a colour is \"#RRGGBB\", [r, g, b] or \"transparent\"");
  }
  std::vector<Node> parts = spec.items();
  if (parts.size() != 3) {
    spec.fail("a colour is \"#RRGGBB\", [r, g, b] or \"transparent\"");
  }
  return {static_cast<uint8_t>(parts[0].integer(0, 255)), static_cast<uint8_t>(parts[1].integer(0, 255)),
          static_cast<uint8_t>(parts[2].integer(0, 255)), false};
}

// Reads the palette first, then the rows, since each character needs its palette index. Both sides
// are limited to `maxSide`, which is 32 for icons and 1024 for bitmap files.
Picture ParsePicture(const Node& spec, int maxSide) {
  spec.allowKeys({"palette", "rows", "bits"});
  Picture picture;
  std::map<char, int> index;
  Node palette = spec.require("palette");
  for (const std::string& key : palette.keys()) {
    if (key.size() != 1) {
      palette.fail("palette keys are single characters, not \"" + key + "\"");
    }
    // The index is taken before the colour is appended, so the first key gets 0 and the map stays
    // in step with the palette.
    index[key[0]] = static_cast<int>(picture.palette.size());
    picture.palette.push_back(ParseColour(palette.get(key)));
  }
  std::vector<std::string> rows;
  Node rowsNode = spec.require("rows");
  // Rows come either as one text with line breaks or as a list of texts.
  if (rowsNode.isScalar()) {
    std::string text = rowsNode.text();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string row = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Empty lines are skipped, so the line break that ends a block text adds no row. In the list
      // form an empty row is kept and fails the width checks below.
      if (!row.empty()) {
        rows.push_back(row);
      }
      start = end == std::string::npos ? text.size() : end + 1;
    }
  } else {
    for (const Node& row : rowsNode.items()) {
      rows.push_back(row.text());
    }
  }
  if (rows.empty()) {
    rowsNode.fail("a picture needs at least one row");
  }
  picture.height = static_cast<int>(rows.size());
  // The first row sets the width that all others must match.
  picture.width = static_cast<int>(rows[0].size());
  if (picture.width == 0 || picture.width > maxSide || picture.height > maxSide) {
    rowsNode.fail("a picture here is 1 to " + std::to_string(maxSide) + " pixels wide and high");
  }
  for (const std::string& row : rows) {
    if (static_cast<int>(row.size()) != picture.width) {
      rowsNode.fail("every row of a picture has the same width");
    }
    std::vector<int> line;
    for (char c : row) {
      auto found = index.find(c);
      if (found == index.end()) {
        rowsNode.fail(std::string("the character \"") + c + "\" is not in the palette");
      }
      line.push_back(found->second);
    }
    picture.pixels.push_back(line);
  }
  size_t colours = picture.palette.size();
  // Two colours give 1 bit, three give 4, seventeen give 8; 257 give 0, which marks a palette that
  // is too large.
  picture.bits = colours <= 2 ? 1 : colours <= 16 ? 4 : colours <= 256 ? 8 : 0;
  if (picture.bits == 0) {
    palette.fail("a palette holds at most 256 colours");
  }
  if (spec.has("bits")) {
    int bits = static_cast<int>(spec.get("bits").integer(1, 8));
    // An explicit count may only raise the depth: five colours need 4 bits, so 8 is accepted and 1
    // is refused.
    if ((bits != 1 && bits != 4 && bits != 8) || bits < picture.bits) {
      spec.get("bits").fail("bits is 1, 4 or 8 and holds the palette");
    }
    picture.bits = bits;
  }
  return picture;
}

// Rows of a DIB are padded to whole 32-bit units. A row of 33 pixels at 1 bit takes (33 + 31) / 32
// = 2 units, or 8 bytes; 5 pixels at 4 bits take 4 bytes.
size_t RowBytes(int width, int bits) {
  return static_cast<size_t>((width * bits + 31) / 32) * 4;
}

// BITMAPINFOHEADER, colour table and the colour bits (bottom-up); with
// `mask` the AND mask follows and the height is doubled.
Bytes PackedDib(const Picture& picture, bool mask) {
  size_t colourRow = RowBytes(picture.width, picture.bits);
  size_t maskRow = RowBytes(picture.width, 1);
  size_t imageBytes = colourRow * picture.height + (mask ? maskRow * picture.height : 0);
  ByteWriter w;
  w.u32(40);                                            // biSize
  w.u32(static_cast<uint32_t>(picture.width));          // biWidth
  w.u32(static_cast<uint32_t>(picture.height * (mask ? 2 : 1)));  // biHeight
  w.u16(1);                                             // biPlanes
  w.u16(static_cast<unsigned>(picture.bits));           // biBitCount
  w.u32(0);                                             // biCompression: BI_RGB
  w.u32(static_cast<uint32_t>(imageBytes));             // biSizeImage
  w.u32(0);
  w.u32(0);
  // The true number of colours is given because the table may be shorter than the bit count
  // allows. BitmapFile computes the start of the pixels from the same number.
  w.u32(static_cast<uint32_t>(picture.palette.size()));  // biClrUsed
  w.u32(0);
  for (const Colour& c : picture.palette) {
    // Colour table entries are stored blue, green, red and a zero byte.
    w.u8(c.b);
    w.u8(c.g);
    w.u8(c.r);
    w.u8(0);
  }
  for (int y = picture.height - 1; y >= 0; --y) {
    Bytes row(colourRow, 0);
    for (int x = 0; x < picture.width; ++x) {
      int value = picture.palette[picture.pixels[y][x]].transparent ? 0 : picture.pixels[y][x];
      int bitOffset = x * picture.bits;
      // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by 4 and pixel 1
      // by 0, both in byte 0. As 1, 4 and 8 all divide 8, no pixel crosses a byte.
      row[bitOffset / 8] |= static_cast<uint8_t>(value << (8 - picture.bits - bitOffset % 8));
    }
    w.append(row);
  }
  if (mask) {
    // The mask uses the same bottom-up order, always with one bit per pixel: pixel 10 sets 0x20 in
    // byte 1.
    for (int y = picture.height - 1; y >= 0; --y) {
      Bytes row(maskRow, 0);
      for (int x = 0; x < picture.width; ++x) {
        if (picture.palette[picture.pixels[y][x]].transparent) {
          row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
      w.append(row);
    }
  }
  return w.take();
}

}  // namespace

Bytes IconDib(const Node& spec) {
  return PackedDib(ParsePicture(spec, 32), true);
}

Bytes BitmapFile(const Node& spec) {
  Picture picture = ParsePicture(spec, 1024);
  Bytes dib = PackedDib(picture, false);
  // The file header, the info header and four bytes per colour come before the pixels, so three
  // colours give 66. This must follow the layout PackedDib writes.
  uint32_t offBits = 14 + 40 + static_cast<uint32_t>(picture.palette.size()) * 4;
  ByteWriter w;
  w.u8('B');
  w.u8('M');
  w.u32(static_cast<uint32_t>(14 + dib.size()));  // bfSize
  w.u16(0);
  w.u16(0);
  w.u32(offBits);
  w.append(dib);
  return w.take();
}

}  // namespace dddc
