// A brush: solid, null (hollow), hatched or a pattern.
#pragma once

#include <memory>

#include "gdi/gdi-objects.h"

namespace kemaro::platform::gdi {

class Brush : public GdiObject {
 public:
  Brush(UINT style, COLORREF colour) : GdiObject(Kind::brush), style(style), colour(colour) {}
  UINT style;
  COLORREF colour;
  ULONG_PTR hatch = 0;  // BS_HATCHED: the HS_ style
  // BS_PATTERN, BS_DIBPATTERNPT: a copy of the pattern's bitmap.
  std::shared_ptr<class Bitmap> pattern;
};

// The stock brush of a GetStockObject index (WHITE_BRUSH .. NULL_BRUSH), or null.
std::shared_ptr<Brush> stock_brush(int index);

}  // namespace kemaro::platform::gdi
