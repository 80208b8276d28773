// Stamp transforms: placement, rotation about the corner and the centre,
// tiles and their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kemaro/drvcore/stamp-transform.h"

namespace {

// Tolerance for the float results, as offsets such as 390 and rotated corners go through
// single-precision arithmetic.
constexpr float kEps = 0.01f;

// Sends one point through the transform as the given tile, 0 being the first. A function that
// returns a value can't use ASSERT, so after a failed call the test goes on with whatever `out`
// holds.
StampPoint Map(const StampTransform& t, float x, float y, LONG tile = 0) {
  StampPoint in{x, y}, out{};
  EXPECT_EQ(TransformStampPoint(&t, &in, tile, &out), 0);
  return out;
}

TEST(StampTransform, CentredBoxOnAPage) {
  const StampSize page{500, 800}, box{100, 20};
  StampTransform t{};
  // The free space is 500 - 100 = 400 across and 800 - 20 = 780 down; centring takes half of each,
  // hence 200 and 390.
  ASSERT_EQ(SetupStampTransform(&page, &box, 0, STAMP_ROTATE_ABOUT_CENTRE, 0x202, &t), 1);
  EXPECT_NEAR(t.tx, 200, kEps);
  EXPECT_NEAR(t.ty, 390, kEps);
  // A single placement returns 1 but reports a grid of 0 by 0, so columns times rows is not the
  // tile count here.
  EXPECT_EQ(t.columns, 0);
  EXPECT_EQ(t.rows, 0);
  EXPECT_FLOAT_EQ(t.m11, 1);
  EXPECT_FLOAT_EQ(t.m22, 1);
}

struct Placement {
  WORD code;
  float tx, ty;
};

TEST(StampTransform, NinePlacements) {
  const StampSize page{500, 800}, box{100, 20};
  // The high byte of the code picks the horizontal place and the low byte the vertical one, each
  // 1, 2 or 3 for none, half or all of the free space. 0x302 is thus all of 400 and half of 780:
  // (400, 390).
  const Placement table[] = {
      {0x101, 0, 0},   {0x201, 200, 0},   {0x301, 400, 0},   {0x102, 0, 390}, {0x202, 200, 390},
      {0x302, 400, 390}, {0x103, 0, 780}, {0x203, 200, 780}, {0x303, 400, 780},
  };
  for (const Placement& p : table) {
    StampTransform t{};
    ASSERT_EQ(SetupStampTransform(&page, &box, 0, STAMP_ROTATE_ABOUT_CORNER, p.code, &t), 1) << std::hex << p.code;
    EXPECT_NEAR(t.tx, p.tx, kEps) << std::hex << p.code;
    EXPECT_NEAR(t.ty, p.ty, kEps) << std::hex << p.code;
  }
}

// Rotated about its corner and placed top left, the rotated box's corners
// fill exactly [0, extent] on both axes, for positive and negative angles.
TEST(StampTransform, CornerRotationKeepsTheBoxInsideItsBounds) {
  const StampSize page{1000, 1000}, box{100, 20};
  for (SHORT angle : {0, 15, 30, 45, 60, 90, -15, -30, -45, -60, -90}) {
    StampTransform t{};
    ASSERT_EQ(SetupStampTransform(&page, &box, angle, STAMP_ROTATE_ABOUT_CORNER, 0x101, &t), 1);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (auto [x, y] : {std::pair{0.f, 0.f}, {100.f, 0.f}, {0.f, 20.f}, {100.f, 20.f}}) {
      const StampPoint p = Map(t, x, y);
      minX = std::min(minX, p.x), minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    // A rotated box spans w cos a + h sin a across and w sin a + h cos a down. At 30 degrees that
    // is 86.6 + 10 = 96.6 by 50 + 17.3 = 67.3. The sign of the angle doesn't change the extents,
    // so its absolute value will do.
    const double a = std::abs(angle) * 3.1415926536 / 180;
    EXPECT_NEAR(minX, 0, kEps) << angle;
    EXPECT_NEAR(minY, 0, kEps) << angle;
    EXPECT_NEAR(maxX, 100 * std::cos(a) + 20 * std::sin(a), kEps) << angle;
    EXPECT_NEAR(maxY, 100 * std::sin(a) + 20 * std::cos(a), kEps) << angle;
  }
}

TEST(StampTransform, CentreRotationKeepsTheCentre) {
  const StampSize page{500, 800}, box{100, 20};
  for (SHORT angle : {30, -45, 90}) {
    StampTransform t{};
    ASSERT_EQ(SetupStampTransform(&page, &box, angle, STAMP_ROTATE_ABOUT_CENTRE, 0x101, &t), 1);
    // (50, 10) is the middle of the 100 by 20 box and the one point this rotation leaves in place.
    // The corners may leave the page: at 90 degrees the box reaches from -40 to 60 vertically.
    const StampPoint centre = Map(t, 50, 10);
    EXPECT_NEAR(centre.x, 50, kEps) << angle;
    EXPECT_NEAR(centre.y, 10, kEps) << angle;
  }
}

TEST(StampTransform, TilesCoverThePage) {
  const StampSize page{250, 250}, box{100, 100};
  StampTransform t{};
  // 250 / 100 = 2.5 is rounded up to 3 on each axis, so the last row and column run over the page
  // edge; 3 * 3 = 9 tiles.
  ASSERT_EQ(SetupStampTransform(&page, &box, 0, STAMP_ROTATE_ABOUT_CORNER, STAMP_PLACE_TILES, &t), 9);
  EXPECT_EQ(t.columns, 3);
  EXPECT_EQ(t.rows, 3);
  // Tile 4 lies in column 1 and row 1 of the 3 by 3 grid, one box width and one box height from
  // the origin.
  const StampPoint middle = Map(t, 0, 0, 4);
  EXPECT_NEAR(middle.x, 100, kEps);
  EXPECT_NEAR(middle.y, 100, kEps);
  const StampPoint last = Map(t, 0, 0, 8);
  EXPECT_NEAR(last.x, 200, kEps);
  EXPECT_NEAR(last.y, 200, kEps);

  StampPoint in{0, 0}, out{};
  // Nine tiles have the indices 0 to 8, so 9 is the first one past the end.
  EXPECT_EQ(TransformStampPoint(&t, &in, 9, &out), -1);
  EXPECT_EQ(TransformStampPoint(&t, &in, -1, &out), -1);
}

TEST(StampTransform, TileCountIsCapped) {
  // 1000 / 0.001 gives about a million tiles on each axis, far above the cap of 0xFFFF. Even 65535
  // * 65535 = 4,294,836,225 is more than a 32-bit LONG tile index can hold, so the total has a
  // limit of its own, STAMP_MAX_TILES.
  const StampSize page{1000, 1000}, box{0.001f, 0.001f};
  StampTransform t{};
  EXPECT_EQ(SetupStampTransform(&page, &box, 0, STAMP_ROTATE_ABOUT_CORNER, STAMP_PLACE_TILES, &t), STAMP_MAX_TILES);
  EXPECT_EQ(t.columns, 0xFFFF);
  EXPECT_EQ(t.rows, 0xFFFF);
  StampPoint in{0, 0}, out{};
  EXPECT_EQ(TransformStampPoint(&t, &in, STAMP_MAX_TILES - 1, &out), 0);
  EXPECT_EQ(TransformStampPoint(&t, &in, STAMP_MAX_TILES, &out), -1);
}

TEST(StampTransform, RefusesBadArguments) {
  const StampSize page{500, 800}, box{100, 20}, empty{0, 20};
  StampTransform t{};
  EXPECT_EQ(SetupStampTransform(nullptr, &box, 0, 1, 0x101, &t), -1);
  EXPECT_EQ(SetupStampTransform(&page, nullptr, 0, 1, 0x101, &t), -1);
  EXPECT_EQ(SetupStampTransform(&page, &box, 0, 1, 0x101, nullptr), -1);
  // An empty box never covers the page with tiles.
  EXPECT_EQ(SetupStampTransform(&page, &empty, 0, 1, STAMP_PLACE_TILES, &t), -1);

  // Fills `t` with a valid transform first, so that each -1 below can only come from the null
  // argument.
  ASSERT_EQ(SetupStampTransform(&page, &box, 0, 1, 0x101, &t), 1);
  StampPoint in{0, 0}, out{};
  EXPECT_EQ(TransformStampPoint(nullptr, &in, 0, &out), -1);
  EXPECT_EQ(TransformStampPoint(&t, nullptr, 0, &out), -1);
  EXPECT_EQ(TransformStampPoint(&t, &in, 0, nullptr), -1);
}

}  // namespace
