// Paths, pens, brushes, clips and blt fills read back from a real stream
// file with the tree's decoder. Paths, clips and brushes are the engine's
// own objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brushes/brush-tables.h"
#include "encoder-fixture.h"
#include "gdi/ddi-objects.h"
#include "paths/path-output.h"

namespace ddi = kemaro::platform::ddi;

namespace {

using namespace encoder_testing;

// Device units to 28.4 fixed point, so Fx(100, 30) is {1600, 480}.
POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// A capture whose PDEV draws at 600 dpi with patterns at 300.
class Page : public FileCapture {
 public:
  // The two resolutions set the scale of dashes and patterns in the expected lines. The clip is
  // remembered in two places, the drawing state and the writer's cache, and both must say that no
  // clip is on, or a first draw could add a SetClipToPage that the counts below do not expect.
  explicit Page(const std::string& name) : FileCapture(name) {
    DrawingState* state = PdevDrawing(pdev());
    state->resolution = 600;
    state->patternResolution = 300;
    state->patternDevicePixels = FALSE;
    state->clipKind = kClipNone;
    // As on a page whose clip the encoder knows to be the whole page.
    PxlCache(pdev())->clipState = kClipPage;
  }
  // A derived destructor runs before that of its base, so the PDEV from FileCapture still exists
  // when the clip state is dropped.
  ~Page() { ResetClipState(pdev()); }
};

// rfind with position 0 can match only at the start of the line. An operator name alone is thus
// enough, and "SetClip" covers SetClipReplace, SetClipRectangle and SetClipToPage at once. A
// prefix that ends in a number also matches longer numbers: "FillMode=1" would accept 10.
bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}
size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Without LA_GEOMETRIC in fl the width is the integer member of elWidth, not the float. The zeroed
// style fields make the line solid until a test adds a dash.
LINEATTRS Cosmetic() {
  LINEATTRS line{};
  line.elWidth.l = 1;
  return line;
}

TEST(PathOutput, AFilledRectangleCutByARectangleClipIsIntersectedByHand) {
  Page page("rect-clip.pxl");
  ddi::PathPtr path = ddi::make_path({ddi::rectangle_figure(RECTL{10, 10, 110, 60})});
  ddi::ClipPtr clip = ddi::make_clip({RECTL{50, 0, 200, 40}});
  ddi::BrushPtr brush = ddi::make_solid_brush(0xFF0000, RGB(255, 0, 0));  // red: blue is the low byte
  // 0x0D0D is R2_COPYPEN for foreground and background alike. The last argument is 2 in the calls
  // that fill and 1 in those that stroke.
  ASSERT_TRUE(DrawPath(page.pdev(), ddi::get(path), ddi::get(clip), nullptr, nullptr, nullptr, ddi::get(brush),
                       nullptr, 0x0D0D, FP_ALTERNATEMODE, 2));
  const std::vector<std::string> lines = page.Lines();
  EXPECT_FALSE(Has(lines, "SetClip")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "SetBrushSource RGBColor=ubyte_array[3]{255,0,0}")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "SetFillMode FillMode=1"));
  // With no pen brush given, the pen must be switched off, or the Rectangle operator would also
  // draw an outline.
  EXPECT_TRUE(Has(lines, "SetPenSource NullPen"));
  // The path (10,10,110,60) cut by the clip (50,0,200,40) takes the larger left and top, 50 and
  // 10, and the smaller right and bottom, 110 and 40. The drawing operator is last because the
  // state it uses has to be in force first.
  EXPECT_EQ(lines.back(), "Rectangle BoundingBox=(50,10,110,40)") << ::testing::PrintToString(lines);
}

TEST(PathOutput, EllipsesUseTheEllipseOperatorUnlessDashed) {
  Page page("ellipse.pxl");
  // The figure itself consists of curves; PO_ELLIPSE is what tells the driver that its bounds are
  // enough to draw it.
  ddi::PathPtr path = ddi::make_path({ddi::ellipse_figure(RECTFX{0, 0, 160 * 16, 80 * 16})}, PO_ELLIPSE);
  ddi::BrushPtr brush = ddi::make_solid_brush(0, RGB(0, 0, 0));
  ASSERT_TRUE(DrawPath(page.pdev(), ddi::get(path), nullptr, nullptr, nullptr, nullptr, ddi::get(brush), nullptr,
                       0x0D0D, FP_WINDINGMODE, 2));
  LINEATTRS dashed = Cosmetic();
  FLOAT_LONG style[2];
  // Cosmetic styles use the integer member too. At 600 / 25 = 24 dots a unit, 3 and 1 become 72
  // and 24.
  style[0].l = 3;
  style[1].l = 1;
  dashed.cstyle = 2;
  // Only the pointer is stored, so the style array has to live until DrawPath returns.
  dashed.pstyle = style;
  // The brush now stands in the pen's place and the fill brush is null. A fill mode of 0 is
  // accepted here because nothing is filled.
  ASSERT_TRUE(DrawPath(page.pdev(), ddi::get(path), nullptr, nullptr, ddi::get(brush), &dashed, nullptr, nullptr,
                       0x0D0D, 0, 1));
  const std::vector<std::string> lines = page.Lines();
  // The DDI value is translated, not copied: FP_WINDINGMODE is 2 and goes out as 0, while
  // FP_ALTERNATEMODE goes out as 1.
  EXPECT_TRUE(Has(lines, "SetFillMode FillMode=0"));
  EXPECT_TRUE(Has(lines, "Ellipse BoundingBox=(0,0,160,80)")) << ::testing::PrintToString(lines);
  // The dashed stroke: a general path of Bézier curves, dash entries times
  // 600 / 25.
  EXPECT_TRUE(Has(lines, "SetLineDash LineDashStyle=uint16_array[2]{72,24}")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "NewPath"));
  // Absolute and relative coordinates describe the same curve, so either operator will do.
  EXPECT_TRUE(Has(lines, "BezierPath") || Has(lines, "BezierRelPath"));
  EXPECT_EQ(lines.back(), "PaintPath");
}

TEST(PathOutput, GeometricPenWidthsFollowTheWorldTransform) {
  Page page("pen-width.pxl");
  ddi::PathPtr path = ddi::make_path({ddi::polygon_figure({Fx(0, 0), Fx(100, 30), Fx(200, 0)}, false)});
  ddi::BrushPtr brush = ddi::make_solid_brush(0, RGB(0, 0, 0));
  LINEATTRS geometric{};
  geometric.fl = LA_GEOMETRIC;
  // A geometric pen keeps its width in the float member, in world units, which is why the
  // transform matters. The width in dots is truncated: 0.9 becomes 0 under the identity, and 0.9 x
  // 3 = 2.7 becomes 2.
  geometric.elWidth.e = 0.9f;
  // Join and cap numbers differ between the DDI and the stream: JOIN_BEVEL and ENDCAP_SQUARE are
  // both 1 here and both go out as 2.
  geometric.iJoin = JOIN_BEVEL;
  geometric.iEndCap = ENDCAP_SQUARE;
  // Below the smallest limit the stream is given, so 0.5 is raised to 1.
  geometric.eMiterLimit = 0.5f;
  ddi::XformPtr identity = ddi::make_xform(XFORML{1, 0, 0, 1, 0, 0});
  ASSERT_TRUE(DrawPath(page.pdev(), ddi::get(path), nullptr, ddi::get(identity), ddi::get(brush), &geometric,
                       nullptr, nullptr, 0x0D0D, 0, 1));
  // Magnified three times, the same pen is 2.7 dots wide, not a hairline.
  ddi::XformPtr magnified = ddi::make_xform(XFORML{3, 0, 0, 3, 0, 0});
  ASSERT_TRUE(DrawPath(page.pdev(), ddi::get(path), nullptr, ddi::get(magnified), ddi::get(brush), &geometric,
                       nullptr, nullptr, 0x0D0D, 0, 1));
  const std::vector<std::string> lines = page.Lines();
  EXPECT_TRUE(Has(lines, "SetLineJoin LineJoinStyle=2")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "SetLineCap LineCapStyle=2"));
  EXPECT_TRUE(Has(lines, "SetMiterLimit MiterLength=1"));
  EXPECT_TRUE(Has(lines, "SetPenWidth PenWidth=0"));
  EXPECT_TRUE(Has(lines, "SetPenWidth PenWidth=2"));
  EXPECT_TRUE(Has(lines, "SetBrushSource NullBrush")) << "a stroke paints no interior";
}

TEST(PathOutput, AClipPathIsWrittenOnceAndSmallerRectanglesNeedNoReset) {
  Page page("clips.pxl");
  ddi::PathPtr path = ddi::make_path({ddi::rectangle_figure(RECTL{10, 10, 20, 20})});
  ddi::BrushPtr brush = ddi::make_solid_brush(0, RGB(0, 0, 0));
  // The two rectangles form an L, which no single rectangle can describe, so this clip has to go
  // out as a path.
  ddi::ClipPtr complex = ddi::make_clip({RECTL{0, 0, 30, 10}, RECTL{0, 10, 15, 30}});
  ASSERT_EQ(ddi::get(complex)->iDComplexity, DC_COMPLEX);
  // The second round brings an equal clip, which must be recognised by comparison and add no
  // further SetClipReplace.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(DrawPath(page.pdev(), ddi::get(path), ddi::get(complex), nullptr, nullptr, nullptr, ddi::get(brush),
                         nullptr, 0x0D0D, FP_ALTERNATEMODE, 2));
  // These two draws are strokes. A stroke is not cut by hand as the filled rectangle was, so each
  // rectangular clip reaches the stream.
  ddi::ClipPtr big = ddi::make_clip({RECTL{0, 0, 15, 15}});
  ddi::ClipPtr small = ddi::make_clip({RECTL{2, 2, 14, 14}});
  LINEATTRS line = Cosmetic();
  ASSERT_TRUE(DrawPath(page.pdev(), ddi::get(path), ddi::get(big), nullptr, ddi::get(brush), &line, nullptr,
                       nullptr, 0x0D0D, 0, 1));
  ASSERT_TRUE(DrawPath(page.pdev(), ddi::get(path), ddi::get(small), nullptr, ddi::get(brush), &line, nullptr,
                       nullptr, 0x0D0D, 0, 1));
  const std::vector<std::string> lines = page.Lines();
  EXPECT_EQ(Count(lines, "SetClipReplace"), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(Count(lines, "SetClipMode ClipMode=1"), 1u);
  // The complex clip is reset once for the big rectangle; the small one
  // inside it is written without a reset.
  EXPECT_EQ(Count(lines, "SetClipToPage"), 1u);
  EXPECT_EQ(Count(lines, "SetClipRectangle"), 2u);
}

TEST(PathOutput, AfterAPageResetTheClipIsResetOnlyWhenOneMayBeSet) {
  Page page("clip-reset.pxl");
  // Takes back the knowledge of the clip that the Page constructor set up.
  ResetClipState(page.pdev());
  ASSERT_EQ(EmitClip(page.pdev(), nullptr, nullptr, nullptr), 1);  // the encoder knows of no clip yet
  ddi::ClipPtr rect = ddi::make_clip({RECTL{0, 0, 50, 50}});
  ASSERT_EQ(EmitClip(page.pdev(), ddi::get(rect), nullptr, nullptr), 1);
  ResetClipState(page.pdev());
  // The rectangle from the call before may still be in force in the stream, though the state has
  // just forgotten it, so a reset must be written.
  ASSERT_EQ(EmitClip(page.pdev(), nullptr, nullptr, nullptr), 1);
  const std::vector<std::string> lines = page.Lines();
  ASSERT_FALSE(lines.empty());
  // Whether the very first EmitClip wrote a reset is left open: if the stream starts with one, two
  // are expected, otherwise only the last.
  EXPECT_EQ(Count(lines, "SetClipToPage"), 1u + (lines.front().rfind("SetClipToPage", 0) == 0 ? 1u : 0u))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "SetClipToPage");
}

TEST(PathOutput, BadPathsAndFillModesFailTheCall) {
  Page page("bad-paths.pxl");
  // Each Bézier curve adds three points to the current one, so a curve record must hold a multiple
  // of three. The second record claims 4, points 2 to 5 of the array.
  POINTFIX points[7] = {Fx(0, 0), Fx(5, 0), Fx(1, 1), Fx(2, 2), Fx(3, 3), Fx(4, 4), Fx(5, 5)};
  PathBlockRecord block[2] = {{PD_BEGINSUBPATH, 2, points}, {PD_BEZIERS | PD_ENDSUBPATH, 4, points + 2}};
  // Cleared so that the code read below can only come from EmitPath.
  SetLastError(0);
  EXPECT_EQ(EmitPath(page.pdev(), nullptr, block, 2, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ddi::PathPtr path = ddi::make_path({ddi::polygon_figure({Fx(0, 0), Fx(9, 0), Fx(4, 9)}, true)});
  ddi::BrushPtr brush = ddi::make_solid_brush(0, RGB(0, 0, 0));
  // Fill mode 0 is neither alternate nor winding, and this call fills, so it fails where a stroke
  // with 0 succeeds.
  EXPECT_FALSE(DrawPath(page.pdev(), ddi::get(path), nullptr, nullptr, nullptr, nullptr, ddi::get(brush), nullptr,
                        0x0D0D, 0, 2));
}

// A pattern brush realized through the driver's own realization.
struct RealizedPattern {
  std::vector<BYTE> bits;
  // The surface and the translation hold pointers into bits and table of this same object. A copy
  // would still point into the one it came from, so a RealizedPattern has to stay where it was
  // built.
  SURFOBJ so{};
  ULONG table[2];
  XLATEOBJ xlate{};
  ddi::BrushPtr brush;
  // Eight rows of 4 bytes: scan lines are padded to a DWORD, and only the first byte of each
  // carries the 8 pixels. A fill of 0x0F gives four clear pixels, then four set ones, in every
  // row.
  RealizedPattern(ULONG hatch, BYTE fill, ULONG foreground, ULONG background) : bits(4 * 8, fill) {
    so.sizlBitmap = SIZEL{8, 8};
    so.iBitmapFormat = BMF_1BPP;
    so.pvBits = so.pvScan0 = bits.data();
    so.lDelta = 4;
    // A clear bit takes the foreground and a set bit the background, which decides what a
    // transparent drawing leaves out.
    table[0] = foreground;
    table[1] = background;
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = 2;
    xlate.pulXlate = table;
    brush = ddi::make_pattern_brush(nullptr, nullptr, &so, nullptr, &xlate, hatch);
    // A constructor cannot use the ASSERT macros, since they return from the function, so a
    // failure here is only recorded.
    EXPECT_TRUE(RealizeBrushPattern(ddi::get(brush), &so, &xlate, hatch));
  }
};

TEST(BltFills, WhiteBlackAndPatternFills) {
  Page page("fills.pxl");
  const RECTL rect{10, 10, 90, 40};
  // 0xFF in both bytes is WHITENESS, which needs no brush; the colour follows from the ROP alone,
  // gray 255.
  ASSERT_TRUE(FillBltRectangle(page.pdev(), nullptr, &rect, nullptr, nullptr, 0xFFFF, true));
  // A hatch over a transparent background: ROP pair 0xAAF0.
  RealizedPattern hatch(HS_DIAGCROSS, 0, 0x000000, 0xFFFFFF);
  ASSERT_TRUE(FillBltRectangle(page.pdev(), nullptr, &rect, ddi::get(hatch.brush), nullptr, 0xF0F0, true));
  const std::vector<std::string> lines = page.Lines();
  EXPECT_TRUE(Has(lines, "SetBrushSource GrayLevel=255")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "SetROP ROP3=240"));
  // The hatch goes out as a 16 x 16 bitmap, although the surface it was realized from is 8 x 8;
  // the plain pattern in the next test keeps its 8 x 8 source.
  EXPECT_TRUE(Has(lines, "BeginRastPattern ColorMapping=1 ColorDepth=0 SourceWidth=16 SourceHeight=16"))
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "SetBrushSource PatternSelectID=0"));
  EXPECT_EQ(Count(lines, "Rectangle BoundingBox=(10,10,90,40)"), 2u);
}

TEST(BltFills, MonochromePatternsAndTheirTransparentBackground) {
  Page page("patterns.pxl");
  const RECTL rect{0, 0, 20, 20};
  // The low byte 0x0D, R2_COPYPEN, becomes 0xF0 and paints the pattern; the high byte 0x0B,
  // R2_NOP, becomes 0xAA and leaves the destination as it is.
  const WORD transparent = MixToRop3(0x0B0D);
  ASSERT_EQ(transparent, 0xAAF0);
  // All bits set, drawn transparent: nothing to paint.
  RealizedPattern allSet(HS_DDI_MAX, 0xFF, 0x000000, 0x00FF00);
  // Set bits are background, so nothing visible remains. The call still succeeds and selects a
  // null brush.
  ASSERT_EQ(SelectPaintSource(page.pdev(), kSelectBrush, nullptr, ddi::get(allSet.brush), &transparent), 1);
  // A white foreground drawn transparent goes out as 254.
  RealizedPattern whiteLines(HS_DDI_MAX, 0x0F, 0xFFFFFF, 0x000000);
  ASSERT_EQ(SelectPaintSource(page.pdev(), kSelectBrush, nullptr, ddi::get(whiteLines.brush), &transparent), 1);
  // A pen keeps only the pen ROPs.
  const WORD copy = 0xCCCC;
  ddi::BrushPtr solid = ddi::make_solid_brush(0x00FF00, RGB(0, 255, 0));
  // 0xCC is not a pen ROP, so the last ROP in the stream must still be 240, which is 0xF0.
  ASSERT_EQ(SelectPaintSource(page.pdev(), kSelectPen, nullptr, ddi::get(solid), &copy), 1);
  const std::vector<std::string> lines = page.Lines();
  EXPECT_TRUE(Has(lines, "SetBrushSource NullBrush")) << ::testing::PrintToString(lines);
  // The background entry goes out as white even though the pattern's own is black, since white is
  // what the transparent mode leaves out. A white foreground would vanish with it, hence 254.
  EXPECT_TRUE(Has(lines, "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[6]{254,254,254,255,255,255}"))
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "SetPatternTxMode TxMode=1"));
  // 8 x 8 at 600 dpi with patterns at 300 dpi: 16 x 16 dots.
  EXPECT_TRUE(Has(lines, "BeginRastPattern ColorMapping=1 ColorDepth=0 SourceWidth=8 SourceHeight=8 "
                         "DestinationSize=(16,16)"))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "SetPenSource RGBColor=ubyte_array[3]{0,255,0}");
  // Searching from the end finds the ROP in force when the test finishes. The check against rend
  // comes before the iterator is read.
  const auto lastRop = std::find_if(lines.rbegin(), lines.rend(),
                                    [](const std::string& l) { return l.rfind("SetROP", 0) == 0; });
  ASSERT_NE(lastRop, lines.rend());
  EXPECT_EQ(*lastRop, "SetROP ROP3=240");
}

TEST(BltFills, AFillReportsItsFailedWrite) {
  Page page("fill-fails.pxl");
  page.Bytes();
  OutputSetMode(page.channel(), OUTPUT_CLOSED);  // every write fails now
  const RECTL rect{0, 0, 5, 5};
  // 0x0000 is BLACKNESS and needs no brush, so the missing brush cannot be the cause of the
  // failure.
  EXPECT_FALSE(FillBltRectangle(page.pdev(), nullptr, &rect, nullptr, nullptr, 0x0000, true));
}

}  // namespace
