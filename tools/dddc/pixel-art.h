// Pictures written as pixel art in the description:
//
//   palette: {".": transparent, "#": "#000000", "r": [255, 0, 0]}
//   rows: |
//     ..##..
//     .#rr#.
//
// Each character of a row is one pixel, its colour looked up in the
// palette; "transparent" pixels are black in the colour image and set in the
// AND mask of an icon. The colour table holds the palette's colours in the
// order written; the bit count is the smallest of 1, 4 and 8 that holds them
// (or "bits: 8" asks for more).
#pragma once

#include "description-node.h"

namespace dddc {

// A packed DIB of an icon (40-byte header, colour table, colour bits, then
// the AND mask; the header's height is twice the picture's), as the option
// pictures of the model database hold them. At most 32 x 32 pixels.
Bytes IconDib(const Node& spec);

// A bitmap file (14-byte file header, then a packed DIB without a mask),
// as picture records (kind 12) hold it.
Bytes BitmapFile(const Node& spec);

}  // namespace dddc
