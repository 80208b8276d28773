// The engine's own drawing of paths, lines, areas and text, for calls a
// driver does not hook. Each shape is rasterized by cairo (without
// antialiasing: pixels whose centre it covers) into a 1-bit mask, which
// EngBitBlt then applies with the brush and the MIX's raster operation where
// the mask is set, leaving the rest; so clipping, pattern brushes and device
// surfaces (through DrvCopyBits) work as for any bit block transfer.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gdi/ddi-engine.h"

namespace kemaro::platform::ddi {
namespace {

// The ROP3 of a binary raster operation (R2_ code 1 to 16): its four bits
// are the result for pen and destination bits (1, 1), (1, 0), (0, 1), (0, 0).
BYTE rop3_of_mix(MIX mix) {
  // Only the low byte of the mix is used; a code outside 1 to 16, such as 0, is treated as
  // R2_COPYPEN.
  const ULONG r2 = mix & 0xFF;
  const ULONG table = (r2 >= 1 && r2 <= 16 ? r2 : R2_COPYPEN) - 1;
  BYTE rop3 = 0;
  for (int i = 0; i < 8; ++i) {
    const int pen = (i >> 2) & 1, dest = i & 1;
    // Bit i of a ROP3 answers for pattern bit 2, source bit 1 and destination bit 0 of i. The
    // source bit is ignored here, so the result never depends on a source and EngBitBlt accepts a
    // null one. R2_COPYPEN (13) gives table 12, binary 1100, which sets bits 4 to 7: 0xF0.
    // R2_XORPEN (7) gives table 6 and so 0x5A.
    if ((table >> (pen * 2 + dest)) & 1) rop3 |= static_cast<BYTE>(1 << i);
  }
  return rop3;
}

// The ROP4 that applies `mix` where a mask is 1 and leaves the rest.
ROP4 masked_rop(MIX mix) { return rop3_of_mix(mix) | (0xAA << 8); }

// Owns one cairo reference and drops it at the end of the scope, which covers the early returns of
// draw_path. A copy would drop the same reference twice, so build it in place.
struct CairoSurface {
  cairo_surface_t* s;
  ~CairoSurface() { cairo_surface_destroy(s); }
};
struct CairoContext {
  cairo_t* c;
  ~CairoContext() { cairo_destroy(c); }
};

// Replays the path's records as cairo path commands, shifted by (dx, dy). It only builds the
// current path; the caller strokes or fills it.
void trace_path(cairo_t* cr, PATHOBJ* ppo, double dx, double dy) {
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd{};
  bool more = true;
  // Path coordinates are 28.4 fixed point: 40 becomes 2.5.
  auto x = [&](const POINTFIX& p) { return p.x / 16.0 + dx; };
  auto y = [&](const POINTFIX& p) { return p.y / 16.0 + dy; };
  while (more) {
    // The result tells whether more records follow, so the record delivered together with FALSE
    // still has to be drawn.
    more = PATHOBJ_bEnum(ppo, &pd);
    ULONG i = 0;
    if (pd.count == 0) continue;
    // A record without this flag continues the figure from the current point, so its first point
    // is then a line end or a control point.
    if (pd.flags & PD_BEGINSUBPATH) {
      cairo_move_to(cr, x(pd.pptfx[0]), y(pd.pptfx[0]));
      i = 1;
    }
    if (pd.flags & PD_BEZIERS) {
      // Each curve takes three points after the current one: a record of 7 that begins a figure
      // uses point 0 for the move and gives two curves. One or two points left over are ignored.
      for (; i + 2 < pd.count; i += 3)
        cairo_curve_to(cr, x(pd.pptfx[i]), y(pd.pptfx[i]), x(pd.pptfx[i + 1]), y(pd.pptfx[i + 1]),
                       x(pd.pptfx[i + 2]), y(pd.pptfx[i + 2]));
    } else {
      for (; i < pd.count; ++i) cairo_line_to(cr, x(pd.pptfx[i]), y(pd.pptfx[i]));
    }
    if (pd.flags & PD_CLOSEFIGURE) cairo_close_path(cr);
  }
}

// How cairo is to draw a line, in pixels. The defaults are a solid line one pixel wide, which
// EngLineTo uses as they are; empty dashes mean solid.
struct Stroke {
  double width = 1;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  double miter = 10;
  std::vector<double> dashes;
  double dash_offset = 0;
};

// The scale a transform gives lengths (the square root of its area factor).
double length_scale(XFORMOBJ* pxo) {
  XFORML m{};
  // Without a transform, or when it can't be read, lengths stay as they are.
  if (!pxo || XFORMOBJ_iGetXform(pxo, &m) == DDI_ERROR) return 1;
  const double det = std::fabs(static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21);
  // Scaling by 2 across and 8 down has determinant 16, so lengths grow by 4. A transform that
  // flattens everything has 0 and falls back to 1.
  return det > 0 ? std::sqrt(det) : 1;
}

// Translates the driver's line attributes. Only geometric lines take width, caps, joins and the
// transform's scale; other lines keep the one-pixel defaults but may still be dashed.
Stroke stroke_of(const LINEATTRS* la, XFORMOBJ* pxo) {
  Stroke s;
  if (!la) return s;
  const bool geometric = la->fl & LA_GEOMETRIC;
  const double scale = geometric ? length_scale(pxo) : 1;
  if (geometric) {
    // A geometric line never gets thinner than one pixel, however far the transform shrinks it.
    s.width = std::max(1.0, la->elWidth.e * scale);
    s.cap = la->iEndCap == ENDCAP_ROUND    ? CAIRO_LINE_CAP_ROUND
            : la->iEndCap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                           : CAIRO_LINE_CAP_BUTT;
    s.join = la->iJoin == JOIN_ROUND ? CAIRO_LINE_JOIN_ROUND
             : la->iJoin == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                       : CAIRO_LINE_JOIN_MITER;
    s.miter = la->eMiterLimit > 1 ? la->eMiterLimit : 10;
  }
  // Alternate pixels win over a style array given along with them.
  if (la->fl & LA_ALTERNATE) {
    s.dashes = {1, 1};
  } else if (la->cstyle && la->pstyle) {
    // Geometric styles are floats in world units and get scaled; the others are integers used as
    // pixels. Negative lengths become 0, and entries past the 64th are ignored.
    for (ULONG i = 0; i < la->cstyle && i < 64; ++i)
      s.dashes.push_back(std::max(0.0, geometric ? la->pstyle[i].e * scale : la->pstyle[i].l));
    bool any = false;
    for (double d : s.dashes) any = any || d > 0;
    // Cairo rejects a dash array that is all zeros and would then draw nothing, so such a style is
    // drawn as a solid line.
    if (!any) s.dashes.clear();
    // LA_STARTGAP: the pattern starts with its first gap.
    if (!s.dashes.empty() && (la->fl & LA_STARTGAP)) s.dash_offset = s.dashes[0];
  }
  return s;
}

// Rasterizes the path into a 1-bit mask over `area` and applies it.
BOOL draw_path(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
               const Stroke* stroke, FLONG fill_mode) {
  if (!pso || !ppo || !pbo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTFX b{};
  PATHOBJ_vGetBounds(ppo, &b);
  // A stroke spills over the path's bounds, so the mask gets a margin: 8 pixels for a width of 3,
  // and 1 for a fill.
  const double grow = stroke ? stroke->width * 2 + 2 : 1;
  RECTL area{static_cast<LONG>(std::floor(b.xLeft / 16.0 - grow)), static_cast<LONG>(std::floor(b.yTop / 16.0 - grow)),
             static_cast<LONG>(std::ceil(b.xRight / 16.0 + grow)) + 1,
             static_cast<LONG>(std::ceil(b.yBottom / 16.0 + grow)) + 1};
  // Cutting the area to the surface and the clip's bounds keeps the mask small even for a huge
  // path.
  area.left = std::max(area.left, LONG{0});
  area.top = std::max(area.top, LONG{0});
  area.right = std::min<LONG>(area.right, pso->sizlBitmap.cx);
  area.bottom = std::min<LONG>(area.bottom, pso->sizlBitmap.cy);
  // This only narrows the mask to the clip's bounding box; the exact clip is applied by EngBitBlt,
  // which gets pco as well.
  if (pco && pco->iDComplexity != DC_TRIVIAL) {
    area.left = std::max(area.left, pco->rclBounds.left);
    area.top = std::max(area.top, pco->rclBounds.top);
    area.right = std::min(area.right, pco->rclBounds.right);
    area.bottom = std::min(area.bottom, pco->rclBounds.bottom);
  }
  // A path with nothing visible is a success, not an error.
  if (area.left >= area.right || area.top >= area.bottom) return TRUE;
  const int w = area.right - area.left, h = area.bottom - area.top;

  CairoSurface image{cairo_image_surface_create(CAIRO_FORMAT_A8, w, h)};
  // Cairo reports a failed creation through the status of the returned object, not through a null
  // pointer.
  if (cairo_surface_status(image.s) != CAIRO_STATUS_SUCCESS) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  {
    CairoContext cr{cairo_create(image.s)};
    cairo_set_antialias(cr.c, CAIRO_ANTIALIAS_NONE);
    // A stroke runs through pixel centres, a fill covers the pixels whose
    // centres lie inside.
    const double half = stroke ? 0.5 : 0.0;
    // Moves the area's corner to pixel (0, 0) of the mask. With area.left 6, a stroke point at x =
    // 10 lands on 4.5, the centre of mask column 4, which is surface column 10.
    trace_path(cr.c, ppo, half - area.left, half - area.top);
    cairo_set_source_rgba(cr.c, 0, 0, 0, 1);
    if (stroke) {
      cairo_set_line_width(cr.c, stroke->width);
      cairo_set_line_cap(cr.c, stroke->cap);
      cairo_set_line_join(cr.c, stroke->join);
      cairo_set_miter_limit(cr.c, stroke->miter);
      if (!stroke->dashes.empty())
        cairo_set_dash(cr.c, stroke->dashes.data(), static_cast<int>(stroke->dashes.size()), stroke->dash_offset);
      cairo_stroke(cr.c);
    } else {
      cairo_set_fill_rule(cr.c, fill_mode & FP_WINDINGMODE ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr.c);
    }
  }
  // Cairo must finish its pending drawing before the pixels are read directly.
  cairo_surface_flush(image.s);

  HSURF mh = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  if (!mh) return FALSE;
  SURFOBJ* mask = EngLockSurface(mh);
  const BYTE* data = cairo_image_surface_get_data(image.s);
  const int stride = cairo_image_surface_get_stride(image.s);
  bool any = false;
  for (int y = 0; y < h; ++y) {
    // The bitmap was created with a row size of 0, leaving the choice to the engine, so rows are
    // found through lDelta.
    BYTE* row = static_cast<BYTE*>(mask->pvScan0) + static_cast<ptrdiff_t>(y) * mask->lDelta;
    for (int x = 0; x < w; ++x)
      if (data[y * stride + x] >= 0x80) {
        // The leftmost pixel is the highest bit of a byte: x = 10 sets 0x20 in byte 1. The OR
        // relies on the new bitmap starting as zeros.
        row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
        any = true;
      }
  }
  BOOL ok = TRUE;
  if (any) {
    POINTL origin{0, 0};
    // The area's corner and mask pixel (0, 0) coincide, hence the zero mask origin. The brush
    // origin stays in surface coordinates, so patterns don't shift with the path.
    ok = EngBitBlt(pso, nullptr, mask, pco, nullptr, &area, nullptr, &origin, pbo, pptlBrushOrg, masked_rop(mix));
  }
  EngDeleteSurface(mh);
  return ok;
}

}  // namespace
}  // namespace kemaro::platform::ddi

using namespace kemaro::platform::ddi;

BOOL APIENTRY EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
  return draw_path(pso, ppo, pco, pbo, pptlBrushOrg, mix, nullptr, flOptions);
}

BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  const Stroke stroke = stroke_of(plineattrs, pxo);
  return draw_path(pso, ppo, pco, pbo, pptlBrushOrg, mix, &stroke, 0);
}

// Fills first, so that the stroke lies over the edge of the fill. Both passes use the same mix and
// brush origin, and a failed fill skips the stroke.
BOOL APIENTRY EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
  if (!draw_path(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, nullptr, flOptions)) return FALSE;
  const Stroke stroke = stroke_of(plineattrs, pxo);
  return draw_path(pso, ppo, pco, pboStroke, pptlBrushOrg, mixFill, &stroke, 0);
}

BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL*,
                        MIX mix) {
  // Pixels become 28.4 fixed point by the factor 16, so coordinates must stay within -134217728 to
  // 134217727. The figure is left open.
  PathPtr line = make_path({polygon_figure({POINTFIX{x1 * 16, y1 * 16}, POINTFIX{x2 * 16, y2 * 16}}, false)});
  const Stroke stroke;
  return draw_path(pso, get(line), pco, pbo, nullptr, mix, &stroke, 0);
}

BOOL APIENTRY EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  if (!pso || !pbo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With no clip or a trivial one the whole surface is painted; otherwise EngBitBlt narrows the
  // bounds to the clip's own rectangles.
  RECTL area = pco && pco->iDComplexity != DC_TRIVIAL ? pco->rclBounds
                                                      : RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
  const BYTE rop3 = rop3_of_mix(mix);
  // Equal low and high bytes make a ROP4 that needs no mask; R2_COPYPEN gives 0xF0F0.
  return EngBitBlt(pso, nullptr, nullptr, pco, nullptr, &area, nullptr, nullptr, pbo, pptlBrushOrg,
                   rop3 | (rop3 << 8));
}

// Paints back to front: the opaque rectangle, the glyphs, then the extra rectangles. The first
// failure ends the call and leaves what was already drawn.
BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (!pso || !pstro || !pboFore) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The background is plain brush copy (0xF0F0), whatever the mix says.
  if (prclOpaque && pboOpaque &&
      !EngBitBlt(pso, nullptr, nullptr, pco, nullptr, prclOpaque, nullptr, nullptr, pboOpaque, pptlOrg, 0xF0F0))
    return FALSE;
  auto draw_run = [&](GLYPHPOS* gp, ULONG n) -> bool {
    for (ULONG i = 0; i < n; ++i) {
      GLYPHBITS* gb = gp[i].pgdf ? gp[i].pgdf->pgb : nullptr;
      // A glyph position that carries no bits is looked up in the font by its handle.
      if (!gb && pfo) {
        HGLYPH hg = gp[i].hg;
        GLYPHDATA* gd = nullptr;
        if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) == 1 && gd)
          gb = gd->gdf.pgb;
      }
      // Glyphs without bits or with an empty box, such as a space may have, are skipped without
      // failing the run.
      if (!gb || gb->sizlBitmap.cx <= 0 || gb->sizlBitmap.cy <= 0) continue;
      // Glyph rows are padded to whole bytes only, so the row size is given explicitly: 9 pixels
      // take 2 bytes.
      const LONG row = (gb->sizlBitmap.cx + 7) / 8;
      HSURF mh = reinterpret_cast<HSURF>(EngCreateBitmap(gb->sizlBitmap, row, BMF_1BPP, BMF_TOPDOWN, gb->aj));
      if (!mh) return false;
      SURFOBJ* mask = EngLockSurface(mh);
      // The glyph's origin is the offset of its bitmap from the pen position: position (100, 50)
      // with origin (1, -9) puts the corner at (101, 41).
      const LONG x = gp[i].ptl.x + gb->ptlOrigin.x, y = gp[i].ptl.y + gb->ptlOrigin.y;
      RECTL rect{x, y, x + gb->sizlBitmap.cx, y + gb->sizlBitmap.cy};
      POINTL origin{0, 0};
      const BOOL ok =
          EngBitBlt(pso, nullptr, mask, pco, nullptr, &rect, nullptr, &origin, pboFore, pptlOrg, masked_rop(mix));
      // Deleted before the result is tested, so a failed transfer leaks no surface.
      EngDeleteSurface(mh);
      if (!ok) return false;
    }
    return true;
  };
  // When the string holds its positions, all glyphs are drawn in one run; otherwise they come in
  // batches.
  if (pstro->pgp) {
    if (!draw_run(pstro->pgp, pstro->cGlyphs)) return FALSE;
  } else {
    STROBJ_vEnumStart(pstro);
    bool more = true;
    while (more) {
      ULONG n = 0;
      GLYPHPOS* gp = nullptr;
      more = STROBJ_bEnum(pstro, &n, &gp);
      if (n && gp && !draw_run(gp, n)) return FALSE;
    }
  }
  // Underlines and strike-outs: rectangles up to an all-zero one.
  const BYTE rop3 = rop3_of_mix(mix);
  // A null prclExtra draws nothing. Any other array must end in an all-zero rectangle, since
  // nothing else stops the loop.
  for (RECTL* r = prclExtra; r && (r->left | r->top | r->right | r->bottom); ++r)
    if (!EngBitBlt(pso, nullptr, nullptr, pco, nullptr, r, nullptr, nullptr, pboFore, pptlOrg, rop3 | (rop3 << 8)))
      return FALSE;
  return TRUE;
}
