// Bit block transfers onto a printer DC: PatBlt, FillRect and FillRgn with
// a brush, BitBlt and StretchBlt from a memory DC, StretchDIBits and
// SetDIBitsToDevice from a DIB. The source becomes an engine bitmap over
// its own pixels with the XLATEOBJ from its colours to the driver's; the
// driver gets DrvBitBlt, DrvStretchBlt (SRCCOPY) or DrvStretchBltROP, each
// only when its surface hooks it, else the engine's EngBitBlt and
// EngStretchBlt(ROP) draw (through DrvCopyBits).
#include <algorithm>
#include <cstring>

#include "gdi/gdi-bitmap.h"
#include "gdi/gdi-blit.h"
#include "gdi/gdi-dib-format.h"
#include "gdi/gdi-draw-objects.h"
#include "gdi/printer-dc-blit.h"
#include "gdi/printer-dc-draw.h"
#include "win/errors.h"

namespace kemaro::platform::gdi {

namespace {

// What transfer reads from: a locked engine surface, the part of it to copy, and the palette its
// pixel values are in. The surface is borrowed, so the EngineBitmap it came from has to live until
// transfer returns.
struct Source {
  SURFOBJ* so = nullptr;
  RECTL rect{0, 0, 0, 0};  // in the source's pixels, top-down
  ddi::PaletteDesc palette;
};

// ROP4 of a ROP3: the same operation for foreground and background.
ROP4 rop4_of(DWORD rop) {
  // The ROP3 index sits in bits 16 to 23 of the DWORD. SRCCOPY, 0x00CC0020, gives 0xCC and so the
  // ROP4 0xCCCC.
  const ULONG rop3 = (rop >> 16) & 0xFF;
  return rop3 | (rop3 << 8);
}

// The common end of every blit here. It normalises the destination, drops empty or clipped work as
// a success, builds the clip, brush and colour translation, then picks a plain blit, a stretch or
// a stretch with ROP. The DC's lock must be held, and source is null for operations that only
// paint a brush.
bool transfer(PrinterDc& dc, RECTL dest, const Source* source, DWORD rop, const Brush* brush,
              const std::vector<RECTL>* region) {
  // clip_for reads the surface's size through this pointer, so the check must come before it. An
  // information DC has nothing to draw on.
  if (!dc.surface_object || dc.information_only) return false;
  // A mirrored rectangle runs back from its given edge.
  if (dest.right < dest.left) std::swap(dest.left, dest.right);
  if (dest.bottom < dest.top) std::swap(dest.top, dest.bottom);
  if (dest.right == dest.left || dest.bottom == dest.top) return true;
  if (clipped_away(dc, dest)) return true;
  auto clip = clip_for(dc, dest, region);
  std::unique_ptr<RealizedBrush> realized;
  // The brush is realised only when the ROP reads a pattern. For a plain SRCCOPY the driver gets a
  // null BRUSHOBJ.
  if (rop_uses_pattern(rop)) {
    realized = realize_brush(dc, brush);
    // A null brush paints nothing where a pattern is needed.
    if (!realized) return true;
  }
  BRUSHOBJ* pbo = realized ? ddi::get(realized->brush) : nullptr;
  POINTL brush_origin{0, 0};
  const ROP4 rop4 = rop4_of(rop);
  const FLONG hooks = ddi::surface_hooks(dc.surface);
  ddi::XlatePtr xlate;
  if (source) xlate = ddi::make_xlate(source->palette, surface_palette(dc));
  XLATEOBJ* pxlo = xlate ? ddi::get(xlate) : nullptr;

  // Sizes are compared in device pixels, after mapping. A 100 by 50 source going to a 100 by 50
  // rectangle takes the plain blit; going to 200 by 100 it is stretched. Without a source it is
  // never a stretch.
  const bool stretched = source && (source->rect.right - source->rect.left != dest.right - dest.left ||
                                    source->rect.bottom - source->rect.top != dest.bottom - dest.top);
  if (!stretched) {
    // Only the source's top left corner is passed on, because both sizes are equal on this branch.
    POINTL from{source ? source->rect.left : 0, source ? source->rect.top : 0};
    auto bitblt = dc.ddi<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
    // The driver is called only when its surface hooks the operation and its table has the
    // function; if either is missing, the engine draws. The two stretch branches follow the same
    // rule.
    if ((hooks & HOOK_BITBLT) && bitblt)
      return bitblt(dc.surface_object, source ? source->so : nullptr, nullptr, ddi::get(clip), pxlo, &dest,
                    source ? &from : nullptr, nullptr, pbo, &brush_origin, rop4) != FALSE;
    return EngBitBlt(dc.surface_object, source ? source->so : nullptr, nullptr, ddi::get(clip), pxlo, &dest,
                     source ? &from : nullptr, nullptr, pbo, &brush_origin, rop4) != FALSE;
  }
  // A stretch implies a source, so the pointer can be used from here on without a test.
  RECTL from = source->rect;
  const ULONG mode = static_cast<ULONG>(dc.stretch_mode);
  // DrvStretchBlt takes neither a brush nor a ROP, so it can serve SRCCOPY alone. Other operations
  // need the ROP form below, which gets both.
  if (rop == SRCCOPY) {
    auto stretch = dc.ddi<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt);
    if ((hooks & HOOK_STRETCHBLT) && stretch)
      return stretch(dc.surface_object, source->so, nullptr, ddi::get(clip), pxlo, nullptr, &brush_origin, &dest,
                     &from, nullptr, mode) != FALSE;
    return EngStretchBlt(dc.surface_object, source->so, nullptr, ddi::get(clip), pxlo, nullptr, &brush_origin,
                         &dest, &from, nullptr, mode) != FALSE;
  }
  auto stretch_rop = dc.ddi<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP);
  if ((hooks & HOOK_STRETCHBLTROP) && stretch_rop)
    return stretch_rop(dc.surface_object, source->so, nullptr, ddi::get(clip), pxlo, nullptr, &brush_origin, &dest,
                       &from, nullptr, mode, pbo, rop4) != FALSE;
  return EngStretchBltROP(dc.surface_object, source->so, nullptr, ddi::get(clip), pxlo, nullptr, &brush_origin,
                          &dest, &from, nullptr, mode, pbo, rop4) != FALSE;
}

// The device rectangle of a logical one given by origin and size.
RECTL dest_rect(const PrinterDc& dc, int x, int y, int w, int h) {
  RECTL r = device_rect(dc, x, y, x + w, y + h);
  // device_rect gives the covered box; a negative size mirrors it.
  if (w < 0) std::swap(r.left, r.right);
  if (h < 0) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

// A null brush means the one selected into the DC. The local shared_ptr keeps that brush alive
// through the transfer, while the GDI lock is held only for the copy and not during the driver's
// drawing.
BOOL printer_patblt(PrinterDc& dc, int x, int y, int w, int h, DWORD rop, const Brush* brush) {
  std::shared_ptr<Brush> selected;
  if (!brush) {
    GdiLock lock(gdi_mutex());
    selected = dc.brush;
    brush = selected.get();
  }
  return transfer(dc, dest_rect(dc, x, y, w, h), nullptr, rop, brush, nullptr) ? TRUE : FALSE;
}

BOOL printer_fill_region(PrinterDc& dc, const std::vector<RECTL>& rects, const Brush* brush) {
  if (rects.empty()) return TRUE;
  // The bounding box serves as the destination, and the rectangles themselves go along as an extra
  // clip. For two separate squares the blit spans both, but the clip keeps the brush out of the
  // gap.
  const RECTL bounds = region_bounds(rects);
  return transfer(dc, bounds, nullptr, PATCOPY, brush, &rects) ? TRUE : FALSE;
}

BOOL printer_blit_from_dc(PrinterDc& dc, int x, int y, int w, int h, HDC hdc_src, int xs, int ys, int ws, int hs,
                          DWORD rop) {
  // A ROP that reads no source is a brush fill, so hdc_src is not even looked up and may be null.
  if (!rop_uses_source(rop)) return printer_patblt(dc, x, y, w, h, rop, nullptr);
  std::shared_ptr<Bitmap> bitmap;
  std::shared_ptr<Brush> brush;
  COLORREF source_text = 0, source_back = 0xFFFFFF;
  {
    GdiLock lock(gdi_mutex());
    auto source_dc = lookup_as<DeviceContext>(hdc_src);
    // Only memory DCs have pixels to give; a printer DC's pages cannot be read.
    if (!source_dc || !source_dc->memory() || !source_dc->bitmap) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The shared_ptr copies keep the bitmap and brush alive once the lock is dropped, even if
    // another thread deselects or deletes them.
    bitmap = source_dc->bitmap;
    brush = dc.brush;
    source_text = dc.text_colour;
    source_back = dc.bk_colour;
  }
  // The engine bitmap is laid over the bitmap's own pixels. A bitmap that is no DIB counts as
  // top-down; a DIB tells its own row order.
  auto engine = engine_bitmap(bitmap->width(), bitmap->height(), static_cast<LONG>(bitmap->stride()),
                              bitmap->format.bpp, !bitmap->dib() || bitmap->top_down(), bitmap->bits());
  if (!engine) return FALSE;
  Source source;
  source.so = engine->so;
  RECTL from{xs, ys, xs + ws, ys + hs};
  if (from.right < from.left) std::swap(from.left, from.right);
  if (from.bottom < from.top) std::swap(from.top, from.bottom);
  source.rect = from;
  // A copy, so that the two colours set below hold for this blit and leave the bitmap's own table
  // alone. RGBQUAD starts with blue, hence the order of the values there.
  PixelFormat format = bitmap->format;
  if (bitmap->monochrome()) {
    // A monochrome source meets the destination's text (0) and background
    // (1) colours.
    format.colours = {RGBQUAD{GetBValue(source_text), GetGValue(source_text), GetRValue(source_text), 0},
                      RGBQUAD{GetBValue(source_back), GetGValue(source_back), GetRValue(source_back), 0}};
  }
  source.palette = palette_of_pixel_format(format);
  return transfer(dc, dest_rect(dc, x, y, w, h), &source, rop, brush.get(), nullptr) ? TRUE : FALSE;
}

// Returns the number of source scan lines, the size of hs, when the transfer succeeds and 0 when
// it does not. A clipped or empty destination still counts as a success.
int printer_blit_dib(PrinterDc& dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, const void* bits,
                     const BITMAPINFO* info, UINT usage, DWORD rop) {
  DibLayout layout;
  if (!bits || !info || usage > DIB_PAL_COLORS || !parse_dib(info, layout)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  PixelFormat format;
  std::shared_ptr<Brush> brush;
  {
    // The DC's palette is read under the GDI lock, and the colours needed from it are in format
    // before the lock goes.
    GdiLock lock(gdi_mutex());
    format = dib_format(layout, usage, dc.palette.get());
    brush = dc.brush;
  }
  auto engine = engine_bitmap(layout.width, layout.height, static_cast<LONG>(layout.stride), layout.bpp,
                              layout.top_down, bits);
  if (!engine) return 0;
  Source source;
  source.so = engine->so;
  // The source's origin counts from the DIB's first row in memory: the
  // bottom of a bottom-up DIB.
  const LONG top = layout.top_down ? ys : layout.height - ys - hs;
  // The rectangle is top-down whatever the DIB's order. In a bottom-up DIB 100 rows high, ys 10
  // and hs 20 give top 100 - 10 - 20 = 70, so rows 70 to 90 counted from the top.
  source.rect = {xs, top, xs + ws, top + hs};
  source.palette = palette_of_pixel_format(format);
  if (!transfer(dc, dest_rect(dc, x, y, w, h), &source, rop, brush.get(), nullptr)) return 0;
  return std::abs(hs);
}

}  // namespace kemaro::platform::gdi

using namespace kemaro::platform::gdi;

namespace {

// Runs f with the DC's lock held, and returns failure with ERROR_INVALID_HANDLE if the DC was
// closed before the lock was obtained. The caller has already found the DC.
template <typename R, typename F>
R on_printer(const std::shared_ptr<PrinterDc>& dc, R failure, F&& f) {
  std::lock_guard lock(dc->lock);
  if (dc->closed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failure;
  }
  return f(*dc);
}

}  // namespace

namespace kemaro::platform::gdi {

// An empty optional tells the caller that the handle is no printer DC and the call is its own to
// handle; FALSE means a printer DC whose blit failed.
std::optional<BOOL> printer_bitblt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs,
                                   DWORD rop) {
  auto dc = find_printer_dc(hdc);
  if (!dc) return std::nullopt;
  return on_printer(dc, FALSE, [&](PrinterDc& p) { return printer_blit_from_dc(p, x, y, w, h, src, xs, ys, ws, hs, rop); });
}

std::optional<BOOL> printer_fill_rect(HDC hdc, const RECT& rect, HBRUSH hbr) {
  auto dc = find_printer_dc(hdc);
  if (!dc) return std::nullopt;
  std::shared_ptr<Brush> brush;
  {
    // The GDI lock is released before on_printer takes the DC's lock. printer_patblt and the blits
    // take the GDI lock inside the DC's, so holding them the other way round here could deadlock
    // two threads.
    GdiLock lock(gdi_mutex());
    brush = lookup_as<Brush>(hbr);
  }
  if (!brush) return FALSE;
  return on_printer(dc, FALSE, [&](PrinterDc& p) {
    return printer_patblt(p, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY,
                          brush.get());
  });
}

}  // namespace kemaro::platform::gdi

BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  auto dc = find_printer_dc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::shared_ptr<Brush> brush;
  std::vector<RECTL> rects;
  {
    GdiLock lock(gdi_mutex());
    brush = lookup_as<Brush>(hbr);
    auto region = lookup_as<Region>(hrgn);
    if (!brush || !region) return FALSE;
    // The rectangles are copied, so the region may change or go away once the lock is released.
    rects = region->rects;
  }
  return on_printer(dc, FALSE, [&](PrinterDc& p) { return printer_fill_region(p, rects, brush.get()); });
}

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop) {
  auto dc = find_printer_dc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return on_printer(dc, 0, [&](PrinterDc& p) {
    return printer_blit_dib(p, xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, lpBits, lpbmi,
                            iUsage, rop);
  });
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
  auto dc = find_printer_dc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!lpbmi || !lpvBits || lpbmi->bmiHeader.biSize < sizeof(BITMAPCOREHEADER) || cLines == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DibLayout layout;
  if (!parse_dib(lpbmi, layout)) return 0;
  // The bits hold the scans from StartScan on: they are a DIB of cLines
  // rows whose first row is scan StartScan of the whole picture. The
  // header is copied within its own size (header, masks, colour table).
  const size_t entry = layout.core ? 3 : (ColorUse == DIB_PAL_COLORS ? 2 : 4);
  // A 40-byte header has its three DWORD masks behind it; larger headers hold the masks within
  // biSize, so nothing is added for them.
  const size_t masks = layout.compression == BI_BITFIELDS && lpbmi->bmiHeader.biSize == 40 ? 12 : 0;
  // For example, a 40-byte header with 256 RGB entries takes 40 + 0 + 256 * 4 = 1064 bytes.
  const size_t header_size = lpbmi->bmiHeader.biSize + masks + layout.colour_count * entry;
  std::vector<BYTE> header(reinterpret_cast<const BYTE*>(lpbmi), reinterpret_cast<const BYTE*>(lpbmi) + header_size);
  auto* band = reinterpret_cast<BITMAPINFO*>(header.data());
  const LONG lines = static_cast<LONG>(std::min<UINT>(cLines, static_cast<UINT>(layout.height)));
  band->bmiHeader.biHeight = layout.top_down ? -lines : lines;
  band->bmiHeader.biSizeImage = 0;
  // Rows are counted from the band's first scan: with StartScan 20, scan 30 of the picture is row
  // 10 of the band.
  const int band_y = ySrc - static_cast<int>(StartScan);
  return on_printer(dc, 0, [&](PrinterDc& p) {
    int done = printer_blit_dib(p, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc, band_y,
                                static_cast<int>(w), static_cast<int>(h), lpvBits, band, ColorUse, SRCCOPY);
    return done ? lines : 0;
  });
}
