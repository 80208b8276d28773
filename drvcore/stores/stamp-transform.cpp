// The stamp transform: rotation, offset, placement and the tile grid.
#include "kemaro/drvcore/stamp-transform.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.1415926536;

// Tiles along one side: enough to cover the page, within the 16-bit count.
bool TilesAlong(double page, double extent, WORD* count) {
  // A zero, negative or non-finite extent fails here, before it can become the divisor below.
  if (!std::isfinite(page) || !std::isfinite(extent) || extent <= 0.0) return false;
  // Rounds up so a partial tile still covers the far edge: a page of 1000 with an extent of 300
  // gives 4.
  const double tiles = std::ceil(page / extent);
  *count = static_cast<WORD>(std::clamp(tiles, 0.0, 65535.0));
  return true;
}

}  // namespace

// Returns -1 on bad input, 1 for a single placement, or the capped tile count. `out` is written
// only on success.
LONG SetupStampTransform(const StampSize* page, const StampSize* box, SHORT angle, WORD rotationMode,
                         WORD placement, StampTransform* out) {
  if (!page || !box || !out) return -1;

  const double radians = angle * kPi / 180.0;
  const double s = std::sin(radians), c = std::cos(radians);
  const double w = box->width, h = box->height;

  double tx = 0.0, ty = 0.0, extentWidth = w, extentHeight = h;
  // The matrix alone moves the box centre to (w/2·c + h/2·s, -w/2·s + h/2·c), and this offset
  // brings it back to (w/2, h/2). The extents stay those of the unrotated box.
  if (rotationMode == STAMP_ROTATE_ABOUT_CENTRE) {
    tx = -(w / 2 * c + h / 2 * s - w / 2);
    ty = -(-w / 2 * s + h / 2 * c - h / 2);
  } else {
    // About the corner: shift the rotated box back inside its bounds. A
    // negative angle lifts the other corner, so the roles swap.
    const bool negative = (static_cast<WORD>(angle) & 0x8000) != 0;
    const double ns = negative ? std::sin(-radians) : s;
    const double nc = negative ? std::cos(-radians) : c;
    // At 90 degrees y becomes -x, so adding w brings it back to 0..w; at -90 degrees x becomes -y
    // and needs h.
    if (negative) tx = ns * h;
    else ty = ns * w;
    extentWidth = w * nc + h * ns;
    extentHeight = w * ns + h * nc;
  }

  StampTransform t{};
  t.m11 = static_cast<FLOAT>(c);
  t.m12 = static_cast<FLOAT>(s);
  t.m21 = static_cast<FLOAT>(-s);
  t.m22 = static_cast<FLOAT>(c);

  LONG result = 1;
  // Only tiling sets columns and rows; zero in both tells TransformStampPoint that there is a
  // single placement.
  if (placement != STAMP_PLACE_TILES) {
    switch (placement & 0x0F00) {
      case STAMP_PLACE_CENTRE: tx += page->width / 2 - extentWidth / 2; break;
      case STAMP_PLACE_RIGHT: tx += page->width - extentWidth; break;
      default: break;  // left
    }
    switch (placement & 0x000F) {
      case STAMP_PLACE_MIDDLE: ty += page->height / 2 - extentHeight / 2; break;
      case STAMP_PLACE_BOTTOM: ty += page->height - extentHeight; break;
      default: break;  // top
    }
  } else {
    if (!TilesAlong(page->width, extentWidth, &t.columns) || !TilesAlong(page->height, extentHeight, &t.rows))
      return -1;
    t.tileWidth = static_cast<FLOAT>(extentWidth);
    t.tileHeight = static_cast<FLOAT>(extentHeight);
    const LONGLONG tiles = LONGLONG{t.columns} * t.rows;
    result = static_cast<LONG>(std::min<LONGLONG>(tiles, STAMP_MAX_TILES));
  }
  t.tx = static_cast<FLOAT>(tx);
  t.ty = static_cast<FLOAT>(ty);
  *out = t;
  return result;
}

// Tiles run row by row: with 4 columns, tile 6 is column 2 of row 1. For a single placement `tile`
// is ignored.
LONG TransformStampPoint(const StampTransform* transform, const StampPoint* point, LONG tile, StampPoint* out) {
  if (!transform || !point || !out) return -1;
  const StampTransform& t = *transform;
  double tx = t.tx, ty = t.ty;
  if (t.columns != 0 || t.rows != 0) {
    const LONGLONG tiles = std::min<LONGLONG>(LONGLONG{t.columns} * t.rows, STAMP_MAX_TILES);
    // A zero column or row count makes `tiles` 0, so this also keeps the division below from a
    // zero divisor.
    if (tile < 0 || tile >= tiles) return -1;
    tx += double{t.tileWidth} * (tile % t.columns);
    ty += double{t.tileHeight} * (tile / t.columns);
  }
  out->x = static_cast<FLOAT>(point->x * t.m11 + point->y * t.m12 + tx);
  out->y = static_cast<FLOAT>(point->x * t.m21 + point->y * t.m22 + ty);
  return 0;
}
