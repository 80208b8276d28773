// Display and memory DCs, what they answer and what they hold.
#include <gtest/gtest.h>

#include "gdi-test-support.h"

using namespace gdi_test;

namespace {

// Asks device contexts what they are and what they can do, then checks which objects they hold and
// for how long. The tests share no fixture, so those that need a DC, bitmap, brush or palette
// create their own. In the selection tests the order of calls matters: a selected object refuses
// deletion until another takes its place or its DC is deleted. The palette tests build a
// LOGPALETTE in a byte block, select the result into a DC and only then realize it.
TEST(GdiDisplay, DisplayDriverNameOpensTheDisplayInAnyCase) {
  for (const char16_t* name : {u"DISPLAY", u"display", u"Display"}) {
    Dc dc(CreateDCW(name, nullptr, nullptr, nullptr));
    ASSERT_NE(dc.h, nullptr);
    EXPECT_EQ(GetObjectType(dc.h), static_cast<DWORD>(OBJ_DC));
  }
  Dc by_device(CreateDCW(nullptr, u"DISPLAY", nullptr, nullptr));
  EXPECT_NE(by_device.h, nullptr);
}

TEST(GdiDisplay, OtherDriversAreRefused) {
  // Clearing the last error first proves that the code checked below was set by this call and not
  // left by an earlier one.
  SetLastError(0);
  EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Some Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // DISPLAYX shows that the whole name has to match, not just its beginning.
  EXPECT_EQ(CreateDCW(u"DISPLAYX", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateDCW(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(GdiDisplay, CapabilitiesOfTheTrueColourDisplay) {
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  Dc memory(CreateCompatibleDC(display));
  struct Row {
    int index;
    int value;
  };
  // NUMCOLORS is -1 because the device has more than 8 bits per pixel, and SIZEPALETTE is 0
  // because it has no palette, in agreement with the RC_PALETTE check below.
  const Row rows[] = {{TECHNOLOGY, DT_RASDISPLAY}, {BITSPIXEL, 32}, {PLANES, 1}, {LOGPIXELSX, 96},
                      {LOGPIXELSY, 96},            {NUMCOLORS, -1}, {SIZEPALETTE, 0}, {HORZRES, 1920},
                      {VERTRES, 1080}};
  for (const Row& row : rows) {
    EXPECT_EQ(GetDeviceCaps(display, row.index), row.value) << row.index;
    // A memory DC answers for the device it is compatible with.
    EXPECT_EQ(GetDeviceCaps(memory, row.index), row.value) << row.index;
  }
  const int raster = GetDeviceCaps(display, RASTERCAPS);
  EXPECT_TRUE(raster & RC_BITBLT);
  EXPECT_TRUE(raster & RC_STRETCHBLT);
  EXPECT_TRUE(raster & RC_DI_BITMAP);
  EXPECT_FALSE(raster & RC_PALETTE);
  EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);
}

TEST(GdiMemoryDc, StartsWithOneMonochromePixelAndMakesMonochromeBitmaps) {
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  Dc memory(CreateCompatibleDC(nullptr));
  ASSERT_EQ(GetObjectType(memory.h), static_cast<DWORD>(OBJ_MEMDC));
  BITMAP bm{};
  // Nothing has been selected yet, so this is the bitmap the DC was born with.
  ASSERT_EQ(GetObjectW(GetCurrentObject(memory, OBJ_BITMAP), sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);

  struct Row {
    HDC from;
    int width;
    WORD bpp;
  };
  // The memory DC still holds its one monochrome pixel, so a bitmap compatible with it has 1 bit
  // per pixel. Ten pixels are then 10 bits, rounded up to 2 bytes a row, against 10 * 4 = 40 bytes
  // for the display.
  const Row rows[] = {{memory, 10, 1}, {display, 10, 32}};
  for (const Row& row : rows) {
    Object bitmap(CreateCompatibleBitmap(row.from, row.width, 3));
    ASSERT_NE(bitmap.h, nullptr);
    ASSERT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBitsPixel, row.bpp);
    EXPECT_EQ(bm.bmWidth, row.width);
    EXPECT_EQ(bm.bmHeight, 3);
    // Device-dependent rows are WORD-aligned.
    EXPECT_EQ(bm.bmWidthBytes, row.bpp == 1 ? 2 : 40);
    // A device-dependent bitmap has no pixel address to hand out, unlike the section in the next
    // test.
    EXPECT_EQ(bm.bmBits, nullptr);
  }
  // No size gives the one monochrome pixel again.
  HBITMAP none = CreateCompatibleBitmap(display, 0, 5);
  ASSERT_NE(none, nullptr);
  ASSERT_EQ(GetObjectW(none, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
}

// GetObjectW fills a whole DIBSECTION only for a section; for a plain bitmap it stops at
// sizeof(BITMAP), so the size it returns tells the two kinds apart.
TEST(GdiMemoryDc, HoldingADibSectionMakesDibSections) {
  Canvas canvas(4, 4, 0);
  Object made(CreateCompatibleBitmap(canvas.dc, 6, 2));
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(made, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
  EXPECT_NE(ds.dsBm.bmBits, nullptr);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  EXPECT_EQ(ds.dsBmih.biWidth, 6);
}

TEST(GdiObjects, ABitmapIsInOneDcAtATimeAndStaysWhileSelected) {
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  Dc first(CreateCompatibleDC(display));
  Dc second(CreateCompatibleDC(display));
  // The handle stays raw because the test deletes it by hand and then goes on using the stale
  // value.
  HBITMAP bitmap = CreateCompatibleBitmap(display, 8, 8);
  HGDIOBJ old = SelectObject(first, bitmap);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  // The display DC takes no bitmap.
  EXPECT_EQ(SelectObject(display, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  // Putting the old bitmap back hands out the selected one and releases it. Without this step the
  // next DeleteObject would fail like the one before.
  EXPECT_EQ(SelectObject(first, old), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  // A deleted handle is refused, not dereferenced.
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  BITMAP bm;
  EXPECT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), 0);
  EXPECT_EQ(SelectObject(first, bitmap), nullptr);
}

// What is freed is the selection, not the objects: the bitmap and brush must outlive the DC, or
// the two deletes at the end would fail.
TEST(GdiObjects, DeletingADcFreesWhatItHeld) {
  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  HBITMAP bitmap = CreateCompatibleBitmap(display, 2, 2);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HDC memory = CreateCompatibleDC(display);
  // The previous objects are not kept, since nothing is selected back here; DeleteDC alone has to
  // release the bitmap and the brush.
  SelectObject(memory, bitmap);
  SelectObject(memory, brush);
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_FALSE(DeleteDC(memory));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiObjects, StockObjectsAnswerAndSurviveDeletion) {
  struct Row {
    int index;
    UINT style;
    COLORREF colour;
  };
  const Row rows[] = {{WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255)}, {LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192)},
                      {GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128)},   {DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64)},
                      {BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0)},        {NULL_BRUSH, BS_NULL, 0}};
  for (const Row& row : rows) {
    HGDIOBJ brush = GetStockObject(row.index);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(GetStockObject(row.index), brush);
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectW(brush, sizeof(lb), &lb), static_cast<int>(sizeof(LOGBRUSH)));
    EXPECT_EQ(lb.lbStyle, row.style);
    EXPECT_EQ(lb.lbColor, row.colour);
    // Deleting a stock object reports success but does nothing, so the handle must still name a
    // brush afterwards.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
  }
  HGDIOBJ palette = GetStockObject(DEFAULT_PALETTE);
  WORD count = 0;
  // For a palette GetObjectW writes only the number of entries, a single WORD, hence the 2 bytes.
  ASSERT_EQ(GetObjectW(palette, sizeof(count), &count), 2);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(GdiPalettes, CreatedPalettesKeepTheirEntries) {
  // LOGPALETTE already contains one entry, so room for three more makes four.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 4;
  for (int i = 0; i < 4; ++i) lp->palPalEntry[i] = PALETTEENTRY{BYTE(10 * i), BYTE(20 * i), BYTE(30 * i), 0};
  Object palette(CreatePalette(lp));
  ASSERT_NE(palette.h, nullptr);
  EXPECT_EQ(GetObjectType(palette), static_cast<DWORD>(OBJ_PAL));
  auto hpal = static_cast<HPALETTE>(palette.h);
  // Without an output array the call only answers how many entries there are.
  EXPECT_EQ(GetPaletteEntries(hpal, 0, 0, nullptr), 4u);
  PALETTEENTRY out[4]{};
  // Ten entries are asked for from index 1, but only 1, 2 and 3 exist. out[0] is therefore entry 1
  // with green 20, and out[2] is entry 3 with blue 90.
  EXPECT_EQ(GetPaletteEntries(hpal, 1, 10, out), 3u);
  EXPECT_EQ(out[0].peGreen, 20);
  EXPECT_EQ(out[2].peBlue, 90);
  EXPECT_EQ(GetPaletteEntries(hpal, 4, 1, out), 0u);
  // Entry 2 is (20, 40, 60), one step away in each channel; entries 1 and 3 are at least 9 away in
  // each.
  EXPECT_EQ(GetNearestPaletteIndex(hpal, RGB(21, 39, 61)), 2u);

  // Wrong version or no entries are refused.
  lp->palVersion = 0x200;
  EXPECT_EQ(CreatePalette(lp), nullptr);
  // The version is made valid again so that the next call is refused for its empty table alone.
  lp->palVersion = 0x300;
  lp->palNumEntries = 0;
  EXPECT_EQ(CreatePalette(lp), nullptr);
}

TEST(GdiPalettes, SelectAndRealize) {
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), 7, 0};
  Object palette(CreatePalette(lp));
  auto hpal = static_cast<HPALETTE>(palette.h);

  Dc display(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  HPALETTE old = SelectPalette(display, hpal, FALSE);
  // A DC starts with the stock palette, which is also what has to be selected back later.
  EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(display), 256u);
  // A selected palette stays until it is taken out again.
  EXPECT_FALSE(DeleteObject(palette));
  EXPECT_EQ(SelectPalette(display, old, FALSE), hpal);
  // With the default palette back in the DC there are no entries left to map, so the count falls
  // from 256 to 0.
  EXPECT_EQ(RealizePalette(display), 0u);
  EXPECT_EQ(RealizePalette(nullptr), GDI_ERROR);

  // Realised into a memory DC holding an 8-bit DIB section, the palette
  // becomes the section's colour table.
  Canvas canvas(2, 2, 0, 8);
  SelectPalette(canvas.dc, hpal, FALSE);
  EXPECT_EQ(RealizePalette(canvas.dc), 256u);
  RGBQUAD table[3]{};
  // Reading starts at index 100, so table[0] is palette entry 100 with red 100 and green 255 - 100
  // = 155, and table[2] is entry 102.
  ASSERT_EQ(GetDIBColorTable(canvas.dc, 100, 3, table), 3u);
  EXPECT_EQ(table[0].rgbRed, 100);
  EXPECT_EQ(table[0].rgbGreen, 155);
  EXPECT_EQ(table[2].rgbBlue, 7);
  SelectPalette(canvas.dc, old, FALSE);
}

}  // namespace
