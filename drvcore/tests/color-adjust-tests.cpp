// Grey rows and the colour adjustment matrix.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kemaro/drvcore/color-adjust.h"

namespace {

using Pixel = std::array<BYTE, 3>;  // blue, green, red

// Builds a fresh matrix for one pixel, so cases share no state. The check is an EXPECT because
// ASSERT would need a function returning void.
Pixel Adjust(SHORT x, SHORT y, SHORT z, Pixel in) {
  ColorAdjustMatrix m{};
  EXPECT_EQ(BuildColorAdjustMatrix(&m, x, y, z), 0);
  Pixel out{};
  ApplyColorAdjust(&m, in.data(), out.data(), 1);
  return out;
}

TEST(RgbRowToGrey, GreyKeepsItsValue) {
  // Two rows of three pixels.
  const std::vector<BYTE> pixels = {
      0, 0, 0, 128, 128, 128, 255, 255, 255,  //
      255, 0, 0, 0, 0, 255, 0, 255, 0,
  };
  // The filler 0xAA (170) is none of the expected values, so a byte left unwritten shows up.
  std::vector<BYTE> grey(6, 0xAA);
  RgbRowToGrey(pixels.data(), grey.data(), 3, 2);
  // Pure blue and red give 84 and green 85, which add up to 253, yet white must give 255: the
  // fraction may be dropped only after the channels are summed.
  EXPECT_EQ(grey, (std::vector<BYTE>{0, 128, 255, 84, 84, 85}));
  // With a null row the calls only have to return.
  RgbRowToGrey(nullptr, grey.data(), 3, 2);
  RgbRowToGrey(pixels.data(), nullptr, 3, 2);
}

TEST(ColorAdjust, ZeroAdjustmentIsTheIdentity) {
  ColorAdjustMatrix m{};
  ASSERT_EQ(BuildColorAdjustMatrix(&m, 0, 0, 0), 0);
  // Entries 0, 4 and 8 are the diagonal, and 65536 is 1.0 with 16 fraction bits.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.entries[i], i % 4 == 0 ? 65536 : 0) << i;
  for (LONG o : m.offsets) EXPECT_EQ(o, 0);
  for (BYTE v : {0, 1, 127, 128, 200, 254, 255}) {
    // The channels differ, as in 200, 55, 100, so swapped channels would fail.
    const Pixel p{v, static_cast<BYTE>(255 - v), static_cast<BYTE>(v / 2)};
    EXPECT_EQ(Adjust(0, 0, 0, p), p) << int{v};
  }
  EXPECT_EQ(BuildColorAdjustMatrix(nullptr, 0, 0, 0), -1);
}

TEST(ColorAdjust, Brightness) {
  EXPECT_EQ(Adjust(100, 0, 0, {0, 0, 0}), (Pixel{50, 50, 50}));
  EXPECT_EQ(Adjust(500, 0, 0, {0, 0, 0}), (Pixel{50, 50, 50}));  // clamped to 100
  EXPECT_EQ(Adjust(-100, 0, 0, {0, 0, 0}), (Pixel{0, 0, 0}));
  // Full negative brightness takes off the same 50 levels: 255 - 50 = 205.
  EXPECT_EQ(Adjust(-100, 0, 0, {255, 255, 255}), (Pixel{205, 205, 205}));
  EXPECT_EQ(Adjust(100, 0, 0, {255, 255, 255}), (Pixel{255, 255, 255}));  // clamped to 255
}

TEST(ColorAdjust, SaturationLeavesGreyAlone) {
  for (SHORT y : {-100, -50, 50, 100})
    for (BYTE v : {0, 90, 255}) EXPECT_EQ(Adjust(0, y, 0, {v, v, v}), (Pixel{v, v, v})) << y << " " << int{v};
  // Less saturation moves a colour towards its grey.
  const Pixel red{0, 0, 255};
  const Pixel paler = Adjust(0, -100, 0, red);
  EXPECT_LT(paler[2], 255);
  EXPECT_GT(paler[0], 0);
}

TEST(ColorAdjust, ContrastScalesAboutWhite) {
  const Pixel white = Adjust(0, 0, 100, {255, 255, 255});
  // One level may be lost to rounding here.
  for (BYTE c : white) EXPECT_GE(c, 254);
  EXPECT_EQ(Adjust(0, 0, 100, {0, 0, 0}), (Pixel{0, 0, 0}));
  const Pixel grey = Adjust(0, 0, -100, {0, 0, 0});  // less contrast lifts black towards grey
  // Black lies 255 below white; keeping about 0.7 of that distance leaves 76.5, cut to 76.
  EXPECT_EQ(grey, (Pixel{76, 76, 76}));
}

TEST(ColorAdjust, WithoutMatrixCopies) {
  std::vector<BYTE> in = {1, 2, 3, 4, 5, 6}, out(6, 0);
  ApplyColorAdjust(nullptr, in.data(), out.data(), 2);
  EXPECT_EQ(out, in);
  ApplyColorAdjust(nullptr, nullptr, out.data(), 2);
  ApplyColorAdjust(nullptr, in.data(), nullptr, 2);

  ColorAdjustMatrix m{};
  BuildColorAdjustMatrix(&m, 100, 0, 0);
  ApplyColorAdjust(&m, in.data(), in.data(), 2);  // in place
  EXPECT_EQ(in, (std::vector<BYTE>{51, 52, 53, 54, 55, 56}));
}

}  // namespace
