// Pictures from a resource module loaded as a data file, and the system's
// metrics and parameters.
#include <gtest/gtest.h>

#include "gdi-test-support.h"

using namespace gdi_test;

namespace {

// Loads bitmaps and icons by number from a resource module and checks their size, depth and
// colours, then checks system metrics and the non-client font settings. The fixture opens the
// module before each picture test and frees it afterwards, so every handle a test loads is made
// from a module that is still open. Bitmaps are judged through pixels_of, which reads them back as
// 32-bit colours, and icons by drawing them on a Canvas. The GdiSystem tests need no module and
// use plain TEST.
class GdiImages : public testing::Test {
 protected:
  void SetUp() override {
    // Loaded as a data file, the module serves its resources without running any code. A failed
    // assertion here skips the test body, though TearDown still runs.
    module = LoadLibraryExW(u"gdiimages.xrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override { FreeLibrary(module); }
  HMODULE module = nullptr;
};

// The colours of a bitmap, top-down.
std::vector<uint32_t> pixels_of(HBITMAP bitmap) {
  // The size comes from the bitmap itself, so scaled copies are read back whole. The result is
  // empty if read_back fails.
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  return read_back(bitmap, bm.bmWidth, bm.bmHeight);
}

TEST_F(GdiImages, A256ColourBitmapBecomesABitmapOfTheScreensFormat) {
  for (int id : {374, 375}) {
    Object bitmap(LoadBitmapW(module, MAKEINTRESOURCEW(id)));
    ASSERT_NE(bitmap.h, nullptr) << id;
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 8);
    EXPECT_EQ(bm.bmHeight, 4);
    EXPECT_EQ(bm.bmBitsPixel, 32) << "the display's format";
    EXPECT_EQ(bm.bmBits, nullptr) << "device-dependent";
    const auto px = pixels_of(bitmap.bitmap());
    ASSERT_EQ(px.size(), 32u);
    // Both resources must give the same columns in every row: red at 0, dark green at 3, blue at
    // 4, yellow at 7.
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(px[y * 8 + 0], 0xFF0000u);
      EXPECT_EQ(px[y * 8 + 3], 0x008000u);
      EXPECT_EQ(px[y * 8 + 4], 0x0000FFu);
      EXPECT_EQ(px[y * 8 + 7], 0xFFFF00u);
    }
  }
  // LoadImage: a DIB section on request, a scaled copy for a size.
  Object section(LoadImageW(module, MAKEINTRESOURCEW(374), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  DIBSECTION ds{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section, so the returned size already tells
  // it from a device-dependent bitmap.
  ASSERT_EQ(GetObjectW(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
  EXPECT_NE(ds.dsBm.bmBits, nullptr);
  Object wide(LoadImageW(module, MAKEINTRESOURCEW(375), IMAGE_BITMAP, 16, 8, LR_DEFAULTCOLOR));
  BITMAP bm{};
  GetObjectW(wide, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  // Index 8 * 16 - 1 = 127 is the bottom right pixel of the 16 x 8 copy, stretched from the yellow
  // column 7.
  EXPECT_EQ(pixels_of(wide.bitmap())[8 * 16 - 1], 0xFFFF00u);
  // A bitmap makes a pattern brush.
  Object brush(CreatePatternBrush(wide.bitmap()));
  EXPECT_NE(brush.h, nullptr);
}

TEST_F(GdiImages, IconsLoadAtTheSizeAskedFor) {
  struct Case {
    int cx, cy;
    UINT flags;
    LONG size;
  } cases[] = {
      {0, 0, LR_DEFAULTCOLOR, 16},  // its own size
      {0, 0, LR_DEFAULTSIZE, 32},   // SM_CXICON
      {48, 48, LR_DEFAULTCOLOR, 48},
  };
  for (const Case& k : cases) {
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(163), IMAGE_ICON, k.cx, k.cy, k.flags));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, k.size);
    EXPECT_EQ(bm.bmHeight, k.size);
    // GetIconInfo hands out copies that the caller must delete; the icon still draws below.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // Drawn: the frame is blue, the middle red, the mask opaque.
    Canvas c(64, 64, 0x808080);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.at(0, 0), 0x0000FFu);
    // For size 16 the points are (8, 8) in the middle, (4, 8) between frame and middle, and (16,
    // 16), the first pixel past the icon. The canvas must stay larger than the largest case, 48,
    // for that last point to exist.
    EXPECT_EQ(c.at(k.size / 2, k.size / 2), 0xFF0000u);
    EXPECT_EQ(c.at(k.size / 4, k.size / 2), 0xFFFFFFu);
    EXPECT_EQ(c.at(k.size, k.size), 0x808080u);
    DestroyIcon(icon);
  }
  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(163));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  GetIconInfo(icon, &info);
  BITMAP bm{};
  GetObjectW(info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXICON));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

TEST_F(GdiImages, MissingAndDamagedPicturesFailCleanly) {
  // Cleared first, so a nonzero code afterwards must come from the failed load.
  SetLastError(0);
  EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  // Pixels the header claims but the resource does not hold.
  SetLastError(0);
  EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(377)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // An icon image cut short of its mask.
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(164), IMAGE_ICON, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // A bitmap is no icon.
  EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(374)), nullptr);
  // 7 is none of the IMAGE_ types, so even an existing resource is refused.
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(374), 7, 0, 0, 0), nullptr);
}

TEST(GdiSystem, MetricsOfTheClassicLook) {
  struct Case {
    int index, value;
  } cases[] = {
      {SM_CXICON, 32}, {SM_CYICON, 32}, {SM_CXSMICON, 16}, {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17},
      {SM_CYCAPTION, 19}, {SM_CXBORDER, 1}, {SM_CXEDGE, 2}, {SM_CXDLGFRAME, 3}, {SM_CXFRAME, 4},
  };
  for (const Case& k : cases) EXPECT_EQ(GetSystemMetrics(k.index), k.value) << k.index;
  Dc screen(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), GetDeviceCaps(screen, HORZRES));
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), GetDeviceCaps(screen, VERTRES));
  // An index that names no metric gives 0.
  EXPECT_EQ(GetSystemMetrics(-5), 0);
}

TEST(GdiSystem, NonClientMetricsInTheXpAndVistaSizes) {
  // The caller's cbSize says which structure it has; nothing past it is written.
  struct Case {
    UINT size;
    bool ok;
  } cases[] = {{sizeof(NONCLIENTMETRICSW), true}, {NONCLIENTMETRICSW_XP_SIZE, true}, {100, false}};
  for (const Case& k : cases) {
    // The 8 extra bytes leave a guard area even when the full structure is written.
    std::vector<BYTE> buffer(sizeof(NONCLIENTMETRICSW) + 8, 0xCC);
    auto* m = reinterpret_cast<NONCLIENTMETRICSW*>(buffer.data());
    m->cbSize = k.size;
    EXPECT_EQ(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, k.size, m, 0), k.ok ? TRUE : FALSE) << k.size;
    if (!k.ok) continue;
    EXPECT_EQ(m->cbSize, k.size);
    EXPECT_EQ(m->iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
    // A negative height asks for a character height of 11 pixels, without internal leading.
    EXPECT_EQ(m->lfMessageFont.lfHeight, -11);
    EXPECT_EQ(std::u16string(m->lfMessageFont.lfFaceName), u"Tahoma");
    EXPECT_EQ(m->lfCaptionFont.lfWeight, FW_BOLD);
    for (size_t i = k.size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xCC) << i;
  }
  NONCLIENTMETRICSA a{};
  a.cbSize = NONCLIENTMETRICSA_XP_SIZE;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, a.cbSize, &a, 0));
  EXPECT_STREQ(a.lfMessageFont.lfFaceName, "Tahoma");
  // The XP size ends before this field, so it keeps the zero it was initialised with.
  EXPECT_EQ(a.iPaddedBorderWidth, 0);
  // The message font measures as the dialog font does.
  NONCLIENTMETRICSW w{};
  w.cbSize = sizeof w;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof w, &w, 0);
  Object font(CreateFontIndirectW(&w.lfMessageFont));
  Canvas c(4, 4, 0);
  SelectObject(c.dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc, &tm);
  // tmHeight is the full cell: the 11 pixels asked for plus 2 of internal leading.
  EXPECT_EQ(tm.tmHeight, 13);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, nullptr, 0));
}

}  // namespace
