// Where a stamp text goes on the page.
//
// A stamp is a text box rotated by an angle and either placed once at one of
// nine positions of the page or repeated as tiles until the page is covered.
// SetupStampTransform computes the rotation matrix, the offset and the tile
// grid; TransformStampPoint maps a point of the text box onto the page for
// one copy.
#pragma once

#include <windows.h>

// A width and a height, or a point, in the caller's units.
struct StampSize {
  FLOAT width;
  FLOAT height;
};
struct StampPoint {
  FLOAT x;
  FLOAT y;
};

// x' = x * m11 + y * m12 + tx, y' = x * m21 + y * m22 + ty (plus the tile's
// cell for copies of a tiled stamp).
struct StampTransform {
  FLOAT m11, m12, m21, m22;  // cos a, sin a, -sin a, cos a
  FLOAT tx, ty;
  FLOAT tileWidth, tileHeight;
  WORD columns, rows;  // both 0 for a single stamp
};

// Rotation modes.
#define STAMP_ROTATE_ABOUT_CORNER 1  // (any mode but 2) the rotated box's bounds start at the origin
#define STAMP_ROTATE_ABOUT_CENTRE 2  // the box keeps its centre and its extent

// Placement codes: one horizontal and one vertical part; 0 tiles the page.
#define STAMP_PLACE_TILES 0x0000
#define STAMP_PLACE_LEFT 0x0100
#define STAMP_PLACE_CENTRE 0x0200
#define STAMP_PLACE_RIGHT 0x0300
#define STAMP_PLACE_TOP 0x0001
#define STAMP_PLACE_MIDDLE 0x0002
#define STAMP_PLACE_BOTTOM 0x0003

// The most tiles a page gets.
#define STAMP_MAX_TILES 0x7FFFFFF

// Fills `out` for a box of `box` on a page of `page`, rotated by `angle`
// degrees. 1 for a single stamp; for tiles the number of tiles (at most
// STAMP_MAX_TILES). -1 for a null argument, and for tiles of an empty or
// non-finite extent (they would never cover the page).
LONG SetupStampTransform(const StampSize* page, const StampSize* box, SHORT angle, WORD rotationMode,
                         WORD placement, StampTransform* out);

// Maps `point` for copy `tile` (0-based; ignored for a single stamp). 0, or
// -1 for a null argument or a tile index outside the grid.
LONG TransformStampPoint(const StampTransform* transform, const StampPoint* point, LONG tile, StampPoint* out);
