// A brush: solid or null (hollow).
#pragma once

#include <memory>

#include "gdi/gdi-objects.h"

namespace kemaro::platform::gdi {

class Brush : public GdiObject {
 public:
  Brush(UINT style, COLORREF colour) : GdiObject(Kind::brush), style(style), colour(colour) {}
  UINT style;
  COLORREF colour;
};

// The stock brush of a GetStockObject index (WHITE_BRUSH .. NULL_BRUSH), or null.
std::shared_ptr<Brush> stock_brush(int index);

}  // namespace kemaro::platform::gdi
