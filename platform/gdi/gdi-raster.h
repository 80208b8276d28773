// Drawing on the display and memory DCs: lines, shapes and text rasterised
// onto the DC's surface (its bitmap, or its top-level window's surface),
// with GDI's pixel rules, the DC's clip and its raster operation.
// Every function here runs under the area's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "gdi/ddi-objects.h"
#include "gdi/gdi-dc.h"

namespace kemaro::platform::gdi {

// A DC's surface as drawing sees it: the rectangles of it that may change
// (the window's visible part and the clip region), and where the DC's
// device pixels land (a window DC's origin, a mirrored DC's flip).
struct RasterView {
  Bitmap* surface = nullptr;
  std::vector<RECT> clips;  // in surface pixels
  POINT origin{0, 0};
  bool mirrored = false;
  LONG mirror_width = 0;

  // A device x or y (continuous: pixel p spans p to p + 1) on the surface.
  double surface_x(double device_x) const { return origin.x + (mirrored ? mirror_width - device_x : device_x); }
  double surface_y(double device_y) const { return origin.y + device_y; }
  // The surface pixels of device pixels [left, right) x [top, bottom).
  RECT surface_rect(LONG left, LONG top, LONG right, LONG bottom) const;
  // The DC's device pixel of a surface pixel.
  LONG device_x(LONG x) const { return mirrored ? mirror_width - 1 - (x - origin.x) : x - origin.x; }
  LONG device_y(LONG y) const { return y - origin.y; }
  bool visible(LONG x, LONG y) const;
  RECT bounds() const;
  // Narrows the clip to a rectangle of surface pixels.
  void narrow(const RECT& r);
};

// The view of a display or memory DC; false when it has no surface.
bool raster_view(DeviceContext& dc, RasterView& view);

// 0x00RRGGBB of a COLORREF on a DC: PALETTEINDEX picks an entry of the DC's
// palette, PALETTERGB is the colour itself (the surface finds the nearest).
uint32_t resolve_colour(const DeviceContext& dc, COLORREF colour);

// A binary raster operation (R2_) of a pen value and a destination value.
uint32_t apply_rop2(int rop2, uint32_t pen, uint32_t destination);

// The colour a brush gives a surface pixel, or nothing (a hollow brush, the
// gaps of a hatch on a transparent background).
std::optional<uint32_t> brush_colour_at(const DeviceContext& dc, const RasterView& view, const Brush& brush, LONG x,
                                        LONG y);

// Applies `colour` through a coverage mask of `width` x `height` (one byte a
// pixel, set where >= 128) placed at surface pixel (left, top).
void paint_mask(const RasterView& view, const uint8_t* mask, int stride, int left, int top, int width, int height,
                const std::function<std::optional<uint32_t>(LONG, LONG)>& colour, int rop2);
// Blends a colour through antialiased coverage (text).
void blend_mask(const RasterView& view, const uint8_t* mask, int stride, int left, int top, int width, int height,
                uint32_t colour);
// Fills surface pixels with one colour.
void fill_surface_rect(const RasterView& view, const RECT& area, uint32_t colour);

// How a figure's outline is drawn.
enum class Outline { open, shape };

// Strokes (the DC's pen) and fills (its brush, its fill mode) figures in
// device FIX coordinates.
bool raster_figures(DeviceContext& dc, const std::vector<ddi::PathFigure>& figures, bool stroke, bool fill);

// ExtTextOutW on a display or memory DC.
bool raster_text_out(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                     const INT* dx);

}  // namespace kemaro::platform::gdi
