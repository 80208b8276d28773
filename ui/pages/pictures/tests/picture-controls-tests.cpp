// Picture layers drawn into a real memory device context: the colour key
// lets the background through exactly where a layer is magenta, a direct
// drawing copies the layer as it is, 256-colour bitmaps come through the
// picture palette; and the tables that choose the colour-mode picture and
// the position icons.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "kemaro/ui/picture-controls.h"

namespace {

// The expected colours of bitmaps 9001 and 9002. With the layer at (3,2) the tests find magenta at
// (3,2) and (4,3), blue at (5,2) and (6,3), and the background again at (7,2) and (3,4), so they
// rest on a layer four pixels wide and two high with magenta on its left half.
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A 32-bit drawing surface of 12 x 8 pixels.
struct Surface {
  // The whole surface starts green, a colour the tests do not expect from a layer, so a pixel that
  // is still green was not drawn on.
  Surface() {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 12;
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, 12, 8};
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    FillRect(dc, &all, green);
    DeleteObject(green);
  }
  // The old bitmap goes back into the context first, because GDI does not delete a bitmap that is
  // still selected.
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The mask leaves the three colour bytes. A point outside the surface gives CLR_INVALID, which
  // reads here as white.
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

struct Layers {
  // Status starts at 99 so that a load that never writes it fails the check. The palette is null
  // until the load makes one. The checks are EXPECT because a fatal gtest assertion cannot stand
  // in a constructor.
  explicit Layers(WORD id, LONG x, LONG y) {
    list = AllocPictureLayers(1);
    WORD status = 99;
    list[0].bitmap = LoadPictureBitmap(GetModuleHandleW(nullptr), nullptr, id, &palette, &status);
    list[0].x = x;
    list[0].y = y;
    EXPECT_EQ(status, PICTURE_OK);
    EXPECT_NE(list[0].bitmap, nullptr);
  }
  // The palette is not part of the list, so it is deleted on its own, and only when the load made
  // one.
  ~Layers() {
    FreePictureLayers(list);
    if (palette) DeleteObject(palette);
  }
  PictureLayer* list = nullptr;
  HPALETTE palette = nullptr;
};

TEST(PictureLayers, TheColourKeyShowsTheBackgroundThroughMagentaAndDirectDrawingCopiesTheLayer) {
  // The button face depends on the user's Windows colours, so it is read at run time and masked
  // like the pixels it is compared with.
  const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  struct Case {
    const char* what;
    WORD bitmap;
    BOOL offscreen;
    BOOL background;
    COLORREF left;     // where the layer is magenta
    COLORREF outside;  // beside the layer
  } const cases[] = {
      {"true colour, colour key, button face", 9001, TRUE, TRUE, face, face},
      {"256 colours, colour key, button face", 9002, TRUE, TRUE, face, face},
      {"true colour, drawn directly", 9001, FALSE, FALSE, kMagenta, RGB(0, 128, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh surface. The direct drawing expects green beside the layer, which an
    // earlier off-screen drawing would have painted over.
    Surface surface;
    Layers layers(c.bitmap, 3, 2);
    const bool palette = c.bitmap == 9002;
    EXPECT_EQ(layers.palette != nullptr, palette) << "a 256-colour bitmap makes the picture's palette";
    RECT area{0, 0, 12, 8};
    ASSERT_EQ(DrawPictureLayers(surface.dc, &area, layers.list, layers.palette, c.offscreen, c.background, face),
              PICTURE_OK);
    EXPECT_EQ(surface.At(3, 2), c.left);
    EXPECT_EQ(surface.At(4, 3), c.left);
    EXPECT_EQ(surface.At(5, 2), kBlue);
    EXPECT_EQ(surface.At(6, 3), kBlue);
    // Three points off the layer: the far corner, just right of it and just below it. Off screen
    // they take the button face; drawn directly they stay green.
    EXPECT_EQ(surface.At(0, 0), c.outside);
    EXPECT_EQ(surface.At(7, 2), c.outside);
    EXPECT_EQ(surface.At(3, 4), c.outside);
  }
}

TEST(PictureLayers, TheOffScreenPictureFillsTheTargetRectangleOnly) {
  Surface surface;
  Layers layers(9001, 0, 0);
  RECT area{6, 4, 12, 8};
  // The last argument is a colour found nowhere else here, yet the background is expected in the
  // button face, so the colour passed in must not show.
  ASSERT_EQ(DrawPictureLayers(surface.dc, &area, layers.list, nullptr, TRUE, TRUE, RGB(1, 2, 3)), PICTURE_OK);
  EXPECT_EQ(surface.At(0, 0), RGB(0, 128, 0)) << "outside the rectangle nothing changes";
  // Blue begins in the layer's third column, so with the corner at (6,4) it lands at x = 6 + 2 =
  // 8.
  EXPECT_EQ(surface.At(8, 4), kBlue) << "the layer is placed from the rectangle's corner";
  EXPECT_EQ(surface.At(6, 4), GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
}

TEST(PictureLayers, MissingBitmapsAndArguments) {
  WORD status = 0;
  HPALETTE palette = nullptr;
  EXPECT_EQ(LoadPictureBitmap(GetModuleHandleW(nullptr), nullptr, 4711, &palette, &status), nullptr);
  EXPECT_EQ(status, PICTURE_NO_RESOURCE);
  EXPECT_EQ(LoadPictureBitmap(nullptr, nullptr, 9001, &palette, &status), nullptr);
  EXPECT_EQ(status, PICTURE_NO_RESOURCE);
  RECT area{0, 0, 1, 1};
  EXPECT_EQ(DrawPictureLayers(nullptr, &area, nullptr, nullptr, TRUE, TRUE, 0), PICTURE_BAD_ARGUMENT);
  // There is no result to compare: the call passes by returning.
  FreePictureLayers(nullptr);
  // A list with no layers draws the background alone.
  Surface surface;
  PictureLayer* empty = AllocPictureLayers(0);
  RECT all{0, 0, 12, 8};
  EXPECT_EQ(DrawPictureLayers(surface.dc, &all, empty, nullptr, TRUE, TRUE, RGB(9, 9, 9)), PICTURE_OK);
  EXPECT_EQ(surface.At(11, 7), GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
  FreePictureLayers(empty);
}

// A DIB in memory as the model database hands one over: header, colour
// table, rows of 32-bit aligned pixels.
std::vector<BYTE> MakeDib(LONG width, LONG height, WORD bits, DWORD colors) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biClrUsed = colors;
  // Four bytes an entry: the given count, or the full table of the depth when the count is 0. One
  // bit and 0 colours give 2 entries, 8 bytes; 24 bits give no table.
  const size_t table = (colors ? colors : (bits <= 8 ? 1u << bits : 0)) * 4;
  // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits and take 12 bytes, 9
  // pixels of 1 bit take 4.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  std::vector<BYTE> dib(sizeof header + table + stride * static_cast<size_t>(height < 0 ? -height : height), 0);
  std::memcpy(dib.data(), &header, sizeof header);
  // Pixels: every byte 0x40 (a dark grey in true colour; entry 0x40 or 0 of a table).
  std::fill(dib.begin() + sizeof header + table, dib.end(), 0x40);
  return dib;
}

TEST(PictureBitmaps, ADibFromTheModelIsTakenOnlyWhenItsPartsFitItsSize) {
  // The 3 x 2 true colour DIB is 40 + 24 = 64 bytes, so -24 leaves the header alone. The
  // 256-colour one is 40 + 1024 + 8 = 1072, so -900 ends inside its table. The DIB with 17 colours
  // has its full size and is refused only because 4 bits allow 16.
  struct Case {
    const char* what;
    std::vector<BYTE> dib;
    long sizeChange;  // bytes added to (or taken from) the DIB's size
    bool taken;
  } const cases[] = {
      {"true colour", MakeDib(3, 2, 24, 0), 0, true},
      {"top-down true colour", MakeDib(3, -2, 24, 0), 0, true},
      {"256 colours", MakeDib(4, 2, 8, 256), 0, true},
      {"two colours", MakeDib(9, 3, 1, 0), 0, true},
      {"one byte short", MakeDib(3, 2, 24, 0), -1, false},
      {"the colour table cut", MakeDib(4, 2, 8, 256), -900, false},
      {"header alone", MakeDib(3, 2, 24, 0), -24, false},
      {"more colours than the depth has", MakeDib(4, 2, 4, 17), 0, false},
      {"a width beyond any picture", MakeDib(1, 1, 24, 0), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> dib = c.dib;
    // The width is set after the DIB is built, since MakeDib would allocate the pixels for it. In
    // 32-bit arithmetic 0x40000000 * 24 wraps to 0, so a row size worked out that way would seem
    // to fit.
    if (std::string(c.what) == "a width beyond any picture") {
      auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
      header->biWidth = 0x40000000;
    }
    // Only the size passed on changes; the memory behind it stays whole.
    const DWORD size = static_cast<DWORD>(static_cast<long>(dib.size()) + c.sizeChange);
    HPALETTE palette = nullptr;
    WORD status = 99;
    HBITMAP bitmap =
        CreateBitmapFromDib(nullptr, reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), size, &palette, &status);
    EXPECT_EQ(bitmap != nullptr, c.taken);
    EXPECT_EQ(status, c.taken ? PICTURE_OK : PICTURE_BAD_ARGUMENT);
    if (bitmap) {
      BITMAP info{};
      ASSERT_TRUE(GetObjectW(bitmap, sizeof info, &info));
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(c.dib.data());
      EXPECT_EQ(info.bmWidth, header->biWidth);
      EXPECT_EQ(info.bmHeight, header->biHeight < 0 ? -header->biHeight : header->biHeight);
      DeleteObject(bitmap);
    }
    // The two-colour DIB has a colour table as well, but no palette is expected from it.
    EXPECT_EQ(palette != nullptr, c.taken && std::string(c.what) == "256 colours") << "256 colours make the palette";
    if (palette) DeleteObject(palette);
  }
  EXPECT_EQ(CreateBitmapFromDib(nullptr, nullptr, 100, nullptr, nullptr), nullptr);
}

TEST(PictureChoice, TheColourModePictureBySettings) {
  // An id of 0 means no picture for the combination. Some rows differ in one setting alone: 0,
  // 1032, 2 gives 933 with s390 at 6 and nothing with 9.
  struct Case {
    LONG s270, s271, s390, s293;
    WORD id;
  } const cases[] = {
      {0, 1, 0, 2, 900},    {3, 264, 9, 2, 1015}, {0, 776, 4, 2, 939}, {0, 513, 1, 2, 0},
      {0, 1032, 9, 2, 0},   {0, 1032, 6, 2, 933}, {0, 1, 3, 2, 0},     {0, 1, 0, 1, 895},
      {3, 8, 0, 3, 914},    {0, 8, 0, 4, 916},    {0, 8, 0, 5, 0},     {1, 1, 0, 2, 903},
      {1, 1025, 0, 1, 901}, {1, 776, 0, 0, 902},  {1, 2, 0, 0, 0},     {2, 257, 8, 2, 922},
      {2, 769, 2, 2, 935},  {2, 1032, 9, 2, 0},   {2, 1, 0, 1, 896},   {2, 1, 0, 4, 917},
      {4, 1, 0, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColorModePictureId(c.s270, c.s271, c.s390, c.s293), c.id)
        << c.s270 << " " << c.s271 << " " << c.s390 << " " << c.s293;
}

TEST(PictureChoice, ThePositionIconsBySettings) {
  // The rows for 1199 and 1205 vary s437 and s267, those for 1531 and 1508 vary s1291 and s322. An
  // s267 of 9 or -1 and the control 1234 have no icon and give 0.
  struct Case {
    LONG control, s437, s267, s1291, s322;
    WORD id;
  } const cases[] = {
      {1199, 0, 0, 0, 0, 358},   {1199, 2, 0, 0, 0, 1000}, {1199, 0x103, 4, 0, 0, 996},
      {1199, 1, 6, 0, 0, 362},   {1205, 1, 7, 0, 0, 370},  {1205, 2, 7, 0, 0, 365},
      {1205, 3, 3, 0, 0, 369},   {1199, 0, 9, 0, 0, 0},    {1205, 0, -1, 0, 0, 0},
      {1531, 0, 0, 1, 1, 802},   {1508, 0, 0, 1, 1, 803},  {1531, 0, 0, 1, 0, 808},
      {1508, 0, 0, 0, 1, 805},   {1531, 0, 0, 0, 0, 807},  {1508, 0, 0, 0, 0, 806},
      {1234, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PositionIconId(c.control, c.s437, c.s267, c.s1291, c.s322), c.id) << c.control << " " << c.s267;
}

}  // namespace
