// The printer DC's drawing machinery: coordinate spaces, figures in device
// FIX coordinates, and the engine objects a drawing call hands the driver.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "gdi/gdi-brush.h"
#include "gdi/printer-dc.h"

namespace kemaro::platform::gdi {

// A transform of row vectors, as XFORM: x' = x m11 + y m21 + dx.
struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  std::pair<double, double> apply(double x, double y) const { return {x * m11 + y * m21 + dx, x * m12 + y * m22 + dy}; }
  // This transform, then `b`.
  Matrix then(const Matrix& b) const;
};

// Page space (map mode, window and viewport) to device pixels, and world
// space (GM_ADVANCED) to device pixels, for any DC.
Matrix page_matrix(const DeviceContext& dc);
Matrix device_matrix(const DeviceContext& dc);
POINTFIX to_fix(const Matrix& m, double x, double y);
// The device pixels a logical rectangle covers (right and bottom excluded).
RECTL device_rect(const DeviceContext& dc, LONG left, LONG top, LONG right, LONG bottom);

// A DC's device: its resolution and size (GetDeviceCaps LOGPIXELS, HORZRES,
// HORZSIZE), and the device pixels it draws on (the whole surface of a
// printer or memory DC, the client area of a window DC).
struct DeviceSize {
  LONG dpi_x = 96, dpi_y = 96;
  LONG width_pixels = 0, height_pixels = 0;
  LONG width_mm = 0, height_mm = 0;
};
DeviceSize device_size(const DeviceContext& dc);
RECTL device_extent(const DeviceContext& dc);

// Figures are made in logical coordinates and land in device FIX.
class FigureSink {
 public:
  virtual ~FigureSink() = default;
  virtual void move(double x, double y) = 0;
  virtual void line(double x, double y) = 0;
  virtual void bezier(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  // An elliptic arc from angle a0 to a1 (radians, counter-clockwise).
  virtual void arc(double cx, double cy, double rx, double ry, double a0, double a1) = 0;
  virtual void close() = 0;
};
using FigureList = std::vector<ddi::PathFigure>;
FigureList figures_of(const DeviceContext& dc, const std::function<void(FigureSink&)>& build);

// Strokes and fills figures with the DC's pen and brush through the driver
// (or the engine where the surface does not hook the call).
bool render_path(PrinterDc& dc, FigureList figures, bool stroke, bool fill, FLONG path_flags);
// The same, or into the open path while BeginPath runs.
bool draw_figures(PrinterDc& dc, FigureList figures, bool stroke, bool fill, FLONG flags);

// An engine bitmap over pixels the caller keeps, locked.
struct EngineBitmap {
  HBITMAP handle = nullptr;
  SURFOBJ* so = nullptr;
  ~EngineBitmap();
};
std::unique_ptr<EngineBitmap> engine_bitmap(LONG width, LONG height, LONG stride, WORD bpp, bool top_down,
                                            const void* bits);

// A GDI brush as the driver gets it: a BRUSHOBJ, with the pattern surface
// and colour translation it needs.
struct RealizedBrush {
  std::unique_ptr<EngineBitmap> pattern;
  BYTE pattern_bits[32] = {};
  ddi::XlatePtr xlate;
  ddi::BrushPtr brush;
  ~RealizedBrush() { brush.reset(); }
};
// Null for a null brush (or when the pattern cannot be made).
std::unique_ptr<RealizedBrush> realize_brush(const PrinterDc& dc, const Brush* brush);

// The clip of a drawing with these device bounds: the DC's clip region
// (and `extra`, when given), or DC_TRIVIAL when nothing is clipped.
ddi::ClipPtr clip_for(const PrinterDc& dc, const RECTL& bounds, const std::vector<RECTL>* extra);
// True when the clip region leaves nothing of the bounds.
bool clipped_away(const PrinterDc& dc, const RECTL& bounds);

// The palette of the driver's surface (DEVINFO.hpalDefault).
ddi::PaletteDesc surface_palette(const PrinterDc& dc);
ddi::PaletteDesc palette_of_pixel_format(const PixelFormat& format);

}  // namespace kemaro::platform::gdi
