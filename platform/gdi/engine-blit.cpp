// The engine's bit block transfers: EngBitBlt, EngCopyBits, EngStretchBlt,
// EngStretchBltROP and EngEraseSurface on engine bitmaps of 1, 4, 8, 16, 24
// and 32 bits with rows either way up. Pixels combine by the ROP4 (its low
// byte where the mask is 1, its high byte where it is 0) on the destination's
// own values, with the gdi area's ternary raster operations. A device
// surface has no bits: its part of the picture is read into a bitmap with
// the driver's DrvCopyBits, drawn there and handed back through DrvCopyBits,
// as GDI does for drawing a driver does not hook.
#include <algorithm>
#include <cstring>
#include <set>

#include "gdi/ddi-engine.h"
#include "gdi/gdi-blit.h"

namespace kemaro::platform::ddi {
namespace {

struct View {
  BYTE* scan0 = nullptr;
  LONG delta = 0;
  LONG width = 0, height = 0;
  WORD bpp = 0;
  BYTE* row(LONG y) const { return scan0 + static_cast<ptrdiff_t>(y) * delta; }
  uint32_t get(LONG x, LONG y) const { return gdi::read_native(row(y), x, bpp); }
  void set(LONG x, LONG y, uint32_t v) const { gdi::write_native(row(y), x, bpp, v); }
  bool contains(LONG x, LONG y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

bool has_bits(const SURFOBJ* so) { return so && so->iType == STYPE_BITMAP && so->pvScan0 && format_bpp(so->iBitmapFormat); }

View view_of(const SURFOBJ* so) {
  View v;
  v.scan0 = static_cast<BYTE*>(so->pvScan0);
  v.delta = so->lDelta;
  v.width = so->sizlBitmap.cx;
  v.height = so->sizlBitmap.cy;
  v.bpp = format_bpp(so->iBitmapFormat);
  return v;
}

// A bitmap the engine draws in for a while; deleted with the scope.
class TempBitmap {
 public:
  TempBitmap(LONG width, LONG height, ULONG format) {
    handle_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
    if (handle_) so_ = EngLockSurface(handle_);
  }
  ~TempBitmap() {
    if (handle_) EngDeleteSurface(handle_);
  }
  TempBitmap(const TempBitmap&) = delete;
  TempBitmap& operator=(const TempBitmap&) = delete;
  SURFOBJ* get() const { return so_; }

 private:
  HSURF handle_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

uint32_t value_mask(WORD bpp) { return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1; }

bool uses_source(BYTE rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }
bool uses_pattern(BYTE rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
bool uses_dest(BYTE rop3) { return ((rop3 >> 1) ^ rop3) & 0x55; }

RECTL normalised(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

RECTL intersect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

bool is_empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

LONG floor_mod(LONG a, LONG m) {
  const LONG r = a % m;
  return r < 0 ? r + m : r;
}

// The pattern a raster operation meets at each destination pixel.
struct Pattern {
  bool solid = true;
  uint32_t colour = 0;
  View bits;
  XLATEOBJ* xlate = nullptr;
  XlateObject* xlate_state = nullptr;
  POINTL origin{0, 0};
  uint32_t at(LONG x, LONG y) const {
    if (solid) return colour;
    return translate(xlate, xlate_state,
                     bits.get(floor_mod(x - origin.x, bits.width), floor_mod(y - origin.y, bits.height)));
  }
};

bool pattern_of(BRUSHOBJ* pbo, const POINTL* origin, Pattern& out) {
  if (!pbo) return false;
  if (pbo->iSolidColor != 0xFFFFFFFF) {
    out.solid = true;
    out.colour = pbo->iSolidColor;
    return true;
  }
  BrushObject* b = brush_of(pbo);
  if (!b || !has_bits(b->pattern)) return false;
  out.solid = false;
  out.bits = view_of(b->pattern);
  if (out.bits.width <= 0 || out.bits.height <= 0) return false;
  out.xlate = b->xlate;
  out.xlate_state = b->xlate ? xlate_of(b->xlate) : nullptr;
  if (origin) out.origin = *origin;
  return true;
}

// Combines source, pattern and destination into `dst` over `rect` (in
// destination coordinates, ordered), inside each clip rectangle. The source
// pixel of (x, y) is (x, y) - rect's corner + src_origin; pixels without a
// source or mask pixel are left alone.
void combine(const View& dst, const RECTL& rect, const View* src, POINTL src_origin, const View* mask,
             POINTL mask_origin, XLATEOBJ* xlo, const Pattern* pattern, ROP4 rop4,
             const std::vector<RECTL>* clip) {
  const BYTE fore = static_cast<BYTE>(rop4 & 0xFF), back = static_cast<BYTE>((rop4 >> 8) & 0xFF);
  const uint32_t vmask = value_mask(dst.bpp);
  XlateObject* const xlate = xlo ? xlate_of(xlo) : nullptr;
  const RECTL whole = intersect(rect, RECTL{0, 0, dst.width, dst.height});
  std::vector<RECTL> areas;
  if (clip) {
    for (const RECTL& c : *clip) areas.push_back(intersect(whole, c));
  } else {
    areas.push_back(whole);
  }
  for (const RECTL& a : areas) {
    for (LONG y = a.top; y < a.bottom; ++y) {
      for (LONG x = a.left; x < a.right; ++x) {
        BYTE rop3 = fore;
        if (mask) {
          const LONG mx = mask_origin.x + (x - rect.left), my = mask_origin.y + (y - rect.top);
          if (!mask->contains(mx, my)) continue;
          rop3 = mask->get(mx, my) ? fore : back;
        }
        uint32_t s = 0;
        if (src && uses_source(rop3)) {
          const LONG sx = src_origin.x + (x - rect.left), sy = src_origin.y + (y - rect.top);
          if (!src->contains(sx, sy)) continue;
          s = translate(xlo, xlate, src->get(sx, sy));
        }
        const uint32_t p = pattern && uses_pattern(rop3) ? pattern->at(x, y) : 0;
        const uint32_t d = dst.get(x, y);
        dst.set(x, y, (gdi::apply_rop3(rop3, p, s, d) & vmask) | (d & ~vmask));
      }
    }
  }
}

// Surfaces the engine is drawing on through their driver's DrvCopyBits,
// per thread: a driver that hands such a surface back to the engine inside
// that DrvCopyBits would otherwise send the engine round for ever.
thread_local std::set<const SURFOBJ*> punting;

PFN_DrvCopyBits device_copy_bits(SURFOBJ* so) {
  if (!so || !so->hdev) return nullptr;
  return device_entry<PFN_DrvCopyBits>(so->hdev, INDEX_DrvCopyBits);
}

ULONG device_format(const SURFOBJ* so) {
  return format_bpp(so->iBitmapFormat) ? so->iBitmapFormat : static_cast<ULONG>(BMF_24BPP);
}

// Reads `area` of a device surface into a new bitmap of its format: what
// the driver's DrvCopyBits gives, or white when it has none.
bool read_device(SURFOBJ* device, const RECTL& area, TempBitmap& into) {
  if (!into.get()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  RECTL whole{0, 0, area.right - area.left, area.bottom - area.top};
  PFN_DrvCopyBits copy = device_copy_bits(device);
  if (copy && !punting.count(device)) {
    POINTL at{area.left, area.top};
    punting.insert(device);
    const BOOL ok = copy(into.get(), device, nullptr, nullptr, &whole, &at);
    punting.erase(device);
    if (ok) return true;
  }
  return EngEraseSurface(into.get(), &whole, 0xFFFFFFFF) != FALSE;
}

BOOL bit_blt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
             POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  if (!psoTrg || !prclTrg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BYTE fore = static_cast<BYTE>(rop4 & 0xFF), back = static_cast<BYTE>((rop4 >> 8) & 0xFF);
  const bool need_mask = fore != back;
  const bool need_source = uses_source(fore) || uses_source(back);
  const bool need_pattern = uses_pattern(fore) || uses_pattern(back);
  const bool need_dest = uses_dest(fore) || uses_dest(back);
  if ((need_mask && (!psoMask || !has_bits(psoMask) || psoMask->iBitmapFormat != BMF_1BPP)) ||
      (need_source && (!psoSrc || !pptlSrc))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pattern pattern;
  if (need_pattern && !pattern_of(pbo, pptlBrush, pattern)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL rect = normalised(*prclTrg);
  const POINTL src_at = pptlSrc ? *pptlSrc : POINTL{0, 0};
  const POINTL mask_at = pptlMask ? *pptlMask : POINTL{0, 0};

  // The clip's rectangles, or none for a trivial clip.
  std::vector<RECTL> clip;
  const bool clipped = pco && pco->iDComplexity != DC_TRIVIAL;
  if (clipped) clip = clip_rects(pco);
  if (clipped && clip.empty()) return TRUE;

  if (!has_bits(psoTrg)) {
    // A device surface: draw its part in a bitmap between two DrvCopyBits.
    PFN_DrvCopyBits copy = device_copy_bits(psoTrg);
    if (!copy || punting.count(psoTrg)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    RECTL area = intersect(rect, RECTL{0, 0, psoTrg->sizlBitmap.cx, psoTrg->sizlBitmap.cy});
    if (clipped) area = intersect(area, pco->rclBounds);
    if (is_empty(area)) return TRUE;
    TempBitmap temp(area.right - area.left, area.bottom - area.top, device_format(psoTrg));
    if (!temp.get()) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    // What the drawing leaves alone must come back as it was.
    if ((need_dest || need_source || clipped) && !read_device(psoTrg, area, temp)) return FALSE;
    RECTL local{0, 0, area.right - area.left, area.bottom - area.top};
    POINTL src_local{src_at.x + (area.left - rect.left), src_at.y + (area.top - rect.top)};
    POINTL mask_local{mask_at.x + (area.left - rect.left), mask_at.y + (area.top - rect.top)};
    POINTL brush_local{(pptlBrush ? pptlBrush->x : 0) - area.left, (pptlBrush ? pptlBrush->y : 0) - area.top};
    if (!bit_blt(temp.get(), psoSrc, psoMask, nullptr, pxlo, &local, &src_local, &mask_local, pbo, &brush_local,
                 rop4))
      return FALSE;
    POINTL origin{0, 0};
    punting.insert(psoTrg);
    const BOOL ok = copy(psoTrg, temp.get(), pco, nullptr, &area, &origin);
    punting.erase(psoTrg);
    return ok;
  }

  const View dst = view_of(psoTrg);
  View src;
  POINTL src_origin = src_at;
  std::unique_ptr<TempBitmap> src_copy;
  if (need_source) {
    const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!has_bits(psoSrc)) {
      // A device source: what its driver gives back for that part.
      if (w <= 0 || h <= 0) return TRUE;
      src_copy = std::make_unique<TempBitmap>(w, h, device_format(psoSrc));
      if (!read_device(psoSrc, RECTL{src_at.x, src_at.y, src_at.x + w, src_at.y + h}, *src_copy)) return FALSE;
      src = view_of(src_copy->get());
      src_origin = POINTL{0, 0};
    } else {
      src = view_of(psoSrc);
      if (psoSrc->pvBits == psoTrg->pvBits && w > 0 && h > 0) {
        // Source and destination share their bits: the part of the source
        // read is copied first. Its corner moves to (0, 0) of the copy, so
        // pixels beyond the source still find none.
        const RECTL part = intersect(RECTL{src_at.x, src_at.y, src_at.x + w, src_at.y + h},
                                     RECTL{0, 0, src.width, src.height});
        if (is_empty(part)) return TRUE;
        src_copy = std::make_unique<TempBitmap>(part.right - part.left, part.bottom - part.top,
                                                psoSrc->iBitmapFormat);
        if (!src_copy->get()) {
          SetLastError(ERROR_NOT_ENOUGH_MEMORY);
          return FALSE;
        }
        const View copy = view_of(src_copy->get());
        for (LONG y = part.top; y < part.bottom; ++y)
          for (LONG x = part.left; x < part.right; ++x) copy.set(x - part.left, y - part.top, src.get(x, y));
        src = copy;
        src_origin = POINTL{src_at.x - part.left, src_at.y - part.top};
      }
    }
  }
  View mask;
  if (need_mask) mask = view_of(psoMask);
  combine(dst, rect, need_source ? &src : nullptr, src_origin, need_mask ? &mask : nullptr, mask_at, pxlo,
          need_pattern ? &pattern : nullptr, rop4, clipped ? &clip : nullptr);
  return TRUE;
}

// The picture of `src_rect` of a bitmap scaled to `width` x `height` pixels
// in a new bitmap of its format: each destination pixel takes the block of
// source pixels it covers, the first of them, or when shrinking under
// BLACKONWHITE (WHITEONBLACK) all of them ANDed (ORed). Mirrored when
// `flip_x` or `flip_y`. Source pixels outside the bitmap read as its
// nearest edge.
bool stretch_into(const View& src, ULONG format, const RECTL& src_rect, LONG width, LONG height, bool flip_x,
                  bool flip_y, ULONG mode, TempBitmap& out) {
  if (!out.get()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  (void)format;
  const View to = view_of(out.get());
  const LONG sw = src_rect.right - src_rect.left, sh = src_rect.bottom - src_rect.top;
  const bool shrinking = sw > width || sh > height;
  const int combine_mode = !shrinking ? 0 : mode == BLACKONWHITE ? 1 : mode == WHITEONBLACK ? 2 : 0;
  auto clamp_x = [&](int64_t x) { return static_cast<LONG>(std::clamp<int64_t>(x, 0, src.width - 1)); };
  auto clamp_y = [&](int64_t y) { return static_cast<LONG>(std::clamp<int64_t>(y, 0, src.height - 1)); };
  const uint32_t all = value_mask(src.bpp);
  for (LONG v = 0; v < height; ++v) {
    const LONG vv = flip_y ? height - 1 - v : v;
    const int64_t y0 = static_cast<int64_t>(vv) * sh / height;
    const int64_t y1 = std::max<int64_t>(y0 + 1, static_cast<int64_t>(vv + 1) * sh / height);
    for (LONG u = 0; u < width; ++u) {
      const LONG uu = flip_x ? width - 1 - u : u;
      const int64_t x0 = static_cast<int64_t>(uu) * sw / width;
      const int64_t x1 = std::max<int64_t>(x0 + 1, static_cast<int64_t>(uu + 1) * sw / width);
      uint32_t value = src.get(clamp_x(src_rect.left + x0), clamp_y(src_rect.top + y0));
      if (combine_mode) {
        uint32_t acc = combine_mode == 1 ? all : 0;
        for (int64_t y = y0; y < y1; ++y)
          for (int64_t x = x0; x < x1; ++x) {
            const uint32_t s = src.get(clamp_x(src_rect.left + x), clamp_y(src_rect.top + y));
            acc = combine_mode == 1 ? (acc & s) : (acc | s);
          }
        value = acc;
      }
      to.set(u, v, value);
    }
  }
  return true;
}

}  // namespace
}  // namespace kemaro::platform::ddi

using namespace kemaro::platform::ddi;

BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  return bit_blt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4 & 0xFFFF);
}

BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  return bit_blt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL APIENTRY EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT*, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  if (!psoDest || !psoSrc || !prclDest || !prclSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL dest = normalised(*prclDest), source = normalised(*prclSrc);
  const LONG dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  const LONG sw = source.right - source.left, sh = source.bottom - source.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  const bool flip_x = (prclDest->left > prclDest->right) != (prclSrc->left > prclSrc->right);
  const bool flip_y = (prclDest->top > prclDest->bottom) != (prclSrc->top > prclSrc->bottom);

  // A device source is read first, as it is.
  std::unique_ptr<TempBitmap> device_copy;
  SURFOBJ* from = psoSrc;
  RECTL from_rect = source;
  if (!has_bits(psoSrc)) {
    device_copy = std::make_unique<TempBitmap>(sw, sh, device_format(psoSrc));
    if (!read_device(psoSrc, source, *device_copy)) return FALSE;
    from = device_copy->get();
    from_rect = RECTL{0, 0, sw, sh};
  }
  TempBitmap scaled(dw, dh, from->iBitmapFormat);
  if (!stretch_into(view_of(from), from->iBitmapFormat, from_rect, dw, dh, flip_x, flip_y, iMode, scaled))
    return FALSE;
  std::unique_ptr<TempBitmap> scaled_mask;
  if (psoMask && has_bits(psoMask)) {
    const POINTL m = pptlMask ? *pptlMask : POINTL{0, 0};
    scaled_mask = std::make_unique<TempBitmap>(dw, dh, BMF_1BPP);
    if (!stretch_into(view_of(psoMask), BMF_1BPP, RECTL{m.x, m.y, m.x + sw, m.y + sh}, dw, dh, flip_x, flip_y,
                      COLORONCOLOR, *scaled_mask))
      return FALSE;
  }
  POINTL origin{0, 0};
  RECTL target = dest;
  return bit_blt(psoDest, scaled.get(), scaled_mask ? scaled_mask->get() : nullptr, pco, pxlo, &target, &origin,
                 &origin, pbo, pptlHTOrg, rop4 & 0xFFFF);
}

BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  // With a mask, its 0 pixels leave the destination as it is.
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                          nullptr, psoMask ? 0xAACC : 0xCCCC);
}

BOOL APIENTRY EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  if (!pso || !prcl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!has_bits(pso)) {
    auto blt = pso->hdev ? device_entry<PFN_DrvBitBlt>(pso->hdev, INDEX_DrvBitBlt) : nullptr;
    if (!blt) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    BrushPtr brush = make_solid_brush(iColor, 0xFFFFFFFF);
    return blt(pso, nullptr, nullptr, nullptr, nullptr, prcl, nullptr, nullptr, get(brush), nullptr, 0xF0F0);
  }
  const View v = view_of(pso);
  const RECTL r = intersect(normalised(*prcl), RECTL{0, 0, v.width, v.height});
  const uint32_t value = iColor & value_mask(v.bpp);
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) v.set(x, y, value);
  return TRUE;
}
