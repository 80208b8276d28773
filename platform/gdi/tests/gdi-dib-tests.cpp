// Device-independent bitmaps: every format in, every format out.
#include <gtest/gtest.h>

#include "gdi-test-support.h"

using namespace gdi_test;

namespace {

// Sends small pictures through the DIB functions and compares the colours that come out. The
// format table pairs stored pixel values with the colours they must give, make_picture packs one
// case into a DIB, and the tests turn it into a display bitmap, a section or single scan lines
// before reading it back as 0xRRGGBB. Values and colours are both listed top row first, so one
// list serves bottom-up and top-down pictures. The remaining tests cover header queries, palette
// indexes, refused headers and raw bitmap bits.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// Stores a pixel value in a DIB row, most significant bits first.
void put(BYTE* row, int x, WORD bpp, uint32_t v) {
  // The 1 and 4 bit cases OR into a byte that pixels share, so the row has to be zero beforehand
  // and each pixel is written once. The other depths overwrite whole bytes.
  switch (bpp) {
    case 1:
      // Pixel 0 is the highest bit: x = 2 sets 0x20 in the first byte, x = 9 sets 0x40 in the
      // second.
      row[x / 8] |= static_cast<BYTE>((v & 1) << (7 - x % 8));
      break;
    case 4:
      // Even pixels take the high half, so the values 1, 2, 3 become the bytes 0x12 0x30.
      row[x / 2] |= static_cast<BYTE>((v & 15) << (x % 2 ? 0 : 4));
      break;
    default:
      // The lowest byte goes first: 0x123456 at 24 bits is stored as 56 34 12, which is blue,
      // green, red.
      for (int i = 0; i < bpp / 8; ++i) row[x * bpp / 8 + i] = static_cast<BYTE>(v >> (8 * i));
  }
}

// One format with its picture. Entry i of values is what the pixel stores, and entry i of colours
// is the 0xRRGGBB it must turn into.
struct FormatCase {
  const char* name;
  WORD bpp;
  DWORD compression;
  std::initializer_list<uint32_t> table;  // colour table, or the three masks
  uint32_t values[6];                     // 3 x 2 pixels, top row first
  uint32_t colours[6];
};

// Short channels are widened to 8 bits by repeating their top bits: 16 of 31 gives 0x84 and 32 of
// 63 gives 0x82, hence 0x848484 for 0x4210 and 0x848284 for 0x8410. In the last case the masks put
// red in the low byte, so 0x563412 reads as 0x123456. Other tests pick the plain 32 bit case as
// kFormats[6], so its position must not change.
const FormatCase kFormats[] = {
    {"1 bit", 1, BI_RGB, {kBlack, kWhite}, {1, 0, 1, 0, 1, 0}, {kWhite, kBlack, kWhite, kBlack, kWhite, kBlack}},
    {"4 bits", 4, BI_RGB, {kBlack, kRed, kGreen, kBlue}, {1, 2, 3, 0, 1, 2}, {kRed, kGreen, kBlue, kBlack, kRed, kGreen}},
    {"8 bits", 8, BI_RGB, {kBlack, kRed, kGreen, kBlue}, {3, 2, 1, 0, 3, 3}, {kBlue, kGreen, kRed, kBlack, kBlue, kBlue}},
    {"16 bits 5-5-5", 16, BI_RGB, {}, {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0, 0x4210},
     {kRed, kGreen, kBlue, kWhite, kBlack, 0x848484}},
    {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0, 0x8410},
     {kRed, kGreen, kBlue, kWhite, kBlack, 0x848284}},
    {"24 bits", 24, BI_RGB, {}, {kRed, kGreen, kBlue, kWhite, kBlack, 0x123456},
     {kRed, kGreen, kBlue, kWhite, kBlack, 0x123456}},
    {"32 bits", 32, BI_RGB, {}, {kRed, kGreen, kBlue, kWhite, kBlack, 0x654321},
     {kRed, kGreen, kBlue, kWhite, kBlack, 0x654321}},
    {"32 bits fields", 32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000}, {0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 0, 0x563412},
     {kRed, kGreen, kBlue, kWhite, kBlack, 0x123456}},
};

// A negative height marks a top-down DIB. Row 0 is the top of the picture in either order, so the
// same loop fills both; i = 4 lands in row 1, pixel 1.
PackedDib make_picture(const FormatCase& c, bool top_down) {
  PackedDib dib(3, top_down ? -2 : 2, c.bpp, c.table, c.compression);
  for (int i = 0; i < 6; ++i) put(dib.row(i / 3), i % 3, c.bpp, c.values[i]);
  return dib;
}

TEST(GdiDib, EveryFormatBecomesADisplayBitmapWithItsColours) {
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  for (const FormatCase& c : kFormats) {
    for (bool top_down : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (top_down ? " top-down" : " bottom-up"));
      PackedDib dib = make_picture(c, top_down);
      Object bitmap(CreateDIBitmap(display, dib.header(), CBM_INIT, dib.bits(), dib.info(), DIB_RGB_COLORS));
      ASSERT_NE(bitmap.h, nullptr);
      BITMAP bm{};
      GetObjectW(bitmap, sizeof(bm), &bm);
      // The bitmap takes the display's depth, whatever the depth of the DIB it was made from.
      EXPECT_EQ(bm.bmBitsPixel, 32);
      EXPECT_EQ(read_back(bitmap.bitmap(), 3, 2), std::vector<uint32_t>(c.colours, c.colours + 6));
    }
  }
}

TEST(GdiDib, DibSectionsHandOutTheirPixelsInTheirOwnFormat) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    PackedDib dib = make_picture(c, false);
    void* bits = nullptr;
    Object section(CreateDIBSection(nullptr, dib.info(), DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_NE(section.h, nullptr);
    ASSERT_NE(bits, nullptr);
    // The section has the same row length and row order as the DIB, so both rows go over in one
    // copy. Reading back then shows that the pointer leads to the bitmap's own pixels.
    std::memcpy(bits, dib.bits(), dib.stride * 2);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(section, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, static_cast<LONG>(dib.stride));
    EXPECT_EQ(ds.dsBmih.biBitCount, c.bpp);
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    EXPECT_EQ(read_back(section.bitmap(), 3, 2), std::vector<uint32_t>(c.colours, c.colours + 6));
  }
}

TEST(GdiDib, GetDIBitsDescribesTheBitmapWhenAskedWithoutBitCount) {
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  Object bitmap(CreateCompatibleBitmap(display, 5, 7));
  // Zeroing leaves biBitCount at 0, which turns GetDIBits into a question about the bitmap: it
  // fills in the header and copies no pixels.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  EXPECT_EQ(GetDIBits(display, bitmap.bitmap(), 0, 0, nullptr, &info, DIB_RGB_COLORS), 7);
  EXPECT_EQ(info.bmiHeader.biWidth, 5);
  EXPECT_EQ(info.bmiHeader.biHeight, 7);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  // Five pixels of 4 bytes make 20 bytes a row, and seven rows make 140.
  EXPECT_EQ(info.bmiHeader.biSizeImage, 5u * 4 * 7);
}

TEST(GdiDib, GetDIBitsWritesIndexedPicturesWithTheirColourTables) {
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  PackedDib source = make_picture(kFormats[6], true);  // 32 bits
  Object bitmap(CreateDIBitmap(display, source.header(), CBM_INIT, source.bits(), source.info(), DIB_RGB_COLORS));
  struct Row {
    WORD bpp;
  };
  for (const Row row : {Row{1}, Row{4}, Row{8}}) {
    SCOPED_TRACE(row.bpp);
    // Room for the header, the largest table of 256 entries, and two rows of 8 bytes; three pixels
    // need only 4 bytes a row even at 8 bits.
    std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + 4 * 256 + 8 * 2);
    auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
    info->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, -2, 1, row.bpp, BI_RGB, 0, 0, 0, 0, 0};
    // The pixels sit behind a full-size table at every depth, since GetDIBits takes their address
    // separately from the header.
    BYTE* bits = block.data() + sizeof(BITMAPINFOHEADER) + 4 * 256;
    ASSERT_EQ(GetDIBits(display, bitmap.bitmap(), 0, 2, bits, info, DIB_RGB_COLORS), 2);
    // Each pixel's index names a table colour; black and white come through
    // exactly at every depth.
    const RGBQUAD* table = info->bmiColors;
    // Undoes the packing that put does, then looks the index up in the returned table. The
    // negative height above makes row 0 the first in memory, so y needs no flipping.
    auto colour_at = [&](int x, int y) {
      const BYTE* r = bits + y * ((3 * row.bpp + 31) / 32 * 4);
      uint32_t index = row.bpp == 8 ? r[x] : row.bpp == 4 ? (x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4)
                                                           : (r[x / 8] >> (7 - x % 8)) & 1;
      return (uint32_t(table[index].rgbRed) << 16) | (table[index].rgbGreen << 8) | table[index].rgbBlue;
    };
    EXPECT_EQ(colour_at(0, 1), kWhite);
    EXPECT_EQ(colour_at(1, 1), kBlack);
    // One bit leaves only two table colours, so red and blue can be expected only from 4 bits up.
    if (row.bpp >= 4) {
      EXPECT_EQ(colour_at(0, 0), kRed);
      EXPECT_EQ(colour_at(2, 0), kBlue);
    }
  }
}

TEST(GdiDib, SetDIBitsCopiesOnlyTheScanLinesAsked) {
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  Object bitmap(CreateCompatibleBitmap(display, 3, 2));
  PackedDib dib = make_picture(kFormats[6], false);  // bottom-up: scan 0 is the bottom row
  // Scan line 1 alone is the top row; the bits start at that scan line.
  EXPECT_EQ(SetDIBits(display, bitmap.bitmap(), 1, 1, dib.row(0), dib.info(), DIB_RGB_COLORS), 1);
  // The bottom row was not asked for and keeps the zeros of a new bitmap.
  EXPECT_EQ(read_back(bitmap.bitmap(), 3, 2), (std::vector<uint32_t>{kRed, kGreen, kBlue, 0, 0, 0}));
  EXPECT_EQ(SetDIBits(display, bitmap.bitmap(), 5, 1, dib.bits(), dib.info(), DIB_RGB_COLORS), 0);
}

TEST(GdiDib, PaletteIndexesNameTheEntriesOfTheDcPalette) {
  std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 2;
  lp->palPalEntry[0] = PALETTEENTRY{0x11, 0x22, 0x33, 0};
  lp->palPalEntry[1] = PALETTEENTRY{0xAA, 0xBB, 0xCC, 0};
  Object palette(CreatePalette(lp));
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  // The palette has to be in the DC before CreateDIBitmap runs, because the DC passed there is
  // where the indexes are looked up.
  HPALETTE old = SelectPalette(display, static_cast<HPALETTE>(palette.h), FALSE);
  // Two WORD indexes (1 and 0) take the place of the colour table.
  PackedDib dib(2, -1, 1, {0x00000001});
  dib.header()->biClrUsed = 2;
  // 0x40 is binary 01000000. Pixel 0 is 0 and takes the first WORD, 1, which names entry 1,
  // 0xAABBCC; pixel 1 is 1 and takes the second WORD, 0, which names 0x112233.
  dib.row(0)[0] = 0x40;  // pixels 0, 1
  Object bitmap(CreateDIBitmap(display, dib.header(), CBM_INIT, dib.bits(), dib.info(), DIB_PAL_COLORS));
  EXPECT_EQ(read_back(bitmap.bitmap(), 2, 1), (std::vector<uint32_t>{0xAABBCC, 0x112233}));
  SelectPalette(display, old, FALSE);
}

TEST(GdiDib, PicturesTheLayerCannotDrawAreRefused) {
  struct Row {
    const char* name;
    LONG width, height;
    WORD planes, bpp;
    DWORD compression;
  };
  // Each case spoils one property of an otherwise drawable header. The last one would need 2^20 *
  // 2^20 * 4 = 2^42 bytes, more than a 32-bit size can hold.
  const Row rows[] = {{"run-length", 4, 4, 1, 8, BI_RLE8}, {"two planes", 4, 4, 2, 8, BI_RGB},
                      {"3 bits", 4, 4, 1, 3, BI_RGB},      {"no width", 0, 4, 1, 8, BI_RGB},
                      {"no height", 4, 0, 1, 8, BI_RGB},   {"bit fields on 8 bits", 4, 4, 1, 8, BI_BITFIELDS},
                      {"too large", 1 << 20, 1 << 20, 1, 32, BI_RGB}};
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + 256 * 4);
  auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    info->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), row.width, row.height, row.planes, row.bpp,
                                       row.compression, 0, 0, 0, 0, 0};
    // Starting from a non-null value proves that the failing call itself clears the pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(display, info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
  // A header size the layer does not know is refused too.
  info->bmiHeader = BITMAPINFOHEADER{20, 4, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBSection(display, info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GdiBitmapBits, DeviceBitmapsKeepWordAlignedRows) {
  // 10 monochrome pixels a row are two bytes; three rows.
  const BYTE in[6] = {0xFF, 0xC0, 0x00, 0x00, 0xAA, 0x80};
  Object bitmap(CreateBitmap(10, 3, 1, 1, in));
  ASSERT_NE(bitmap.h, nullptr);
  // With no buffer the call answers the size needed, 3 rows of 2 bytes.
  EXPECT_EQ(GetBitmapBits(bitmap.bitmap(), 0, nullptr), 6);
  BYTE out[8]{};
  EXPECT_EQ(GetBitmapBits(bitmap.bitmap(), sizeof(out), out), 6);
  EXPECT_EQ(std::vector<BYTE>(out, out + 6), std::vector<BYTE>(in, in + 6));
  EXPECT_EQ(GetBitmapBits(bitmap.bitmap(), 3, out), 3);
  const BYTE change[2] = {0x00, 0x40};
  // Only the first row is replaced. In its second byte 0x40 is pixel 9, so that pixel turns white
  // and pixel 0 black; colours 10 and 20 start the untouched rows 0x00 and 0xAA.
  EXPECT_EQ(SetBitmapBits(bitmap.bitmap(), 2, change), 2);
  auto colours = read_back(bitmap.bitmap(), 10, 3);
  EXPECT_EQ(colours[0], kBlack);
  EXPECT_EQ(colours[9], kWhite);
  EXPECT_EQ(colours[10], kBlack);
  EXPECT_EQ(colours[20], kWhite);

  EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 3, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(-1, 4, 1, 1, nullptr), nullptr);
}

}  // namespace
