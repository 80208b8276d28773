// Icons: made from bits or bitmaps, handed back, drawn through their masks.
#include <gtest/gtest.h>

#include "gdi-test-support.h"

using namespace gdi_test;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;
constexpr uint32_t kGrey = 0x808080;

// A 4 x 2 colour icon: the right half of the top row is transparent.
struct ColourIcon {
  // AND mask: WORD-aligned rows of 4 pixels; 1 keeps the background.
  const BYTE mask[4] = {0x30, 0x00, 0x00, 0x00};
  // Colour image: 32-bit rows, black where the mask is transparent.
  const uint32_t colour[8] = {kRed, kGreen, kBlack, kBlack, kBlue, kWhite, kRed, kGreen};
  HICON icon = CreateIcon(nullptr, 4, 2, 1, 32, mask, reinterpret_cast<const BYTE*>(colour));
  ~ColourIcon() { DestroyIcon(icon); }
};

TEST(GdiIcon, DrawingShowsTheColourImageThroughTheMask) {
  ColourIcon made;
  ASSERT_NE(made.icon, nullptr);
  Canvas canvas(4, 2, kGrey);
  ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, made.icon, 0, 0, 0, nullptr, DI_NORMAL));
  const uint32_t expect[8] = {kRed, kGreen, kGrey, kGrey, kBlue, kWhite, kRed, kGreen};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(canvas.pixels[i] & 0xFFFFFF, expect[i]) << i;

  struct Row {
    UINT flags;
    uint32_t top_right;  // pixel (3, 0), transparent in the mask
    uint32_t top_left;   // pixel (0, 0), opaque and red
  };
  const Row rows[] = {{DI_MASK, kWhite, kBlack}, {DI_IMAGE, kBlack, kRed}};
  for (const Row& row : rows) {
    Canvas alone(4, 2, kGrey);
    ASSERT_TRUE(DrawIconEx(alone.dc, 0, 0, made.icon, 0, 0, 0, nullptr, row.flags));
    EXPECT_EQ(alone.at(3, 0), row.top_right);
    EXPECT_EQ(alone.at(0, 0), row.top_left);
  }
  EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, made.icon, 0, 0, 0, nullptr, 0));
}

TEST(GdiIcon, DrawingScalesAndFillsWithTheFlickerFreeBrush) {
  ColourIcon made;
  Canvas canvas(8, 4, kGrey);
  Object brush(CreateSolidBrush(RGB(0, 0, 0xFF)));
  ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, made.icon, 8, 4, 0, static_cast<HBRUSH>(brush.h), DI_NORMAL));
  EXPECT_EQ(canvas.at(0, 0), kRed);
  EXPECT_EQ(canvas.at(1, 1), kRed);
  EXPECT_EQ(canvas.at(2, 0), kGreen);
  EXPECT_EQ(canvas.at(7, 0), kBlue);  // the brush shows where the icon is transparent
  EXPECT_EQ(canvas.at(7, 3), kGreen);
  // DrawIcon draws at the default icon size.
  Canvas big(40, 40, kGrey);
  ASSERT_TRUE(DrawIcon(big.dc, 0, 0, made.icon));
  EXPECT_EQ(big.at(31, 31), kGreen);
  EXPECT_EQ(big.at(32, 32), kGrey);
}

TEST(GdiIcon, IconInfoHandsOutCopiesOfBothBitmaps) {
  ColourIcon made;
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(made.icon, &info));
  EXPECT_TRUE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 2u);
  EXPECT_EQ(info.yHotspot, 1u);
  BITMAP mask{}, colour{};
  ASSERT_EQ(GetObjectW(info.hbmMask, sizeof(mask), &mask), static_cast<int>(sizeof(BITMAP)));
  ASSERT_EQ(GetObjectW(info.hbmColor, sizeof(colour), &colour), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(mask.bmBitsPixel, 1);
  EXPECT_EQ(mask.bmWidth, 4);
  EXPECT_EQ(mask.bmHeight, 2);
  EXPECT_EQ(colour.bmBitsPixel, 32);
  EXPECT_EQ(read_back(info.hbmColor, 4, 2),
            (std::vector<uint32_t>{kRed, kGreen, kBlack, kBlack, kBlue, kWhite, kRed, kGreen}));
  EXPECT_EQ(read_back(info.hbmMask, 4, 2)[2], kWhite);
  // The copies are the caller's: deleting them leaves the icon whole.
  EXPECT_TRUE(DeleteObject(info.hbmMask));
  EXPECT_TRUE(DeleteObject(info.hbmColor));
  Canvas canvas(4, 2, kGrey);
  EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, made.icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(canvas.at(0, 1), kBlue);
}

TEST(GdiIcon, MonochromeIconsCarryBothMasksInOne) {
  // Pixels: AND 0 XOR 0 black, AND 0 XOR 1 white, AND 1 XOR 0 background,
  // AND 1 XOR 1 the background inverted.
  const BYTE and_bits[2] = {0x30, 0x00};
  const BYTE xor_bits[2] = {0x50, 0x00};
  HICON icon = CreateIcon(nullptr, 4, 1, 1, 1, and_bits, xor_bits);
  ASSERT_NE(icon, nullptr);
  Canvas canvas(4, 1, 0x123456);
  ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(canvas.at(0, 0), kBlack);
  EXPECT_EQ(canvas.at(1, 0), kWhite);
  EXPECT_EQ(canvas.at(2, 0), 0x123456u);
  EXPECT_EQ(canvas.at(3, 0), 0xEDCBA9u);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_EQ(info.hbmColor, nullptr);
  BITMAP mask{};
  GetObjectW(info.hbmMask, sizeof(mask), &mask);
  EXPECT_EQ(mask.bmHeight, 2);
  DeleteObject(info.hbmMask);
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST(GdiIcon, IndirectIconsOwnCopiesOfTheCallersBitmaps) {
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  // A colour mask is taken as monochrome: white keeps the background.
  Canvas mask(2, 1, kBlack);
  mask.pixels[1] = kWhite;
  Canvas colour(2, 1, kBlack);
  colour.pixels[0] = kRed;
  ICONINFO info{TRUE, 0, 0, mask.bitmap.bitmap(), colour.bitmap.bitmap()};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  colour.pixels[0] = kBlue;  // changing the caller's bitmap changes nothing
  Canvas canvas(2, 1, kGreen);
  ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(canvas.at(0, 0), kRed);
  EXPECT_EQ(canvas.at(1, 0), kGreen);

  HICON copy = CopyIcon(icon);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  Canvas again(2, 1, kGreen);
  EXPECT_TRUE(DrawIconEx(again.dc, 0, 0, copy, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(again.at(0, 0), kRed);
  // An icon is no GDI object.
  EXPECT_FALSE(DeleteObject(copy));
  EXPECT_EQ(GetObjectType(copy), 0u);
  EXPECT_TRUE(DestroyIcon(copy));
}

TEST(GdiIcon, IconsWithoutAUsableMaskAreRefused) {
  Canvas small(1, 1, kBlack);
  Canvas colour(2, 2, kBlack);
  ICONINFO no_mask{TRUE, 0, 0, nullptr, colour.bitmap.bitmap()};
  EXPECT_EQ(CreateIconIndirect(&no_mask), nullptr);
  ICONINFO short_mask{TRUE, 0, 0, small.bitmap.bitmap(), colour.bitmap.bitmap()};
  EXPECT_EQ(CreateIconIndirect(&short_mask), nullptr);
  ICONINFO mono_one_row{TRUE, 0, 0, small.bitmap.bitmap(), nullptr};
  EXPECT_EQ(CreateIconIndirect(&mono_one_row), nullptr);
  EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
  const BYTE bits[8] = {};
  EXPECT_EQ(CreateIcon(nullptr, 0, 2, 1, 32, bits, bits), nullptr);
  EXPECT_EQ(CreateIcon(nullptr, 2, 2, 1, 32, nullptr, bits), nullptr);
  EXPECT_EQ(CreateIcon(nullptr, 2, 2, 1, 7, bits, bits), nullptr);
  EXPECT_FALSE(GetIconInfo(reinterpret_cast<HICON>(0x1234), nullptr));
}

}  // namespace
