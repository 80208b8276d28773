// Pens, brushes, shapes, raster operations, regions and the saved states of
// memory DCs, read back from the pixels: GDI's pixel rules as numbers.
#include <gtest/gtest.h>

#include "gdi-test-support.h"

using namespace gdi_test;

namespace {

constexpr uint32_t kGrey = 0x808080;

// The box of the pixels of one colour (right and bottom excluded).
RECT box_of(const Canvas& c, uint32_t colour) {
  RECT r{c.width, c.height, 0, 0};
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.at(x, y) == colour) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r.right == 0 ? RECT{0, 0, 0, 0} : r;
}

void clear(Canvas& c, uint32_t colour = kGrey) {
  for (int i = 0; i < c.width * c.height; ++i) c.pixels[i] = colour;
}

void expect_box(const RECT& r, LONG l, LONG t, LONG rt, LONG b, const char* what) {
  EXPECT_EQ(r.left, l) << what;
  EXPECT_EQ(r.top, t) << what;
  EXPECT_EQ(r.right, rt) << what;
  EXPECT_EQ(r.bottom, b) << what;
}

TEST(GdiShapes, RectangleOutlinesItsBoxAndFillsInside) {
  Canvas c(40, 40, kGrey);
  // The default pen (black, one pixel) and brush (white).
  ASSERT_TRUE(Rectangle(c.dc, 10, 10, 20, 20));
  expect_box(box_of(c, 0x000000), 10, 10, 20, 20, "outline: the right and bottom edges are outside");
  expect_box(box_of(c, 0xFFFFFF), 11, 11, 19, 19, "inside the outline");
  EXPECT_EQ(c.at(10, 15), 0u);
  EXPECT_EQ(c.at(19, 15), 0u);
  EXPECT_EQ(c.at(20, 15), kGrey);

  // Without a pen the fill covers the box less its right and bottom edges.
  clear(c);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Rectangle(c.dc, 10, 10, 20, 20);
  expect_box(box_of(c, 0xFFFFFF), 10, 10, 19, 19, "null pen");

  // A hollow brush fills nothing, whichever way it is made.
  LOGBRUSH hollow{BS_NULL, 0, 0};
  Object null_brush(CreateBrushIndirect(&hollow));
  for (HGDIOBJ brush : {static_cast<HGDIOBJ>(null_brush.h), GetStockObject(NULL_BRUSH)}) {
    clear(c);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, brush);
    Rectangle(c.dc, 10, 10, 20, 20);
    EXPECT_EQ(box_of(c, 0xFFFFFF).right, 0);
    EXPECT_EQ(c.at(15, 15), kGrey);
    EXPECT_EQ(c.at(10, 15), 0u);
  }
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
}

TEST(GdiShapes, WidePensAreCentredOnTheOutlineUnlessInsideTheFrame) {
  Canvas c(80, 80, kGrey);
  struct Case {
    int style, width;
    LONG l, t, r, b;  // the box of the pen's pixels for the box (20, 20, 60, 60)
    const char* what;
  } cases[] = {
      {PS_SOLID, 1, 20, 20, 60, 60, "one pixel"},
      {PS_SOLID, 0, 20, 20, 60, 60, "width 0 is one pixel"},
      {PS_SOLID, 5, 18, 18, 62, 62, "five pixels centred on 20 and 59"},
      {PS_SOLID, 6, 18, 18, 63, 63, "six pixels: the odd one to the right and below"},
      {PS_INSIDEFRAME, 5, 20, 20, 60, 60, "inside the frame"},
  };
  for (const Case& k : cases) {
    for (bool ellipse : {false, true}) {
      clear(c);
      Object pen(CreatePen(k.style, k.width, RGB(0, 0, 0xFF)));
      HGDIOBJ old = SelectObject(c.dc, pen);
      SelectObject(c.dc, GetStockObject(NULL_BRUSH));
      ASSERT_TRUE(ellipse ? Ellipse(c.dc, 20, 20, 60, 60) : Rectangle(c.dc, 20, 20, 60, 60));
      SelectObject(c.dc, old);
      const RECT r = box_of(c, 0x0000FF);
      if (ellipse) {
        // The curve meets the box's edges at single points between pixel
        // centres: it may fall a pixel short there.
        EXPECT_NEAR(r.left, k.l, 1) << k.what;
        EXPECT_NEAR(r.top, k.t, 1) << k.what;
        EXPECT_NEAR(r.right, k.r, 1) << k.what;
        EXPECT_NEAR(r.bottom, k.b, 1) << k.what;
      } else {
        expect_box(r, k.l, k.t, k.r, k.b, k.what);
      }
      SCOPED_TRACE(k.what);
      // A ring: its centre is untouched.
      EXPECT_EQ(c.at(40, 40), kGrey) << k.what;
      if (ellipse) EXPECT_EQ(c.at(k.l, k.t), kGrey) << k.what << ": the corners of an ellipse's box stay";
    }
  }
  // A pen's description gives back its style, width and colour.
  Object pen(CreatePen(PS_SOLID, 3, RGB(1, 2, 3)));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_SOLID));
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  Object indirect(CreatePenIndirect(&lp));
  clear(c);
  SelectObject(c.dc, indirect);
  MoveToEx(c.dc, 10, 40, nullptr);
  LineTo(c.dc, 70, 40);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  const RECT line = box_of(c, 0x010203);
  EXPECT_EQ(line.bottom - line.top, 3);
}

TEST(GdiShapes, LinesLeaveOutTheirLastPointAndMoveThePosition) {
  Canvas c(30, 30, kGrey);
  POINT old{-1, -1};
  ASSERT_TRUE(MoveToEx(c.dc, 5, 5, &old));
  EXPECT_EQ(old.x, 0);
  ASSERT_TRUE(LineTo(c.dc, 15, 5));
  expect_box(box_of(c, 0), 5, 5, 15, 6, "horizontal");
  ASSERT_TRUE(LineTo(c.dc, 15, 20));
  expect_box(box_of(c, 0), 5, 5, 16, 20, "then down");
  POINT at{};
  GetCurrentPositionEx(c.dc, &at);
  EXPECT_EQ(at.x, 15);
  EXPECT_EQ(at.y, 20);
}

TEST(GdiShapes, PolygonFillsByItsModeAndRasterOperationsCombine) {
  Canvas c(40, 40, kGrey);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  const POINT triangle[] = {{5, 5}, {35, 5}, {5, 35}};
  ASSERT_TRUE(Polygon(c.dc, triangle, 3));
  EXPECT_EQ(c.at(8, 8), 0xFFFFFFu);
  EXPECT_EQ(c.at(30, 30), kGrey);
  EXPECT_EQ(c.at(4, 8), kGrey);

  // XOR twice gives the picture back; R2_NOT inverts; R2_NOP leaves.
  clear(c, 0x123456);
  SelectObject(c.dc, GetStockObject(WHITE_PEN));
  EXPECT_EQ(SetROP2(c.dc, R2_XORPEN), R2_COPYPEN);
  MoveToEx(c.dc, 0, 10, nullptr);
  LineTo(c.dc, 40, 10);
  EXPECT_EQ(c.at(20, 10), 0xEDCBA9u);
  MoveToEx(c.dc, 0, 10, nullptr);
  LineTo(c.dc, 40, 10);
  EXPECT_EQ(c.at(20, 10), 0x123456u);
  SetROP2(c.dc, R2_NOP);
  MoveToEx(c.dc, 0, 10, nullptr);
  LineTo(c.dc, 40, 10);
  EXPECT_EQ(c.at(20, 10), 0x123456u);
  EXPECT_EQ(GetROP2(c.dc), R2_NOP);
  SetROP2(c.dc, R2_COPYPEN);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiShapes, PatternAndHatchBrushesRepeatFromTheOrigin) {
  Canvas c(16, 16, kGrey);
  // A 2 x 2 checker of a monochrome bitmap: its 0 bits take the text
  // colour, its 1 bits the background colour.
  const WORD rows[2] = {0x40, 0x80};  // 01, 10 (rows WORD-aligned)
  Object checker(CreateBitmap(2, 2, 1, 1, rows));
  LOGBRUSH lb{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(checker.h)};
  Object brush(CreateBrushIndirect(&lb));
  ASSERT_NE(brush.h, nullptr);
  SetTextColor(c.dc, RGB(0xFF, 0, 0));
  SetBkColor(c.dc, RGB(0, 0, 0xFF));
  RECT all{0, 0, 16, 16};
  ASSERT_TRUE(FillRect(c.dc, &all, static_cast<HBRUSH>(brush.h)));
  EXPECT_EQ(c.at(0, 0), 0xFF0000u);
  EXPECT_EQ(c.at(1, 0), 0x0000FFu);
  EXPECT_EQ(c.at(0, 1), 0x0000FFu);
  EXPECT_EQ(c.at(3, 1), 0xFF0000u);
  // The same brush fills shapes.
  clear(c);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, brush);
  Rectangle(c.dc, 0, 0, 9, 9);
  EXPECT_EQ(c.at(2, 2), 0xFF0000u);
  EXPECT_EQ(c.at(3, 2), 0x0000FFu);
  EXPECT_EQ(c.at(12, 12), kGrey);
  // A hatch on a transparent background leaves its gaps.
  Object hatch(CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0xFF, 0)));
  clear(c);
  SetBkMode(c.dc, TRANSPARENT);
  FillRect(c.dc, &all, static_cast<HBRUSH>(hatch.h));
  EXPECT_EQ(c.at(3, 4), 0x00FF00u);
  EXPECT_EQ(c.at(3, 3), kGrey);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiShapes, ClipRegionsSaveDcAndViewportOrigin) {
  Canvas c(40, 40, kGrey);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Object left(CreateRectRgn(0, 0, 10, 40)), right(CreateRectRgn(30, 0, 40, 40));
  Object both(CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(CombineRgn(static_cast<HRGN>(both.h), static_cast<HRGN>(left.h), static_cast<HRGN>(right.h), RGN_OR),
            COMPLEXREGION);
  EXPECT_EQ(SelectClipRgn(c.dc, static_cast<HRGN>(both.h)), COMPLEXREGION);
  // The DC keeps a copy: the region may go.
  EXPECT_TRUE(DeleteObject(both.h));
  both.h = nullptr;
  const int saved = SaveDC(c.dc);
  EXPECT_EQ(saved, 1);
  SelectClipRgn(c.dc, nullptr);
  SetBkMode(c.dc, TRANSPARENT);
  Object red(CreateSolidBrush(RGB(0xFF, 0, 0)));
  SelectObject(c.dc, red);
  ASSERT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_FALSE(RestoreDC(c.dc, 1));  // nothing saved any more

  Rectangle(c.dc, 0, 0, 41, 41);
  EXPECT_EQ(c.at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(c.at(20, 5), kGrey);
  EXPECT_EQ(c.at(35, 5), 0xFFFFFFu);
  RECT clip{};
  EXPECT_EQ(GetClipBox(c.dc, &clip), COMPLEXREGION);
  EXPECT_EQ(clip.right, 40);

  // The viewport origin moves what is drawn; the map mode stays MM_TEXT.
  SelectClipRgn(c.dc, nullptr);
  clear(c);
  EXPECT_EQ(SetMapMode(c.dc, MM_TEXT), MM_TEXT);
  SetViewportOrgEx(c.dc, 10, 20, nullptr);
  Rectangle(c.dc, 0, 0, 5, 5);
  expect_box(box_of(c, 0xFFFFFF), 10, 20, 14, 24, "moved by the viewport origin");
  RECT filled{0, 0, 2, 2};
  FillRect(c.dc, &filled, static_cast<HBRUSH>(red.h));
  EXPECT_EQ(c.at(10, 20), 0xFF0000u);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiShapes, MirroredDcsDrawFromTheRight) {
  Canvas c(40, 10, kGrey);
  EXPECT_EQ(SetLayout(c.dc, LAYOUT_RTL), 0u);
  EXPECT_EQ(GetLayout(c.dc), static_cast<DWORD>(LAYOUT_RTL));
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Rectangle(c.dc, 0, 0, 11, 11);
  expect_box(box_of(c, 0xFFFFFF), 30, 0, 40, 10, "the first ten columns are the last");
  SetLayout(c.dc, 0);
}

TEST(GdiShapes, PaletteColoursResolveOnTrueColourAndPaletteSurfaces) {
  Canvas c(8, 8, kGrey);
  // Entry 1 of the default palette is dark red.
  Object pen(CreatePen(PS_SOLID, 1, PALETTEINDEX(1)));
  SelectObject(c.dc, pen);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 8, 0);
  EXPECT_EQ(c.at(3, 0), 0x800000u);
  Object brush(CreateSolidBrush(PALETTERGB(0, 0x80, 0)));
  RECT r{0, 2, 8, 4};
  FillRect(c.dc, &r, static_cast<HBRUSH>(brush.h));
  EXPECT_EQ(c.at(3, 3), 0x008000u);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));

  // On an 8-bit surface the colour is the nearest of its table.
  Dc indexed(CreateCompatibleDC(nullptr));
  Object table(CreateBitmap(8, 8, 1, 8, nullptr));
  HGDIOBJ old = SelectObject(indexed, table);
  Object green(CreateSolidBrush(PALETTERGB(0, 0x7F, 0)));
  RECT all{0, 0, 8, 8};
  FillRect(indexed, &all, static_cast<HBRUSH>(green.h));
  EXPECT_EQ(GetPixel(indexed, 1, 1), RGB(0, 0x80, 0));
  SelectObject(indexed, old);
}

TEST(GdiShapes, FocusFrameAndInvertedRectangles) {
  Canvas c(12, 12, 0xFFFFFF);
  RECT r{2, 2, 10, 10};
  ASSERT_TRUE(DrawFocusRect(c.dc, &r));
  EXPECT_EQ(c.at(2, 2), 0u);
  EXPECT_EQ(c.at(3, 2), 0xFFFFFFu);
  EXPECT_EQ(c.at(4, 2), 0u);
  EXPECT_EQ(c.at(9, 4), 0u);
  EXPECT_EQ(c.at(5, 5), 0xFFFFFFu);
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(box_of(c, 0).right, 0);

  // A frame far larger than the bitmap keeps its dots where the frame's own
  // corners put them: every other pixel from its left and from its top.
  for (const RECT& big : {RECT{-101, 3, 2000000, 1500000}, RECT{-100, -1000001, 2000000, 7}}) {
    ASSERT_TRUE(DrawFocusRect(c.dc, &big));
    for (int x = 0; x < c.width; ++x) {
      const int row = big.top >= 0 ? big.top : big.bottom - 1;
      const bool dot = (x - big.left) % 2 == 0;
      EXPECT_EQ(c.at(x, row), dot ? 0u : 0xFFFFFFu) << "x " << x << " of the frame from " << big.left;
    }
    DrawFocusRect(c.dc, &big);
    EXPECT_EQ(box_of(c, 0).right, 0);
  }
  // Its left side, seen from the top row's dots down.
  RECT tall{4, -999, 9, 1000000};
  ASSERT_TRUE(DrawFocusRect(c.dc, &tall));
  for (int y = 0; y < c.height; ++y)
    EXPECT_EQ(c.at(4, y), (y - tall.top) % 2 == 0 ? 0u : 0xFFFFFFu) << "y " << y;
  DrawFocusRect(c.dc, &tall);
  EXPECT_EQ(box_of(c, 0).right, 0);

  // FrameRect: a one-pixel border inside the rectangle; InvertRect flips.
  ASSERT_TRUE(FrameRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  expect_box(box_of(c, 0), 2, 2, 10, 10, "frame");
  EXPECT_EQ(c.at(3, 3), 0xFFFFFFu);
  ASSERT_TRUE(InvertRect(c.dc, &r));
  EXPECT_EQ(c.at(2, 2), 0xFFFFFFu);
  EXPECT_EQ(c.at(3, 3), 0u);
  EXPECT_EQ(c.at(1, 1), 0xFFFFFFu);
}

}  // namespace
