// A device context of the display or of memory: its surface and what is
// selected into it.
#pragma once

#include <memory>
#include <vector>

#include "gdi/gdi-bitmap.h"
#include "gdi/gdi-brush.h"
#include "gdi/gdi-palette.h"
#include "win/gdi-draw.h"
#include "win/window.h"  // LAYOUT_RTL

namespace kemaro::platform::gdi {

// What GDI keeps of a DC for drawing (SaveDC saves all of it).
struct DrawingState {
  std::shared_ptr<GdiObject> pen, brush, font;
  COLORREF text_colour = 0, bk_colour = 0xFFFFFF;
  POINT position{0, 0};
  int rop2 = R2_COPYPEN;
  int bk_mode = OPAQUE;
  int fill_mode = ALTERNATE;
  int arc_direction = AD_COUNTERCLOCKWISE;
  UINT text_align = TA_LEFT | TA_TOP;
  int map_mode = MM_TEXT;
  int graphics_mode = GM_COMPATIBLE;
  POINT window_org{0, 0}, viewport_org{0, 0};
  SIZE window_ext{1, 1}, viewport_ext{1, 1};
  XFORM world{1, 0, 0, 1, 0, 0};
  bool clipped = false;        // a clip region is set
  std::vector<RECTL> clip;     // its rectangles in device pixels
};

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
  // A window DC: where the window's origin lies on its top-level window's
  // surface, the part of that surface it may draw on, and the window.
  POINT origin{0, 0};
  bool clipped = false;
  RECT clip{0, 0, 0, 0};
  // Parts of that surface left out: the children of a WS_CLIPCHILDREN
  // window, the siblings above a WS_CLIPSIBLINGS child.
  std::vector<RECT> excluded;
  HWND window = nullptr;
  // LAYOUT_RTL mirrors x across `mirror_width` (the width of the window's
  // client area, or of the window for GetWindowDC).
  DWORD layout = 0;
  LONG mirror_width = 0;
  // The drawing state (modes, coordinate spaces, clip region) and the
  // states SaveDC kept.
  DrawingState drawing;
  std::vector<DrawingState> saved;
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
