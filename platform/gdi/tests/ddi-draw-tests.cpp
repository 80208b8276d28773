// The engine's own drawing: filled and stroked paths, lines, painted areas
// and text, under every binary raster operation that matters.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

#include "gdi/ddi-objects.h"
#include "win/ddi.h"

namespace ddi = kemaro::platform::ddi;

namespace {

// An 8-bit engine bitmap of 12 x 8 pixels, every pixel `fill`.
struct Canvas {
  // The stride equals the width of 12, so at() can index the pixels directly. The surface is
  // created over this vector, and tests see drawing as soon as a call returns.
  std::vector<BYTE> bits;
  HSURF handle;
  SURFOBJ* so;
  explicit Canvas(BYTE fill) : bits(12 * 8, fill) {
    handle = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{12, 8}, 12, BMF_8BPP, BMF_TOPDOWN, bits.data()));
    so = EngLockSurface(handle);
  }
  ~Canvas() { EngDeleteSurface(handle); }
  BYTE at(int x, int y) const { return bits[y * 12 + x]; }
};

// Path coordinates are 28.4 fixed point, sixteen units to a pixel: fx(1, 3) is the point (16, 48).
POINTFIX fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

TEST(EngFillPath, CoversThePixelsInsideUnderEachMix) {
  struct Case {
    const char* name;
    MIX mix;
    BYTE inside;  // canvas 0x5A, brush 0x0F
  };
  // Expected values combine canvas 0x5A with brush 0x0F bit by bit: XOR gives 0x55, AND 0x0A, OR
  // 0x5F, and inverting the canvas gives 0xA5. NOP has to succeed while changing nothing.
  const Case cases[] = {{"copy", R2_COPYPEN, 0x0F},  {"not", R2_NOT, 0xA5},     {"xor", R2_XORPEN, 0x55},
                        {"mask", R2_MASKPEN, 0x0A},  {"merge", R2_MERGEPEN, 0x5F}, {"nop", R2_NOP, 0x5A},
                        {"black", R2_BLACK, 0x00},   {"white", R2_WHITE, 0xFF},  {"not copy", R2_NOTCOPYPEN, 0xF0}};
  // Right and bottom edges are exclusive: columns 2 to 5 and rows 1 to 3 are filled.
  ddi::PathPtr rect = ddi::make_path({ddi::rectangle_figure(RECTL{2, 1, 6, 4})});
  ddi::BrushPtr brush = ddi::make_solid_brush(0x0F, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(0x5A);
    ASSERT_TRUE(EngFillPath(canvas.so, ddi::get(rect), nullptr, ddi::get(brush), nullptr, c.mix, FP_ALTERNATEMODE));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
        ASSERT_EQ(canvas.at(x, y), inside ? c.inside : 0x5A) << x << "," << y;
      }
  }
}

// Two nested squares running the same way: the winding rule fills the
// inner one, the alternate rule leaves it open.
TEST(EngFillPath, FillModeDecidesNestedFigures) {
  ddi::PathPtr nested = ddi::make_path({ddi::rectangle_figure(RECTL{0, 0, 8, 8}), ddi::rectangle_figure(RECTL{2, 2, 6, 6})});
  ddi::BrushPtr brush = ddi::make_solid_brush(1, 0);
  for (FLONG mode : {FP_ALTERNATEMODE, FP_WINDINGMODE}) {
    SCOPED_TRACE(mode);
    Canvas canvas(0);
    ASSERT_TRUE(EngFillPath(canvas.so, ddi::get(nested), nullptr, ddi::get(brush), nullptr, R2_COPYPEN, mode));
    EXPECT_EQ(canvas.at(1, 1), 1);
    // The point (4, 4) lies inside both squares. Their equal direction gives a winding number of
    // 2, which is not zero and so filled, while crossing two edges is even and so open for the
    // alternate rule.
    EXPECT_EQ(canvas.at(4, 4), mode == FP_WINDINGMODE ? 1 : 0);
    EXPECT_EQ(canvas.at(9, 4), 0);
  }
}

TEST(EngStrokePath, CosmeticGeometricAndStyledLines) {
  ddi::BrushPtr brush = ddi::make_solid_brush(9, 0);
  ddi::PathPtr line = ddi::make_path({ddi::polygon_figure({fx(1, 3), fx(9, 3)}, false)});
  // All zero means a cosmetic solid line: one pixel wide whatever the transform, with no dash
  // style.
  LINEATTRS cosmetic{};
  {
    Canvas canvas(0);
    ASSERT_TRUE(EngStrokePath(canvas.so, ddi::get(line), nullptr, nullptr, ddi::get(brush), nullptr, &cosmetic,
                              R2_COPYPEN));
    // Starts at 2 and stops at 8, leaving open whether the end pixels 1 and 9 are drawn. The rows
    // above and below must stay empty, which pins the thickness to one pixel.
    for (int x = 2; x < 9; ++x) EXPECT_EQ(canvas.at(x, 3), 9) << x;
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(canvas.at(x, 2), 0) << x;
      EXPECT_EQ(canvas.at(x, 4), 0) << x;
    }
  }
  {
    // Three units wide in world space, the world doubled: six pixels.
    LINEATTRS wide{};
    wide.fl = LA_GEOMETRIC;
    // Geometric widths are floats in world units and go in the e member; the dash lengths of the
    // cosmetic line further down are integers in l.
    wide.elWidth.e = 3;
    wide.iEndCap = ENDCAP_BUTT;
    ddi::XformPtr twice = ddi::make_xform(XFORML{2, 0, 0, 2, 0, 0});
    ddi::PathPtr row = ddi::make_path({ddi::polygon_figure({fx(0, 4), fx(12, 4)}, false)});
    Canvas canvas(0);
    ASSERT_TRUE(EngStrokePath(canvas.so, ddi::get(row), nullptr, ddi::get(twice), ddi::get(brush), nullptr, &wide,
                              R2_COPYPEN));
    int rows = 0;
    // Counts inked rows in one column at mid-line, so the test fixes the thickness of six without
    // saying which rows carry it. Centred on y = 4 the line fits the canvas's 8 rows.
    for (int y = 0; y < 8; ++y) rows += canvas.at(6, y) == 9;
    EXPECT_EQ(rows, 6);
  }
  {
    // Two on, two off.
    FLOAT_LONG style[2];
    style[0].l = 2;
    style[1].l = 2;
    LINEATTRS dashed{};
    dashed.cstyle = 2;
    dashed.pstyle = style;
    ddi::PathPtr row = ddi::make_path({ddi::polygon_figure({fx(0, 3), fx(12, 3)}, false)});
    Canvas canvas(0);
    ASSERT_TRUE(EngStrokePath(canvas.so, ddi::get(row), nullptr, nullptr, ddi::get(brush), nullptr, &dashed,
                              R2_COPYPEN));
    // Pixels 0 and 1 are on, 2 and 3 off, then the style starts over at pixel 4.
    std::string pattern;
    for (int x = 0; x < 8; ++x) pattern += canvas.at(x, 3) ? '#' : '.';
    EXPECT_EQ(pattern, "##..##..");
  }
}

TEST(EngLineTo, DrawsAndHonoursTheClip) {
  ddi::BrushPtr brush = ddi::make_solid_brush(3, 0);
  ddi::ClipPtr clip = ddi::make_clip({RECTL{0, 0, 4, 8}});
  Canvas canvas(0);
  RECTL bounds{0, 0, 12, 8};
  // The line lies wholly outside the clip at x = 5, yet the call must return true: nothing to draw
  // is not a failure. The bounds cover the whole canvas, so the clip is what holds it back.
  ASSERT_TRUE(EngLineTo(canvas.so, ddi::get(clip), ddi::get(brush), 5, 0, 5, 7, &bounds, R2_COPYPEN));
  for (int y = 0; y < 8; ++y) EXPECT_EQ(canvas.at(5, y), 0);  // outside the clip
  ASSERT_TRUE(EngLineTo(canvas.so, ddi::get(clip), ddi::get(brush), 1, 1, 1, 6, &bounds, R2_COPYPEN));
  for (int y = 2; y < 6; ++y) EXPECT_EQ(canvas.at(1, y), 3) << y;
}

TEST(EngPaint, FillsTheClip) {
  ddi::BrushPtr brush = ddi::make_solid_brush(0xF0, 0);
  ddi::ClipPtr clip = ddi::make_clip({RECTL{1, 1, 3, 3}, RECTL{8, 5, 10, 7}});
  Canvas canvas(0x0F);
  // EngPaint takes no rectangle; the clip is the area to fill. XOR of 0x0F with 0xF0 gives 0xFF in
  // both rectangles, and the pixel between them keeps 0x0F.
  ASSERT_TRUE(EngPaint(canvas.so, ddi::get(clip), ddi::get(brush), nullptr, R2_XORPEN));
  EXPECT_EQ(canvas.at(2, 2), 0xFF);
  EXPECT_EQ(canvas.at(9, 6), 0xFF);
  EXPECT_EQ(canvas.at(5, 4), 0x0F);
}

// Returns the path of the font file fontconfig picks, or an empty string if it finds none.
// Matching gives the closest font, so without DejaVu Sans installed another file may come back.
std::string dejavu_sans() {
  FcInit();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
  // Both substitutions must run before FcFontMatch, which expects a pattern completed by the
  // configuration and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* file = nullptr;
  std::string path;
  // The string belongs to match, so it is copied into path before the pattern is destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

// Text: the opaque rectangle first, then each glyph's bitmap in the
// foreground brush at its position, nothing outside the glyph boxes.
TEST(EngTextOut, DrawsGlyphBitmapsAndTheOpaqueRectangle) {
  ddi::FontPtr font = ddi::make_font({dejavu_sans(), 0, 8});
  ASSERT_TRUE(font);
  ddi::StrRequest request;
  request.text = u"ll";
  request.glyphs = {ddi::font_glyph(font, U'l'), ddi::font_glyph(font, U'l')};
  // Both glyphs stand on the baseline y = 7, five pixels apart, so their ink is expected in
  // columns 2 to 4 and 7 to 9.
  request.positions = {POINTL{2, 7}, POINTL{7, 7}};
  request.batch = 1;  // through STROBJ_bEnum, GLYPHBITS from the FONTOBJ
  ddi::StrPtr str = ddi::make_str(request);
  ddi::BrushPtr fore = ddi::make_solid_brush(1, 0), opaque = ddi::make_solid_brush(2, 0);
  Canvas canvas(0);
  RECTL box{0, 0, 12, 1};
  ASSERT_TRUE(EngTextOut(canvas.so, ddi::get(str), ddi::get(font), nullptr, nullptr, &box, ddi::get(fore),
                         ddi::get(opaque), nullptr, R2_COPYPEN));
  // The glyphs rise into the opaque row: it stays the opaque colour beside them.
  for (int x : {0, 1, 5, 6, 10, 11}) EXPECT_EQ(canvas.at(x, 0), 2) << x;
  int ink_left = 0, ink_right = 0, stray = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      // Counts foreground pixels alone; 2 is the opaque rectangle and 0 untouched canvas.
      if (canvas.at(x, y) != 1) continue;
      if (x >= 2 && x < 5) ++ink_left;
      else if (x >= 7 && x < 10) ++ink_right;
      else ++stray;
    }
  EXPECT_GT(ink_left, 3);
  // The same glyph at two whole-pixel positions must leave the same amount of ink.
  EXPECT_EQ(ink_left, ink_right);
  EXPECT_EQ(stray, 0);
}

}  // namespace
