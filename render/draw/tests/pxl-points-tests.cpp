// Coordinates beyond PCL XL's 16-bit types: the fitting of single points,
// boxes and point lists, read back from the stream and, for point lists,
// played back through the page origin and scale operators to the device
// points they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encoder-fixture.h"

namespace {

using namespace encoder_testing;

// Both coordinates sit on the limits of a signed 16-bit value, so this pins the range check as
// inclusive: no SetPageOrigin surrounds the cursor.
TEST(PxlPoints, PointsInRangeAreWrittenWithoutAnOriginChange) {
  FileCapture capture;
  POINTL corner{-32768, 32767};
  EXPECT_EQ(PxlSetCursor(capture.pdev(), &corner), 0);
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"SetCursor Point=(-32768,32767)"});
}

// 40000 is split into origin steps of 32767 and 7233, which leaves (0,0) for the point itself. The
// way back is split against the negative limit, -32768 and then -7232, so the steps are no mirror
// image, yet the net move is zero.
TEST(PxlPoints, PointBeyondRangeMovesTheOriginThereAndBack) {
  FileCapture capture;
  POINTL far{40000, 0};
  EXPECT_EQ(PxlSetCursor(capture.pdev(), &far), 0);
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"SetPageOrigin PageOrigin=(32767,0)", "SetPageOrigin PageOrigin=(7233,0)",
                                      "SetCursor Point=(0,0)", "SetPageOrigin PageOrigin=(-32768,0)",
                                      "SetPageOrigin PageOrigin=(-7232,0)"}));
}

// 200000 divided by 65535 is a little over 3, so the scale becomes 4. The centre, 100000, is
// reached as 3 x 32767 + 1699, and the edges 100000 to either side become -25000 and 25000. The
// scale is undone before the origin because origin moves count in the current scaled units; in the
// other order the page would travel 400000 units back.
TEST(PxlPoints, WideRectangleIsCentredAndScaled) {
  FileCapture capture;
  POINTL a{0, 0}, b{200000, 0};
  EXPECT_EQ(PxlRectangle(capture.pdev(), &a, &b), 0);
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{
                "SetPageOrigin PageOrigin=(32767,0)", "SetPageOrigin PageOrigin=(32767,0)",
                "SetPageOrigin PageOrigin=(32767,0)", "SetPageOrigin PageOrigin=(1699,0)",
                "SetPageScale PageScale=(4,4)", "Rectangle BoundingBox=(-25000,0,25000,0)",
                "SetPageScale PageScale=(0.25,0.25)", "SetPageOrigin PageOrigin=(-32768,0)",
                "SetPageOrigin PageOrigin=(-32768,0)", "SetPageOrigin PageOrigin=(-32768,0)",
                "SetPageOrigin PageOrigin=(-1696,0)"}));
}

// A span of exactly 65,535 units fits the 16-bit range only when its centre
// is taken one unit up; the top must not wrap to -32,768.
TEST(PxlPoints, SpanOfExactly65535UnitsDoesNotWrap) {
  struct SpanCase {
    const char* name;
    POINTL a, b;
    std::vector<std::string> lines;
  };
  // Half of 65535 rounded down is 32767, which would put the right edge at 32768. A centre of
  // 32768 gives -32768 to 32767 and takes two origin steps, 32767 and 1. In the vertical case the
  // middle is -7232.5; taking -7232 maps -40000 to -32768 and 25535 to 32767. With 65534 the two
  // halves are equal and no shift is needed.
  const std::vector<SpanCase> cases = {
      {"from zero", {0, 0}, {65535, 10},
       {"SetPageOrigin PageOrigin=(32767,5)", "SetPageOrigin PageOrigin=(1,0)",
        "Rectangle BoundingBox=(-32768,-5,32767,5)", "SetPageOrigin PageOrigin=(-32768,-5)"}},
      {"across zero, vertical", {0, -40000}, {0, 25535},
       {"SetPageOrigin PageOrigin=(0,-7232)", "Rectangle BoundingBox=(0,-32768,0,32767)",
        "SetPageOrigin PageOrigin=(0,7232)"}},
      {"one unit less", {0, 0}, {65534, 0},
       {"SetPageOrigin PageOrigin=(32767,0)", "Rectangle BoundingBox=(-32767,0,32767,0)",
        "SetPageOrigin PageOrigin=(-32767,0)"}},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileCapture capture;
    EXPECT_EQ(PxlRectangle(capture.pdev(), &c.a, &c.b), 0);
    EXPECT_EQ(capture.Lines(), c.lines);
  }
}

TEST(PxlPoints, FittedPointsStayInTheSixteenBitRange) {
  // Spans at the edges of each scale step, odd and even.
  const LONGLONG spans[] = {65535, 65536, 65537, 131071, 131072, 196607, 2000000001LL, 4294967295LL};
  for (LONGLONG span : spans) {
    for (LONGLONG start : {-2147483648LL, -70000LL, 0LL, 12345LL}) {
      // The sum is formed in 64 bits, so a start whose far end would not fit a LONG is skipped
      // before the casts below. The span 4294967295 survives only from -2147483648, where it ends
      // exactly at 2147483647.
      if (start + span > 2147483647LL) continue;
      POINTL points[3] = {{static_cast<LONG>(start), 0},
                          {static_cast<LONG>(start + span / 3), 1},
                          {static_cast<LONG>(start + span), 2}};
      POINTL original[3];
      // PxlFitPoints rewrites the points in place, so the originals are kept for the comparison
      // after scaling back.
      std::memcpy(original, points, sizeof points);
      PointFit fit;
      PxlFitPoints(3, points, &fit);
      EXPECT_EQ(fit.scaleX, fit.scaleY);
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(std::to_string(span) + " from " + std::to_string(start) + " point " + std::to_string(i));
        EXPECT_GE(points[i].x, -32768);
        EXPECT_LE(points[i].x, 32767);
        // Scaled back, the point lands within one scale step of where it was.
        double back = fit.offsetX + static_cast<double>(points[i].x) * fit.scaleX;
        EXPECT_LE(std::fabs(back - original[i].x), fit.scaleX);
      }
    }
  }
}

// ---- Point lists played back ---------------------------------------------------------

struct Played {
  std::vector<POINTL> points;  // device points reached by the lists
  std::vector<std::string> listOperators;  // LinePath, LineRelPath, ...
  std::vector<unsigned> listCounts;
  std::vector<unsigned> pointTypes;
};

// Follows SetPageOrigin and SetPageScale, and turns each point list into the
// device points it draws to. Béziers report every point (control points too).
Played PlayBack(const std::vector<uint8_t>& bytes, POINTL start) {
  Played played;
  double originX = 0, originY = 0, scale = 1;
  // The list writers receive the current point as an argument, so the playback must start from the
  // same point; otherwise relative lists would land shifted.
  double cursorX = start.x, cursorY = start.y;
  std::vector<Item> items = Decode(bytes);
  std::string pendingOp;
  unsigned pendingType = 0, pendingCount = 0;
  for (const Item& item : items) {
    const std::string& t = item.text;
    int x = 0, y = 0;
    float sx = 0, sy = 0;
    if (std::sscanf(t.c_str(), "SetPageOrigin PageOrigin=(%d,%d)", &x, &y) == 2) {
      // The move counts in the units in force at that moment: a step of 10 under a scale of 4
      // shifts the origin by 40 device units.
      originX += x * scale;
      originY += y * scale;
    } else if (std::sscanf(t.c_str(), "SetPageScale PageScale=(%f,%f)", &sx, &sy) == 2) {
      // Scales multiply, so 4 followed by 0.25 gives 1 again. sx stands for both axes, which
      // relies on the fit using equal factors.
      scale *= sx;
    } else if (t.starts_with("LinePath NumberOfPoints") || t.starts_with("LineRelPath") ||
               t.starts_with("BezierPath") || t.starts_with("BezierRelPath")) {
      unsigned count = 0, type = 0;
      char op[32] = {};
      EXPECT_EQ(std::sscanf(t.c_str(), "%31s NumberOfPoints=%u PointType=%u", op, &count, &type), 3) << t;
      pendingOp = op;
      pendingCount = count;
      pendingType = type;
      played.listOperators.push_back(op);
      played.listCounts.push_back(count);
      played.pointTypes.push_back(type);
    } else if (t.starts_with("data ") && !pendingOp.empty()) {
      // The item's size includes the tag and length field in front of the points. Subtracting the
      // point bytes finds that header whatever its width: 261 bytes holding 64 four-byte points
      // leave a header of 5.
      size_t header = item.size - pendingCount * (pendingType < 2 ? 2 : 4);
      const uint8_t* at = bytes.data() + item.offset + header;
      bool relative = pendingOp.find("Rel") != std::string::npos;
      bool bezier = pendingOp.starts_with("Bezier");
      double baseX = cursorX, baseY = cursorY;
      for (unsigned i = 0; i < pendingCount; ++i) {
        int vx, vy;
        switch (pendingType) {
          case 0: vx = at[0]; vy = at[1]; at += 2; break;
          case 1: vx = static_cast<int8_t>(at[0]); vy = static_cast<int8_t>(at[1]); at += 2; break;
          case 2: vx = at[0] | at[1] << 8; vy = at[2] | at[3] << 8; at += 4; break;
          default:
            vx = static_cast<int16_t>(at[0] | at[1] << 8);
            vy = static_cast<int16_t>(at[2] | at[3] << 8);
            at += 4;
            break;
        }
        // A relative offset is added to a device position that already includes the origin, so
        // just the scale applies to it; an absolute value needs both.
        double px = relative ? baseX + vx * scale : originX + vx * scale;
        double py = relative ? baseY + vy * scale : originY + vy * scale;
        played.points.push_back({static_cast<LONG>(std::lround(px)), static_cast<LONG>(std::lround(py))});
        // A line moves the base with each point, but the three points of a curve share the curve's
        // start as their base, which moves on after the third, at i of 2, 5, 8 and so on.
        if (!bezier || i % 3 == 2) {
          cursorX = px;
          cursorY = py;
          baseX = px;
          baseY = py;
        }
      }
      pendingOp.clear();
    }
  }
  EXPECT_NEAR(originX, 0, 1e-6) << "the page origin is put back";
  EXPECT_NEAR(scale, 1, 1e-6) << "the page scale is put back";
  return played;
}

TEST(PxlPoints, LineListChoosesTheSmallerFormWithTiesToRelative) {
  struct ListCase {
    const char* name;
    POINTL current;
    std::vector<POINTL> points;
    std::string op;
    unsigned pointType;
  };
  // In the first case the offsets (10,5) fit signed bytes and the coordinates fit unsigned ones,
  // so the tie goes to relative. In the second, 1000 needs 16 bits but the offsets do not. In the
  // third, an offset of 200 exceeds 127 while the coordinates still fit a byte. In the fourth, a
  // jump of 60000 fits no signed 16-bit offset. In the last, both forms take four bytes a point,
  // since -27000 fits an offset, and the tie goes to relative again.
  const std::vector<ListCase> cases = {
      {"both forms two bytes a point", {100, 100}, {{110, 105}, {120, 110}}, "LineRelPath", pxl::kPointSByte},
      {"relative smaller", {1000, 1000}, {{1010, 1000}, {1000, 990}}, "LineRelPath", pxl::kPointSByte},
      {"absolute smaller", {0, 0}, {{200, 200}, {10, 10}}, "LinePath", pxl::kPointUByte},
      {"only absolute fits", {-30000, 0}, {{30000, 0}, {-30000, 5}}, "LinePath", pxl::kPointSInt16},
      {"absolute unsigned beyond sint16", {60000, 0}, {{60000, 100}, {33000, 100}}, "LineRelPath", pxl::kPointSInt16},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileCapture capture;
    EXPECT_EQ(PxlLinePoints(capture.pdev(), static_cast<DWORD>(c.points.size()), c.points.data(), &c.current), 0);
    Played played = PlayBack(capture.Bytes(), c.current);
    ASSERT_EQ(played.listOperators.size(), 1u);
    EXPECT_EQ(played.listOperators[0], c.op);
    EXPECT_EQ(played.pointTypes[0], c.pointType);
    ASSERT_EQ(played.points.size(), c.points.size());
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(played.points[i].x, c.points[i].x) << i;
      EXPECT_EQ(played.points[i].y, c.points[i].y) << i;
    }
  }
}

TEST(PxlPoints, LongAndFarReachingPolylinesArriveWhole) {
  struct PolylineCase {
    const char* name;
    POINTL current;
    std::vector<POINTL> points;
  };
  std::vector<POINTL> zigzag;
  // 70,000 points exceed the 65,535 that a 16-bit count can hold, so this list has to be split
  // although its coordinates are small.
  for (int i = 0; i < 70000; ++i) zigzag.push_back({(i * 7) % 5000, (i % 2) * 300});
  std::vector<POINTL> wandering;
  // Neighbouring points differ by 70997 or -139003 in x, which no signed 16-bit offset can hold.
  for (int i = 0; i < 400; ++i) wandering.push_back({i * 997 - 150000 + (i % 3) * 70000, (i % 5) * 40000 - 80000});
  const std::vector<PolylineCase> cases = {
      {"70,000 points", {0, 0}, zigzag},
      {"points far apart", {0, 0}, {{100000, 0}, {100010, 10}, {-100000, -5}, {5, 5}, {70000, 70000}}},
      {"wandering over a large page", {-150000, -80000}, wandering},
  };
  for (const PolylineCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileCapture capture;
    EXPECT_EQ(PxlLinePoints(capture.pdev(), static_cast<DWORD>(c.points.size()), c.points.data(), &c.current), 0);
    Played played = PlayBack(capture.Bytes(), c.current);
    for (unsigned count : played.listCounts) EXPECT_LE(count, 65535u);
    ASSERT_EQ(played.points.size(), c.points.size());
    size_t wrong = 0;
    for (size_t i = 0; i < c.points.size(); ++i)
      if (played.points[i].x != c.points[i].x || played.points[i].y != c.points[i].y) ++wrong;
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(PxlPoints, BezierListsHoldWholeCurves) {
  std::vector<POINTL> curves;
  // Small curves near the origin, then one far away, then small ones again:
  // the far curve needs a fit of its own.
  for (int i = 0; i < 30; ++i) curves.push_back({i * 3, i % 7});
  curves.push_back({150000, 20});
  curves.push_back({150100, 40});
  curves.push_back({150200, 0});
  for (int i = 0; i < 30; ++i) curves.push_back({150200 + i * 5, (i % 4) * 3});
  POINTL current{0, 0};
  FileCapture capture;
  EXPECT_EQ(PxlBezierPoints(capture.pdev(), static_cast<DWORD>(curves.size()), curves.data(), &current), 0);
  Played played = PlayBack(capture.Bytes(), current);
  EXPECT_GE(played.listCounts.size(), 2u);
  // A curve takes three points after its start, so a list may end just between curves: the 63
  // points could be cut into 30 and 33, but not into 31 and 32.
  for (unsigned count : played.listCounts) EXPECT_EQ(count % 3, 0u);
  for (const std::string& op : played.listOperators) EXPECT_TRUE(op.starts_with("Bezier")) << op;
  ASSERT_EQ(played.points.size(), curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    EXPECT_EQ(played.points[i].x, curves[i].x) << i;
    EXPECT_EQ(played.points[i].y, curves[i].y) << i;
  }
}

// Four points make one curve and a leftover. The empty capture shows that the complete first curve
// is not sent either.
TEST(PxlPoints, BezierCountNotAMultipleOfThreeIsRefused) {
  FileCapture capture;
  POINTL points[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  POINTL current{0, 0};
  EXPECT_EQ(PxlBezierPoints(capture.pdev(), 4, points, &current), -1);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(PxlPoints, PackingAdvancesThePreviousPointAsTheListGoes) {
  PointFit fit = kIdentityFit;
  const POINTL points[6] = {{10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}};
  struct PackCase {
    BOOL bezier;
    POINTL expected;
  };
  for (PackCase c : {PackCase{FALSE, {60, 0}}, PackCase{TRUE, {60, 0}}}) {
    POINTL previous{0, 0};
    PxlPackedPoints packed;
    ASSERT_EQ(PxlPackPoints(6, points, &fit, &previous, c.bezier, &packed), 0);
    EXPECT_EQ(packed.count, 6);
    EXPECT_TRUE(packed.relative);
    // previous goes in as the starting point and comes out as the last point packed, so a
    // following list can go on from there.
    EXPECT_EQ(previous.x, c.expected.x);
    // Relative to the previous point for lines, to the curve's start for
    // Béziers: the fourth point is 10 units on, or 10 past the curve's end.
    EXPECT_EQ(static_cast<int8_t>(packed.data[6]), c.bezier ? 10 : 10);
    // Bytes 4 and 5 hold the third point. Its x is 30 - 20 = 10 for lines and 30 - 0 = 30 for a
    // curve from (0,0), so this byte tells the two modes apart, while byte 6 is 10 in both.
    EXPECT_EQ(static_cast<int8_t>(packed.data[4]), c.bezier ? 30 : 10);
    // The packed bytes belong to the caller, who frees them as an array.
    delete[] packed.data;
  }
}

}  // namespace
