/*
 * Makes device contexts and finds their surface; objects go in through reselect, so the selection
 * counts stay right for DeleteDC to undo.
 */
#include "gdi/gdi-dc.h"

#include "gdi/gdi-draw-objects.h"

namespace kemaro::platform::gdi {

std::shared_ptr<DeviceContext> make_dc(Kind kind) {
  auto dc = std::make_shared<DeviceContext>(kind);
  reselect(dc->bitmap, kind == Kind::memory_dc ? default_bitmap() : screen_bitmap());
  reselect(dc->brush, stock_brush(WHITE_BRUSH));
  reselect(dc->palette, default_palette());
  reselect(dc->pen, stock_drawing_object(BLACK_PEN));
  reselect(dc->font, stock_drawing_object(SYSTEM_FONT));
  return dc;
}

Bitmap* surface_of(DeviceContext& dc) {
  // A display DC left without a bitmap asks for the screen again.
  if (!dc.bitmap && !dc.memory()) reselect(dc.bitmap, screen_bitmap());
  return dc.bitmap.get();
}

}  // namespace kemaro::platform::gdi
