// BitBlt, StretchBlt, PatBlt, FillRect and single pixels on a DC's surface.
#include <algorithm>
#include <cmath>

#include "gdi/gdi-blit.h"
#include "gdi/gdi-dc.h"
#include "gdi/gdi-raster.h"
#include "gdi/printer-dc-blit.h"
#include "gdi/printer-dc-draw.h"

using namespace kemaro::platform::gdi;

namespace {

bool in_clip(const DeviceContext& dc, int x, int y) {
  if (dc.clipped && !(x >= dc.clip.left && x < dc.clip.right && y >= dc.clip.top && y < dc.clip.bottom)) return false;
  return std::none_of(dc.excluded.begin(), dc.excluded.end(), [&](const RECT& r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  });
}

BOOL transfer(HDC hdcDest, BlitArea dest, HDC hdcSrc, BlitArea src, DWORD rop, const Brush* brush_override) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdcDest);
  if (!dc) return FALSE;
  Bitmap* surface = surface_of(*dc);
  if (!surface) return FALSE;
  std::shared_ptr<DeviceContext> source_dc;
  BlitSource source{nullptr, 0};
  if (rop_uses_source(rop)) {
    source_dc = lookup_as<DeviceContext>(hdcSrc);
    if (!source_dc) return FALSE;
    source = BlitSource{surface_of(*source_dc), source_dc->bk_colour};
    if (!source.bitmap) return FALSE;
  }
  const Brush* brush = brush_override ? brush_override : dc->brush.get();
  // Logical coordinates of the DC (its viewport and window origins and its
  // map mode) become device pixels.
  const Matrix m = device_matrix(*dc);
  if (m.m11 != 1 || m.m22 != 1 || m.dx != 0 || m.dy != 0) {
    const double x0 = dest.x * m.m11 + m.dx, y0 = dest.y * m.m22 + m.dy;
    const double x1 = (dest.x + dest.width) * m.m11 + m.dx, y1 = (dest.y + dest.height) * m.m22 + m.dy;
    dest = BlitArea{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)),
                    static_cast<int>(std::lround(x1 - x0)), static_cast<int>(std::lround(y1 - y0))};
  }
  if (source_dc) {
    const Matrix s = device_matrix(*source_dc);
    src.x = static_cast<int>(std::lround(src.x * s.m11 + s.dx));
    src.y = static_cast<int>(std::lround(src.y * s.m22 + s.dy));
  }
  // The parts of the surface the DC may change: its window's visible area
  // and its clip region.
  RasterView view;
  if (!raster_view(*dc, view)) return FALSE;
  // A mirrored DC counts x from the right; the picture of a bitmap is
  // mirrored too unless the DC preserves bitmap orientation.
  if (dc->layout & LAYOUT_RTL) {
    if ((dc->layout & LAYOUT_BITMAPORIENTATIONPRESERVED) || !source_dc) {
      dest.x = dc->mirror_width - dest.x - dest.width;
    } else {
      // A negative width runs back from its first column.
      dest.x = dc->mirror_width - dest.x - 1;
      dest.width = -dest.width;
    }
  }
  // A window DC draws in the window's coordinates; a window DC as the source
  // reads from the window's place on its surface.
  dest.x += dc->origin.x;
  dest.y += dc->origin.y;
  if (source_dc) {
    src.x += source_dc->origin.x;
    src.y += source_dc->origin.y;
  }
  if (rop == PATCOPY && brush && (brush->style == BS_PATTERN || brush->style == BS_DIBPATTERNPT ||
                                  brush->style == BS_HATCHED)) {
    // A patterned brush paints pixel by pixel, its pattern repeating from
    // the DC's origin.
    const LONG l = std::min(dest.x, dest.x + dest.width), r = std::max(dest.x, dest.x + dest.width);
    const LONG t = std::min(dest.y, dest.y + dest.height), b = std::max(dest.y, dest.y + dest.height);
    for (const RECT& clip : view.clips) {
      for (LONG y = std::max(t, clip.top); y < std::min(b, clip.bottom); ++y)
        for (LONG x = std::max(l, clip.left); x < std::min(r, clip.right); ++x)
          if (auto colour = brush_colour_at(*dc, view, *brush, x, y))
            surface->set_native(x, y, rgb_to_native(surface->format, *colour));
    }
    return TRUE;
  }
  // A palette colour of the brush is looked up in the DC's palette.
  Brush resolved(BS_SOLID, 0);
  if (brush && brush->style == BS_SOLID && (brush->colour & 0xFF000000u)) {
    resolved.colour = colorref_of(resolve_colour(*dc, brush->colour));
    brush = &resolved;
  }
  for (const RECT& clip : view.clips) {
    const BlitTarget target{surface, dc->text_colour, dc->bk_colour, &clip};
    if (!blit(target, dest, source.bitmap ? &source : nullptr, &src, rop, dc->stretch_mode, brush)) return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  // A printer DC hands the transfer to its driver.
  if (auto done = printer_bitblt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop)) return *done;
  return transfer(hdc, {x, y, cx, cy}, hdcSrc, {x1, y1, cx, cy}, rop, nullptr);
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
  if (auto done = printer_bitblt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop))
    return *done;
  return transfer(hdcDest, {xDest, yDest, wDest, hDest}, hdcSrc, {xSrc, ySrc, wSrc, hSrc}, rop, nullptr);
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  // PatBlt takes no source: a raster operation that reads one is refused.
  if (rop_uses_source(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (auto done = printer_bitblt(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop)) return *done;
  return transfer(hdc, {x, y, w, h}, nullptr, {0, 0, 0, 0}, rop, nullptr);
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (auto done = printer_fill_rect(hDC, *lprc, hbr)) return *done;
  GdiLock lock(gdi_mutex());
  auto brush = lookup_as<Brush>(hbr);
  if (!brush) return 0;
  // The rectangle excludes its right and bottom edges; an empty or inverted
  // one paints nothing.
  if (lprc->right <= lprc->left || lprc->bottom <= lprc->top) return lookup_as<DeviceContext>(hDC) ? 1 : 0;
  const int64_t w = static_cast<int64_t>(lprc->right) - lprc->left, h = static_cast<int64_t>(lprc->bottom) - lprc->top;
  if (w > INT32_MAX || h > INT32_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return transfer(hDC, {lprc->left, lprc->top, static_cast<int>(w), static_cast<int>(h)}, nullptr, {0, 0, 0, 0},
                  PATCOPY, brush.get());
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return CLR_INVALID;
  Bitmap* surface = surface_of(*dc);
  if (dc->layout & LAYOUT_RTL) x = dc->mirror_width - 1 - x;
  x += dc->origin.x;
  y += dc->origin.y;
  if (!surface || !surface->contains(x, y) || !in_clip(*dc, x, y)) return CLR_INVALID;
  return colorref_of(surface->colour(x, y));
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return CLR_INVALID;
  Bitmap* surface = surface_of(*dc);
  if (dc->layout & LAYOUT_RTL) x = dc->mirror_width - 1 - x;
  x += dc->origin.x;
  y += dc->origin.y;
  if (!surface || !surface->contains(x, y) || !in_clip(*dc, x, y)) return CLR_INVALID;
  surface->set_native(x, y, rgb_to_native(surface->format, rgb_of(color)));
  return colorref_of(surface->colour(x, y));
}
