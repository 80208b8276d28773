// Icons and palettes from option pictures: packed DIBs of every colour
// depth drawn through their masks, and damaged pictures refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "kemaro/drvcore/option-items.h"

namespace {

// Makes small pictures in memory whose colours and transparency follow from the pixel position,
// has them turned into icons and palettes, and compares the results with the same formulas.
// MakePicture writes what TableColour, PixelValue and Transparent give, and ExpectedColour asks
// the same functions again, so no stored images are needed. The drawing test puts each icon on a
// Canvas of known background and compares it pixel by pixel. The tests for reuse and damage both
// start from kPictures[1], and the palette test builds its own header and colour table.
struct PictureSpec {
  const char* name;
  LONG width;
  LONG height;  // of the icon; the picture holds twice as many rows
  WORD bpp;
  DWORD clrUsed;
  DWORD colours;  // colour table entries written
};

// Entry 0 is black: transparent pixels hold it, so that the colour image
// XORed over the masked background leaves the background.
uint32_t TableColour(DWORD i) {
  // The masks keep each channel within a byte, and the unsigned subtraction may wrap. Entry 77
  // gives red 2849 & 0xFF = 33, green 7007 & 0xFF = 95 and blue 22.
  return i == 0 ? 0 : ((i * 37) & 0xFF) << 16 | ((i * 91) & 0xFF) << 8 | ((255 - i * 13) & 0xFF);
}

// The colour index (or, above 8 bits, the colour) of picture pixel (x, y).
uint32_t PixelValue(const PictureSpec& spec, LONG x, LONG y) {
  // The remainder keeps the index inside the written table: with 5 colours, pixel (3, 2) gives 9 %
  // 5 = 4. The depth check comes first because pictures above 8 bits have no table, and a
  // remainder by 0 would be undefined.
  if (spec.bpp <= 8) return static_cast<uint32_t>(x + 3 * y) % spec.colours;
  return (static_cast<uint32_t>(x * 8) << 16) | (static_cast<uint32_t>(y * 8) << 8) | 0x40;
}

// The left two columns and the top row of the icon are transparent.
bool Transparent(LONG x, LONG y) { return x < 2 || y == 0; }

// A packed DIB: header, colour table, colour rows, mask rows (both
// bottom-up, DWORD-aligned).
std::vector<BYTE> MakePicture(const PictureSpec& spec) {
  // Rows are padded to whole DWORDs: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
  // DWORDs, so 32 bytes.
  const DWORD colourRow = ((spec.width * spec.bpp + 31) / 32) * 4;
  const DWORD maskRow = ((spec.width + 31) / 32) * 4;
  // The size is exact, which lets the loss of a single byte count as damage: 4 bits 16 x 16 takes
  // 40 + 64 + (8 + 4) * 16 = 296 bytes. The vector starts zeroed, and the |= writes below rely on
  // that.
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + 4 * spec.colours + (colourRow + maskRow) * spec.height);
  // An icon's header counts the colour and mask rows together, hence the doubled height.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), spec.width, 2 * spec.height, 1, spec.bpp, BI_RGB, 0, 0, 0,
                     spec.clrUsed, 0};
  std::memcpy(dib.data(), &h, sizeof(h));
  BYTE* table = dib.data() + sizeof(h);
  for (DWORD i = 0; i < spec.colours; ++i) {
    const uint32_t c = TableColour(i);
    const BYTE quad[4] = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
    std::memcpy(table + 4 * i, quad, 4);
  }
  BYTE* bits = table + 4 * spec.colours;
  BYTE* mask = bits + colourRow * spec.height;
  for (LONG y = 0; y < spec.height; ++y) {
    BYTE* row = bits + colourRow * (spec.height - 1 - y);
    BYTE* maskBits = mask + maskRow * (spec.height - 1 - y);
    for (LONG x = 0; x < spec.width; ++x) {
      const uint32_t v = Transparent(x, y) ? 0 : PixelValue(spec, x, y);
      switch (spec.bpp) {
        case 1:
          row[x / 8] |= BYTE((v & 1) << (7 - x % 8));
          break;
        case 4:
          // Two pixels share a byte, the left one in the high half: x = 5 goes to the low half of
          // byte 2.
          row[x / 2] |= BYTE((v & 15) << (x % 2 ? 0 : 4));
          break;
        case 8:
          row[x] = BYTE(v);
          break;
        default:
          // The lowest byte goes first, so the order in memory is blue, green, red. At 32 bits the
          // fourth byte becomes 0.
          for (int b = 0; b < spec.bpp / 8; ++b) row[x * spec.bpp / 8 + b] = BYTE(v >> (8 * b));
      }
      if (Transparent(x, y)) maskBits[x / 8] |= BYTE(0x80 >> (x % 8));
    }
  }
  return dib;
}

// Valid for opaque pixels only, because MakePicture stores 0 for the transparent ones whatever
// PixelValue gives.
uint32_t ExpectedColour(const PictureSpec& spec, LONG x, LONG y) {
  return spec.bpp <= 8 ? TableColour(PixelValue(spec, x, y)) : PixelValue(spec, x, y);
}

// A 32-bit top-down canvas in a memory DC, every pixel `fill`.
struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  uint32_t* pixels = nullptr;
  HBITMAP bitmap;
  HGDIOBJ old;
  LONG width;
  Canvas(LONG w, LONG h, uint32_t fill) : width(w) {
    BITMAPINFO info{};
    // The negative height makes row 0 the top one, so that pixels[y * width + x] needs no
    // flipping. Rows of 32-bit pixels need no padding either.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<uint32_t*>(bits);
    for (LONG i = 0; i < w * h; ++i) pixels[i] = fill;
    old = SelectObject(dc, bitmap);
  }
  // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap that
  // is still selected. The pixels go with it.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  uint32_t at(LONG x, LONG y) const { return pixels[y * width + x] & 0xFFFFFF; }
};

// A clrUsed of 0 stands for the full table of the depth, so `colours` then holds 2, 16 or 256.
// Widths of 10 and 20 make padded rows. Other tests take entry 1 and count on 16 x 16 at 4 bits.
const PictureSpec kPictures[] = {
    {"1 bit 8 x 8", 8, 8, 1, 0, 2},
    {"4 bits 16 x 16", 16, 16, 4, 0, 16},
    {"4 bits, 5 colours used", 16, 16, 4, 5, 5},
    {"8 bits 32 x 32", 32, 32, 8, 0, 256},
    {"8 bits, 256 colours used", 20, 12, 8, 256, 256},
    {"8 bits, 40 colours used", 20, 12, 8, 40, 40},
    {"24 bits 10 x 6", 10, 6, 24, 0, 0},
    {"32 bits 32 x 32", 32, 32, 32, 0, 0},
};

TEST(OptionIcons, PicturesOfEveryDepthBecomeIconsThatDrawThroughTheirMasks) {
  constexpr uint32_t kBackground = 0x336699;
  for (const PictureSpec& spec : kPictures) {
    SCOPED_TRACE(spec.name);
    std::vector<BYTE> dib = MakePicture(spec);
    HICON icon = nullptr;
    // Starting from a non-null handle shows that the function itself writes null when the picture
    // brings no palette.
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    ASSERT_TRUE(IconFromDib(nullptr, dib.data(), static_cast<DWORD>(dib.size()), &icon, &palette));
    ASSERT_NE(icon, nullptr);
    // Only 256-colour pictures bring their palette.
    const bool full = spec.bpp == 8 && (spec.clrUsed == 0 || spec.clrUsed == 256);
    EXPECT_EQ(palette != nullptr, full);
    if (palette) {
      EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 256u);
      PALETTEENTRY entry{};
      GetPaletteEntries(palette, 77, 1, &entry);
      EXPECT_EQ((uint32_t(entry.peRed) << 16) | (entry.peGreen << 8) | entry.peBlue, TableColour(77));
      DeleteObject(palette);
    }
    // GetIconInfo hands out new copies of both bitmaps, which the caller has to delete apart from
    // the icon.
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, spec.width);
    EXPECT_EQ(bm.bmHeight, spec.height);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    Canvas canvas(spec.width, spec.height, kBackground);
    // Width and height 0 without DI_DEFAULTSIZE draw the icon at its own size. Any stretching
    // would spoil the pixel comparison.
    ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    int wrong = 0;
    for (LONG y = 0; y < spec.height; ++y)
      for (LONG x = 0; x < spec.width; ++x)
        if (canvas.at(x, y) != (Transparent(x, y) ? kBackground : ExpectedColour(spec, x, y))) ++wrong;
    EXPECT_EQ(wrong, 0);
    DestroyIcon(icon);
  }
}

// The header holds twice the icon's height. If the conversion halved it in the caller's block, the
// second round would start from 16 instead of 32 and miss the expected 16 rows.
TEST(OptionIcons, ThePictureIsLeftAsItWasAndServesAgain) {
  std::vector<BYTE> dib = MakePicture(kPictures[1]);
  const std::vector<BYTE> before = dib;
  for (int round = 0; round < 2; ++round) {
    HICON icon = nullptr;
    HPALETTE palette = nullptr;
    ASSERT_TRUE(IconFromDib(nullptr, dib.data(), static_cast<DWORD>(dib.size()), &icon, &palette)) << round;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmHeight, 16);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  EXPECT_EQ(dib, before);
}

TEST(OptionIcons, DamagedPicturesAreRefused) {
  struct Row {
    const char* name;
    std::function<void(std::vector<BYTE>&, BITMAPINFOHEADER&)> damage;
  };
  // Each row spoils one property of a good picture. Claiming 8 bits, for instance, asks for 256
  // table entries, or 1024 bytes, while the whole block has 296.
  const Row rows[] = {
      {"cut by one byte", [](std::vector<BYTE>& d, BITMAPINFOHEADER&) { d.pop_back(); }},
      {"only a header", [](std::vector<BYTE>& d, BITMAPINFOHEADER&) { d.resize(40); }},
      {"shorter than a header", [](std::vector<BYTE>& d, BITMAPINFOHEADER&) { d.resize(30); }},
      {"a core header", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"a version 4 header", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biSize = 108; }},
      {"33 pixels wide", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biWidth = 33; }},
      {"no width", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"an odd height", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biHeight = 31; }},
      {"a top-down picture", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biHeight = -32; }},
      {"33 rows", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biHeight = 66; }},
      {"300 colours", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biClrUsed = 300; }},
      {"17 colours of 4 bits", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biClrUsed = 17; }},
      {"run-length", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biCompression = BI_RLE4; }},
      {"two planes", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
      {"3 bits", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biBitCount = 3; }},
      {"8 bits in a 4-bit block", [](std::vector<BYTE>&, BITMAPINFOHEADER& h) { h.biBitCount = 8; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> dib = MakePicture(kPictures[1]);  // 4 bits 16 x 16
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof(h));
    row.damage(dib, h);
    // The changed header goes back only where it fits: the block cut to 30 bytes has no room for
    // its 40.
    if (dib.size() >= sizeof(h)) std::memcpy(dib.data(), &h, sizeof(h));
    HICON icon = reinterpret_cast<HICON>(1);
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    EXPECT_FALSE(IconFromDib(nullptr, dib.data(), static_cast<DWORD>(dib.size()), &icon, &palette));
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(palette, nullptr);
  }
  HICON icon;
  HPALETTE palette;
  EXPECT_FALSE(IconFromDib(nullptr, nullptr, 100, &icon, &palette));
}

TEST(OptionIcons, PalettesHoldTheColourTable) {
  struct Row {
    WORD bpp;
    DWORD clrUsed;
    UINT entries;  // 0: no palette
  };
  const Row rows[] = {{4, 0, 16}, {4, 3, 3}, {8, 0, 256}, {1, 0, 2}, {16, 0, 0}, {24, 0, 0}, {32, 0, 0}, {8, 300, 0}};
  // The function gets no length, so it has to judge by the header alone. The block has room for
  // the largest valid table, and a claim of 300 colours must be refused before entry 256 is read.
  std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + 4 * 256);
  for (const Row& row : rows) {
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 4, 4, 1, row.bpp, BI_RGB, 0, 0, 0, row.clrUsed, 0};
    std::memcpy(block.data(), &h, sizeof(h));
    const BYTE second[4] = {0x30, 0x20, 0x10, 0};  // blue, green, red
    // Entry 1 is filled because even the smallest table has it, and because entry 0 stays zero:
    // reading one entry off would show.
    std::memcpy(block.data() + sizeof(h) + 4, second, 4);
    HPALETTE palette = PaletteFromDib(reinterpret_cast<const BITMAPINFOHEADER*>(block.data()));
    if (row.entries == 0) {
      EXPECT_EQ(palette, nullptr) << row.bpp;
      continue;
    }
    ASSERT_NE(palette, nullptr) << row.bpp;
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), row.entries);
    PALETTEENTRY entry{};
    GetPaletteEntries(palette, 1, 1, &entry);
    EXPECT_EQ(entry.peRed, 0x10);
    EXPECT_EQ(entry.peGreen, 0x20);
    EXPECT_EQ(entry.peBlue, 0x30);
    EXPECT_EQ(entry.peFlags, 0);
    DeleteObject(palette);
  }
  EXPECT_EQ(PaletteFromDib(nullptr), nullptr);
}

}  // namespace
