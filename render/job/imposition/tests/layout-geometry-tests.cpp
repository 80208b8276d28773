// The imposition geometry on A4 layouts at 600 dpi: where the printable
// corners of a logical page land on the sheet, which way the page's top
// points, the booklet page order and the splitting of booklets.
#include <gtest/gtest.h>

#include "imposition/layout-geometry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A4 in 1/10 mm: 210 x 297 mm with 4.2 mm margins all round.
constexpr WORD kWidth = 2100, kHeight = 2970, kMargin = 42;
constexpr float kDotsPerTenth = 600.0f / 254.0f;

LayoutRecord A4Layout(WORD nup, bool landscapePage = false, bool nupLandscape = false) {
  LayoutRecord layout{};
  LogicalPage& p = layout.page;
  // The paper as it lies; a landscape page is drawn on it turned.
  p.paperWidth = kWidth;
  p.paperHeight = kHeight;
  p.printableWidth = static_cast<WORD>(p.paperWidth - 2 * kMargin);
  p.printableHeight = static_cast<WORD>(p.paperHeight - 2 * kMargin);
  p.xOffset = p.yOffset = p.left = p.right = p.top = p.bottom = kMargin;
  OutputMedia& m = layout.media;
  m.width = kWidth;
  m.height = kHeight;
  m.printableWidth = kWidth - 2 * kMargin;
  m.printableHeight = kHeight - 2 * kMargin;
  m.xOffset = m.yOffset = m.left = m.right = m.top = m.bottom = kMargin;
  LayoutSettings* s = GetLayoutSettings(&layout);
  s->pageLandscape = landscapePage ? 1 : 0;
  s->nupCount = nup;
  switch (nup) {
    case 2: s->columns = 1, s->rows = 2, s->gridTurned = 1; break;
    case 4: s->columns = 2, s->rows = 2; break;
    case 6: s->columns = 2, s->rows = 3, s->gridTurned = 1; break;
    case 9: s->columns = 3, s->rows = 3; break;
    default: s->columns = s->rows = 1; break;
  }
  s->nupLandscape = nupLandscape ? 1 : 0;
  s->cellsTurned = s->nupLandscape ^ s->gridTurned;
  s->scale = 100;
  s->resolutionX = s->resolutionY = 600;
  s->read = 1;
  return layout;
}

struct Placement {
  float left, top, right, bottom;  // bounding box of the page's printable area on the sheet (dots)
  float upX, upY;                  // where the page's top points on the sheet (unit vector)
};

Placement Place(const PageTransform& t, const LayoutRecord& layout) {
  // The printable area of the page as the application draws it.
  const bool landscape = GetLayoutSettings(&layout)->pageLandscape != 0;
  const float w = (landscape ? layout.page.printableHeight : layout.page.printableWidth) * kDotsPerTenth;
  const float h = (landscape ? layout.page.printableWidth : layout.page.printableHeight) * kDotsPerTenth;
  std::vector<float> xs, ys;
  for (auto [x, y] : {std::pair{0.f, 0.f}, {w, 0.f}, {0.f, h}, {w, h}}) {
    float X = 0, Y = 0;
    MatrixApply(&t, x, y, &X, &Y);
    xs.push_back(X), ys.push_back(Y);
  }
  float ax = 0, ay = 0, bx = 0, by = 0;
  MatrixApply(&t, w / 2, h / 2, &ax, &ay);
  MatrixApply(&t, w / 2, 0, &bx, &by);
  const float len = std::hypot(bx - ax, by - ay);
  return {*std::min_element(xs.begin(), xs.end()), *std::min_element(ys.begin(), ys.end()),
          *std::max_element(xs.begin(), xs.end()), *std::max_element(ys.begin(), ys.end()), (bx - ax) / len,
          (by - ay) / len};
}

// The sheet in dots.
constexpr float kSheetW = kWidth * kDotsPerTenth, kSheetH = kHeight * kDotsPerTenth;

// Which region of the sheet a placement's centre lies in, as "column,row"
// of a grid of the sheet (y-down, row 0 at the top).
std::string Region(const Placement& p, int columns, int rows) {
  const float cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
  const int c = static_cast<int>(cx / (kSheetW / columns)), r = static_cast<int>(cy / (kSheetH / rows));
  return std::to_string(c) + "," + std::to_string(r);
}

std::string Up(const Placement& p) {
  if (p.upY < -0.99f) return "up";
  if (p.upY > 0.99f) return "down";
  if (p.upX < -0.99f) return "left";
  if (p.upX > 0.99f) return "right";
  return "skew";
}

TEST(ImpositionGeometry, OnePageFillsItsSheetAtItsPrintableOffset) {
  const LayoutRecord layout = A4Layout(1);
  PageTransform t{};
  ASSERT_EQ(LogicalPageTransform(&t, &layout, 0, 0), 0);
  const float offset = kMargin * kDotsPerTenth;
  EXPECT_FLOAT_EQ(t.m11, 1);
  EXPECT_FLOAT_EQ(t.m22, 1);
  EXPECT_FLOAT_EQ(t.m12, 0);
  EXPECT_FLOAT_EQ(t.m21, 0);
  EXPECT_NEAR(t.dx, offset, 0.01);
  EXPECT_NEAR(t.dy, offset, 0.01);
}

struct CellCase {
  const char* name;
  WORD nup;
  LONG order;
  bool landscapePage;
  bool nupLandscape;
  int columns, rows;  // the grid the expected regions are read in (as the sheet lies, portrait)
  std::vector<std::string> regions;  // of the pages 1, 2, ...
  const char* up;                    // where every page's top points
};

// Regions are "column,row" of the portrait sheet, row 0 at its top. A sheet
// of pages turned a quarter to the left is read turned a quarter to the
// right: its lower left corner is the reader's top left.
const CellCase kCellCases[] = {
    {"2-up portrait: page 1 on the reader's left", 2, 0, false, false, 1, 2, {"0,1", "0,0"}, "left"},
    {"2-up portrait, order 1: from the right", 2, 1, false, false, 1, 2, {"0,0", "0,1"}, "left"},
    {"2-up landscape pages: from the top", 2, 0, true, true, 1, 2, {"0,0", "0,1"}, "up"},
    {"4-up, order 0 as order 3", 4, 0, false, false, 2, 2, {"0,0", "1,0", "0,1", "1,1"}, "up"},
    {"4-up, across then down", 4, 3, false, false, 2, 2, {"0,0", "1,0", "0,1", "1,1"}, "up"},
    {"4-up, down then across", 4, 4, false, false, 2, 2, {"0,0", "0,1", "1,0", "1,1"}, "up"},
    {"4-up, right to left", 4, 5, false, false, 2, 2, {"1,0", "0,0", "1,1", "0,1"}, "up"},
    {"4-up, down from the right", 4, 6, false, false, 2, 2, {"1,0", "1,1", "0,0", "0,1"}, "up"},
    {"4-up landscape pages turned", 4, 3, true, true, 2, 2, {"0,1", "0,0", "1,1", "1,0"}, "left"},
    {"6-up: three across the turned sheet", 6, 3, false, false, 2, 3,
     {"0,2", "0,1", "0,0", "1,2", "1,1", "1,0"}, "left"},
    {"9-up", 9, 3, false, false, 3, 3, {"0,0", "1,0", "2,0", "0,1", "1,1", "2,1", "0,2", "1,2", "2,2"}, "up"},
    {"1-up landscape page on a portrait sheet", 1, 0, true, true, 1, 1, {"0,0"}, "left"},
};

TEST(ImpositionGeometry, PagesLandInTheirCellsTheRightWayUp) {
  for (const CellCase& c : kCellCases) {
    SCOPED_TRACE(c.name);
    LayoutRecord layout = A4Layout(c.nup, c.landscapePage, c.nupLandscape);
    GetLayoutSettings(&layout)->nupOrder = c.order;
    for (size_t page = 0; page < c.regions.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      PageTransform t{};
      ASSERT_EQ(LogicalPageTransform(&t, &layout, static_cast<int>(page), 0), 0);
      const Placement p = Place(t, layout);
      EXPECT_EQ(Region(p, c.columns, c.rows), c.regions[page]);
      EXPECT_EQ(Up(p), c.up);
      // Inside the sheet's printable area, and inside its cell.
      const float m = kMargin * kDotsPerTenth;
      EXPECT_GE(p.left, m - 0.5f);
      EXPECT_GE(p.top, m - 0.5f);
      EXPECT_LE(p.right, kSheetW - m + 0.5f);
      EXPECT_LE(p.bottom, kSheetH - m + 0.5f);
      RECTL cell{};
      ASSERT_EQ(CellRectangle(&layout, static_cast<int>(page), 0, &cell), 0);
      EXPECT_GE(p.left, cell.left - 1.0f);
      EXPECT_GE(p.top, cell.top - 1.0f);
      EXPECT_LE(p.right, cell.right + 1.0f);
      EXPECT_LE(p.bottom, cell.bottom + 1.0f);
    }
  }
}

TEST(ImpositionGeometry, TheFitScaleKeepsThePageWhole) {
  // Four A4 pages on an A4 sheet: half size, the printable area divided.
  const LayoutRecord layout = A4Layout(4);
  PageTransform t{};
  ASSERT_EQ(LogicalPageTransform(&t, &layout, 0, 0), 0);
  EXPECT_NEAR(t.m11, 0.5f, 0.001f);
  EXPECT_NEAR(t.m22, 0.5f, 0.001f);
  // Two pages: turned, scaled by the shorter of the two fits.
  const LayoutRecord two = A4Layout(2);
  ASSERT_EQ(LogicalPageTransform(&t, &two, 0, 0), 0);
  const float fit = std::min((kHeight - 2 * kMargin) / 2.0f / (kWidth - 2 * kMargin),
                             (kWidth - 2.0f * kMargin) / (kHeight - 2 * kMargin));
  EXPECT_NEAR(std::hypot(t.m11, t.m12), fit, 0.001f);
}

struct RotationCase {
  BYTE kind;
  bool landscapePage;
  const char* up;
};

TEST(ImpositionGeometry, AHalfTurnFollowsTheRotationKind) {
  const RotationCase cases[] = {
      {0, false, "up"},   {1, false, "up"},   {2, false, "down"}, {3, false, "down"},
      {0, true, "left"},  {1, true, "right"}, {2, true, "left"},  {3, true, "right"},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.landscapePage ? " landscape" : " portrait"));
    LayoutRecord layout = A4Layout(1, c.landscapePage, c.landscapePage);
    GetLayoutSettings(&layout)->rotationKind = c.kind;
    PageTransform t{};
    ASSERT_EQ(LogicalPageTransform(&t, &layout, 0, 0), 0);
    const Placement p = Place(t, layout);
    EXPECT_EQ(Up(p), c.up);
    EXPECT_GE(p.left, kMargin * kDotsPerTenth - 0.5f);
    EXPECT_LE(p.right, kSheetW - kMargin * kDotsPerTenth + 0.5f);
  }
}

TEST(ImpositionGeometry, BindingShiftMovesTheFrontLeftAndTheLongEdgeBackRight) {
  // 20 mm from the left edge on the front; the back face of a long-edge
  // duplex job keeps its margin from the right edge instead.
  LayoutRecord layout = A4Layout(1);
  LayoutSettings* s = GetLayoutSettings(&layout);
  s->shiftKind = 1;
  s->frontShift = 200;
  s->backShift = 200;
  s->duplexKind = 2;
  s->shrinkInsteadOfShift = 1;
  const float shift = 200 * kDotsPerTenth;
  PageTransform t{};
  ASSERT_EQ(LogicalPageTransform(&t, &layout, 0, 0), 0);
  Placement front = Place(t, layout);
  EXPECT_NEAR(front.left, shift, 1.0f);
  ASSERT_EQ(LogicalPageTransform(&t, &layout, 0, 1), 0);
  Placement back = Place(t, layout);
  EXPECT_NEAR(back.right, kSheetW - shift, 1.0f);
  EXPECT_NEAR(back.left, kMargin * kDotsPerTenth, 1.0f);
  // Simplex: every face is a front face.
  s->duplexKind = 0;
  ASSERT_EQ(LogicalPageTransform(&t, &layout, 0, 1), 0);
  EXPECT_NEAR(Place(t, layout).left, shift, 1.0f);
}

TEST(ImpositionGeometry, ScaleShrinksFromThePrintableCorner) {
  LayoutRecord layout = A4Layout(1);
  LayoutSettings* s = GetLayoutSettings(&layout);
  s->scalingOn = 1;
  s->scale = 50;
  PageTransform t{};
  ASSERT_EQ(LogicalPageTransform(&t, &layout, 0, 0), 0);
  const Placement p = Place(t, layout);
  const float m = kMargin * kDotsPerTenth;
  EXPECT_NEAR(p.left, m, 0.5f);
  EXPECT_NEAR(p.top, m, 0.5f);
  EXPECT_NEAR(p.right - p.left, (kWidth - 2 * kMargin) * kDotsPerTenth / 2, 0.5f);
}

TEST(ImpositionGeometry, CentredPagesSitInTheMiddleOfTheirCells) {
  // Alignment 4 centres the page in the free space of its cell, turned or
  // not.
  for (WORD nup : {2, 4, 6}) {
    SCOPED_TRACE(std::to_string(nup) + "-up");
    LayoutRecord layout = A4Layout(nup);
    GetLayoutSettings(&layout)->alignment = 4;
    for (int cell = 0; cell < nup; ++cell) {
      PageTransform t{};
      ASSERT_EQ(LogicalPageTransform(&t, &layout, cell, 0), 0);
      const Placement p = Place(t, layout);
      RECTL r{};
      ASSERT_EQ(CellRectangle(&layout, cell, 0, &r), 0);
      EXPECT_NEAR((p.left + p.right) / 2, (r.left + r.right) / 2.0f, 1.0f) << "cell " << cell;
      EXPECT_NEAR((p.top + p.bottom) / 2, (r.top + r.bottom) / 2.0f, 1.0f) << "cell " << cell;
    }
  }
}

TEST(ImpositionGeometry, OutOfRangeArgumentsAreRefused) {
  const LayoutRecord layout = A4Layout(4);
  PageTransform t{};
  EXPECT_EQ(LogicalPageTransform(&t, &layout, 32, 0), -1);
  EXPECT_EQ(LogicalPageTransform(&t, &layout, -1, 0), -1);
  EXPECT_EQ(LogicalPageTransform(&t, &layout, 0, 2), -1);
  EXPECT_EQ(LogicalPageTransform(nullptr, &layout, 0, 0), -1);
  CellGeometry g{};
  EXPECT_EQ(LayoutComputeCellTransform(&t, &g, 0, 1, nullptr), -1);
  EXPECT_EQ(LayoutComputeCellTransform(&t, &g, 1, 3, nullptr), -1);
}

TEST(ImpositionGeometry, PlacementStatesFollowOrderAndTurn) {
  struct Case {
    int n, order, turned, state;
  };
  const Case cases[] = {
      {1, 0, 0, 4}, {2, 0, 1, 1}, {2, 1, 1, 5}, {2, 0, 0, 5}, {2, 3, 0, 1}, {4, 3, 0, 4}, {4, 4, 0, 5},
      {4, 5, 0, 6}, {4, 6, 0, 7}, {8, 3, 1, 1}, {8, 4, 1, 0}, {8, 5, 1, 5}, {8, 6, 1, 4}, {4, 0, 0, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CellPlacementState(c.n, c.order, c.turned), c.state) << c.n << "-up order " << c.order;
  // State 4 puts the first cell in the top row of a y-up grid.
  int column = -1, row = -1;
  CellGridPosition(4, 2, 2, 0, &column, &row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 1);
}

TEST(ImpositionGeometry, BookletFacesCarryTheirPages) {
  struct Case {
    const char* name;
    int last;
    int binding;
    bool reverse;
    std::vector<std::pair<int, int>> faces;
  };
  const Case cases[] = {
      {"8 pages", 7, 1, false, {{3, 4}, {5, 2}, {1, 6}, {7, 0}}},
      {"8 pages reversed", 7, 1, true, {{7, 0}, {1, 6}, {5, 2}, {3, 4}}},
      {"5 pages", 4, 1, false, {{3, 4}, {-100, 2}, {1, -100}, {-100, 0}}},
      {"4 pages bound right", 3, 2, false, {{2, 1}, {0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int faces = BookletFaceCount(0, c.last, false);
    ASSERT_EQ(faces, static_cast<int>(c.faces.size()));
    for (int i = 0; i < faces; ++i) {
      EXPECT_EQ(BookletPageAt(0, c.last, i, c.binding, 0, c.reverse, false), c.faces[i].first) << "face " << i;
      EXPECT_EQ(BookletPageAt(0, c.last, i, c.binding, 1, c.reverse, false), c.faces[i].second) << "face " << i;
    }
  }
  // Every page of a booklet appears once.
  for (int last : {0, 3, 4, 7, 10, 15}) {
    std::vector<int> seen;
    const int faces = BookletFaceCount(0, last, false);
    for (int i = 0; i < faces; ++i)
      for (int h : {0, 1})
        if (int p = BookletPageAt(0, last, i, 1, h, false, false); p >= 0) seen.push_back(p);
    std::sort(seen.begin(), seen.end());
    std::vector<int> all(last + 1);
    for (int p = 0; p <= last; ++p) all[p] = p;
    EXPECT_EQ(seen, all) << last + 1 << " pages";
  }
}

TEST(ImpositionGeometry, BookletsSplitAndFill) {
  EXPECT_EQ(BookletIsFull(0, 7, 2, false), 1);
  EXPECT_EQ(BookletIsFull(0, 6, 2, false), 2);
  EXPECT_EQ(BookletIsFull(0, 5, 2, true), 1);
  EXPECT_EQ(BookletIsFull(0, 4, 2, true), 2);
  EXPECT_EQ(BookletIsFull(0, 100, 0, false), 2);
  // 20 pages, at most 2 sheets a booklet: 5 sheets in 3 booklets of 2, 2
  // and 1 sheets.
  BookletRange ranges[3]{};
  ASSERT_EQ(BookletSplit(20, false, 2, nullptr), 3);
  ASSERT_EQ(BookletSplit(20, false, 2, ranges), 3);
  EXPECT_EQ(ranges[0].first, 0);
  EXPECT_EQ(ranges[0].last, 7);
  EXPECT_EQ(ranges[1].first, 8);
  EXPECT_EQ(ranges[1].last, 15);
  EXPECT_EQ(ranges[2].first, 16);
  EXPECT_EQ(ranges[2].last, 19);
  ASSERT_EQ(BookletSplit(18, true, 2, ranges), 3);
  EXPECT_EQ(ranges[2].first, 0);
  EXPECT_EQ(ranges[0].first, 16);
  EXPECT_EQ(ranges[0].last, 17);
}

TEST(ImpositionGeometry, BookletHalvesSitSideBySideOnTheTurnedSheet) {
  // A portrait page on each half of an A4 sheet read turned: half 0 is the
  // reader's left (the sheet's lower half), half 1 the right.
  LayoutRecord layout = A4Layout(1);
  GetLayoutSettings(&layout)->binding = 1;
  for (int half : {0, 1}) {
    PageTransform t{};
    ASSERT_EQ(BookletPageTransform(&t, &layout, half, half), 0);
    const Placement p = Place(t, layout);
    EXPECT_EQ(Region(p, 1, 2), half == 0 ? "0,1" : "0,0") << "half " << half;
    EXPECT_EQ(Up(p), "left");
  }
  PageTransform t{};
  EXPECT_EQ(BookletPageTransform(&t, &layout, 2, 0), -1);
}

// Whether a page's images go out turned: the orientation the N-up order
// asks for against the one the page has on its sheet.
TEST(ImpositionGeometry, ImagesAreTurnedWhenTheOrderAsksForTheOtherOrientation) {
  struct Order { WORD order, paper; int wanted; } orders[] = {
      {0x0101, 9, 1}, {0x0202, 9, 1}, {0x0303, 9, 2}, {0x0404, 1, 2}, {0x0606, 9, 2}, {0x0606, 13, 2},
      {0x0606, 8, 1}, {0x0606, 12, 1}, {0x0606, 1, 0}, {0x0000, 9, 0}, {0x0505, 9, 0},
  };
  for (const Order& o : orders) EXPECT_EQ(RotationFromNupLayout(o.order, o.paper), o.wanted) << std::hex << o.order;

  Pdev* pdev = nullptr;
  std::vector<unsigned char> block(sizeof(Pdev), 0);
  pdev = reinterpret_cast<Pdev*>(block.data());
  struct Case { const char* name; WORD first, second, nup; LONG landscape; int turned; } cases[] = {
      {"portrait page, portrait order", 0x0101, 0, 1, 0, 0},
      {"portrait page, landscape order", 0x0303, 0, 1, 0, 1},
      {"landscape page, landscape order", 0x0303, 0, 1, 1, 0},
      {"2-up turns the page across the sheet", 0x0303, 0, 2, 0, 0},
      {"8-up as 2-up", 0x0101, 0, 8, 0, 1},
      {"the second order when the first asks nothing", 0, 0x0404, 4, 0, 1},
  };
  for (const Case& c : cases) {
    PageMediaRecord record{};
    record.landscape = c.landscape;
    record.paperCode = 9;
    record.nupCount = c.nup;
    record.nupOrders[0] = c.first;
    record.nupOrders[1] = c.second;
    EXPECT_EQ(NeedsPageRotation(pdev, &record), c.turned) << c.name;
  }
}

}  // namespace
