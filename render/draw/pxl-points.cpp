// Coordinates: fitting 32-bit device points into PCL XL's 16-bit types,
// packing point lists in the smallest form, and the path writers.
#include <cmath>
#include <cstring>
#include <new>

#include "pxl-encoder.h"

// Any nonzero result becomes -1 and returns from the enclosing body. Inside a lambda that ends the
// lambda alone, so the caller has to test the lambda's result in turn. The do/while shell keeps
// the macro a single statement.
#define PXL_TRY(expression)          \
  do {                               \
    if ((expression) != 0) return -1; \
  } while (0)

namespace {

constexpr int kMaskUByte = 1, kMaskSByte = 2, kMaskUInt16 = 4, kMaskSInt16 = 8;
constexpr DWORD kMaxListPoints = 65535;

// Gives the set of wire types able to hold v; zero means none can. Sets combine with a bitwise
// AND: 200 gives 13 and -5 gives 10, leaving 8, so signed 16-bit is the one type holding both.
int ValueMask(LONGLONG v) {
  if (v < -32768) return 0;
  if (v <= -129) return kMaskSInt16;
  if (v <= -1) return kMaskSByte | kMaskSInt16;
  if (v <= 127) return kMaskUByte | kMaskSByte | kMaskUInt16 | kMaskSInt16;
  if (v <= 255) return kMaskUByte | kMaskUInt16 | kMaskSInt16;
  if (v <= 32767) return kMaskUInt16 | kMaskSInt16;
  if (v <= 65535) return kMaskUInt16;
  return 0;
}

// 64-bit mapping, so that points far outside the 16-bit range are judged
// rather than wrapped.
struct Mapped {
  LONGLONG x, y;
};

// A zero scale counts as unscaled, which avoids dividing by zero. Truncation toward zero matches
// the integer division in PxlFitPoints, so both map a point alike: -7 over 2 is -3 in each.
LONGLONG Divide(LONGLONG value, FLOAT scale) {
  if (scale == 1.0f || scale == 0.0f) return value;
  return static_cast<LONGLONG>(std::trunc(static_cast<double>(value) / scale));
}

Mapped MapAbsolute(const PointFit* fit, const POINTL& p) {
  return {Divide(static_cast<LONGLONG>(p.x) - fit->offsetX, fit->scaleX),
          Divide(static_cast<LONGLONG>(p.y) - fit->offsetY, fit->scaleY)};
}

// The fit's offset cancels out in a difference of two points, so only the scale applies.
Mapped MapRelative(const PointFit* fit, const POINTL& p, const POINTL& previous) {
  return {Divide(static_cast<LONGLONG>(p.x) - previous.x, fit->scaleX),
          Divide(static_cast<LONGLONG>(p.y) - previous.y, fit->scaleY)};
}

int PointMask(const Mapped& m) { return ValueMask(m.x) & ValueMask(m.y); }

// The order is the preference: byte forms before 16-bit ones, signed before unsigned. An empty
// mask also ends up as unsigned 16-bit, so callers must rule out zero before they use the answer.
BYTE TypeOfMask(int mask) {
  if (mask & kMaskSByte) return pxl::kPointSByte;
  if (mask & kMaskUByte) return pxl::kPointUByte;
  if (mask & kMaskSInt16) return pxl::kPointSInt16;
  return pxl::kPointUInt16;
}

DWORD BytesPerPoint(BYTE type) { return type == pxl::kPointUByte || type == pxl::kPointSByte ? 2 : 4; }

// The difference of two 32-bit values needs 33 bits, so the result is clamped rather than cut. The
// minimum is built by subtraction because 2147483648 does not fit a 32-bit signed literal.
LONG Saturate(LONGLONG v) {
  if (v > 2147483647LL) return 2147483647;
  if (v < -2147483648LL) return -2147483647 - 1;
  return static_cast<LONG>(v);
}

// Writes one fitted item: the point transform, the attributes and operator
// the caller writes, and the inverse transform.
template <typename Body>
int Fitted(Pdev* pdev, const PointFit& fit, Body body) {
  PXL_TRY(PxlPushPointTransform(pdev, &fit));
  PXL_TRY(body());
  return PxlPopPointTransform(pdev, &fit);
}

int PointOperator(Pdev* pdev, const POINTL* point, BYTE attr, BYTE op) {
  if (!point) return -1;
  POINTL p = *point;
  PointFit fit;
  // The fit rewrites p in place, hence the local copy. Afterwards both coordinates lie within
  // -32768 to 32767, so the casts to SHORT lose nothing.
  PxlFitPoints(1, &p, &fit);
  return Fitted(pdev, fit, [&] {
    PXL_TRY(PxlXy(pdev, static_cast<SHORT>(p.x), static_cast<SHORT>(p.y)));
    PXL_TRY(PxlAttrId(pdev, attr));
    return PxlOperator(pdev, op);
  });
}

int BoxOperator(Pdev* pdev, const POINTL* corner1, const POINTL* corner2, BYTE op) {
  if (!corner1 || !corner2) return -1;
  POINTL corners[2] = {*corner1, *corner2};
  PointFit fit;
  // Both corners go through one fit, because a single transform has to serve the whole box.
  PxlFitPoints(2, corners, &fit);
  return Fitted(pdev, fit, [&] {
    PXL_TRY(PxlBox(pdev, static_cast<SHORT>(corners[0].x), static_cast<SHORT>(corners[0].y),
                   static_cast<SHORT>(corners[1].x), static_cast<SHORT>(corners[1].y)));
    PXL_TRY(PxlAttrId(pdev, pxl::BoundingBox));
    return PxlOperator(pdev, op);
  });
}

// The attributes come before the operator and the coordinates follow it as embedded data. Null
// data is accepted only for an empty list.
int PointList(Pdev* pdev, WORD count, const BYTE* data, BYTE pointType, BYTE op) {
  DWORD length = count * BytesPerPoint(pointType);
  if (length && !data) return -1;
  PXL_TRY(PxlUInt16(pdev, count));
  PXL_TRY(PxlAttrId(pdev, pxl::NumberOfPoints));
  PXL_TRY(PxlUByte(pdev, pointType));
  PXL_TRY(PxlAttrId(pdev, pxl::PointType));
  PXL_TRY(PxlOperator(pdev, op));
  return PxlEmbeddedData(pdev, length, data);
}

}  // namespace

// Moves the points into signed 16-bit range in place and reports the offset and scale that undo
// it, apart from the remainder lost in division. No points, or points already in range, give the
// identity fit and stay unchanged.
void PxlFitPoints(DWORD count, POINTL* points, PointFit* fit) {
  *fit = kIdentityFit;
  if (count == 0 || !points) return;
  // Kept in 64 bits because the span of two 32-bit values can reach 4,294,967,295.
  LONGLONG minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (DWORD i = 1; i < count; ++i) {
    if (points[i].x < minX) minX = points[i].x;
    if (points[i].x > maxX) maxX = points[i].x;
    if (points[i].y < minY) minY = points[i].y;
    if (points[i].y > maxY) maxY = points[i].y;
  }
  if (minX >= -32768 && maxX <= 32767 && minY >= -32768 && maxY <= 32767) return;
  LONGLONG rangeX = maxX - minX;
  LONGLONG rangeY = maxY - minY;
  LONGLONG centreX = minX + rangeX / 2;
  LONGLONG centreY = minY + rangeY / 2;
  LONGLONG scale = 1;
  if (rangeX > 65535 || rangeY > 65535) {
    // The larger divisor serves both axes, so proportions hold. For x from 0 to 100,000 the
    // divisor is 100000 / 65536 + 1 = 2 and the centre 50,000, giving -25,000 to 25,000.
    LONGLONG sx = rangeX / 65536 + 1;
    LONGLONG sy = rangeY / 65536 + 1;
    scale = sx > sy ? sx : sy;
  }
  // An odd span of exactly 65,536 scaled units (65,535 unscaled) has one
  // unit more above the centre than below: move the centre up one so that
  // the top lands on 32,767 instead of wrapping to -32,768.
  if ((maxX - centreX) / scale > 32767) ++centreX;
  if ((maxY - centreY) / scale > 32767) ++centreY;
  for (DWORD i = 0; i < count; ++i) {
    points[i].x = static_cast<LONG>((points[i].x - centreX) / scale);
    points[i].y = static_cast<LONG>((points[i].y - centreY) / scale);
  }
  fit->offsetX = static_cast<LONG>(centreX);
  fit->offsetY = static_cast<LONG>(centreY);
  fit->angle = 0;
  fit->scaleX = static_cast<FLOAT>(scale);
  fit->scaleY = static_cast<FLOAT>(scale);
}

POINTL PxlMapPoint(const PointFit* fit, const POINTL* point) {
  Mapped m = MapAbsolute(fit, *point);
  return {Saturate(m.x), Saturate(m.y)};
}

POINTL PxlMapPointRelative(const PointFit* fit, const POINTL* point, const POINTL* previous) {
  Mapped m = MapRelative(fit, *point, *previous);
  return {Saturate(m.x), Saturate(m.y)};
}

// Packs the longest leading run of points that share one type, absolute or relative; the caller
// advances by out->count and calls again. A null previous rules out the relative form. A count of
// zero with result 0 means the first point does not fit. The caller releases out->data with
// delete[].
int PxlPackPoints(DWORD count, const POINTL* points, const PointFit* fit, POINTL* previous, BOOL bezier,
                  PxlPackedPoints* out) {
  *out = {nullptr, 0, pxl::kPointUByte, FALSE};
  if (count == 0 || !points) return 0;
  DWORD limit = count < kMaxListPoints ? count : kMaxListPoints;
  int absMask = kMaskUByte | kMaskSByte | kMaskUInt16 | kMaskSInt16;
  int relMask = previous ? absMask : 0;
  POINTL prev = previous ? *previous : POINTL{0, 0};
  DWORD taken = 0;
  for (; taken < limit; ++taken) {
    int a = absMask & PointMask(MapAbsolute(fit, points[taken]));
    int r = previous ? relMask & PointMask(MapRelative(fit, points[taken], prev)) : 0;
    // Tested before the masks are stored, so they keep describing the points already taken. One
    // form may drop out while the other carries the run on.
    if (a == 0 && r == 0) break;
    absMask = a;
    relMask = r;
    // Line points are relative to the point before. The three points of a curve are all relative
    // to its start, so the base moves only at indices 2, 5, 8 and so on.
    if (previous && (!bezier || taken % 3 == 2)) prev = points[taken];
  }
  if (taken == 0) return 0;
  BYTE absType = TypeOfMask(absMask);
  BYTE relType = TypeOfMask(relMask);
  // On equal size the relative form wins. With no absolute type left, the relative mask is certain
  // to be nonzero, since the loop stops when both are empty.
  bool relative = relMask != 0 && (absMask == 0 || BytesPerPoint(relType) <= BytesPerPoint(absType));
  BYTE type = relative ? relType : absType;
  DWORD size = BytesPerPoint(type);
  BYTE* data = new (std::nothrow) BYTE[taken * size]();
  if (!data) return -1;
  BYTE* at = data;
  // The measuring loop moved prev along, so packing starts again from the caller's point and
  // repeats the same steps.
  prev = previous ? *previous : POINTL{0, 0};
  for (DWORD i = 0; i < taken; ++i) {
    Mapped m = relative ? MapRelative(fit, points[i], prev) : MapAbsolute(fit, points[i]);
    // Negative values go out in two's complement and 16-bit values low byte first: 300 becomes 2C
    // 01.
    if (size == 2) {
      *at++ = static_cast<BYTE>(m.x);
      *at++ = static_cast<BYTE>(m.y);
    } else {
      *at++ = static_cast<BYTE>(m.x);
      *at++ = static_cast<BYTE>(m.x >> 8);
      *at++ = static_cast<BYTE>(m.y);
      *at++ = static_cast<BYTE>(m.y >> 8);
    }
    if (previous && (!bezier || i % 3 == 2)) prev = points[i];
  }
  // For curves this is the end of the last whole curve, even when one or two further points were
  // packed.
  if (previous) *previous = prev;
  *out = {data, static_cast<WORD>(taken), type, relative ? TRUE : FALSE};
  return 0;
}

// ---- Path writers -------------------------------------------------------------------

int PxlNewPath(Pdev* pdev) { return PxlOperator(pdev, pxl::NewPath); }
int PxlCloseSubPath(Pdev* pdev) { return PxlOperator(pdev, pxl::CloseSubPath); }
int PxlPaintPath(Pdev* pdev) { return PxlOperator(pdev, pxl::PaintPath); }

int PxlSetCursor(Pdev* pdev, const POINTL* point) { return PointOperator(pdev, point, pxl::Point, pxl::SetCursor); }

int PxlLineTo(Pdev* pdev, const POINTL* point) { return PointOperator(pdev, point, pxl::EndPoint, pxl::LinePath); }

int PxlRectangle(Pdev* pdev, const POINTL* corner1, const POINTL* corner2) {
  return BoxOperator(pdev, corner1, corner2, pxl::Rectangle);
}

int PxlEllipse(Pdev* pdev, const POINTL* corner1, const POINTL* corner2) {
  return BoxOperator(pdev, corner1, corner2, pxl::Ellipse);
}

int PxlLinePointList(Pdev* pdev, WORD count, const BYTE* data, BYTE pointType, BOOL relative) {
  return PointList(pdev, count, data, pointType, relative ? pxl::LineRelPath : pxl::LinePath);
}

int PxlBezierPointList(Pdev* pdev, WORD count, const BYTE* data, BYTE pointType, BOOL relative) {
  return PointList(pdev, count, data, pointType, relative ? pxl::BezierRelPath : pxl::BezierPath);
}

int PxlLinePoints(Pdev* pdev, DWORD count, const POINTL* points, const POINTL* current) {
  if (count && !points) return -1;
  PointFit fit = kIdentityFit;
  POINTL previous = current ? *current : POINTL{0, 0};
  bool moved = false;
  while (count > 0) {
    PxlPackedPoints packed;
    PXL_TRY(PxlPackPoints(count, points, &fit, current ? &previous : nullptr, FALSE, &packed));
    if (packed.count == 0) {
      // The next point lies outside the reach of the fit: move the origin
      // there. A point that still does not fit cannot be written.
      if (moved) return -1;
      // With the origin on this point it maps to 0,0, which fits. The new offset stays in force
      // for later batches.
      fit.offsetX = points[0].x;
      fit.offsetY = points[0].y;
      moved = true;
      continue;
    }
    moved = false;
    int result = PxlPushPointTransform(pdev, &fit);
    if (result == 0) result = PxlLinePointList(pdev, packed.count, packed.data, packed.pointType, packed.relative);
    if (result == 0) result = PxlPopPointTransform(pdev, &fit);
    // Released before the result is tested, because PXL_TRY would return past it.
    delete[] packed.data;
    PXL_TRY(result);
    points += packed.count;
    count -= packed.count;
  }
  return 0;
}

int PxlBezierPoints(Pdev* pdev, DWORD count, const POINTL* points, const POINTL* current) {
  if (count && !points) return -1;
  if (count % 3 != 0) return -1;
  PointFit fit = kIdentityFit;
  POINTL previous = current ? *current : POINTL{0, 0};
  while (count > 0) {
    POINTL saved = previous;
    PxlPackedPoints packed;
    PXL_TRY(PxlPackPoints(count, points, &fit, current ? &previous : nullptr, TRUE, &packed));
    // One or two points make no whole curve, so nothing can be sent with the current fit.
    if (packed.count < 3) {
      delete[] packed.data;
      previous = saved;
      // Fit the next curve alone and try once more with that fit.
      POINTL curve[3] = {points[0], points[1], points[2]};
      // The scratch copy is rewritten and dropped; only the fit matters, and packing applies it to
      // the original points. All three then share at least signed 16-bit.
      PxlFitPoints(3, curve, &fit);
      PXL_TRY(PxlPackPoints(count, points, &fit, current ? &previous : nullptr, TRUE, &packed));
      if (packed.count < 3) {
        delete[] packed.data;
        return -1;
      }
    }
    // Seven packed points send six; the seventh goes again with the next batch. This agrees with
    // previous, which PxlPackPoints leaves at the last whole curve's end.
    WORD whole = static_cast<WORD>(packed.count - packed.count % 3);
    int result = PxlPushPointTransform(pdev, &fit);
    if (result == 0) result = PxlBezierPointList(pdev, whole, packed.data, packed.pointType, packed.relative);
    if (result == 0) result = PxlPopPointTransform(pdev, &fit);
    delete[] packed.data;
    PXL_TRY(result);
    points += whole;
    count -= whole;
  }
  return 0;
}
