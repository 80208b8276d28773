// Drawing on a printer DC: GDI's drawing calls become the DDI calls GDI
// makes of the rendering library, with the engine's objects filled as GDI
// fills them.
//
//   lines, curves, shapes, paths  -> PATHOBJ in device FIX 28.4 coordinates:
//                                    DrvStrokePath (LINEATTRS and, for a
//                                    geometric pen, the world-to-device
//                                    XFORMOBJ), DrvFillPath, or
//                                    DrvStrokeAndFillPath when hooked
//   PatBlt, FillRect, FillRgn     -> DrvBitBlt with the brush (pattern ROP4)
//   BitBlt from a memory DC,      -> DrvBitBlt with the source as an engine
//   StretchDIBits, ...               bitmap and its XLATEOBJ, or
//                                    DrvStretchBlt / DrvStretchBltROP
//
// A call the surface does not hook goes to the engine (EngBitBlt,
// EngFillPath, EngStrokePath, ...), which draws onto a bitmap the driver
// fills from its surface first and takes back with DrvCopyBits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "gdi/ddi-engine.h"
#include "gdi/gdi-bitmap.h"
#include "gdi/gdi-blit.h"
#include "gdi/gdi-brush.h"
#include "gdi/gdi-device-caps.h"
#include "gdi/gdi-dib-format.h"
#include "gdi/gdi-draw-objects.h"
#include "gdi/gdi-raster.h"
#include "gdi/printer-dc-draw.h"
#include "win/errors.h"

namespace kemaro::platform::gdi {

// ---- coordinate spaces ----------------------------------------------------------------

Matrix Matrix::then(const Matrix& b) const {
  // The result applies this matrix first and b second. The offset of the first passes through b as
  // well: an offset of 10 followed by a scale of 6 and an offset of 5 becomes 65. Swapping the two
  // gives a different transform.
  return {m11 * b.m11 + m12 * b.m21,       m11 * b.m12 + m12 * b.m22,       m21 * b.m11 + m22 * b.m21,
          m21 * b.m12 + m22 * b.m22,       dx * b.m11 + dy * b.m21 + b.dx, dx * b.m12 + dy * b.m22 + b.dy};
}

DeviceSize device_size(const DeviceContext& dc) {
  DeviceSize size;
  if (auto* printer = dynamic_cast<const PrinterDc*>(&dc)) {
    const GDIINFO& info = printer->gdi_info;
    // A driver that reports 0 gets 600 instead. With 0 the metric and English map modes would
    // scale everything to a single point.
    size.dpi_x = info.ulLogPixelsX ? static_cast<LONG>(info.ulLogPixelsX) : 600;
    size.dpi_y = info.ulLogPixelsY ? static_cast<LONG>(info.ulLogPixelsY) : 600;
    size.width_pixels = static_cast<LONG>(info.ulHorzRes);
    size.height_pixels = static_cast<LONG>(info.ulVertRes);
    size.width_mm = static_cast<LONG>(info.ulHorzSize);
    size.height_mm = static_cast<LONG>(info.ulVertSize);
    return size;
  }
  size.dpi_x = display_caps(LOGPIXELSX);
  size.dpi_y = display_caps(LOGPIXELSY);
  size.width_pixels = display_caps(HORZRES);
  size.height_pixels = display_caps(VERTRES);
  size.width_mm = display_caps(HORZSIZE);
  size.height_mm = display_caps(VERTSIZE);
  return size;
}

// The drawable area in device pixels with its origin at 0,0. A printer DC without a surface, or a
// DC with neither window nor bitmap, gives an empty rectangle.
RECTL device_extent(const DeviceContext& dc) {
  if (auto* printer = dynamic_cast<const PrinterDc*>(&dc)) {
    if (!printer->surface_object) return {0, 0, 0, 0};
    return {0, 0, printer->surface_object->sizlBitmap.cx, printer->surface_object->sizlBitmap.cy};
  }
  // A window DC covers the window's area as far as it is visible.
  if (dc.window) return {0, 0, std::max<LONG>(0, dc.clip.right - dc.origin.x), std::max<LONG>(0, dc.clip.bottom - dc.origin.y)};
  if (dc.bitmap) return {0, 0, dc.bitmap->width(), dc.bitmap->height()};
  return {0, 0, 0, 0};
}

// Builds the logical to device matrix from map mode, extents and origins, leaving out the world
// transform. A mode with no case keeps the scale at 1 to 1, but the origins still count.
Matrix page_matrix(const DeviceContext& dc) {
  const DrawingState& s = dc.drawing;
  double sx = 1, sy = 1;
  const DeviceSize size = device_size(dc);
  const double dpi_x = size.dpi_x, dpi_y = size.dpi_y;
  // The argument is how many logical units make an inch. The y scale is negative because y grows
  // upwards in these modes: at 600 dpi MM_LOENGLISH gives 6 and -6, so the point 100,-100 lands on
  // 600,600.
  auto units = [&](double per_inch) {
    sx = dpi_x / per_inch;
    sy = -dpi_y / per_inch;
  };
  switch (s.map_mode) {
    case MM_LOMETRIC: units(254); break;
    case MM_HIMETRIC: units(2540); break;
    case MM_LOENGLISH: units(100); break;
    case MM_HIENGLISH: units(1000); break;
    case MM_TWIPS: units(1440); break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      // The window extents are divisors and must not be 0. The cast makes this a fraction: a
      // viewport of 300 over a window of 200 gives 1.5.
      sx = static_cast<double>(s.viewport_ext.cx) / s.window_ext.cx;
      sy = static_cast<double>(s.viewport_ext.cy) / s.window_ext.cy;
      if (s.map_mode == MM_ISOTROPIC) {
        // The same scale both ways: the smaller one, each keeping its sign.
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        // With scales of 6 and -3 the smaller size is 3, and the result is 3 and -3: equal units,
        // with y still flipped.
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default: break;
  }
  // The offsets make the window origin land on the viewport origin. With window origin 10,
  // viewport origin 100 and scale 6 the offset is 100 - 60 = 40, and 10 * 6 + 40 is 100 again.
  return {sx, 0, 0, sy, s.viewport_org.x - s.window_org.x * sx, s.viewport_org.y - s.window_org.y * sy};
}

Matrix device_matrix(const DeviceContext& dc) {
  const DrawingState& s = dc.drawing;
  // The world transform counts only in GM_ADVANCED. It runs before the page mapping, so its
  // offsets are in page units and are scaled with the rest.
  if (s.graphics_mode != GM_ADVANCED) return page_matrix(dc);
  const XFORM& w = s.world;
  return Matrix{w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy}.then(page_matrix(dc));
}

POINTFIX to_fix(const Matrix& m, double x, double y) {
  const auto [dx, dy] = m.apply(x, y);
  // FIX has 4 fraction bits, so a pixel is 16 units: 10.5 becomes 168. Rounding goes to the
  // nearest sixteenth of a pixel.
  return {static_cast<FIX>(std::lround(dx * 16)), static_cast<FIX>(std::lround(dy * 16))};
}

// Maps all four corners and takes the smallest box around them, because a world transform may
// rotate or shear and a map mode may flip y. The result is therefore ordered whatever the order of
// the arguments. At 600 dpi in MM_LOENGLISH, 0,0 to 100,-50 gives 0,0 to 600,300.
RECTL device_rect(const DeviceContext& dc, LONG left, LONG top, LONG right, LONG bottom) {
  const Matrix m = device_matrix(dc);
  double xs[4], ys[4];
  const double cx[4] = {double(left), double(right), double(left), double(right)};
  const double cy[4] = {double(top), double(top), double(bottom), double(bottom)};
  for (int i = 0; i < 4; ++i) std::tie(xs[i], ys[i]) = m.apply(cx[i], cy[i]);
  return {static_cast<LONG>(std::lround(*std::min_element(xs, xs + 4))),
          static_cast<LONG>(std::lround(*std::min_element(ys, ys + 4))),
          static_cast<LONG>(std::lround(*std::max_element(xs, xs + 4))),
          static_cast<LONG>(std::lround(*std::max_element(ys, ys + 4)))};
}

// ---- figures ---------------------------------------------------------------------------

namespace {

constexpr double kPi = std::numbers::pi;

// Figures in logical coordinates, put into device FIX as they are made.
class FigureBuilder {
 public:
  explicit FigureBuilder(const Matrix& m) : m_(m) {}
  // Puts the figure in progress away, still open, and starts the next one. current_ is empty
  // before the first move and after close.
  void move(double x, double y) {
    finish();
    current_ = ddi::PathFigure{};
    current_->start = to_fix(m_, x, y);
  }
  void line(double x, double y) {
    // With no figure in progress the point becomes a start instead of the end of a line. After
    // close the next line therefore begins a new figure at its own point.
    if (!current_) return move(x, y);
    auto& segments = current_->segments;
    // Neighbouring points of the same sort share one segment; a change between lines and curves
    // starts another. Three lines after a move make one segment of three points.
    if (segments.empty() || segments.back().bezier) segments.push_back({false, {}});
    segments.back().points.push_back(to_fix(m_, x, y));
  }
  void bezier(double x1, double y1, double x2, double y2, double x3, double y3) {
    // Without a current figure the first control point also serves as the start.
    if (!current_) move(x1, y1);
    auto& segments = current_->segments;
    if (segments.empty() || !segments.back().bezier) segments.push_back({true, {}});
    auto& points = segments.back().points;
    points.push_back(to_fix(m_, x1, y1));
    points.push_back(to_fix(m_, x2, y2));
    points.push_back(to_fix(m_, x3, y3));
  }
  // An elliptic arc from angle a0 to a1 (radians, counter-clockwise on the
  // page as GDI counts them), joined to the figure by a line.
  void arc(double cx, double cy, double rx, double ry, double a0, double a1) {
    // Sine is subtracted because y grows downwards in these coordinates: an angle of a quarter
    // turn is the top of the ellipse.
    auto point = [&](double t) { return std::pair{cx + rx * std::cos(t), cy - ry * std::sin(t)}; };
    auto [sx, sy] = point(a0);
    if (current_)
      line(sx, sy);
    else
      move(sx, sy);
    const double sweep = a1 - a0;
    // One curve covers at most a quarter turn, where a cubic follows an ellipse closely. A full
    // turn gives 4 curves, 100 degrees gives 2 of 50. The small amount taken off keeps a rounding
    // error in an exact quarter from adding a curve, and max gives a zero sweep its one curve.
    const int curves = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / curves;
    // The usual length of the control arms for an arc of this step, about 0.5523 of the radius for
    // a quarter turn. A clockwise sweep has a negative step, so the arms turn round with it.
    const double h = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < curves; ++i) {
      const double t0 = a0 + step * i, t1 = t0 + step;
      auto [x0, y0] = point(t0);
      auto [x1, y1] = point(t1);
      // Both control points lie on the tangents of the ellipse at the ends of the step: the first
      // ahead of the start, the second behind the end. Neighbouring curves therefore join without
      // a corner.
      bezier(x0 - h * rx * std::sin(t0), y0 - h * ry * std::cos(t0), x1 + h * rx * std::sin(t1),
             y1 + h * ry * std::cos(t1), x1, y1);
    }
  }
  void close() {
    if (current_) current_->closed = true;
    finish();
  }
  // Puts away a figure still in progress and hands over the whole list, so this is the last call
  // on a builder.
  std::vector<ddi::PathFigure> take() {
    finish();
    return std::move(figures_);
  }

 private:
  void finish() {
    if (current_) figures_.push_back(std::move(*current_));
    current_.reset();
  }
  Matrix m_;
  std::optional<ddi::PathFigure> current_;
  std::vector<ddi::PathFigure> figures_;
};

// GDI's angle of a point seen from the centre of an ellipse.
double angle_of(double cx, double cy, double rx, double ry, double x, double y) {
  // Dividing by the radii gives the parameter angle that arc() uses, not the one seen on the page.
  // With radii 200 and 100 a point 200 right and 100 up gives 45 degrees, and the arc point for it
  // lies on the same ray. The lower limit avoids dividing by 0 for a flat box.
  return std::atan2(-(y - cy) / std::max(ry, 1e-9), (x - cx) / std::max(rx, 1e-9));
}

// The box of a shape: in the compatible graphics mode the right and bottom
// edges are outside it.
struct Box {
  double left, top, right, bottom;
};
Box shape_box(const DeviceContext& dc, int left, int top, int right, int bottom) {
  // The corners may come in either order. A rectangle 0,0 to 10,10 gives edges at 9 in the
  // compatible mode and at 10 in the advanced one.
  Box box{double(std::min(left, right)), double(std::min(top, bottom)), double(std::max(left, right)),
          double(std::max(top, bottom))};
  if (dc.drawing.graphics_mode == GM_COMPATIBLE) {
    box.right -= 1;
    box.bottom -= 1;
  }
  return box;
}

// ---- brushes and pens as the driver gets them -----------------------------------------------

}  // namespace

// The colours that brushes and sources are translated to: the driver's default palette if it gave
// a readable one, else the standard one for the surface's format. Before there is a surface 24
// bits per pixel is assumed.
ddi::PaletteDesc surface_palette(const PrinterDc& dc) {
  ddi::PaletteDesc palette;
  if (!dc.dev_info.hpalDefault || !ddi::palette_of(dc.dev_info.hpalDefault, palette))
    palette = ddi::palette_of_format(dc.surface_object ? dc.surface_object->iBitmapFormat : BMF_24BPP);
  return palette;
}

ddi::PaletteDesc palette_of_pixel_format(const PixelFormat& format) {
  ddi::PaletteDesc palette;
  if (format.bpp <= 8) {
    palette.mode = PAL_INDEXED;
    // Entries are packed with red in the low byte, as in a COLORREF: red 0x10, green 0x20, blue
    // 0x30 gives 0x302010.
    for (const RGBQUAD& q : format.colours)
      palette.entries.push_back(ULONG{q.rgbRed} | ULONG{q.rgbGreen} << 8 | ULONG{q.rgbBlue} << 16);
    return palette;
  }
  // A 32-bit format counts as BGR only with the usual masks. Anything else that is left, such as
  // 16-bit pixels, is described by its three masks.
  if (format.bpp == 24 || (format.bpp == 32 && format.masks[0] == 0xFF0000 && format.masks[1] == 0xFF00 &&
                           format.masks[2] == 0xFF)) {
    palette.mode = PAL_BGR;
    return palette;
  }
  palette.mode = PAL_BITFIELDS;
  palette.red = format.masks[0];
  palette.green = format.masks[1];
  palette.blue = format.masks[2];
  return palette;
}

EngineBitmap::~EngineBitmap() {
  // The surface has to be unlocked before it is deleted. Either member may be null, since
  // engine_bitmap can give up after the first step.
  if (so) EngUnlockSurface(so);
  if (handle) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
}

// Wraps the caller's pixels in a locked engine surface. The bits have to outlive the result,
// because the surface is laid over them. Null comes back for a depth without an engine format, for
// a size that is not positive, or when the engine refuses.
std::unique_ptr<EngineBitmap> engine_bitmap(LONG width, LONG height, LONG stride, WORD bpp, bool top_down,
                                            const void* bits) {
  auto bitmap = std::make_unique<EngineBitmap>();
  const ULONG format = ddi::format_of_bpp(bpp);
  if (!format || width <= 0 || height <= 0) return nullptr;
  bitmap->handle = EngCreateBitmap(SIZEL{width, height}, stride, format, top_down ? BMF_TOPDOWN : 0,
                                   const_cast<void*>(bits));
  // Returning here or after the lock fails needs no cleanup: the members set so far tell the
  // destructor what to release.
  if (!bitmap->handle) return nullptr;
  bitmap->so = EngLockSurface(reinterpret_cast<HSURF>(bitmap->handle));
  if (!bitmap->so) return nullptr;
  return bitmap;
}

// Turns a GDI brush into the object the driver gets, with its colours already translated for the
// surface. Null means nothing to paint, or that the pattern's bitmap could not be made. Hatches
// and monochrome patterns take the DC's colours of this moment, so a realised brush is not to be
// kept across a colour change.
std::unique_ptr<RealizedBrush> realize_brush(const PrinterDc& dc, const Brush* brush) {
  if (!brush || brush->style == BS_NULL) return nullptr;
  auto realized = std::make_unique<RealizedBrush>();
  const ddi::PaletteDesc target = surface_palette(dc);
  // A brush that ought to have a pattern but has none is painted in its plain colour.
  if (brush->style == BS_SOLID || (brush->style != BS_HATCHED && !brush->pattern)) {
    realized->brush = ddi::make_solid_brush(ddi::palette_value(target, rgb_of(brush->colour)), brush->colour);
    return realized;
  }
  if (brush->style == BS_HATCHED) {
    // An 8x8 hatch: its 0 bits are the lines in the brush's colour, its 1
    // bits the background (the DC's background colour).
    BYTE rows[8 * 4] = {};
    for (int y = 0; y < 8; ++y) {
      BYTE bits = 0xFF;
      for (int x = 0; x < 8; ++x) {
        bool line = false;
        switch (brush->hatch) {
          case HS_HORIZONTAL: line = y == 4; break;
          case HS_VERTICAL: line = x == 4; break;
          case HS_FDIAGONAL: line = x == y; break;
          case HS_BDIAGONAL: line = x == 7 - y; break;
          case HS_CROSS: line = x == 4 || y == 4; break;
          default: line = x == y || x == 7 - y; break;
        }
        // Bits run from the left, highest first. For HS_VERTICAL x is 4, the mask is 0x80 >> 4 =
        // 0x08, and the row becomes 0xF7.
        if (line) bits = static_cast<BYTE>(bits & ~(0x80 >> x));
      }
      // Bitmap rows are padded to 4 bytes, so only the first byte of each holds pixels.
      rows[y * 4] = bits;
    }
    // The engine bitmap reads the brush's own copy of the rows.
    std::memcpy(realized->pattern_bits, rows, sizeof rows);
    realized->pattern = engine_bitmap(8, 8, 4, 1, true, realized->pattern_bits);
    if (!realized->pattern) return nullptr;
    ddi::PaletteDesc two;
    two.mode = PAL_INDEXED;
    const COLORREF back = dc.bk_colour;
    // Entry 0 is the hatch colour and entry 1 the background, matching the 0 bits that draw the
    // lines above.
    two.entries = {brush->colour, back};
    realized->xlate = ddi::make_xlate(two, target);
    realized->brush = ddi::make_pattern_brush(dc.device, dc.surface_object, realized->pattern->so, nullptr,
                                              ddi::get(realized->xlate), static_cast<ULONG>(brush->hatch),
                                              brush->colour);
    return realized;
  }
  const Bitmap& pattern = *brush->pattern;
  realized->pattern = engine_bitmap(pattern.width(), pattern.height(), static_cast<LONG>(pattern.stride()),
                                    pattern.format.bpp, !pattern.dib() || pattern.top_down(), pattern.bits());
  if (!realized->pattern) return nullptr;
  // Copied so that the colours set for a monochrome pattern stay out of the brush's own bitmap.
  // RGBQUAD starts with blue, hence the order of the values below.
  PixelFormat format = pattern.format;
  if (pattern.monochrome()) {
    // A monochrome pattern meets the DC's text and background colours.
    format.colours = {RGBQUAD{GetBValue(dc.text_colour), GetGValue(dc.text_colour), GetRValue(dc.text_colour), 0},
                      RGBQUAD{GetBValue(dc.bk_colour), GetGValue(dc.bk_colour), GetRValue(dc.bk_colour), 0}};
  }
  realized->xlate = ddi::make_xlate(palette_of_pixel_format(format), target);
  // This brush is no hatch, so HS_DDI_MAX, a number past the hatch styles, goes where the hatch
  // index would be.
  realized->brush = ddi::make_pattern_brush(dc.device, dc.surface_object, realized->pattern->so, nullptr,
                                            ddi::get(realized->xlate), HS_DDI_MAX, 0xFFFFFFFF);
  return realized;
}

namespace {

// The style of a cosmetic pen in style steps, dashes then gaps.
std::vector<FLOAT_LONG> cosmetic_style(DWORD line_style) {
  auto make = [](std::initializer_list<LONG> steps) {
    std::vector<FLOAT_LONG> style;
    for (LONG step : steps) {
      FLOAT_LONG v;
      v.l = step;
      style.push_back(v);
    }
    return style;
  };
  // The lengths alternate, beginning with a dash: 6, 2 is a dash of 6 steps and a gap of 2. A
  // style with no case, such as solid, gives an empty list.
  switch (line_style) {
    case PS_DASH: return make({6, 2});
    case PS_DOT: return make({1, 1});
    case PS_DASHDOT: return make({3, 1, 1, 1});
    case PS_DASHDOTDOT: return make({3, 1, 1, 1, 1, 1});
    default: return {};
  }
}

// The pen as the driver gets it.
struct StrokeAttributes {
  // la.pstyle points into the style vector beside it. Moving the struct keeps that pointer good
  // because the vector's buffer moves along; a copy would still point into the original's buffer.
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  bool geometric = false;
};

StrokeAttributes line_attributes(const Pen& pen) {
  StrokeAttributes a;
  const DWORD line = pen.line_style();
  // A plain pen wider than 1 is treated as geometric too. The choice decides which member of the
  // FLOAT_LONG unions is filled: e, a float in world units, for geometric pens and l, a count, for
  // cosmetic ones.
  a.geometric = pen.geometric() || (pen.kind() == Kind::pen && pen.width > 1);
  if (a.geometric) {
    a.la.fl = LA_GEOMETRIC;
    a.la.elWidth.e = static_cast<FLOATL>(pen.width);
    switch (pen.style & PS_JOIN_MASK) {
      case PS_JOIN_BEVEL: a.la.iJoin = JOIN_BEVEL; break;
      case PS_JOIN_MITER: a.la.iJoin = JOIN_MITER; break;
      default: a.la.iJoin = JOIN_ROUND; break;
    }
    switch (pen.style & PS_ENDCAP_MASK) {
      case PS_ENDCAP_SQUARE: a.la.iEndCap = ENDCAP_SQUARE; break;
      case PS_ENDCAP_FLAT: a.la.iEndCap = ENDCAP_BUTT; break;
      default: a.la.iEndCap = ENDCAP_ROUND; break;
    }
    a.la.eMiterLimit = 10.0f;
    if (line == PS_USERSTYLE) {
      // User styles are taken as they stand and not multiplied by the pen's width, unlike the
      // stock dashes below.
      for (DWORD step : pen.user_style) {
        FLOAT_LONG v;
        v.e = static_cast<FLOATL>(step);
        a.style.push_back(v);
      }
    } else if (line >= PS_DASH && line <= PS_DASHDOTDOT) {
      // The dashes of a wide pen scale with its width.
      for (FLOAT_LONG step : cosmetic_style(line)) {
        FLOAT_LONG v;
        // A pen 5 wide with PS_DASH gets dashes of 6 * 5 = 30 and gaps of 2 * 5 = 10.
        v.e = static_cast<FLOATL>(step.l) * std::max<FLOATL>(static_cast<FLOATL>(pen.width), 1.0f);
        a.style.push_back(v);
      }
    }
  } else {
    // A cosmetic line is one pixel wide whatever the transform, so the width goes in as an
    // integer.
    a.la.elWidth.l = 1;
    a.la.iJoin = JOIN_ROUND;
    a.la.iEndCap = ENDCAP_ROUND;
    if (line == PS_ALTERNATE) {
      a.la.fl |= LA_ALTERNATE;
    } else if (line == PS_USERSTYLE) {
      for (DWORD step : pen.user_style) {
        FLOAT_LONG v;
        v.l = static_cast<LONG>(step);
        a.style.push_back(v);
      }
    } else {
      a.style = cosmetic_style(line);
    }
  }
  // This comes after the list is filled, since adding to the vector could move its buffer and
  // leave pstyle behind.
  if (!a.style.empty()) {
    a.la.fl |= LA_STYLED;
    a.la.cstyle = static_cast<ULONG>(a.style.size());
    a.la.pstyle = a.style.data();
  }
  return a;
}

RECTL surface_bounds(const PrinterDc& dc) {
  return {0, 0, dc.surface_object->sizlBitmap.cx, dc.surface_object->sizlBitmap.cy};
}

RECTL intersect(const RECTL& a, const RECTL& b) {
  // Rectangles that do not meet give a result with its edges reversed or equal, which empty()
  // recognises. Test the result before using it.
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool empty(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Builds the clip from the DC's clip region, the optional extra rectangles and the surface's
// edges. It needs a surface, so callers test surface_object first.
ddi::ClipPtr clip_for(const PrinterDc& dc, const RECTL& bounds, const std::vector<RECTL>* extra) {
  const RECTL surface = surface_bounds(dc);
  std::vector<RECTL> rects;
  if (dc.drawing.clipped || extra) {
    // Without a clip region the extra rectangles are cut against the whole surface. Both lists are
    // then trimmed to it, so the driver gets no rectangle outside its own bitmap.
    rects = dc.drawing.clipped ? dc.drawing.clip : std::vector<RECTL>{surface};
    if (extra) rects = region_combine(rects, *extra, RGN_AND);
    for (RECTL& r : rects) r = intersect(r, surface);
    std::erase_if(rects, empty);
    return ddi::make_clip(rects);
  }
  // Nothing clipped: trivial when the drawing stays on the surface.
  if (bounds.left >= 0 && bounds.top >= 0 && bounds.right <= surface.right && bounds.bottom <= surface.bottom)
    return ddi::make_trivial_clip(surface);
  // The drawing reaches past an edge, so a real clip with the surface as its one rectangle is
  // needed to cut it off.
  return ddi::make_clip({surface});
}

// Lets callers skip work that cannot show, which they report as a success. A clip region with no
// rectangles hides everything, as none_of is true for an empty list.
bool clipped_away(const PrinterDc& dc, const RECTL& bounds) {
  if (!dc.drawing.clipped) return false;
  return std::none_of(dc.drawing.clip.begin(), dc.drawing.clip.end(),
                      [&](const RECTL& r) { return !empty(intersect(r, bounds)); });
}

namespace {

RECTL path_bounds(const std::vector<ddi::PathFigure>& figures, LONG widen) {
  // The limits start reversed, so the first point replaces all four. If no point was taken, l
  // stays greater than r and the box is empty.
  FIX l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  auto take = [&](const POINTFIX& p) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  };
  for (const auto& figure : figures) {
    take(figure.start);
    // Control points count as well as end points. A Bezier curve stays within the hull of its
    // points, so the box covers it, perhaps with room to spare.
    for (const auto& segment : figure.segments)
      for (const auto& p : segment.points) take(p);
  }
  if (l > r) return {0, 0, 0, 0};
  // Left and top round down, right and bottom round up and gain one for the exclusive edge. For x
  // from 168 to 336, that is 10.5 to 21 pixels, the result is 10 to 22; widen 2 makes it 8 to 24.
  return {(l >> 4) - widen, (t >> 4) - widen, ((r + 15) >> 4) + 1 + widen, ((b + 15) >> 4) + 1 + widen};
}

}  // namespace

// Sends finished device figures to the driver or the engine with the pen and brush selected now. A
// null pen or brush switches its half off, and with neither left the call succeeds without
// drawing. Filling goes before stroking so that the outline lies on top. The DC's lock must be
// held.
bool render_path(PrinterDc& dc, std::vector<ddi::PathFigure> figures, bool stroke, bool fill, FLONG path_flags) {
  if (!dc.surface_object) return false;
  if (figures.empty()) return true;
  // The pen and brush as they are now.
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  {
    // The lock covers only the copying of the two pointers. The shared_ptrs then keep pen and
    // brush alive while the driver runs.
    GdiLock lock(gdi_mutex());
    pen = std::dynamic_pointer_cast<Pen>(dc.pen);
    brush = dc.brush;
  }
  if (!pen || pen->line_style() == PS_NULL) stroke = false;
  if (!brush || brush->style == BS_NULL) fill = false;
  if (!stroke && !fill) return true;

  StrokeAttributes attributes;
  if (stroke) attributes = line_attributes(*pen);
  const Matrix m = device_matrix(dc);
  // The root of the determinant is the average scale of the matrix, also when it rotates. It
  // serves only to widen the bounds; the exact transform goes to the driver as an XFORMOBJ.
  const double scale = std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
  const double pen_pixels = attributes.geometric ? pen->width * scale : 1.0;
  // Half of the pen falls on either side of the path. A pen 3 wide at scale 6 covers 18 pixels and
  // widens the box by 9.
  const RECTL bounds = path_bounds(figures, static_cast<LONG>(std::ceil(pen_pixels / 2)));
  if (clipped_away(dc, bounds)) return true;
  auto clip = clip_for(dc, bounds, nullptr);
  const ddi::PaletteDesc target = surface_palette(dc);
  ddi::BrushPtr stroke_brush;
  if (stroke) stroke_brush = ddi::make_solid_brush(ddi::palette_value(target, rgb_of(pen->colour)), pen->colour);
  std::unique_ptr<RealizedBrush> fill_brush = fill ? realize_brush(dc, brush.get()) : nullptr;
  // Null brushes were sorted out above, so a missing one here means that realising it failed.
  if (fill && !fill_brush) return false;
  auto xform = ddi::make_xform(XFORML{static_cast<FLOATL>(m.m11), static_cast<FLOATL>(m.m12),
                                      static_cast<FLOATL>(m.m21), static_cast<FLOATL>(m.m22),
                                      static_cast<FLOATL>(m.dx), static_cast<FLOATL>(m.dy)});
  POINTL origin{0, 0};
  // A MIX holds the foreground mode in its low byte and the background mode in the next; both get
  // the same one. R2_COPYPEN, 13, gives 0x0D0D.
  const MIX mix = static_cast<MIX>(dc.drawing.rop2 | (dc.drawing.rop2 << 8));
  const FLONG options = dc.drawing.fill_mode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  const FLONG hooks = ddi::surface_hooks(dc.surface);
  // A cosmetic pen has its width in device pixels and gets no transform. A geometric one is
  // measured in world units and needs it.
  XFORMOBJ* pxo = attributes.geometric ? ddi::get(xform) : nullptr;

  if (stroke && fill && (hooks & HOOK_STROKEANDFILLPATH)) {
    // If the surface hooks the combined call but the table lacks it, the separate fill and stroke
    // below do the work.
    if (auto both = dc.ddi<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath)) {
      auto path = ddi::make_path(figures, path_flags);
      return both(dc.surface_object, ddi::get(path), ddi::get(clip), pxo, ddi::get(stroke_brush),
                  &attributes.la, ddi::get(fill_brush->brush), &origin, mix, options) != FALSE;
    }
  }
  bool ok = true;
  // A failed fill does not stop the stroke, but either failure makes the result false. Fill and
  // stroke get a PATHOBJ each, so the second does not depend on how far the first one was
  // enumerated.
  if (fill) {
    auto fill_path = dc.ddi<PFN_DrvFillPath>(INDEX_DrvFillPath);
    if ((hooks & HOOK_FILLPATH) && fill_path) {
      auto path = ddi::make_path(figures, path_flags);
      ok = fill_path(dc.surface_object, ddi::get(path), ddi::get(clip), ddi::get(fill_brush->brush), &origin, mix,
                     options) != FALSE && ok;
    } else {
      auto path = ddi::make_path(figures, path_flags);
      ok = EngFillPath(dc.surface_object, ddi::get(path), ddi::get(clip), ddi::get(fill_brush->brush), &origin, mix,
                       options) != FALSE && ok;
    }
  }
  if (stroke) {
    auto stroke_path = dc.ddi<PFN_DrvStrokePath>(INDEX_DrvStrokePath);
    if ((hooks & HOOK_STROKEPATH) && stroke_path) {
      auto path = ddi::make_path(figures, path_flags);
      ok = stroke_path(dc.surface_object, ddi::get(path), ddi::get(clip), pxo, ddi::get(stroke_brush), &origin,
                       &attributes.la, mix) != FALSE && ok;
    } else {
      auto path = ddi::make_path(figures, path_flags);
      ok = EngStrokePath(dc.surface_object, ddi::get(path), ddi::get(clip), pxo, ddi::get(stroke_brush), &origin,
                         &attributes.la, mix) != FALSE && ok;
    }
  }
  return ok;
}

// Shapes go into the open path instead while BeginPath runs.
bool draw_figures(PrinterDc& dc, std::vector<ddi::PathFigure> figures, bool stroke, bool fill, FLONG flags) {
  // In an open path the stroke, fill and flags arguments are not kept. How the figures are drawn
  // is settled by the call that later uses the path.
  if (dc.path_open) {
    for (auto& figure : figures) dc.path.push_back(std::move(figure));
    return true;
  }
  return render_path(dc, std::move(figures), stroke, fill, flags);
}

// Runs the caller's drawing steps against a sink and returns the figures in device FIX. The matrix
// is taken once, before build runs, so a later change of map mode or world transform does not move
// figures already made.
FigureList figures_of(const DeviceContext& dc, const std::function<void(FigureSink&)>& build) {
  class Sink : public FigureSink {
   public:
    explicit Sink(const Matrix& m) : builder(m) {}
    void move(double x, double y) override { builder.move(x, y); }
    void line(double x, double y) override { builder.line(x, y); }
    void bezier(double x1, double y1, double x2, double y2, double x3, double y3) override {
      builder.bezier(x1, y1, x2, y2, x3, y3);
    }
    void arc(double cx, double cy, double rx, double ry, double a0, double a1) override {
      builder.arc(cx, cy, rx, ry, a0, a1);
    }
    void close() override { builder.close(); }
    FigureBuilder builder;
  } sink(device_matrix(dc));
  build(sink);
  return sink.builder.take();
}

}  // namespace kemaro::platform::gdi

// ---- the API ------------------------------------------------------------------------------------

using namespace kemaro::platform::gdi;

namespace {

// Runs `f` on a printer DC that can draw; `failure` for other DCs.
template <typename R, typename F>
R drawing(HDC hdc, R failure, F&& f) {
  // A known handle that is no printer DC gives failure and leaves the last error as it was; only
  // an unknown handle sets ERROR_INVALID_HANDLE. The path calls rely on this for display and
  // memory DCs.
  auto dc = find_printer_dc(hdc);
  if (!dc) {
    GdiLock lock(gdi_mutex());
    if (!lookup_object(hdc)) SetLastError(ERROR_INVALID_HANDLE);
    return failure;
  }
  std::lock_guard lock(dc->lock);
  if (dc->closed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failure;
  }
  // The DC's lock is held while f runs, so the state f reads and the driver calls it makes belong
  // together.
  return f(*dc);
}

// A shape in logical coordinates: on a printer DC through the driver, on
// any other DC rasterised onto its surface. `build` gets the DC.
template <typename F>
BOOL shape(HDC hdc, bool stroke, bool fill, F&& build, FLONG flags = 0) {
  // Other DCs are drawn with the GDI lock held throughout, because their figures go straight onto
  // the DC's own surface.
  if (!find_printer_dc(hdc)) {
    GdiLock lock(gdi_mutex());
    auto dc = lookup_as<DeviceContext>(hdc);
    if (!dc) return FALSE;
    auto figures = figures_of(*dc, [&](FigureSink& s) { build(s, *dc); });
    return raster_figures(*dc, figures, stroke, fill) ? TRUE : FALSE;
  }
  return drawing(hdc, FALSE, [&](PrinterDc& dc) {
    // Refused before build runs and before anything could be added to an open path.
    if (dc.information_only) return FALSE;
    return draw_figures(dc, figures_of(dc, [&](FigureSink& s) { build(s, dc); }), stroke, fill, flags) ? TRUE : FALSE;
  });
}

// A pen drawn inside the frame (PS_INSIDEFRAME wider than a pixel) keeps a
// shape's outline within its box: the box shrinks by half the pen.
Box frame_box(const DeviceContext& dc, int left, int top, int right, int bottom) {
  Box box = shape_box(dc, left, top, right, bottom);
  // When shape draws on a display or memory DC it already holds this lock and build brings it here
  // again, so the lock has to allow the same thread in twice.
  GdiLock lock(gdi_mutex());
  auto pen = std::dynamic_pointer_cast<Pen>(dc.pen);
  if (pen && pen->line_style() == PS_INSIDEFRAME && pen->width > 1) {
    // A pen 5 wide gives 5 / 2 - 0.5 = 2, so edges at 0 and 99 move to 2 and 97. The half taken
    // off allows for the pixel on the edge itself.
    const double half = pen->width / 2.0 - 0.5;
    box = Box{box.left + half, box.top + half, box.right - half, box.bottom - half};
    // A box smaller than the pen would turn inside out, so it shrinks to its middle instead.
    if (box.right < box.left) box.left = box.right = (box.left + box.right) / 2;
    if (box.bottom < box.top) box.top = box.bottom = (box.top + box.bottom) / 2;
  }
  return box;
}

// The arc of the box through the angles its two radial points give.
struct ArcGeometry {
  double cx, cy, rx, ry, a0, a1;
};
// The radial points give only directions from the centre and need not lie on the ellipse. The box
// comes from shape_box, so a pen with PS_INSIDEFRAME does not shrink arcs, pies and chords.
ArcGeometry arc_geometry(const DeviceContext& dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Box box = shape_box(dc, x1, y1, x2, y2);
  ArcGeometry g{(box.left + box.right) / 2, (box.top + box.bottom) / 2, (box.right - box.left) / 2,
                (box.bottom - box.top) / 2, 0, 0};
  g.a0 = angle_of(g.cx, g.cy, g.rx, g.ry, x3, y3);
  g.a1 = angle_of(g.cx, g.cy, g.rx, g.ry, x4, y4);
  // The end angle is moved by whole turns until it lies beyond the start in the DC's direction.
  // From 90 to 0 degrees counter-clockwise the end becomes 360, a sweep of 270. Equal angles give
  // a full ellipse, because the comparison includes them.
  if (dc.drawing.arc_direction == AD_COUNTERCLOCKWISE) {
    while (g.a1 <= g.a0) g.a1 += 2 * kPi;
  } else {
    while (g.a1 >= g.a0) g.a1 -= 2 * kPi;
  }
  return g;
}

}  // namespace

namespace {

// The current position of a display or memory DC and a stroke from it.
BOOL raster_move(HDC hdc, int x, int y, LPPOINT old) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->drawing.position;
  dc->drawing.position = {x, y};
  return TRUE;
}

template <class Body>
BOOL raster_stroke_from_position(HDC hdc, POINT end, Body body) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return FALSE;
  // The old position is read before the new one is stored, as the figure starts from it. The
  // position moves even if rasterising then fails.
  const POINT from = dc->drawing.position;
  dc->drawing.position = end;
  auto figures = figures_of(*dc, [&](FigureSink& s) {
    s.move(from.x, from.y);
    body(s);
  });
  return raster_figures(*dc, figures, true, false) ? TRUE : FALSE;
}

}  // namespace

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  if (!find_printer_dc(hdc)) return raster_move(hdc, x, y, lppt);
  return drawing(hdc, FALSE, [&](PrinterDc& dc) {
    if (lppt) *lppt = dc.drawing.position;
    dc.drawing.position = {x, y};
    // Marks that the next LineTo has to begin a new figure at this position. The move alone adds
    // nothing to the path.
    if (dc.path_open) dc.path_move_pending = true;
    return TRUE;
  });
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  if (!find_printer_dc(hdc)) return raster_stroke_from_position(hdc, POINT{x, y}, [&](FigureSink& s) { s.line(x, y); });
  return drawing(hdc, FALSE, [&](PrinterDc& dc) {
    if (dc.information_only) return FALSE;
    const POINT from = dc.drawing.position;
    dc.drawing.position = {x, y};
    // The line can join the last figure only if no move came since and that figure is not closed.
    // Otherwise it starts a figure of its own below.
    if (dc.path_open && !dc.path_move_pending && !dc.path.empty() && !dc.path.back().closed) {
      // Inside a path a line continues the figure.
      auto more = figures_of(dc, [&](FigureSink& s) {
        s.move(from.x, from.y);
        s.line(x, y);
      });
      auto& segments = dc.path.back().segments;
      if (segments.empty() || segments.back().bezier) segments.push_back({false, {}});
      // The small figure built above serves to map the end point to device FIX. A move and a line
      // always make one figure with one segment and one point, so the three front() calls find
      // something. Its start is dropped, as the path's figure already ends there.
      segments.back().points.push_back(more.front().segments.front().points.front());
      return TRUE;
    }
    // The new figure starts at the current position, so the pending move is used up and the next
    // LineTo can continue it.
    dc.path_move_pending = false;
    return draw_figures(dc, figures_of(dc, [&](FigureSink& s) {
                          s.move(from.x, from.y);
                          s.line(x, y);
                        }),
                        true, false, 0)
               ? TRUE
               : FALSE;
  });
}

namespace {
// The "To" forms: a stroked figure from the current position, which moves
// to the figure's last point.
template <class Body>
BOOL stroke_from_position(HDC hdc, POINT end, Body body) {
  if (!find_printer_dc(hdc)) return raster_stroke_from_position(hdc, end, body);
  return drawing(hdc, FALSE, [&](PrinterDc& dc) {
    // The start is saved before the position moves to the figure's last point. Positions stay in
    // logical units and are mapped only when the figure is built.
    const POINT from = dc.drawing.position;
    dc.drawing.position = end;
    return draw_figures(dc, figures_of(dc, [&](FigureSink& s) {
                          s.move(from.x, from.y);
                          body(s);
                        }),
                        true, false, 0)
               ? TRUE
               : FALSE;
  });
}
}  // namespace

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return shape(hdc, true, false, [&](FigureSink& s, const DeviceContext&) {
    s.move(apt[0].x, apt[0].y);
    for (int i = 1; i < cpt; ++i) s.line(apt[i].x, apt[i].y);
  });
}

BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
  if (!apt || cpt < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The current position is the start, so every point given is the end of a line and one point is
  // enough. The count was checked first because cpt - 1 is used as an index.
  return stroke_from_position(hdc, apt[cpt - 1], [&](FigureSink& s) {
    for (DWORD i = 0; i < cpt; ++i) s.line(apt[i].x, apt[i].y);
  });
}

BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
  // A start point and three points per curve.
  if (!apt || cpt < 4 || (cpt - 1) % 3 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return shape(hdc, true, false, [&](FigureSink& s, const DeviceContext&) {
    s.move(apt[0].x, apt[0].y);
    // Steps over one curve at a time, the start of each being the end of the one before. With 7
    // points i takes 1 and 4, which makes two curves.
    for (DWORD i = 1; i + 2 < cpt; i += 3)
      s.bezier(apt[i].x, apt[i].y, apt[i + 1].x, apt[i + 1].y, apt[i + 2].x, apt[i + 2].y);
  });
}

BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
  if (!apt || cpt < 3 || cpt % 3 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return stroke_from_position(hdc, apt[cpt - 1], [&](FigureSink& s) {
    // No start point is in the array, so the groups of three begin at 0 and the first curve leaves
    // from the current position.
    for (DWORD i = 0; i + 2 < cpt; i += 3)
      s.bezier(apt[i].x, apt[i].y, apt[i + 1].x, apt[i + 1].y, apt[i + 2].x, apt[i + 2].y);
  });
}

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return shape(hdc, true, true, [&](FigureSink& s, const DeviceContext&) {
    s.move(apt[0].x, apt[0].y);
    for (int i = 1; i < cpt; ++i) s.line(apt[i].x, apt[i].y);
    s.close();
  });
}

BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  if (!apt || !asz || csz < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Every count is checked before anything is drawn, so a bad one late in the list does not leave
  // half of the polygons on the page.
  for (int i = 0; i < csz; ++i) {
    if (asz[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  // The polygons go out together as one path, so the DC's fill mode works across them. With
  // alternate filling, a polygon inside another one leaves a hole.
  return shape(hdc, true, true, [&](FigureSink& s, const DeviceContext&) {
    const POINT* p = apt;
    for (int i = 0; i < csz; ++i) {
      s.move(p[0].x, p[0].y);
      for (int j = 1; j < asz[i]; ++j) s.line(p[j].x, p[j].y);
      s.close();
      // The points of all polygons lie one after another; the counts alone tell where the next one
      // starts.
      p += asz[i];
    }
  });
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return shape(hdc, true, true, [&](FigureSink& s, const DeviceContext& dc) {
    Box b = frame_box(dc, left, top, right, bottom);
    s.move(b.left, b.top);
    s.line(b.right, b.top);
    s.line(b.right, b.bottom);
    s.line(b.left, b.bottom);
    s.close();
  });
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return shape(hdc, true, true, [&](FigureSink& s, const DeviceContext& dc) {
    Box b = frame_box(dc, left, top, right, bottom);
    // The corner size is a full width, so half of it is the radius, limited to half of the box. A
    // width of 40 on a box 30 wide gives 15, and the two corners then meet.
    const double rx = std::min(std::abs(width) / 2.0, (b.right - b.left) / 2);
    const double ry = std::min(std::abs(height) / 2.0, (b.bottom - b.top) / 2);
    // Counter-clockwise from the right edge, a quarter ellipse at each corner.
    s.arc(b.right - rx, b.top + ry, rx, ry, 0, kPi / 2);
    // Each arc first draws a line from the end of the one before, which makes the straight sides.
    // The last side, on the right, comes from close().
    s.arc(b.left + rx, b.top + ry, rx, ry, kPi / 2, kPi);
    s.arc(b.left + rx, b.bottom - ry, rx, ry, kPi, 3 * kPi / 2);
    s.arc(b.right - rx, b.bottom - ry, rx, ry, 3 * kPi / 2, 2 * kPi);
    s.close();
  });
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return shape(
      hdc, true, true,
      [&](FigureSink& s, const DeviceContext& dc) {
        Box b = frame_box(dc, left, top, right, bottom);
        const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        // Starts and ends at the rightmost point and is made of four curves. PO_ELLIPSE below
        // tells the driver that this path is an ellipse; it is lost if the shape goes into an open
        // path.
        s.arc(cx, cy, (b.right - b.left) / 2, (b.bottom - b.top) / 2, 0, 2 * kPi);
        s.close();
      },
      PO_ELLIPSE);
}

BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  return shape(hdc, true, false, [&](FigureSink& s, const DeviceContext& dc) {
    ArcGeometry g = arc_geometry(dc, x1, y1, x2, y2, x3, y3, x4, y4);
    s.arc(g.cx, g.cy, g.rx, g.ry, g.a0, g.a1);
  });
}

BOOL WINAPI Pie(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  return shape(hdc, true, true, [&](FigureSink& s, const DeviceContext& dc) {
    ArcGeometry g = arc_geometry(dc, x1, y1, x2, y2, x3, y3, x4, y4);
    // Starting at the centre makes arc() add the first radius as a line, and close() adds the
    // second.
    s.move(g.cx, g.cy);
    s.arc(g.cx, g.cy, g.rx, g.ry, g.a0, g.a1);
    s.close();
  });
}

BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  return shape(hdc, true, true, [&](FigureSink& s, const DeviceContext& dc) {
    ArcGeometry g = arc_geometry(dc, x1, y1, x2, y2, x3, y3, x4, y4);
    // There is no move to the centre, so close() joins the two ends of the arc with a straight
    // line.
    s.arc(g.cx, g.cy, g.rx, g.ry, g.a0, g.a1);
    s.close();
  });
}

// ---- paths ------------------------------------------------------------------------------------

BOOL WINAPI BeginPath(HDC hdc) {
  return drawing(hdc, FALSE, [&](PrinterDc& dc) {
    dc.path.clear();
    dc.path_open = true;
    dc.path_ready = false;
    // The first LineTo then starts a figure at the current position, even when no MoveToEx was
    // made inside the path.
    dc.path_move_pending = true;
    return TRUE;
  });
}

BOOL WINAPI EndPath(HDC hdc) {
  return drawing(hdc, FALSE, [&](PrinterDc& dc) {
    if (!dc.path_open) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The two flags take turns: while path_open is set figures are collected, and once path_ready
    // is set the path can be drawn. BeginPath clears the second one, which drops a finished path
    // that was not used.
    dc.path_open = false;
    dc.path_ready = true;
    return TRUE;
  });
}

BOOL WINAPI AbortPath(HDC hdc) {
  return drawing(hdc, FALSE, [&](PrinterDc& dc) {
    dc.path.clear();
    dc.path_open = dc.path_ready = false;
    return TRUE;
  });
}

BOOL WINAPI CloseFigure(HDC hdc) {
  return drawing(hdc, FALSE, [&](PrinterDc& dc) {
    if (!dc.path_open || dc.path.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    dc.path.back().closed = true;
    // The figure is finished, so the next line starts a new one instead of being added to it.
    dc.path_move_pending = true;
    return TRUE;
  });
}

namespace {

// Draws the path that EndPath finished and uses it up, so a second call without a new path fails
// with ERROR_INVALID_PARAMETER. The pen, brush and clip are those of this moment, not those
// selected while the path was built.
BOOL draw_path(HDC hdc, bool stroke, bool fill) {
  return drawing(hdc, FALSE, [&](PrinterDc& dc) {
    if (!dc.path_ready) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Filling closes every figure.
    auto figures = std::move(dc.path);
    // The figures are closed before the stroke too, so StrokeAndFillPath also outlines the closing
    // edge, which StrokePath leaves open.
    if (fill)
      for (auto& figure : figures) figure.closed = true;
    // A moved-from vector may hold anything, so it is cleared explicitly. The path is gone even if
    // the drawing below fails.
    dc.path.clear();
    dc.path_ready = false;
    return render_path(dc, std::move(figures), stroke, fill, 0) ? TRUE : FALSE;
  });
}

}  // namespace

BOOL WINAPI StrokePath(HDC hdc) { return draw_path(hdc, true, false); }
BOOL WINAPI FillPath(HDC hdc) { return draw_path(hdc, false, true); }
BOOL WINAPI StrokeAndFillPath(HDC hdc) { return draw_path(hdc, true, true); }
