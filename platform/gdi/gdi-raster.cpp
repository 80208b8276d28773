// Lines, shapes and fills on the display and memory DCs. A figure is
// rasterised by cairo without antialiasing into a coverage mask (a pixel is
// in when its centre is), which is then applied pixel by pixel with the
// pen's or brush's colour and the DC's binary raster operation on the
// surface's own pixel values, within the DC's clip.
#include "gdi/gdi-raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "gdi/gdi-draw-objects.h"
#include "gdi/printer-dc-draw.h"

namespace kemaro::platform::gdi {
namespace {

// Drawing starts from a RasterView: raster_view fills it from the DC with the surface, the origin,
// the mirroring and a list of clip rectangles, and the painters write inside those rectangles.
// raster_figures builds its masks in device space, flips them for a mirrored DC, and hands them to
// paint_mask with a callback that gives a pixel's colour or nothing. Colours travel as 0x00RRGGBB
// until a painter turns them into native pixel values. The clip rectangles must not overlap,
// because a pixel visited twice would be combined twice by an operation such as XOR.
RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Lets a unique_ptr release the surface on every return path. A cairo context holds its own
// reference to its surface, so the two may be released in either order.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

}  // namespace

// Mirroring swaps the left and right edges, so they are put back in order. With origin.x 10 and
// mirror_width 100, device 20 to 30 maps to 90 and 80, which becomes the surface span 80 to 90.
RECT RasterView::surface_rect(LONG left, LONG top, LONG right, LONG bottom) const {
  const double x0 = surface_x(left), x1 = surface_x(right);
  return RECT{static_cast<LONG>(std::lround(std::min(x0, x1))), static_cast<LONG>(std::lround(surface_y(top))),
              static_cast<LONG>(std::lround(std::max(x0, x1))), static_cast<LONG>(std::lround(surface_y(bottom)))};
}

bool RasterView::visible(LONG x, LONG y) const {
  return std::any_of(clips.begin(), clips.end(),
                     [&](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
}

// The smallest rectangle around all the clips. It can also cover pixels that no clip contains, so
// it serves to limit work and not to decide whether a pixel may change.
RECT RasterView::bounds() const {
  if (clips.empty()) return RECT{0, 0, 0, 0};
  RECT b = clips.front();
  for (const RECT& r : clips) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// Rectangles that miss the area are dropped, so no empty one is kept. The list may end up empty,
// which means nothing more can be drawn through this view.
void RasterView::narrow(const RECT& area) {
  std::vector<RECT> kept;
  for (const RECT& r : clips) {
    const RECT n = intersect(r, area);
    if (!empty(n)) kept.push_back(n);
  }
  clips = std::move(kept);
}

// Success with an empty clip list means the DC has a surface but nothing of it may change; callers
// must not confuse that with false.
bool raster_view(DeviceContext& dc, RasterView& view) {
  view = RasterView{};
  view.surface = surface_of(dc);
  if (!view.surface) return false;
  // The origin and the mirroring have to be set before surface_rect is used on the clip region
  // further down.
  view.origin = dc.origin;
  view.mirrored = (dc.layout & LAYOUT_RTL) != 0;
  view.mirror_width = dc.mirror_width;
  RECT whole{0, 0, view.surface->width(), view.surface->height()};
  // dc.clip and dc.excluded are used as surface pixels, without the origin being added, unlike the
  // drawing clip region below.
  if (dc.clipped) whole = intersect(whole, dc.clip);
  if (empty(whole)) return true;
  std::vector<RECTL> area{RECTL{whole.left, whole.top, whole.right, whole.bottom}};
  // One subtraction can split the area: cutting a hole from the middle of a rectangle leaves a
  // frame that takes at least four rectangles to describe.
  for (const RECT& r : dc.excluded) area = region_combine(area, {RECTL{r.left, r.top, r.right, r.bottom}}, RGN_DIFF);
  // The flag is needed besides the list: a selected region without rectangles clips everything
  // away, while no region at all leaves the area as it is.
  if (dc.drawing.clipped) {
    // The clip region is in device pixels.
    std::vector<RECTL> region;
    for (const RECTL& r : dc.drawing.clip) {
      const RECT s = view.surface_rect(r.left, r.top, r.right, r.bottom);
      region.push_back(RECTL{s.left, s.top, s.right, s.bottom});
    }
    area = region_combine(area, region, RGN_AND);
  }
  for (const RECTL& r : area)
    if (r.right > r.left && r.bottom > r.top) view.clips.push_back(RECT{r.left, r.top, r.right, r.bottom});
  return true;
}

// The high byte of the value picks the form: 0x01000003 is entry 3 of the palette. Any other high
// byte is dropped and the rest is read as a plain colour.
uint32_t resolve_colour(const DeviceContext& dc, COLORREF colour) {
  if ((colour & 0xFF000000u) == 0x01000000u) {
    // PALETTEINDEX: an entry of the selected logical palette.
    const size_t index = colour & 0xFFFF;
    // The shared pointer returned by default_palette is gone after this statement; the raw pointer
    // stays valid because that function keeps one of its own.
    const Palette* palette = dc.palette ? dc.palette.get() : default_palette().get();
    if (index < palette->entries.size()) {
      const PALETTEENTRY& e = palette->entries[index];
      return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
    }
    // An index past the end of the palette gives black.
    return 0;
  }
  return rgb_of(colour & 0x00FFFFFF);
}

// The complements also set bits above the surface's pixel depth, so the caller has to mask the
// result. A code outside R2_BLACK to R2_WHITE acts as R2_COPYPEN.
uint32_t apply_rop2(int rop2, uint32_t pen, uint32_t destination) {
  // The four bits of (R2_ code - 1) are the results for (pen, destination)
  // bits (0, 0), (0, 1), (1, 0) and (1, 1).
  const unsigned table = static_cast<unsigned>((rop2 >= R2_BLACK && rop2 <= R2_WHITE ? rop2 : R2_COPYPEN) - 1);
  // R2_XORPEN is 7, so the table is 6 and the two middle terms apply, which together make pen XOR
  // destination. R2_COPYPEN is 13, so the table is 12 and the last two terms give back the pen.
  uint32_t result = 0;
  if (table & 1) result |= ~pen & ~destination;
  if (table & 2) result |= ~pen & destination;
  if (table & 4) result |= pen & ~destination;
  if (table & 8) result |= pen & destination;
  return result;
}

// An empty result tells the painter to leave the pixel untouched, which is different from painting
// it black.
std::optional<uint32_t> brush_colour_at(const DeviceContext& dc, const RasterView& view, const Brush& brush, LONG x,
                                        LONG y) {
  // Patterns repeat from the DC's device origin.
  const LONG dx = view.device_x(x), dy = view.device_y(y);
  switch (brush.style) {
    case BS_NULL: return std::nullopt;
    case BS_HATCHED: {
      // The remainder of a negative number is negative in C++, so 8 is added before the second
      // remainder: -3 gives -3, then 5. This keeps the pattern unbroken across the origin.
      const LONG px = ((dx % 8) + 8) % 8, py = ((dy % 8) + 8) % 8;
      bool on = false;
      switch (brush.hatch) {
        case HS_HORIZONTAL: on = py == 4; break;
        case HS_VERTICAL: on = px == 4; break;
        // With y growing downwards, equal offsets run down to the right, and px == 7 - py runs up
        // to the right.
        case HS_FDIAGONAL: on = px == py; break;
        case HS_BDIAGONAL: on = px == 7 - py; break;
        case HS_CROSS: on = px == 4 || py == 4; break;
        case HS_DIAGCROSS: on = px == py || px == 7 - py; break;
        default: break;
      }
      if (on) return resolve_colour(dc, brush.colour);
      if (dc.drawing.bk_mode == OPAQUE) return resolve_colour(dc, dc.bk_colour);
      return std::nullopt;
    }
    case BS_PATTERN:
    case BS_DIBPATTERNPT: {
      const Bitmap* p = brush.pattern.get();
      // A missing or empty bitmap falls back to the brush's own colour, which also keeps the
      // remainders below from dividing by zero.
      if (!p || p->width() <= 0 || p->height() <= 0) return resolve_colour(dc, brush.colour);
      const LONG px = ((dx % p->width()) + p->width()) % p->width();
      const LONG py = ((dy % p->height()) + p->height()) % p->height();
      // A monochrome pattern takes the DC's text colour for its 0 bits and
      // its background colour for its 1 bits.
      if (p->monochrome()) return resolve_colour(dc, p->native(px, py) ? dc.bk_colour : dc.text_colour);
      return p->colour(px, py);
    }
    default: return resolve_colour(dc, brush.colour);
  }
}

// The callback gets surface coordinates, not mask coordinates. Cutting the mask's rectangle
// against a clip keeps the loops inside both the mask and the surface.
void paint_mask(const RasterView& view, const uint8_t* mask, int stride, int left, int top, int width, int height,
                const std::function<std::optional<uint32_t>(LONG, LONG)>& colour, int rop2) {
  Bitmap& s = *view.surface;
  // Shifting a 32-bit value by 32 is undefined, so full depth is handled apart. At 8 bits per
  // pixel the mask is 0xFF.
  const uint32_t value_mask = s.format.bpp >= 32 ? 0xFFFFFFFFu : ((1u << s.format.bpp) - 1);
  for (const RECT& clip : view.clips) {
    const RECT area = intersect(clip, RECT{left, top, left + width, top + height});
    for (LONG y = area.top; y < area.bottom; ++y) {
      const uint8_t* row = mask + static_cast<size_t>(y - top) * stride;
      for (LONG x = area.left; x < area.right; ++x) {
        if (row[x - left] < 128) continue;
        auto rgb = colour(x, y);
        if (!rgb) continue;
        const uint32_t pen = rgb_to_native(s.format, *rgb);
        const uint32_t d = s.native(x, y);
        // The mask removes the high bits a complement sets: on an 8-bit surface, R2_NOT of 0x0F
        // gives 0xFFFFFFF0, which is stored as 0xF0.
        s.set_native(x, y, apply_rop2(rop2, pen, d) & value_mask);
      }
    }
  }
}

// Unlike paint_mask this takes no raster operation; the colour replaces or mixes with what is
// there.
void blend_mask(const RasterView& view, const uint8_t* mask, int stride, int left, int top, int width, int height,
                uint32_t colour) {
  Bitmap& s = *view.surface;
  // Surfaces of 8 bits and less take the colour where coverage is half or
  // more; deeper ones blend.
  const bool blend = s.format.bpp >= 16;
  const uint32_t native = rgb_to_native(s.format, colour);
  for (const RECT& clip : view.clips) {
    const RECT area = intersect(clip, RECT{left, top, left + width, top + height});
    for (LONG y = area.top; y < area.bottom; ++y) {
      const uint8_t* row = mask + static_cast<size_t>(y - top) * stride;
      for (LONG x = area.left; x < area.right; ++x) {
        const unsigned a = row[x - left];
        if (a == 0) continue;
        // Full coverage needs no mixing, and a shallow surface cannot hold a mixed colour. On the
        // latter, coverage 127 writes nothing and 128 writes the whole colour.
        if (!blend || a == 255) {
          if (a >= 128) s.set_native(x, y, native);
          continue;
        }
        // The mix is done on 8-bit channels read back as RGB, because native pixels may pack their
        // channels in fewer bits.
        const uint32_t d = s.colour(x, y);
        auto mix = [&](int shift) {
          const unsigned c = (colour >> shift) & 0xFF, b = (d >> shift) & 0xFF;
          // Adding 127 rounds to the nearest value: 200 over 100 at coverage 64 is (12800 + 19100
          // + 127) / 255 = 125. The result stays within 0 to 255, so no channel spills into the
          // next.
          return ((c * a + b * (255 - a) + 127) / 255) << shift;
        };
        s.set_native(x, y, rgb_to_native(s.format, mix(16) | mix(8) | mix(0)));
      }
    }
  }
}

// Overwrites the pixels whatever the DC's raster operation is. The area is in surface pixels, so
// device rectangles have to pass through surface_rect first.
void fill_surface_rect(const RasterView& view, const RECT& area, uint32_t colour) {
  Bitmap& s = *view.surface;
  const uint32_t native = rgb_to_native(s.format, colour);
  for (const RECT& clip : view.clips) {
    const RECT a = intersect(clip, area);
    for (LONG y = a.top; y < a.bottom; ++y)
      for (LONG x = a.left; x < a.right; ++x) s.set_native(x, y, native);
  }
}

namespace {

// The dashes of the cosmetic styles, in pixels.
std::vector<double> dashes_of(DWORD style) {
  // The lengths alternate between drawn and skipped, beginning with drawn: PS_DASHDOT draws 9,
  // skips 6, draws 3 and skips 6. An empty list means a solid line.
  switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    default: return {};
  }
}

// Traces figures in device space, shifted so that (ox, oy) is the mask's
// corner. Device coordinates name pixels; the path runs through their
// centres. A wide stroke is nudged by a hair, so that an even pen width
// puts its odd pixel on the same side every time instead of on whichever
// side rounding picks.
void trace(cairo_t* cr, const std::vector<ddi::PathFigure>& figures, double ox, double oy, bool stroke) {
  const double nudge = stroke ? 1.0 / 64 : 0;
  // FIX values carry four fraction bits, hence the 16. Pixel 10 is stored as 160 and becomes 10.5,
  // or 2.5 in a mask whose corner is at 8.
  auto x = [&](const POINTFIX& p) { return p.x / 16.0 + 0.5 + nudge - ox; };
  auto y = [&](const POINTFIX& p) { return p.y / 16.0 + 0.5 + nudge - oy; };
  for (const auto& figure : figures) {
    cairo_move_to(cr, x(figure.start), y(figure.start));
    for (const auto& segment : figure.segments) {
      if (segment.bezier) {
        // Points come in threes, two controls and an end, and the curve starts where the path
        // stands. Leftover points that do not make a full three are ignored.
        for (size_t i = 0; i + 2 < segment.points.size(); i += 3)
          cairo_curve_to(cr, x(segment.points[i]), y(segment.points[i]), x(segment.points[i + 1]),
                         y(segment.points[i + 1]), x(segment.points[i + 2]), y(segment.points[i + 2]));
      } else {
        for (const auto& p : segment.points) cairo_line_to(cr, x(p), y(p));
      }
    }
    // Closing matters to strokes, which get a last edge and a join at the start point; cairo's
    // fill closes open figures by itself.
    if (figure.closed) cairo_close_path(cr);
  }
}

}  // namespace

// Having nothing to draw counts as success. False means that the DC has no surface or that a mask
// could not be made.
bool raster_figures(DeviceContext& dc, const std::vector<ddi::PathFigure>& figures, bool stroke, bool fill) {
  if (figures.empty()) return true;
  RasterView view;
  if (!raster_view(dc, view)) return false;
  auto pen = std::dynamic_pointer_cast<Pen>(dc.pen);
  const Brush* brush = dc.brush.get();
  if (!pen || pen->line_style() == PS_NULL) stroke = false;
  if (!brush || brush->style == BS_NULL) fill = false;
  if (!stroke && !fill) return true;
  if (view.clips.empty()) return true;

  // A pen of width 0 or 1 is one pixel; a wider one is as wide as its width
  // in device units, centred on the outline, with round ends and joins
  // unless it says otherwise.
  const Matrix m = device_matrix(dc);
  // The square root of the determinant gives one scale for all directions: 2 across and 8 down
  // make 4, so a pen keeps the same width whichever way the line runs.
  const double scale = std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
  // The pen may be null here, and it is read only while stroke is set, which the test above clears
  // for a missing pen.
  const double width = stroke && pen->width > 1 ? pen->width * scale : 1.0;
  const bool wide = width > 1.0;

  // The limits start inside out, so the first point sets all four.
  FIX l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  auto take = [&](const POINTFIX& p) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  };
  // Control points are included too. A Bezier curve stays within the hull of its points, so the
  // box holds the curve without tracing it.
  for (const auto& figure : figures) {
    take(figure.start);
    for (const auto& segment : figure.segments)
      for (const auto& p : segment.points) take(p);
  }
  // The mask covers the figures' device pixels within the clip; a mirrored
  // DC gets the mask flipped, so that it is the exact mirror image.
  const double grow = width + 2;
  // FIX becomes whole pixels, rounded outwards. For x from 160 to 320 and a width of 1, grow is 3
  // and the area runs from 7 to 24, the right edge being exclusive.
  RECT area{static_cast<LONG>(std::floor(l / 16.0 - grow)), static_cast<LONG>(std::floor(t / 16.0 - grow)),
            static_cast<LONG>(std::ceil(r / 16.0 + grow)) + 1, static_cast<LONG>(std::ceil(b / 16.0 + grow)) + 1};
  const RECT visible = view.bounds();
  RECT device_visible{visible.left - view.origin.x, visible.top - view.origin.y, visible.right - view.origin.x,
                      visible.bottom - view.origin.y};
  // This undoes the mirroring of the visible bounds: with a mirror_width of 100, 80 to 90 becomes
  // 10 to 20.
  if (view.mirrored)
    device_visible = RECT{view.mirror_width - device_visible.right, device_visible.top,
                          view.mirror_width - device_visible.left, device_visible.bottom};
  // Cutting to the visible part keeps the mask small however far the figure reaches.
  area = intersect(area, device_visible);
  if (empty(area)) return true;
  const int w = area.right - area.left, h = area.bottom - area.top;
  // After the flip the area's right edge is the left one on the surface: origin 5, mirror_width
  // 100 and a right edge at 30 place the mask at 75.
  const LONG surface_left = view.mirrored ? view.origin.x + view.mirror_width - area.right : view.origin.x + area.left;
  const LONG surface_top = view.origin.y + area.top;

  auto make_mask = [&](bool stroking, const std::vector<double>* dashes) {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> image(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
    // Cairo reports failure through a surface in an error state rather than a null pointer; apply
    // checks for it before reading pixels.
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return image;
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(image.get()));
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    trace(cr.get(), figures, area.left, area.top, stroking && wide);
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
    if (stroking) {
      cairo_set_line_width(cr.get(), width);
      // PS_ENDCAP_ROUND and PS_JOIN_ROUND are zero, so a style without cap or join bits comes out
      // round.
      DWORD cap = pen->style & PS_ENDCAP_MASK, join = pen->style & PS_JOIN_MASK;
      if (!wide) {
        cap = PS_ENDCAP_FLAT;
        join = PS_JOIN_MITER;
      }
      cairo_set_line_cap(cr.get(), cap == PS_ENDCAP_ROUND    ? CAIRO_LINE_CAP_ROUND
                                   : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr.get(), join == PS_JOIN_ROUND   ? CAIRO_LINE_JOIN_ROUND
                                    : join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
      if (dashes && !dashes->empty()) cairo_set_dash(cr.get(), dashes->data(), static_cast<int>(dashes->size()), 0);
      cairo_stroke(cr.get());
    } else {
      cairo_set_fill_rule(cr.get(), dc.drawing.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr.get());
    }
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(image.get());
    if (view.mirrored) {
      unsigned char* data = cairo_image_surface_get_data(image.get());
      const int stride = cairo_image_surface_get_stride(image.get());
      // Only the w pixel bytes of a row are reversed; the padding up to the stride stays in place,
      // or the image would shift sideways.
      for (int y = 0; y < h; ++y) std::reverse(data + static_cast<size_t>(y) * stride, data + static_cast<size_t>(y) * stride + w);
    }
    return image;
  };
  auto apply = [&](cairo_surface_t* image, const std::function<std::optional<uint32_t>(LONG, LONG)>& colour) {
    if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return false;
    paint_mask(view, cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image), surface_left,
               surface_top, w, h, colour, dc.drawing.rop2);
    return true;
  };

  bool ok = true;
  // The fill goes first so that the outline lies on top of it.
  if (fill) {
    auto image = make_mask(false, nullptr);
    // apply stands before ok, so it runs even after an earlier failure; a failed fill does not
    // stop the outline.
    ok = apply(image.get(), [&](LONG x, LONG y) { return brush_colour_at(dc, view, *brush, x, y); }) && ok;
  }
  if (stroke) {
    const uint32_t colour = resolve_colour(dc, pen->colour);
    std::vector<double> dashes;
    if (!pen->user_style.empty()) {
      // A geometric pen's dash lengths grow with the transform, so 4 at scale 2.5 becomes 10; a
      // cosmetic pen's are taken as pixels.
      for (DWORD d : pen->user_style) dashes.push_back(static_cast<double>(d) * (pen->geometric() ? scale : 1.0));
    } else if (!wide || !pen->geometric()) {
      // The built-in dashes are for thin lines; a wide pen without its own dash list is drawn
      // solid.
      dashes = wide ? std::vector<double>{} : dashes_of(pen->line_style());
    }
    if (!dashes.empty() && dc.drawing.bk_mode == OPAQUE) {
      // The gaps of a styled line show the background colour.
      const uint32_t back = resolve_colour(dc, dc.bk_colour);
      // The solid line has to go down before the dashes, or it would cover them.
      auto under = make_mask(true, nullptr);
      ok = apply(under.get(), [&](LONG, LONG) { return std::optional<uint32_t>(back); }) && ok;
    }
    auto image = make_mask(true, &dashes);
    ok = apply(image.get(), [&](LONG, LONG) { return std::optional<uint32_t>(colour); }) && ok;
  }
  return ok;
}

}  // namespace kemaro::platform::gdi
