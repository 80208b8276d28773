// Brush realization through the engine's pattern brushes, the mix tables,
// and the hatch and screen patterns.
#include <gtest/gtest.h>

#include <vector>

#include "brushes/brush-tables.h"
#include "gdi/ddi-objects.h"

namespace ddi = kemaro::platform::ddi;

namespace {

// True when the pixel at row r, column c is 0, the value of a drawn line. Rows are 4 bytes apart
// and the leftmost pixel is the top bit, so column 12 is mask 0x08 in the row's second byte.
bool Clear(const BYTE* rows, int r, int c) { return !(rows[r * 4 + c / 8] & (0x80 >> (c % 8))); }

TEST(MixTables, MixesBecomeRopPairsAndBack) {
  struct Case {
    MIX mix;
    WORD rop;
  };
  // The low byte of a mix (foreground) gives the low ROP byte, the high byte (background) the high
  // one. In 0x0607, code 7 becomes 0x5A and code 6 becomes 0x55, hence 0x555A.
  const Case cases[] = {
      {0x0B0D, 0xAAF0},  // pattern copy over a transparent background
      {0x0D0D, 0xF0F0},
      {0x0101, 0x0000},
      {0x1010, 0xFFFF},  // code 16 is taken modulo 16
      {0x0607, 0x555A},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MixToRop3(c.mix), c.rop) << std::hex << c.mix;
    EXPECT_EQ(MixToRop3(Rop3ToMix(c.rop)), c.rop);
  }
  EXPECT_EQ(Rop3ToMix(0xAAF0), 0x0B0D);
  EXPECT_EQ(Rop3ToMix(0xCCCC), 0x0D0D) << "a ROP3 with a source reads as pattern copy";
}

TEST(HatchPatterns, LinesAreTwoPixelsWideAndTheRowTailIsSet) {
  BYTE rows[64];
  ASSERT_TRUE(HatchPattern(0, rows));
  for (int c = 0; c < 16; ++c) {
    EXPECT_TRUE(Clear(rows, 7, c) && Clear(rows, 8, c));
    EXPECT_FALSE(Clear(rows, 6, c));
  }
  for (int r = 0; r < 16; ++r) EXPECT_EQ(rows[r * 4 + 2], 0xFF) << "16 set bits after the pattern";
  // Pattern 3 runs down to the left: row r is clear at columns 15 - r and (16 - r) mod 16, so row
  // 15 has columns 0 and 1.
  ASSERT_TRUE(HatchPattern(3, rows));
  EXPECT_TRUE(Clear(rows, 0, 15));
  EXPECT_TRUE(Clear(rows, 0, 0)) << "(16 - 0) mod 16";
  EXPECT_TRUE(Clear(rows, 15, 0));
  EXPECT_TRUE(Clear(rows, 15, 1));
  // Pattern 5 crosses both diagonals: row 3 is clear at 3 and 4, and at 15 - 3 = 12 and 13.
  ASSERT_TRUE(HatchPattern(5, rows));
  EXPECT_TRUE(Clear(rows, 3, 3) && Clear(rows, 3, 4) && Clear(rows, 3, 12) && Clear(rows, 3, 13));
  EXPECT_FALSE(Clear(rows, 3, 8));
  EXPECT_FALSE(HatchPattern(6, rows));
  BYTE screen[32];
  ScreenPattern(screen);
  // 0xBB is 10111011 and 0xEE is 11101110: one pixel in four is clear, moved by two columns
  // between these rows. Unlike the hatches, the byte after the pattern is 0.
  EXPECT_EQ(screen[0], 0xBB);
  EXPECT_EQ(screen[8], 0xEE);
  EXPECT_EQ(screen[1], 0);
}

TEST(PatternScale, DevicePixelsOrThePatternResolution) {
  // 600 dpi, setting 348 at 300: an 8 x 8 pattern becomes 16 x 16 dots
  // (8 x 600 x 4 / 1,200) and a 16 x 16 hatch also 16 x 16 (scale 2).
  EXPECT_EQ(8 * 600 * PatternResolutionScale(false, 600, 300, false) / 1200, 16);
  EXPECT_EQ(16 * 600 * PatternResolutionScale(false, 600, 300, true) / 1200, 16);
  EXPECT_EQ(8 * 600 * PatternResolutionScale(true, 600, 300, false) / 1200, 8);
}

TEST(Grey, WeightsOfBlueGreenRed) {
  const BYTE pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  BYTE grey[4];
  BgrToGray(pixels, grey, 4, 1);
  // The expected values follow (28 b + 151 g + 77 r) >> 8. Blue alone gives 255 x 28 >> 8 = 27,
  // and the weights add up to 256, so white stays 255.
  EXPECT_EQ(grey[0], 27);
  EXPECT_EQ(grey[1], 150);
  EXPECT_EQ(grey[2], 76);
  EXPECT_EQ(grey[3], 255);
}

// A pattern surface of the engine with rows `delta` bytes apart.
struct Pattern {
  std::vector<BYTE> bits;
  SURFOBJ surface{};
  Pattern(ULONG format, LONG width, LONG height, LONG delta)
      : bits(static_cast<size_t>(delta < 0 ? -delta : delta) * static_cast<size_t>(height)) {
    surface.sizlBitmap = SIZEL{width, height};
    surface.iBitmapFormat = format;
    // pvScan0 starts at the lowest address, which suits a positive stride only. With a negative
    // delta the caller has to move it to the last row in memory.
    surface.pvBits = surface.pvScan0 = bits.data();
    surface.lDelta = delta;
    surface.cjBits = static_cast<ULONG>(bits.size());
    surface.iType = STYPE_BITMAP;
    surface.fjBitmap = BMF_TOPDOWN;
  }
};

TEST(RealizeBrush, StoresPaddedRowsAndTheColourTable) {
  // A 3 x 2 pattern of 24 bits: rows of 9 bytes are stored in 12.
  Pattern pattern(BMF_24BPP, 3, 2, 9);
  for (size_t i = 0; i < pattern.bits.size(); ++i) pattern.bits[i] = static_cast<BYTE>(i + 1);
  ddi::BrushPtr brush = ddi::make_pattern_brush(nullptr, nullptr, &pattern.surface, nullptr, nullptr, HS_DDI_MAX);
  ASSERT_TRUE(RealizeBrushPattern(ddi::get(brush), &pattern.surface, nullptr, HS_DDI_MAX));
  const auto* realized = static_cast<const RealizedBrush*>(ddi::get(brush)->pvRbrush);
  ASSERT_NE(realized, nullptr);
  EXPECT_EQ(realized->width, 3);
  EXPECT_EQ(realized->format, BMF_24BPP);
  // 24 is two rows of 12 bytes; the colour table follows them.
  EXPECT_EQ(realized->colourTableOffset, 40 + 24);
  EXPECT_EQ(realized->flags & 1, 1);
  const BYTE* rows = RealizedRows(realized);
  EXPECT_EQ(rows[8], 9);
  EXPECT_EQ(rows[9], 0) << "row pad";
  EXPECT_EQ(rows[12], 10) << "the second row starts on its padded length";

  // A 1-bit pattern read bottom-up (negative stride) with its two colours.
  Pattern mono(BMF_1BPP, 8, 2, -4);
  mono.bits = {0x0F, 0, 0, 0, 0xF0, 0, 0, 0};
  // The first scan line is the second row in memory, 0xF0, and the stride of -4 leads back to
  // 0x0F. The pointer is taken after the bytes are assigned, so it refers to the buffer in use.
  mono.surface.pvScan0 = mono.bits.data() + 4;
  ULONG table[2] = {0x000000, 0xFFFFFF};
  XLATEOBJ xlate{};
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = 2;
  xlate.pulXlate = table;
  ddi::BrushPtr monoBrush = ddi::make_pattern_brush(nullptr, nullptr, &mono.surface, nullptr, &xlate, HS_DDI_MAX);
  ASSERT_TRUE(RealizeBrushPattern(ddi::get(monoBrush), &mono.surface, &xlate, HS_DDI_MAX + 1));
  const auto* monoRealized = static_cast<const RealizedBrush*>(ddi::get(monoBrush)->pvRbrush);
  EXPECT_EQ(RealizedRows(monoRealized)[0], 0xF0) << "the first scan line first";
  EXPECT_EQ(RealizedRows(monoRealized)[4], 0x0F);
  EXPECT_EQ(monoRealized->colourCount, 2);
  EXPECT_EQ(RealizedColourTable(monoRealized)[1], 0xFFFFFFu);

  Pattern rle(BMF_8RLE, 4, 4, 4);
  ddi::BrushPtr rleBrush = ddi::make_pattern_brush(nullptr, nullptr, &rle.surface, nullptr, nullptr, HS_DDI_MAX);
  EXPECT_FALSE(RealizeBrushPattern(ddi::get(rleBrush), &rle.surface, nullptr, HS_DDI_MAX));
}

}  // namespace
