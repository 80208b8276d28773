// The engine's objects as a driver sees them: clip rectangles in each
// direction, path records with their flags, glyph runs, fonts of real font
// files, colour translation, transforms, brush realization and the text and
// glyph-set services.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gdi/ddi-objects.h"
#include "win/ddi.h"
#include "win/errors.h"
#include "win/gdi-fonts.h"
#include "win/modules.h"
#include "win/text.h"

namespace ddi = kemaro::platform::ddi;

// Records compare by their fields (found by argument lookup, so beside the
// records' own global names).
bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool operator==(const POINTFIX& a, const POINTFIX& b) { return a.x == b.x && a.y == b.y; }
namespace {

// Enumerates a clip with a buffer of `room` rectangles at a time.
std::vector<RECTL> enumerate(CLIPOBJ* pco, ULONG direction, ULONG room, ULONG* count = nullptr) {
  // The start call counts the rectangles up to the limit of 100, far above what these tests build,
  // so the count is exact here.
  const ULONG n = CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, direction, 100);
  if (count) *count = n;
  // An ENUMRECTS is a count followed by its rectangles. Room for 1 gives 4 + 16 = 20 bytes, and
  // the byte size passed to the enumeration tells the engine how many fit.
  std::vector<BYTE> buffer(sizeof(ULONG) + room * sizeof(RECTL));
  auto* e = reinterpret_cast<ENUMRECTS*>(buffer.data());
  std::vector<RECTL> out;
  bool more = true;
  // The guard ends the loop after 100 calls, so an enumeration that keeps promising more fails a
  // comparison instead of hanging the test.
  for (int guard = 0; more && guard < 100; ++guard) {
    more = CLIPOBJ_bEnum(pco, static_cast<ULONG>(buffer.size()), reinterpret_cast<ULONG*>(e));
    // The last batch arrives together with a FALSE answer, so the rectangles are taken before the
    // loop looks at it.
    out.insert(out.end(), e->arcl, e->arcl + e->c);
  }
  return out;
}

// Two bands: a band of two rectangles over a band of one.
//   A A . B B      y 0..2
//   C C C C .      y 2..3
TEST(ClipObject, EnumeratesRectanglesInEveryDirection) {
  const RECTL a{0, 0, 2, 2}, b{3, 0, 5, 2}, c{0, 2, 4, 3};
  // Given overlapping and out of order, the union comes back as bands.
  ddi::ClipPtr clip = ddi::make_clip({c, b, RECTL{0, 0, 1, 1}, a});
  CLIPOBJ* pco = ddi::get(clip);
  // Three rectangles are more than one, hence complex, yet few enough for the four-rectangle
  // class. The small square at the origin lies within a and adds nothing.
  EXPECT_EQ(pco->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(pco->iFComplexity, FC_RECT4);
  EXPECT_EQ(pco->iMode, TC_RECTANGLES);
  // The inner parentheses keep the commas of the braced rectangle from splitting the macro's
  // argument.
  EXPECT_TRUE((pco->rclBounds == RECTL{0, 0, 5, 3}));
  struct Case {
    const char* name;
    ULONG direction;
    std::vector<RECTL> want;
  };
  // The horizontal half of a direction orders rectangles within a band, the vertical half orders
  // the bands. Right up therefore takes the lower band first, c, and then a and b from left to
  // right.
  const Case cases[] = {{"right down", CD_RIGHTDOWN, {a, b, c}}, {"left down", CD_LEFTDOWN, {b, a, c}},
                        {"right up", CD_RIGHTUP, {c, a, b}},     {"left up", CD_LEFTUP, {c, b, a}},
                        {"any", CD_ANY, {a, b, c}}};
  for (const Case& k : cases) {
    // Room for 1 needs three calls, room for 2 splits the list as 2 and 1, and room for 8 takes it
    // in one call. The order must not depend on that split.
    for (ULONG room : {1u, 2u, 8u}) {
      SCOPED_TRACE(testing::Message() << k.name << " room " << room);
      ULONG count = 0;
      const std::vector<RECTL> got = enumerate(pco, k.direction, room, &count);
      EXPECT_EQ(count, 3u);
      ASSERT_EQ(got.size(), k.want.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == k.want[i]) << i;
    }
  }
  // More rectangles than the limit: the count is not given.
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 2), 0xFFFFFFFFu);
}

// Complexity is judged on the merged region, not on the number of rectangles passed in: two that
// join count as one.
TEST(ClipObject, ComplexityFollowsTheRegion) {
  struct Case {
    const char* name;
    std::vector<RECTL> rects;
    BYTE complexity;
    BYTE shape;
    size_t count;
  };
  // The empty case has equal left and right edges, so it covers nothing: it still reports the
  // single-rectangle class but enumerates none. Five separate squares pass the limit of four and
  // fall into the general class.
  const Case cases[] = {
      {"one rectangle", {{1, 1, 5, 5}}, DC_RECT, FC_RECT, 1},
      {"two touching rectangles of one band join", {{0, 0, 2, 2}, {2, 0, 4, 2}}, DC_RECT, FC_RECT, 1},
      {"equal bands join", {{0, 0, 4, 1}, {0, 1, 4, 2}}, DC_RECT, FC_RECT, 1},
      {"empty", {{3, 3, 3, 9}}, DC_RECT, FC_RECT, 0},
      {"five apart", {{0, 0, 1, 1}, {2, 0, 3, 1}, {4, 0, 5, 1}, {6, 0, 7, 1}, {8, 0, 9, 1}}, DC_COMPLEX, FC_COMPLEX, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddi::ClipPtr clip = ddi::make_clip(c.rects);
    EXPECT_EQ(ddi::get(clip)->iDComplexity, c.complexity);
    EXPECT_EQ(ddi::get(clip)->iFComplexity, c.shape);
    EXPECT_EQ(enumerate(ddi::get(clip), CD_ANY, 4).size(), c.count);
  }
  // A trivial clip means that no clipping is needed, but a driver that enumerates it anyway still
  // gets its bounds as one rectangle.
  ddi::ClipPtr trivial = ddi::make_trivial_clip(RECTL{0, 0, 100, 50});
  EXPECT_EQ(ddi::get(trivial)->iDComplexity, DC_TRIVIAL);
  const std::vector<RECTL> whole = enumerate(ddi::get(trivial), CD_ANY, 4);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_TRUE((whole[0] == RECTL{0, 0, 100, 50}));
}

TEST(ClipObject, RefusesRecordsItDidNotMake) {
  // A driver can pass a public record that has no engine object behind it. The services must
  // answer with their failure values and not read engine data around it.
  CLIPOBJ foreign{};
  foreign.iDComplexity = DC_COMPLEX;
  EXPECT_EQ(CLIPOBJ_cEnumStart(&foreign, TRUE, CT_RECTANGLES, CD_ANY, 10), 0xFFFFFFFFu);
  ENUMRECTS e{};
  EXPECT_FALSE(CLIPOBJ_bEnum(&foreign, sizeof(e), reinterpret_cast<ULONG*>(&e)));
  EXPECT_EQ(CLIPOBJ_ppoGetPath(&foreign), nullptr);
  // A clip from EngCreateClip is the driver's to keep, and the driver gives it back with
  // EngDeleteClip.
  CLIPOBJ* made = EngCreateClip();
  ASSERT_NE(made, nullptr);
  EngDeleteClip(made);
}

// One PATHDATA copied out. The points are copied too, because the enumeration lends a pointer and
// several records are compared after it has moved on.
struct Record {
  FLONG flags;
  std::vector<POINTFIX> points;
};

// Starts the enumeration afresh, so calling it twice on one path gives the same records twice.
std::vector<Record> records(PATHOBJ* ppo) {
  std::vector<Record> out;
  PATHOBJ_vEnumStart(ppo);
  // Zeroed so that a call which fills in nothing leaves a count of 0 and adds no record.
  PATHDATA pd{};
  bool more = true;
  for (int guard = 0; more && guard < 100; ++guard) {
    // A FALSE answer can still carry the final record, so the count decides whether something is
    // stored and the answer decides whether to go on.
    more = PATHOBJ_bEnum(ppo, &pd);
    if (pd.count) out.push_back(Record{pd.flags, {pd.pptfx, pd.pptfx + pd.count}});
  }
  return out;
}

// Whole pixels to 28.4 fixed point, 16 units to the pixel: fx(10, 0) is (160, 0).
POINTFIX fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }


// A closed figure of lines then curves then lines, and an open polyline:
// one record per run of one kind, the begin and end flags on the first and
// last records of each figure.
TEST(PathObject, RecordsCarryTheirFigureFlags) {
  // A segment flagged true holds Bezier points in threes, one flagged false holds line ends. The
  // last line ends at raw (8, 8), half a pixel each way, which keeps the path from counting as all
  // integers.
  ddi::PathFigure mixed;
  mixed.start = fx(0, 0);
  mixed.closed = true;
  mixed.reset_style = true;
  mixed.segments = {{false, {fx(10, 0)}}, {false, {fx(10, 10)}}, {true, {fx(8, 12), fx(2, 12), fx(0, 10)}},
                    {false, {POINTFIX{8, 8}}}};
  ddi::PathFigure open = ddi::polygon_figure({fx(20, 20), fx(30, 20), fx(30, 30)}, false);
  ddi::PathPtr path = ddi::make_path({mixed, open});
  PATHOBJ* ppo = ddi::get(path);
  EXPECT_EQ(ppo->fl & PO_BEZIERS, PO_BEZIERS);
  EXPECT_EQ(ppo->fl & PO_ALL_INTEGERS, 0u);  // (0.5, 0.5) is not whole
  // Two lines, one Bezier, one line, then the two lines of the open figure make 6. The line that
  // closes the first figure is implied by its flag and not counted.
  EXPECT_EQ(ppo->cCurves, 2u + 1u + 1u + 2u);

  const std::vector<Record> got = records(ppo);
  // The start point belongs to the first record, so two lines give three points. Later records of
  // a figure continue from the last point before them: the Bezier record lists three points and
  // begins at (10, 10). The style reset appears on the first record of the figure that asked for
  // it and nowhere else.
  const std::vector<Record> want = {
      {PD_BEGINSUBPATH | PD_RESETSTYLE, {fx(0, 0), fx(10, 0), fx(10, 10)}},
      {PD_BEZIERS, {fx(8, 12), fx(2, 12), fx(0, 10)}},
      {PD_ENDSUBPATH | PD_CLOSEFIGURE, {POINTFIX{8, 8}}},
      {PD_BEGINSUBPATH | PD_ENDSUBPATH, {fx(20, 20), fx(30, 20), fx(30, 30)}},
  };
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].flags, want[i].flags);
    EXPECT_TRUE(got[i].points == want[i].points);
  }
  // Bounds are in 28.4 like the points, so the far corner at pixel 30 is 480. They span both
  // figures.
  RECTFX bounds{};
  PATHOBJ_vGetBounds(ppo, &bounds);
  EXPECT_EQ(bounds.xLeft, 0);
  EXPECT_EQ(bounds.yTop, 0);
  EXPECT_EQ(bounds.xRight, 30 * 16);
  EXPECT_EQ(bounds.yBottom, 30 * 16);
  // A second enumeration starts again.
  EXPECT_EQ(records(ppo).size(), want.size());
}

TEST(PathObject, EllipseAndIntegerEnumeration) {
  // The box is in 28.4 and measures 10 by 20 pixels. The ellipse flag is passed by the caller,
  // while the Bezier flag comes from the figure's own segments.
  ddi::PathPtr ellipse = ddi::make_path({ddi::ellipse_figure(RECTFX{0, 0, 160, 320})}, PO_ELLIPSE);
  PATHOBJ* ppo = ddi::get(ellipse);
  EXPECT_EQ(ppo->fl & (PO_ELLIPSE | PO_BEZIERS), PO_ELLIPSE | PO_BEZIERS);
  RECTFX b{};
  PATHOBJ_vGetBounds(ppo, &b);
  EXPECT_EQ(b.xLeft, 0);
  EXPECT_EQ(b.yTop, 0);
  EXPECT_EQ(b.xRight, 160);
  EXPECT_EQ(b.yBottom, 320);
  const std::vector<Record> r = records(ppo);
  ASSERT_EQ(r.size(), 1u);
  // A figure made of one kind of segment fits in one record, which then carries the begin, end and
  // close flags together.
  EXPECT_EQ(r[0].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE | PD_BEZIERS);
  // Four quarter arcs of three points each, plus the start point: 4 * 3 + 1 = 13. The last arc
  // ends on the start.
  EXPECT_EQ(r[0].points.size(), 13u);
  EXPECT_TRUE(r[0].points.front() == r[0].points.back());

  ddi::PathPtr square = ddi::make_path({ddi::rectangle_figure(RECTL{1, 2, 3, 4})});
  PATHOBJ* sq = ddi::get(square);
  EXPECT_EQ(sq->fl & PO_ALL_INTEGERS, PO_ALL_INTEGERS);
  // The driver sets this flag on the path itself before enumerating. The points then come as whole
  // pixels, (1, 2) in place of (16, 32), which loses nothing because the path is all integers.
  sq->fl |= PO_ENUM_AS_INTEGERS;
  const std::vector<Record> whole = records(sq);
  ASSERT_EQ(whole.size(), 1u);
  // Four corners from the top left, going right first. The start is not repeated, since the close
  // flag supplies the last side.
  const std::vector<POINTFIX> corners = {{1, 2}, {3, 2}, {3, 4}, {1, 4}};
  EXPECT_TRUE(whole[0].points == corners);
}

// The clip as a path: one closed rectangle per clip rectangle, freed by the
// driver with EngDeletePath.
TEST(PathObject, ClipPathOutlinesEachRectangle) {
  // The gap between x = 2 and x = 4 keeps these apart. Touching rectangles of one band would join
  // and give a single figure.
  ddi::ClipPtr clip = ddi::make_clip({RECTL{0, 0, 2, 2}, RECTL{4, 0, 6, 2}});
  PATHOBJ* ppo = CLIPOBJ_ppoGetPath(ddi::get(clip));
  ASSERT_NE(ppo, nullptr);
  const std::vector<Record> r = records(ppo);
  ASSERT_EQ(r.size(), 2u);
  for (const Record& rec : r) {
    EXPECT_EQ(rec.flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    EXPECT_EQ(rec.points.size(), 4u);
  }
  // Corner 0 is the top left and corner 2 the opposite one, in 28.4 although the clip itself is in
  // whole pixels.
  EXPECT_TRUE(r[1].points[0] == fx(4, 0));
  EXPECT_TRUE(r[1].points[2] == fx(6, 2));
  EngDeletePath(ppo);
}

TEST(XformObject, KindsAndApplication) {
  struct Case {
    const char* name;
    XFORML m;
    ULONG kind;
  };
  // The kind is the simplest one that describes the matrix. A mirrored scale with an offset is
  // still a scale, and nonzero off-diagonal terms make it general.
  const Case kinds[] = {{"identity", {1, 0, 0, 1, 0, 0}, GX_IDENTITY},
                        {"offset", {1, 0, 0, 1, 5, 0}, GX_OFFSET},
                        {"scale", {2, 0, 0, -3, 1, 1}, GX_SCALE},
                        {"rotation", {0, 1, -1, 0, 0, 0}, GX_GENERAL}};
  for (const Case& c : kinds) {
    SCOPED_TRACE(c.name);
    ddi::XformPtr x = ddi::make_xform(c.m);
    XFORML got{};
    EXPECT_EQ(XFORMOBJ_iGetXform(ddi::get(x), &got), c.kind);
    EXPECT_EQ(got.eM11, c.m.eM11);
  }
  // x' = x * m11 + y * m21 + dx, y' = x * m12 + y * m22 + dy.
  ddi::XformPtr x = ddi::make_xform(XFORML{2, 0.5f, 0, 3, 10, 20});
  // (1, 2) goes to x = 2 + 10 = 12 and y = 0.5 + 6 + 20 = 26.5. (-4, 0) goes to x = -8 + 10 = 2
  // and y = -2 + 20 = 18.
  POINTL in[2] = {{1, 2}, {-4, 0}};
  POINTL out[2];
  ASSERT_TRUE(XFORMOBJ_bApplyXform(ddi::get(x), XF_LTOL, 2, in, out));
  EXPECT_EQ(out[0].x, 12);
  EXPECT_EQ(out[0].y, 27);  // 0.5 + 6 + 20 rounds up
  EXPECT_EQ(out[1].x, 2);
  EXPECT_EQ(out[1].y, 18);
  POINTFIX f[1];
  // Fixed-point output keeps the half that whole-pixel output rounds away: 26.5 * 16 = 424.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(ddi::get(x), XF_LTOFX, 1, in, f));
  EXPECT_EQ(f[0].x, 12 * 16);
  EXPECT_EQ(f[0].y, 424);  // 26.5 in 28.4
  POINTL back[1];
  // The inverse starts from the fixed-point result, which holds (12, 26.5) exactly, and so returns
  // to (1, 2) without a rounding error.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(ddi::get(x), XF_INV_FXTOL, 1, f, back));
  EXPECT_EQ(back[0].x, 1);
  EXPECT_EQ(back[0].y, 2);
  // Input and output may be the same array, so both coordinates of a point have to be read before
  // either is overwritten.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(ddi::get(x), XF_INV_LTOL, 2, out, out));  // in place
  EXPECT_EQ(out[1].x, -4);
  // The second row is zero, so the determinant is 0 and no inverse exists. The call must report
  // failure.
  ddi::XformPtr flat = ddi::make_xform(XFORML{1, 0, 0, 0, 0, 0});
  EXPECT_FALSE(XFORMOBJ_bApplyXform(ddi::get(flat), XF_INV_LTOL, 1, in, out));
  XFORMOBJ foreign{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&foreign, nullptr), DDI_ERROR);
}

TEST(XlateObject, TranslatesBetweenPalettes) {
  // Palette entries keep red in the low byte. A BGR pixel has red in its high byte and an RGB
  // pixel has it in the low byte, so converting between those two swaps the outer bytes.
  const ddi::PaletteDesc indexed{PAL_INDEXED, {0x0000FF /* red */, 0x00FF00, 0xFF0000 /* blue */, 0xFFFFFF}};
  const ddi::PaletteDesc bgr{PAL_BGR, {}};
  const ddi::PaletteDesc rgb{PAL_RGB, {}};
  const ddi::PaletteDesc b555{PAL_BITFIELDS, {}, 0x7C00, 0x03E0, 0x001F};
  struct Case {
    const char* name;
    // References, so the palettes above must outlive the table of cases.
    const ddi::PaletteDesc& from;
    const ddi::PaletteDesc& to;
    ULONG in, out;
    FLONG flags;
  };
  // An indexed source is looked up in a table and other sources are computed. 0x10F010 is no
  // palette entry, so the closest, green at index 1, is chosen. Five bits widen to the full range:
  // 31 becomes 255, not 248. Equal palettes pass the value through untouched, top byte included.
  const Case cases[] = {
      {"index to BGR", indexed, bgr, 0, 0xFF0000, XO_TABLE},
      {"index to RGB", indexed, rgb, 2, 0xFF0000, XO_TABLE},
      {"BGR to index, nearest", bgr, indexed, 0x10F010, 1, 0},
      {"BGR to RGB swaps", bgr, rgb, 0x123456, 0x563412, 0},
      {"BGR to 5-5-5", bgr, b555, 0xFF0000, 0x7C00, 0},
      {"5-5-5 to BGR widens", b555, bgr, 0x001F, 0x0000FF, 0},
      {"same palette", bgr, bgr, 0xFF000000, 0xFF000000, XO_TRIVIAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddi::XlatePtr x = ddi::make_xlate(c.from, c.to);
    // Other flags may be set as well, so the comparison is limited to these two.
    EXPECT_EQ(ddi::get(x)->flXlate & (XO_TABLE | XO_TRIVIAL), c.flags);
    EXPECT_EQ(XLATEOBJ_iXlate(ddi::get(x), c.in), c.out);
  }
  ddi::XlatePtr x = ddi::make_xlate(indexed, bgr);
  ULONG pal[8] = {};
  // The return value is the number of entries written: 4 when there is room for 8, and 2 when
  // there is room for 2.
  EXPECT_EQ(XLATEOBJ_cGetPalette(ddi::get(x), XO_SRCPALETTE, 8, pal), 4u);
  EXPECT_EQ(pal[2], 0xFF0000u);  // red in the low byte: blue here
  EXPECT_EQ(XLATEOBJ_cGetPalette(ddi::get(x), XO_SRCPALETTE, 2, pal), 2u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(ddi::get(x), XO_DESTPALETTE, 8, pal), 0u);  // not indexed
  // The masks come in the order red, green, blue, and a BGR palette has them although it was
  // described without any.
  EXPECT_EQ(XLATEOBJ_cGetPalette(ddi::get(x), XO_DESTBITFIELDS, 3, pal), 3u);
  EXPECT_EQ(pal[0], 0xFF0000u);
  EXPECT_EQ(pal[2], 0x0000FFu);
  EXPECT_EQ(XLATEOBJ_iXlate(ddi::get(x), 4), 0xFFFFFFFFu);  // past the table
  // No translation object means no translation: the value comes back as it went in.
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 77), 77u);
  EXPECT_NE(XLATEOBJ_piVector(ddi::get(x)), nullptr);
}

TEST(EngCreatePalette, ModesAndRefusals) {
  ULONG colours[2] = {0x000000, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  ASSERT_NE(indexed, nullptr);
  ASSERT_NE(bgr, nullptr);
  ASSERT_NE(fields, nullptr);
  ddi::PaletteDesc p;
  // Copies the description behind the handle into p, so the test can see what the creation call
  // stored.
  ASSERT_TRUE(ddi::palette_of(fields, p));
  EXPECT_EQ(p.mode, PAL_BITFIELDS);
  // The full red field of a 5-6-5 pixel widens to 255. This colour has red in the high byte,
  // unlike the palette entries, where red is low.
  EXPECT_EQ(ddi::palette_colour(p, 0xF800), 0xFF0000u);
  ULONG mode = 0, out[4] = {};
  EXPECT_EQ(EngQueryPalette(indexed, &mode, 4, out), 2u);
  EXPECT_EQ(mode, PAL_INDEXED);
  EXPECT_EQ(out[1], 0xFFFFFFu);
  struct Refused {
    const char* name;
    ULONG mode, count;
    ULONG* colours;
    FLONG r, g, b;
  };
  // 0xFF00 and 0x0FF0 share the bits 0x0F00. The mask 0xF0F0 overlaps neither of its companions,
  // so the gap in the middle of it is the sole ground for refusal.
  const Refused refused[] = {{"indexed without colours", PAL_INDEXED, 0, nullptr, 0, 0, 0},
                             {"overlapping masks", PAL_BITFIELDS, 0, nullptr, 0xFF00, 0x0FF0, 0x000F},
                             {"broken mask", PAL_BITFIELDS, 0, nullptr, 0xF0F0, 0x0F00, 0x000F},
                             {"unknown mode", 0x40, 0, nullptr, 0, 0, 0}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    // Cleared before each call so that an error left by the previous case cannot pass for this
    // one.
    SetLastError(0);
    EXPECT_EQ(EngCreatePalette(r.mode, r.count, r.colours, r.r, r.g, r.b), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_TRUE(EngDeletePalette(indexed));
  // The first deletion ended the handle, so a second one has to fail and not release the palette
  // again.
  EXPECT_FALSE(EngDeletePalette(indexed));
  EXPECT_TRUE(EngDeletePalette(bgr));
  EXPECT_TRUE(EngDeletePalette(fields));
}

// ---- brushes ----------------------------------------------------------------
struct Realizer {
  // The driver entry is a plain function pointer with no context argument, so what it saw and how
  // it should answer live in statics. The test sets the ones it relies on before using a brush.
  static inline int calls = 0;
  static inline ULONG hatch = 0;
  static inline BOOL answer = TRUE;
  static BOOL realize(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ*, ULONG iHatch) {
    // Counted before the answer is looked at, so refused attempts show up in the count as well.
    ++calls;
    hatch = iHatch;
    if (!answer) return FALSE;
    // A driver asking for its brush while realizing it gets none.
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(pbo), nullptr);
    // Twelve bytes hold three ULONGs, of which two are filled in. The memory belongs to the brush,
    // and the pointer later returned to the driver is this one.
    auto* r = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 12));
    if (!r) return FALSE;
    r[0] = 0xB00B;
    // Storing the pattern's width shows later that the pattern surface reached the driver: the
    // bitmap is 8 wide.
    r[1] = static_cast<ULONG>(pattern->sizlBitmap.cx);
    return TRUE;
  }
};

TEST(BrushObject, PatternBrushIsRealizedByTheDriverOnce) {
  // The table has the one entry this test needs. The engine finds the function by its index and
  // calls it with its real signature, so the casts merely fit it into the table's generic pointer
  // type.
  DRVFN fns[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(reinterpret_cast<void*>(&Realizer::realize))}};
  HDEV hdev = ddi::create_device(fns, 1);
  HSURF ph = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* pattern = EngLockSurface(ph);

  Realizer::calls = 0;
  Realizer::answer = TRUE;
  // Making the brush does not call the driver. Realization waits until the brush is first asked
  // for below.
  ddi::BrushPtr brush = ddi::make_pattern_brush(hdev, nullptr, pattern, nullptr, nullptr, HS_CROSS);
  // All bits set is no colour: it tells the driver that the brush is not solid and has to be
  // realized.
  EXPECT_EQ(ddi::get(brush)->iSolidColor, 0xFFFFFFFFu);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(ddi::get(brush)), 0xFFFFFFFFu);
  auto* r = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(ddi::get(brush)));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0], 0xB00Bu);
  EXPECT_EQ(r[1], 8u);
  EXPECT_EQ(Realizer::hatch, static_cast<ULONG>(HS_CROSS));
  // The second request returns the stored realization, which is why the count stays at 1.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(ddi::get(brush)), r);
  EXPECT_EQ(Realizer::calls, 1);

  Realizer::answer = FALSE;
  ddi::BrushPtr refused = ddi::make_pattern_brush(hdev, nullptr, pattern, nullptr, nullptr, HS_DDI_MAX);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(ddi::get(refused)), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(ddi::get(refused)), nullptr);
  // One call for the first brush and one for this one. The refusal is remembered, so asking twice
  // does not bother the driver twice.
  EXPECT_EQ(Realizer::calls, 2);

  // A solid brush is fully described by its colour, so there is nothing to realize and the request
  // gives null.
  ddi::BrushPtr solid = ddi::make_solid_brush(0x00A0B0C0, RGB(0xC0, 0xB0, 0xA0));
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(ddi::get(solid)), nullptr);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(ddi::get(solid)), RGB(0xC0, 0xB0, 0xA0));
  BRUSHOBJ foreign{};
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&foreign, 8), nullptr);

  EngDeleteSurface(ph);
  ddi::delete_device(hdev);
}

// ---- fonts and strings -----------------------------------------------------------
std::string font_file(const char* family, const char* style) {
  FcInit();
  FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, FC_STYLE, FcTypeString, style,
                                      nullptr);
  // Fontconfig needs both substitutions, configuration first and defaults second, before it can
  // match a pattern properly.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  FcChar8* file = nullptr;
  // The match is the closest installed font, so a missing family yields some other font's path
  // rather than an empty one. The string belongs to the match and is copied before that is
  // destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

// The offsets count bytes from the start of the record, so the pointer is stepped as bytes and
// then read as zero-terminated UTF-16.
std::u16string name_at(const IFIMETRICS* ifi, PTRDIFF offset) {
  return reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
}

TEST(FontObject, IfiMetricsComeFromTheFontsTables) {
  struct Case {
    const char* style;
    const char16_t* family;
    USHORT weight;
    USHORT selection;
    BYTE pitch;
  };
  // The regular bit stands for neither bold nor italic, so the three selections exclude one
  // another. An oblique face counts as italic.
  const Case cases[] = {{"Book", u"DejaVu Sans", 400, FM_SEL_REGULAR, VARIABLE_PITCH},
                        {"Bold", u"DejaVu Sans", 700, FM_SEL_BOLD, VARIABLE_PITCH},
                        {"Oblique", u"DejaVu Sans", 400, FM_SEL_ITALIC, VARIABLE_PITCH}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const std::string path = font_file("DejaVu Sans", c.style);
    ASSERT_FALSE(path.empty());
    ddi::FontPtr font = ddi::make_font({path, 0, 40});
    ASSERT_TRUE(font);
    IFIMETRICS* ifi = FONTOBJ_pifi(ddi::get(font));
    ASSERT_NE(ifi, nullptr);
    // The names are stored behind the fixed part, so the record must be longer than its structure.
    EXPECT_GT(ifi->cjThis, sizeof(IFIMETRICS));
    EXPECT_EQ(name_at(ifi, ifi->dpwszFamilyName), c.family);
    // Searching backwards from position 0 makes this a test for the beginning: the face name may
    // add a style after the family.
    EXPECT_EQ(name_at(ifi, ifi->dpwszFaceName).rfind(u"DejaVu Sans", 0), 0u);
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
    EXPECT_EQ(ifi->usWinWeight, c.weight);
    EXPECT_EQ(ifi->fsSelection & (FM_SEL_REGULAR | FM_SEL_BOLD | FM_SEL_ITALIC), c.selection);
    EXPECT_EQ(ifi->jWinPitchAndFamily & 3, c.pitch);
    EXPECT_EQ(ifi->jWinCharSet, ANSI_CHARSET);
    EXPECT_EQ(ifi->flInfo & FM_INFO_TECH_TRUETYPE, FM_INFO_TECH_TRUETYPE);
    EXPECT_GT(ifi->fwdWinAscender, 0);
    EXPECT_GT(ifi->fwdWinDescender, 0);
    // The Windows descender is a positive distance below the baseline, while this one is a signed
    // coordinate and so negative.
    EXPECT_LT(ifi->fwdMacDescender, 0);
    EXPECT_GT(ifi->rclFontBox.top, ifi->rclFontBox.bottom);  // notional space runs upwards
    EXPECT_EQ(ddi::get(font)->flFontType & FO_TYPE_TRUETYPE, FO_TYPE_TRUETYPE);
  }
  ddi::FontPtr mono = ddi::make_font({font_file("DejaVu Sans Mono", "Book"), 0, 40});
  ASSERT_TRUE(mono);
  EXPECT_EQ(FONTOBJ_pifi(ddi::get(mono))->jWinPitchAndFamily & 3, FIXED_PITCH);
  // A file that cannot be opened and a size of 0 both give an empty pointer, which callers have to
  // test before using the font.
  EXPECT_FALSE(ddi::make_font({"/nonexistent/font.ttf", 0, 40}));
  EXPECT_FALSE(ddi::make_font({font_file("DejaVu Sans", "Book"), 0, 0}));
}

TEST(FontObject, MapsTheRealFontFile) {
  const std::string path = font_file("DejaVu Sans", "Book");
  ddi::FontPtr font = ddi::make_font({path, 0, 30});
  ASSERT_TRUE(font);
  ULONG size = 0;
  const void* mapped = FONTOBJ_pvTrueTypeFontFile(ddi::get(font), &size);
  ASSERT_NE(mapped, nullptr);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(size, bytes.size());
  EXPECT_EQ(0, std::memcmp(mapped, bytes.data(), size));
  // The same file keeps its id across realizations; another file has another.
  ddi::FontPtr again = ddi::make_font({path, 0, 12});
  ddi::FontPtr bold = ddi::make_font({font_file("DejaVu Sans", "Bold"), 0, 30});
  // Two ids with different scope: iTTUniq follows the font file, so a driver can keep a downloaded
  // font across sizes, while iUniq differs for each of these realizations.
  EXPECT_EQ(ddi::get(again)->iTTUniq, ddi::get(font)->iTTUniq);
  EXPECT_NE(ddi::get(bold)->iTTUniq, ddi::get(font)->iTTUniq);
  EXPECT_NE(ddi::get(again)->iUniq, ddi::get(font)->iUniq);
}

// The notional-to-device transform takes the em square to the pixel size,
// y turned downwards, and turns with the escapement.
TEST(FontObject, TransformMapsNotionalUnitsToDevicePixels) {
  const std::string path = font_file("DejaVu Sans", "Book");
  struct Case {
    const char* name;
    double escapement;
    POINTL em_x, em_y;  // where (2048, 0) and (0, 2048) land
  };
  // At 100 pixels, 2048 units become 2048 * 100 / 2048 = 100, and up is negative in device space.
  // Escapement is in tenths of a degree, counterclockwise: at 900 the baseline runs up the page
  // and the glyph's up points left.
  const Case cases[] = {{"upright", 0, {100, 0}, {0, -100}}, {"turned left", 900, {0, -100}, {-100, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddi::FontRequest r{path, 0, 100};
    r.escapement = c.escapement;
    ddi::FontPtr font = ddi::make_font(r);
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(ddi::get(font));
    ASSERT_NE(xo, nullptr);
    POINTL in[2] = {{2048, 0}, {0, 2048}}, out[2];
    ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_LTOL, 2, in, out));
    EXPECT_EQ(out[0].x, c.em_x.x);
    EXPECT_EQ(out[0].y, c.em_x.y);
    EXPECT_EQ(out[1].x, c.em_y.x);
    EXPECT_EQ(out[1].y, c.em_y.y);
  }
}

// A glyph's advance is its step along the baseline, whichever way the
// baseline runs: a turned font steps as far as an upright one (text drawn
// with it would otherwise pile up on its first character).
TEST(FontObject, ATurnedFontAdvancesAsFarAlongItsBaseline) {
  const std::string path = font_file("DejaVu Sans", "Book");
  ddi::FontPtr upright = ddi::make_font({path, 0, 100});
  ASSERT_TRUE(upright);
  // The upright step is the yardstick for the turned fonts. It is in 28.4, like the advances
  // compared with it.
  const FIX step = ddi::font_advance(upright, ddi::font_glyph(upright, U'W'));
  ASSERT_GT(step, 0);
  // At 900 the baseline has no horizontal part and at 1800 it runs backwards, so an advance read
  // from x alone would be zero or negative. Half a right angle checks that both parts are
  // combined.
  for (double escapement : {450.0, 900.0, 1800.0, 2700.0}) {
    SCOPED_TRACE(escapement);
    ddi::FontRequest r{path, 0, 100};
    r.escapement = escapement;
    ddi::FontPtr turned = ddi::make_font(r);
    ASSERT_TRUE(turned);
    EXPECT_NEAR(ddi::font_advance(turned, ddi::font_glyph(turned, U'W')), step, 16) << "within a pixel";
  }
}

TEST(FontObject, GlyphBitsAndOutlines) {
  ddi::FontPtr font = ddi::make_font({font_file("DejaVu Sans", "Book"), 0, 64});
  ASSERT_TRUE(font);
  const HGLYPH l = ddi::font_glyph(font, U'l'), space = ddi::font_glyph(font, U' ');
  // Glyph 0 stands for a missing character, and the checks below would then measure its box.
  ASSERT_NE(l, 0u);
  HGLYPH hg = l;
  GLYPHDATA* gd = nullptr;
  // The engine lends a pointer to its own glyph data, and the return value counts the glyphs
  // delivered.
  ASSERT_EQ(FONTOBJ_cGetGlyphs(ddi::get(font), FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
  ASSERT_NE(gd, nullptr);
  const GLYPHBITS* gb = gd->gdf.pgb;
  // An 'l' stands on the baseline: its bitmap ends there and rises above it.
  EXPECT_LT(gb->ptlOrigin.y, -30);
  // The origin is the offset from the baseline point to the bitmap's top left, y downwards. Adding
  // the height gives the bottom edge, which lies exactly on the baseline.
  EXPECT_EQ(gb->ptlOrigin.y + gb->sizlBitmap.cy, 0);
  EXPECT_GT(gb->sizlBitmap.cy, 30);
  EXPECT_GT(gd->fxD, 0);
  EXPECT_EQ(gd->fxD, ddi::font_advance(font, l));
  // Its stem is solid ink: some row has set bits.
  const size_t row = (gb->sizlBitmap.cx + 7) / 8;
  // One bit per pixel with rows padded to whole bytes: a width of 9 would take (9 + 7) / 8 = 2
  // bytes.
  int ink = 0;
  for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
    for (size_t i = 0; i < row; ++i) ink += __builtin_popcount(gb->aj[y * row + i]);
  // On average more than three pixels are set in a row, which a hollow or nearly empty bitmap
  // would not reach.
  EXPECT_GT(ink, gb->sizlBitmap.cy * 3);

  hg = space;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(ddi::get(font), FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
  // A blank glyph still has a bitmap, one pixel wide and without ink, so a driver need not handle
  // a missing one.
  EXPECT_EQ(gd->gdf.pgb->sizlBitmap.cx, 1);
  EXPECT_EQ(gd->gdf.pgb->aj[0], 0);

  hg = ddi::font_glyph(font, U'o');
  // With this mode the union holds a path instead of bits, so ppo is the member to read.
  ASSERT_EQ(FONTOBJ_cGetGlyphs(ddi::get(font), FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
  const std::vector<Record> r = records(gd->gdf.ppo);
  int figures = 0;
  for (const Record& rec : r) figures += (rec.flags & PD_BEGINSUBPATH) ? 1 : 0;
  EXPECT_EQ(figures, 2);  // the outer and inner ring of an 'o'
  EXPECT_EQ(gd->gdf.ppo->fl & PO_BEZIERS, PO_BEZIERS);

  // A handle beyond the font's glyphs delivers nothing, and the count says so.
  hg = 0xFFFFFF;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(ddi::get(font), FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 0u);

  FD_GLYPHSET* set = FONTOBJ_pfdg(ddi::get(font));
  ASSERT_NE(set, nullptr);
  bool found = false;
  for (ULONG i = 0; i < set->cRuns; ++i) {
    const WCRUN& run = set->awcrun[i];
    // A run covers wcLow up to but not including wcLow + cGlyphs, and its handles are indexed by
    // the distance from wcLow.
    if (run.wcLow <= u'l' && u'l' < run.wcLow + run.cGlyphs) {
      EXPECT_EQ(run.phg[u'l' - run.wcLow], l);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  FONTINFO info{};
  FONTOBJ_vGetInfo(ddi::get(font), sizeof(info), &info);
  EXPECT_EQ(info.cjThis, sizeof(FONTINFO));
  // A driver sizes its buffers by this maximum, so it must cover at least the header and bits of
  // the 'l'. That bitmap is read again here, after later glyph requests on the same font.
  EXPECT_GE(info.cjMaxGlyph1, offsetof(GLYPHBITS, aj) + row * gb->sizlBitmap.cy);
}

// A string handed at once (pgp set) or in batches through STROBJ_bEnum.
TEST(StrObject, GlyphRunsComeInBatches) {
  ddi::FontPtr font = ddi::make_font({font_file("DejaVu Sans", "Book"), 0, 20});
  const std::u16string text = u"Hello";
  ddi::StrRequest request;
  request.text = text;
  LONG x = 10;
  for (char16_t ch : text) {
    request.glyphs.push_back(ddi::font_glyph(font, ch));
    // The positions are set by hand, 12 pixels apart and unrelated to the font's advances: 10, 22,
    // 34, 46, 58.
    request.positions.push_back(POINTL{x, 50});
    x += 12;
  }
  request.font = ddi::get(font);
  for (ULONG batch : {0u, 2u, 5u}) {
    SCOPED_TRACE(batch);
    request.batch = batch;
    ddi::StrPtr str = ddi::make_str(request);
    STROBJ* so = ddi::get(str);
    EXPECT_EQ(so->cGlyphs, 5u);
    EXPECT_EQ(std::u16string(so->pwszOrg), text);
    // The whole array is offered at once when no batch size is set or when the string fits in one
    // batch. Otherwise pgp is null and the driver has to enumerate.
    EXPECT_EQ(so->pgp != nullptr, batch == 0 || batch >= 5);
    STROBJ_vEnumStart(so);
    std::vector<ULONG> sizes;
    std::vector<GLYPHPOS> all;
    bool more = true;
    for (int guard = 0; more && guard < 10; ++guard) {
      ULONG n = 0;
      GLYPHPOS* gp = nullptr;
      more = STROBJ_bEnum(so, &n, &gp);
      sizes.push_back(n);
      // Copied out before the next call, which is free to reuse the batch's memory.
      all.insert(all.end(), gp, gp + n);
    }
    // Five glyphs in batches of 2 come as 2, 2 and 1. A string with pgp set can be enumerated as
    // well, and then comes as one batch of 5.
    EXPECT_EQ(sizes, (batch == 2 ? std::vector<ULONG>{2, 2, 1} : std::vector<ULONG>{5}));
    ASSERT_EQ(all.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(all[i].hg, request.glyphs[i]);
      EXPECT_EQ(all[i].ptl.x, 10 + 12 * static_cast<LONG>(i));
      ASSERT_NE(all[i].pgdf, nullptr);
      EXPECT_GT(all[i].pgdf->pgb->sizlBitmap.cy, 1);
    }
  }
  // Five glyphs with four positions do not match, so no string object is made.
  request.positions.pop_back();
  EXPECT_FALSE(ddi::make_str(request));
}

// ---- services -------------------------------------------------------------------
TEST(EngComputeGlyphSet, MapsEachCodeOfTheCodePageToItsCharacter) {
  // The arguments are a first code and a count: 0x20 + 0xE0 = 0x100, so the range ends with code
  // 0xFF.
  FD_GLYPHSET* set = EngComputeGlyphSet(1252, 0x20, 0xE0);
  ASSERT_NE(set, nullptr);
  // The handles are the code bytes themselves. The runs go by Unicode value, which differs for
  // some codes: 0x80 is found under U+20AC.
  EXPECT_EQ(set->flAccel, GS_8BIT_HANDLES);
  // Looks a character up as a driver would, by the run that covers it, and gives -1 where none
  // does. The signed result keeps that apart from a real handle.
  auto handle_of = [&](WCHAR wc) -> long {
    for (ULONG i = 0; i < set->cRuns; ++i) {
      const WCRUN& run = set->awcrun[i];
      if (run.wcLow <= wc && wc < run.wcLow + run.cGlyphs) return run.phg[wc - run.wcLow];
    }
    return -1;
  };
  EXPECT_EQ(handle_of(u'A'), 0x41);
  EXPECT_EQ(handle_of(u'\u20AC'), 0x80);  // the euro sign of code page 1252
  EXPECT_EQ(handle_of(u'\u00FF'), 0xFF);
  EXPECT_EQ(handle_of(u'\x1F'), -1);  // before the range
  ULONG total = 0;
  for (ULONG i = 0; i < set->cRuns; ++i) total += set->awcrun[i].cGlyphs;
  EXPECT_EQ(total, set->cGlyphsSupported);
  // Runs are ascending and do not touch (else they would be one).
  for (ULONG i = 1; i < set->cRuns; ++i)
    EXPECT_GT(set->awcrun[i].wcLow, set->awcrun[i - 1].wcLow + set->awcrun[i - 1].cGlyphs);
  // Freeing the set is left to the caller, with this one call for its runs and handles too.
  EngFreeMem(set);
  // An empty range has no characters to map and gives null rather than an empty set.
  EXPECT_EQ(EngComputeGlyphSet(1252, 0, 0), nullptr);
}

TEST(EngUnicodeToMultiByteN, ConvertsInTheAnsiCodePageWithinTheRoom) {
  char out[8] = {};
  // Starts at a value none of the calls should report, so a count that is never written shows up.
  ULONG written = 99;
  WCHAR text[] = u"Caf\u00E9 au lait";
  // Both sizes are in bytes: 4 characters are 8 bytes of input, and in this code page they become
  // 4 bytes of output.
  EngUnicodeToMultiByteN(out, 4, &written, text, 4 * sizeof(WCHAR));
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(std::string(out, 4), "Caf\xE9");
  // The input is longer than the room, so the conversion stops after 3 bytes and reports those.
  EngUnicodeToMultiByteN(out, 3, &written, text, sizeof(text));
  EXPECT_EQ(written, 3u);
  EngUnicodeToMultiByteN(out, 8, &written, text, 0);
  EXPECT_EQ(written, 0u);

  WCHAR back[8] = {};
  char bytes[] = "Caf\xE9";
  EngMultiByteToUnicodeN(back, sizeof(back), &written, bytes, 4);
  // The count is again in bytes, so 4 characters give 8.
  EXPECT_EQ(written, 4 * sizeof(WCHAR));
  EXPECT_EQ(std::u16string(back, 4), u"Caf\u00E9");
  // Room for 4 bytes holds two characters, and the rest of the input is dropped.
  EngMultiByteToUnicodeN(back, 2 * sizeof(WCHAR), &written, bytes, 4);
  EXPECT_EQ(written, 2 * sizeof(WCHAR));
}

TEST(EngServices, MemoryAndSemaphores) {
  auto* zeroed = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, 64, 0x6F726D6B));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0);
  EngFreeMem(zeroed);
  // A request for no bytes is refused with null.
  EXPECT_EQ(EngAllocMem(0, 0, 0), nullptr);
  HSEMAPHORE sem = EngCreateSemaphore();
  ASSERT_NE(sem, nullptr);
  EngAcquireSemaphore(sem);
  // The releases must match the acquisitions, two for two, before the semaphore is deleted.
  EngAcquireSemaphore(sem);  // its holder may take it again
  EngReleaseSemaphore(sem);
  EngReleaseSemaphore(sem);
  EngDeleteSemaphore(sem);
  // The driver's last error and the Win32 one are the same value: set through one interface, it is
  // read back through both.
  EngSetLastError(ERROR_BUSY);
  EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_BUSY));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(ansi, GetACP());
  EXPECT_EQ(oem, GetOEMCP());
}

}  // namespace

namespace {

TEST(EngFindResource, FindsARawResourceOfTheModule) {
  ULONG size = 0;
  // The returned pointer leads straight to the resource's bytes, read here as ULONGs: 16 bytes are
  // four of them.
  const auto* data = static_cast<const ULONG*>(EngFindResource(GetModuleHandleW(nullptr), 260, 256, &size));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(data[0], 0x10u);
  EXPECT_EQ(data[2], 2u);
  // Preset to a nonzero value, so the 0 checked below has to come from the failed lookup.
  size = 7;
  EXPECT_EQ(EngFindResource(GetModuleHandleW(nullptr), 261, 256, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

}  // namespace
