// A device context of the display or of memory: its surface and what is
// selected into it.
#pragma once

#include <memory>

#include "gdi/gdi-bitmap.h"
#include "gdi/gdi-brush.h"
#include "gdi/gdi-palette.h"

namespace kemaro::platform::gdi {

class DeviceContext : public GdiObject {
 public:
  explicit DeviceContext(Kind kind) : GdiObject(kind) {}
  bool memory() const { return kind() == Kind::memory_dc; }

  // The surface drawn on: the bitmap selected into a memory DC, the screen
  // of a display DC.
  std::shared_ptr<Bitmap> bitmap;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Palette> palette;
  // The pen and the font (win/gdi-draw.h objects, gdi/gdi-draw-objects.h).
  std::shared_ptr<GdiObject> pen;
  std::shared_ptr<GdiObject> font;
  COLORREF text_colour = RGB(0, 0, 0);
  COLORREF bk_colour = RGB(0xFF, 0xFF, 0xFF);
  int stretch_mode = BLACKONWHITE;
};

// Puts `object` in place of `slot`'s object, keeping the selection counts.
template <typename T>
void reselect(std::shared_ptr<T>& slot, std::shared_ptr<T> object) {
  if (object) ++object->selections;
  if (slot) --slot->selections;
  slot = std::move(object);
}

// A new DC of `kind` with the default objects selected.
std::shared_ptr<DeviceContext> make_dc(Kind kind);

// The surface of a DC, or null when it has none (a display DC whose screen
// could not be made).
Bitmap* surface_of(DeviceContext& dc);

}  // namespace kemaro::platform::gdi
