// An icon or cursor: an AND mask and, unless it is monochrome, a colour
// bitmap; both are the icon's own copies.
#pragma once

#include <memory>

#include "gdi/gdi-bitmap.h"

namespace kemaro::platform::gdi {

class Icon : public GdiObject {
 public:
  Icon() : GdiObject(Kind::icon) {}
  BOOL is_icon = TRUE;
  DWORD hot_x = 0;
  DWORD hot_y = 0;
  LONG width = 0;
  LONG height = 0;
  std::shared_ptr<Bitmap> mask;    // 1 bit; twice the height for a monochrome icon
  std::shared_ptr<Bitmap> colour;  // null for a monochrome icon
};

}  // namespace kemaro::platform::gdi
