// BitBlt, StretchBlt, PatBlt, FillRect and single pixels on a DC's surface.
#include "gdi/gdi-blit.h"
#include "gdi/gdi-dc.h"
#include "gdi/printer-dc-blit.h"

using namespace kemaro::platform::gdi;

namespace {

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
  const BlitTarget target{surface, dc->text_colour, dc->bk_colour};
  const Brush* brush = brush_override ? brush_override : dc->brush.get();
  return blit(target, dest, source.bitmap ? &source : nullptr, &src, rop, dc->stretch_mode, brush) ? TRUE : FALSE;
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
  if (!surface || !surface->contains(x, y)) return CLR_INVALID;
  return colorref_of(surface->colour(x, y));
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return CLR_INVALID;
  Bitmap* surface = surface_of(*dc);
  if (!surface || !surface->contains(x, y)) return CLR_INVALID;
  surface->set_native(x, y, rgb_to_native(surface->format, rgb_of(color)));
  return colorref_of(surface->colour(x, y));
}
