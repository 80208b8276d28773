// Path blocks made from the engine's PATHOBJs: their layout, copies that
// stay valid after the original is gone, and the comparison that keeps a
// clip path from being sent twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gdi/ddi-objects.h"
#include "paths/path-block.h"

namespace ddi = kemaro::platform::ddi;

namespace {

// A FIX has 4 fractional bits, so one device unit is 16: Fx(10, 8) is {160, 128}.
POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// dx moves the figure sideways only, so triangles with different dx give the same records and
// number of points and differ in x alone.
ddi::PathPtr Triangle(LONG dx) {
  return ddi::make_path({ddi::polygon_figure({Fx(dx, 0), Fx(dx + 10, 0), Fx(dx + 5, 8)}, true)});
}

TEST(PathBlock, HoldsTheRecordsThenThePoints) {
  ddi::PathFigure curve;
  curve.start = Fx(0, 0);
  curve.segments.push_back({false, {Fx(10, 0)}});
  curve.segments.push_back({true, {Fx(12, 2), Fx(12, 6), Fx(10, 8)}});
  curve.closed = true;
  ddi::PathPtr path = ddi::make_path({curve, ddi::polygon_figure({Fx(20, 20), Fx(30, 20)}, false)});
  PathBlockRecord* block = nullptr;
  size_t size = 0;
  uint32_t records = 0;
  ASSERT_EQ(PathToBlock(ddi::get(path), &block, &size, &records), kPathBlockDone);
  // A figure takes one record per run of lines or curves: two for the curve figure, one for the
  // polyline.
  ASSERT_EQ(records, 3u);
  // Line record (start + 1 point), Bézier record (3), open polyline (2).
  EXPECT_EQ(block[0].flags & PD_BEGINSUBPATH, PD_BEGINSUBPATH);
  EXPECT_EQ(block[0].pointCount, 2u);
  // The flags that end and close the figure sit on its last record, here the Bézier one.
  EXPECT_EQ(block[1].flags & (PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE),
            PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE);
  EXPECT_EQ(block[1].pointCount, 3u);
  EXPECT_EQ(block[2].pointCount, 2u);
  // Seven points are 2 + 3 + 2 over the three records.
  EXPECT_EQ(size, PathBlockSize(3, 7));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(block[0].points), reinterpret_cast<uint8_t*>(block) + 3 * 16)
      << "the points follow the records";
  EXPECT_EQ(block[1].points, block[0].points + 2);
  EXPECT_EQ(block[1].points[2].x, 10 * 16);
  FreePathBlock(block);
}

TEST(PathBlock, CopiesPointIntoThemselvesAndCompareByContent) {
  ddi::PathPtr path = Triangle(0);
  PathBlockRecord* block = nullptr;
  size_t size = 0;
  uint32_t records = 0;
  ASSERT_EQ(PathToBlock(ddi::get(path), &block, &size, &records), kPathBlockDone);
  // The caller supplies the memory for a copy, so this one ends in std::free, while blocks from
  // PathToBlock go back through FreePathBlock.
  auto* copy = static_cast<PathBlockRecord*>(std::malloc(size));
  CopyPathBlock(copy, block, size, records);
  // Block and path both go before the copy is read; a pointer still aimed at the old points would
  // dangle from here on.
  FreePathBlock(block);
  path.reset();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(copy[0].points), reinterpret_cast<uint8_t*>(copy) + records * 16);
  EXPECT_EQ(copy[0].points[2].y, 8 * 16) << "the copy reads its own points";

  ddi::PathPtr same = Triangle(0);
  ddi::PathPtr moved = Triangle(1);
  PathBlockRecord *a = nullptr, *b = nullptr;
  size_t sizeA = 0, sizeB = 0;
  uint32_t countA = 0, countB = 0;
  ASSERT_EQ(PathToBlock(ddi::get(same), &a, &sizeA, &countA), kPathBlockDone);
  ASSERT_EQ(PathToBlock(ddi::get(moved), &b, &sizeB, &countB), kPathBlockDone);
  // ComparePathBlocks takes one size for both blocks, so they must be equally long before it runs.
  ASSERT_EQ(sizeA, size);
  EXPECT_TRUE(ComparePathBlocks(copy, a, size, records)) << "pointers differ, content does not";
  EXPECT_FALSE(ComparePathBlocks(copy, b, size, records));
  FreePathBlock(a);
  FreePathBlock(b);
  std::free(copy);
}

TEST(PathBlock, AnEmptyPathGivesNoBlock) {
  ddi::PathPtr empty = ddi::make_path({});
  // The outputs start with values that are neither null nor 0, so the checks show that the empty
  // case writes all three.
  PathBlockRecord* block = reinterpret_cast<PathBlockRecord*>(1);
  size_t size = 7;
  uint32_t records = 7;
  EXPECT_EQ(PathToBlock(ddi::get(empty), &block, &size, &records), kPathBlockEmpty);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(records, 0u);
}

struct RectCase {
  LONG x1, y1, x2, y2;
  RECTL plain, nonEmpty;
};

TEST(Rectangles, NormalisedAndNeverEmpty) {
  // Corners (5,9) and (1,2) are put in order on each axis. The single point (3,3) grows by one
  // both ways, but only in the non-empty form.
  const RectCase cases[] = {
      {5, 9, 1, 2, {1, 2, 5, 9}, {1, 2, 5, 9}},
      {3, 3, 3, 3, {3, 3, 3, 3}, {3, 3, 4, 4}},
      {3, 3, 3, 8, {3, 3, 3, 8}, {3, 3, 3, 8}},  // a line keeps its size
  };
  for (const auto& c : cases) {
    RECTL out;
    NormalizeRect(&out, c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(out.left == c.plain.left && out.top == c.plain.top && out.right == c.plain.right &&
                out.bottom == c.plain.bottom);
    NormalizeRectNonEmpty(&out, c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(out.left == c.nonEmpty.left && out.top == c.nonEmpty.top && out.right == c.nonEmpty.right &&
                out.bottom == c.nonEmpty.bottom);
  }
}

TEST(Rectangles, FixPointsRoundTowardsMinusInfinity) {
  // Division by 16 rounds down: 33 gives 2, -1 gives -1 and -17 gives -2, where truncation would
  // give 0 and -1 for the two negative ones.
  const POINTFIX points[] = {{33, -1}, {-17, 16}, {15, -16}};
  POINTL out[3];
  FixPointsToDevice(out, points, 3);
  EXPECT_EQ(out[0].x, 2);
  EXPECT_EQ(out[0].y, -1);
  EXPECT_EQ(out[1].x, -2);
  EXPECT_EQ(out[1].y, 1);
  EXPECT_EQ(out[2].x, 0);
  EXPECT_EQ(out[2].y, -1);
}

}  // namespace
