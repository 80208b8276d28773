// Bit block transfers: raster operations, colour conversions, scaling and
// clipping.
#include <gtest/gtest.h>

#include <vector>

#include "gdi-test-support.h"

using namespace gdi_test;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// Pattern 0xF0, source 0xCC and destination 0xAA in every channel; each
// expected pixel is worked out by hand from the operation's formula.
TEST(GdiBlit, EveryNamedRasterOperationCombinesPatternSourceAndDestination) {
  struct Row {
    const char* name;
    DWORD rop;
    uint32_t expected;
  };
  const Row rows[] = {
      {"SRCCOPY", SRCCOPY, 0xCCCCCC},          // S
      {"SRCPAINT", SRCPAINT, 0xEEEEEE},        // S | D
      {"SRCAND", SRCAND, 0x888888},            // S & D
      {"SRCINVERT", SRCINVERT, 0x666666},      // S ^ D
      {"SRCERASE", SRCERASE, 0x444444},        // S & ~D
      {"NOTSRCCOPY", NOTSRCCOPY, 0x333333},    // ~S
      {"NOTSRCERASE", NOTSRCERASE, 0x111111},  // ~(S | D)
      {"MERGECOPY", MERGECOPY, 0xC0C0C0},      // P & S
      {"MERGEPAINT", MERGEPAINT, 0xBBBBBB},    // ~S | D
      {"PATCOPY", PATCOPY, 0xF0F0F0},          // P
      {"PATPAINT", PATPAINT, 0xFBFBFB},        // P | ~S | D
      {"PATINVERT", PATINVERT, 0x5A5A5A},      // P ^ D
      {"DSTINVERT", DSTINVERT, 0x555555},      // ~D
      {"BLACKNESS", BLACKNESS, 0x000000},
      {"WHITENESS", WHITENESS, 0xFFFFFF},
  };
  Canvas source(1, 1, 0xCCCCCC);
  Object brush(CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0)));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Canvas dest(1, 1, 0xAAAAAA);
    SelectObject(dest.dc, brush);
    ASSERT_TRUE(BitBlt(dest.dc, 0, 0, 1, 1, source.dc, 0, 0, row.rop));
    EXPECT_EQ(dest.at(0, 0), row.expected);
    SelectObject(dest.dc, GetStockObject(WHITE_BRUSH));
  }
}

TEST(GdiBlit, MonochromeBitsMeetTheTextAndBackgroundColours) {
  // 0 bits take the destination's text colour, 1 bits its background colour.
  const BYTE bits[2] = {0x40, 0x00};  // pixels 0, 1
  Object mono(CreateBitmap(2, 1, 1, 1, bits));
  Dc mono_dc(CreateCompatibleDC(nullptr));
  HGDIOBJ old = SelectObject(mono_dc, mono);
  Canvas colour(2, 1, kGreen);
  SetTextColor(colour.dc, RGB(0xFF, 0, 0));
  SetBkColor(colour.dc, RGB(0, 0, 0xFF));
  ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 2, 1, mono_dc, 0, 0, SRCCOPY));
  EXPECT_EQ(colour.at(0, 0), kRed);
  EXPECT_EQ(colour.at(1, 0), kBlue);

  // Onto monochrome, the source's background colour becomes 1, all else 0.
  colour.pixels[0] = 0x123456;
  colour.pixels[1] = 0x654321;
  SetBkColor(colour.dc, RGB(0x65, 0x43, 0x21));
  ASSERT_TRUE(BitBlt(mono_dc, 0, 0, 2, 1, colour.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(mono_dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono_dc, 1, 0), RGB(0xFF, 0xFF, 0xFF));
  SelectObject(mono_dc, old);
}

TEST(GdiBlit, StretchingEnlargesShrinksAndMirrors) {
  Canvas two(2, 2, 0);
  two.pixels[0] = kRed, two.pixels[1] = kGreen, two.pixels[2] = kBlue, two.pixels[3] = kWhite;
  Canvas four(4, 4, 0x777777);
  SetStretchBltMode(four.dc, COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(four.dc, 0, 0, 4, 4, two.dc, 0, 0, 2, 2, SRCCOPY));
  const uint32_t expect[16] = {kRed,  kRed,  kGreen, kGreen, kRed,  kRed,  kGreen, kGreen,
                               kBlue, kBlue, kWhite, kWhite, kBlue, kBlue, kWhite, kWhite};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(four.pixels[i] & 0xFFFFFF, expect[i]) << i;

  // A negative width mirrors: the rectangle runs left from x.
  Canvas row(3, 1, 0);
  row.pixels[0] = kRed, row.pixels[1] = kGreen, row.pixels[2] = kBlue;
  Canvas mirrored(3, 1, 0);
  ASSERT_TRUE(StretchBlt(mirrored.dc, 2, 0, -3, 1, row.dc, 0, 0, 3, 1, SRCCOPY));
  EXPECT_EQ(mirrored.at(0, 0), kBlue);
  EXPECT_EQ(mirrored.at(1, 0), kGreen);
  EXPECT_EQ(mirrored.at(2, 0), kRed);
}

TEST(GdiBlit, ShrinkingFollowsTheStretchMode) {
  // Each destination pixel covers three source pixels; the last of the
  // first three is black, so only the modes that combine them see it.
  Canvas source(6, 1, kWhite);
  source.pixels[2] = kBlack;
  struct Row {
    int mode;
    bool grey;  // a colour strictly between black and white
    uint32_t first;
  };
  const Row rows[] = {{BLACKONWHITE, false, kBlack}, {WHITEONBLACK, false, kWhite}, {COLORONCOLOR, false, kWhite},
                      {HALFTONE, true, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    Canvas dest(2, 1, 0x123456);
    EXPECT_EQ(SetStretchBltMode(dest.dc, row.mode), BLACKONWHITE);
    ASSERT_TRUE(StretchBlt(dest.dc, 0, 0, 2, 1, source.dc, 0, 0, 6, 1, SRCCOPY));
    if (row.grey) {
      const uint32_t g = dest.at(0, 0) & 0xFF;
      EXPECT_GT(g, 0x20u);
      EXPECT_LT(g, 0xE0u);
    } else {
      EXPECT_EQ(dest.at(0, 0), row.first);
    }
    EXPECT_EQ(dest.at(1, 0), kWhite);
  }
  Canvas dest(1, 1, 0);
  EXPECT_EQ(SetStretchBltMode(dest.dc, 9), 0);
}

TEST(GdiBlit, TransfersAreClippedToBothBitmaps) {
  Canvas source(4, 4, 0);
  for (int i = 0; i < 16; ++i) source.pixels[i] = 0x010101u * (i + 1);
  {
    // Destination partly off the top left.
    Canvas dest(4, 4, kGreen);
    ASSERT_TRUE(BitBlt(dest.dc, -2, -2, 4, 4, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dest.at(0, 0), source.at(2, 2));
    EXPECT_EQ(dest.at(1, 1), source.at(3, 3));
    EXPECT_EQ(dest.at(2, 0), kGreen);
    EXPECT_EQ(dest.at(0, 2), kGreen);
  }
  {
    // Source partly off the bottom right: the missing part leaves the
    // destination alone.
    Canvas dest(4, 4, kGreen);
    ASSERT_TRUE(BitBlt(dest.dc, 0, 0, 4, 4, source.dc, 2, 2, SRCCOPY));
    EXPECT_EQ(dest.at(0, 0), source.at(2, 2));
    EXPECT_EQ(dest.at(1, 1), source.at(3, 3));
    EXPECT_EQ(dest.at(2, 2), kGreen);
    // Wholly outside, and absurd extents, draw nothing and fault nothing.
    EXPECT_TRUE(BitBlt(dest.dc, 100, 100, 4, 4, source.dc, 0, 0, SRCCOPY));
    EXPECT_TRUE(StretchBlt(dest.dc, 0, 0, 4, 4, source.dc, -100000, -100000, 3, 3, SRCCOPY));
    EXPECT_EQ(dest.at(3, 3), kGreen);
    EXPECT_TRUE(PatBlt(dest.dc, -2000000000, -2000000000, 2100000000, 2100000000, BLACKNESS));
    EXPECT_EQ(dest.at(3, 3), kBlack);
  }
  {
    // Overlapping copy inside one bitmap reads before it writes.
    Canvas strip(4, 1, 0);
    for (int i = 0; i < 4; ++i) strip.pixels[i] = 0x10u * (i + 1);
    ASSERT_TRUE(BitBlt(strip.dc, 1, 0, 3, 1, strip.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(strip.at(0, 0), 0x10u);
    EXPECT_EQ(strip.at(1, 0), 0x10u);
    EXPECT_EQ(strip.at(2, 0), 0x20u);
    EXPECT_EQ(strip.at(3, 0), 0x30u);
  }
}

TEST(GdiBlit, BrushesFillAndHollowBrushesLeaveAlone) {
  Canvas canvas(3, 3, kWhite);
  Object brush(CreateSolidBrush(RGB(0, 0xFF, 0)));
  const RECT middle{1, 1, 2, 2};
  EXPECT_EQ(FillRect(canvas.dc, &middle, static_cast<HBRUSH>(brush.h)), 1);
  EXPECT_EQ(canvas.at(1, 1), kGreen);
  EXPECT_EQ(canvas.at(2, 2), kWhite);
  const RECT inverted{2, 2, 1, 1};
  EXPECT_EQ(FillRect(canvas.dc, &inverted, static_cast<HBRUSH>(brush.h)), 1);
  EXPECT_EQ(canvas.at(1, 1), kGreen);
  EXPECT_EQ(FillRect(canvas.dc, &middle, nullptr), 0);

  HGDIOBJ old = SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
  EXPECT_TRUE(PatBlt(canvas.dc, 0, 0, 3, 3, PATCOPY));
  EXPECT_EQ(canvas.at(0, 0), kWhite);
  SelectObject(canvas.dc, old);
  // PatBlt has no source to read.
  EXPECT_FALSE(PatBlt(canvas.dc, 0, 0, 3, 3, SRCCOPY));
  EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 3, 3, nullptr, 0, 0, SRCCOPY));
}

TEST(GdiBlit, IndexedSurfacesTakeNearestColoursAndCombineIndexes) {
  Canvas canvas(2, 1, 0, 8);
  const RGBQUAD table[4] = {{0, 0, 0, 0}, {0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}};
  ASSERT_EQ(SetDIBColorTable(canvas.dc, 0, 4, table), 4u);
  auto* bytes = reinterpret_cast<BYTE*>(canvas.pixels);
  Object brush(CreateSolidBrush(RGB(0xF0, 0x10, 0x10)));
  const RECT all{0, 0, 2, 1};
  FillRect(canvas.dc, &all, static_cast<HBRUSH>(brush.h));
  EXPECT_EQ(bytes[0], 1);  // the red entry
  EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(0xFF, 0, 0));
  // Raster operations work on the index values, as on a palette device.
  EXPECT_TRUE(PatBlt(canvas.dc, 0, 0, 1, 1, DSTINVERT));
  EXPECT_EQ(bytes[0], 0xFE);
  EXPECT_EQ(SetPixel(canvas.dc, 1, 0, RGB(0x10, 0xE0, 0x20)), RGB(0, 0xFF, 0));
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(GetPixel(canvas.dc, 2, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(canvas.dc, -1, 0, 0), CLR_INVALID);
}

// A fill whose result does not depend on the destination (a brush, BLACKNESS,
// WHITENESS) is written pixel by pixel in its rectangle at every depth and
// leaves the pixels around it, also where several pixels share a byte.
TEST(GdiBlit, FillsWriteTheirRectangleOnlyAtEveryDepth) {
  for (WORD bpp : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bpp);
    Canvas canvas(9, 3, 0, bpp);
    if (bpp <= 8) {
      // Black first, white for every other index: WHITENESS sets every bit
      // of the index, as on a palette device.
      std::vector<RGBQUAD> table(1u << bpp, RGBQUAD{0xFF, 0xFF, 0xFF, 0});
      table[0] = RGBQUAD{0, 0, 0, 0};
      ASSERT_EQ(SetDIBColorTable(canvas.dc, 0, static_cast<UINT>(table.size()), table.data()), table.size());
    }
    const RECT all{0, 0, 9, 3};
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const RECT inside{2, 1, 7, 2};
    FillRect(canvas.dc, &inside, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 9; ++x) {
        const bool in = x >= 2 && x < 7 && y == 1;
        EXPECT_EQ(GetPixel(canvas.dc, x, y), in ? RGB(0xFF, 0xFF, 0xFF) : RGB(0, 0, 0)) << x << "," << y;
      }
    EXPECT_TRUE(PatBlt(canvas.dc, 0, 0, 1, 3, WHITENESS));
    EXPECT_TRUE(PatBlt(canvas.dc, 3, 1, 1, 1, BLACKNESS));
    EXPECT_EQ(GetPixel(canvas.dc, 0, 2), RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 4, 1), RGB(0xFF, 0xFF, 0xFF));
  }
}

}  // namespace
