/*
 * Draws one rectangle onto a bitmap by a ternary raster operation. blit clips the destination to
 * the bitmap and the optional clip rectangle, then, if the operation reads a source, fills a
 * Samples buffer with a colour and a presence flag per clipped pixel. sample_blocks fills it for
 * unscaled copies and the two combining shrink modes, sample_cairo for other scaling, and both
 * read through SourceReader, which settles the monochrome conversions. Only then is the
 * destination written, with values that apply_rop3 works out on native pixels and that are masked
 * to the pixel's width.
 */
#include "gdi/gdi-blit.h"

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kemaro::platform::gdi {
namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// Cairo's create calls return an error object, not null, on failure, so success is tested by
// status and the deleters release such objects too.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// Shifting a 32-bit value by 32 is undefined, hence the separate case. 1 bpp gives 1, 16 bpp gives
// 0xFFFF.
uint32_t value_mask(WORD bpp) { return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1; }

// A normalised rectangle: origin, extent and whether it was mirrored.
struct Span {
  int origin;
  int extent;
  bool mirrored;
};
Span normalise(int origin, int extent) {
  // The origin pixel itself belongs to a mirrored rectangle: origin 10 with extent -4 covers
  // pixels 7 to 10 and becomes origin 7, extent 4.
  if (extent < 0) return {origin + extent + 1, -extent, true};
  return {origin, extent, false};
}

// The source colours the destination meets, per destination pixel of the
// clipped region, with a flag for the pixels that have a source at all.
struct Samples {
  int width = 0, height = 0;
  // Row by row, counted from the clipped region's top left corner, not the bitmap's.
  std::vector<uint32_t> colour;
  std::vector<uint8_t> present;
};

class SourceReader {
 public:
  SourceReader(const BlitTarget& target, const BlitSource& source) : target_(target), source_(source) {}

  // Between two monochrome bitmaps 1 bits become white and 0 bits black, whatever the DC's
  // colours. From colour to monochrome only an exact match with the source's background colour is
  // white; a near shade turns black.
  uint32_t colour(LONG x, LONG y) const {
    const Bitmap& s = *source_.bitmap;
    const bool to_mono = target_.bitmap->monochrome();
    if (s.monochrome()) {
      const bool one = s.native(x, y) != 0;
      if (to_mono) return one ? kWhite : kBlack;
      return rgb_of(one ? target_.bk_colour : target_.text_colour);
    }
    const uint32_t c = s.colour(x, y);
    if (to_mono) return c == rgb_of(source_.bk_colour) ? kWhite : kBlack;
    return c;
  }

 private:
  const BlitTarget& target_;
  const BlitSource& source_;
};

// Nearest or block sampling in integer steps: destination pixel u of `d`
// takes source pixels [u * s / d, (u + 1) * s / d), at least one. With
// `combine` 0 the first is taken, 1 ANDs them (BLACKONWHITE), 2 ORs them.
void sample_blocks(const SourceReader& reader, const Bitmap& src, Span sx, Span sy, Span dx, Span dy, int rx0,
                   int ry0, Samples& out, int combine) {
  for (int j = 0; j < out.height; ++j) {
    int v = ry0 - dy.origin + j;
    // Only differing mirror flags reverse the walk, as two mirrored rectangles cancel out. With
    // extent 4, v 0 becomes 3.
    if (dy.mirrored != sy.mirrored) v = dy.extent - 1 - v;
    const int64_t y0 = static_cast<int64_t>(v) * sy.extent / dy.extent;
    const int64_t y1 = std::max<int64_t>(y0 + 1, static_cast<int64_t>(v + 1) * sy.extent / dy.extent);
    for (int i = 0; i < out.width; ++i) {
      int u = rx0 - dx.origin + i;
      if (dx.mirrored != sx.mirrored) u = dx.extent - 1 - u;
      // Shrinking 10 pixels to 4, u 1 covers source pixels 2 to 4 (10 / 4 = 2, 20 / 4 = 5, end
      // excluded). Enlarging 2 to 4, u 0 would give an empty range, which the maximum widens to
      // one pixel.
      const int64_t x0 = static_cast<int64_t>(u) * sx.extent / dx.extent;
      const int64_t x1 = std::max<int64_t>(x0 + 1, static_cast<int64_t>(u + 1) * sx.extent / dx.extent);
      bool any = false;
      uint32_t c = combine == 1 ? kWhite : kBlack;
      for (int64_t y = y0; y < (combine ? y1 : y0 + 1); ++y) {
        for (int64_t x = x0; x < (combine ? x1 : x0 + 1); ++x) {
          const int64_t px = sx.origin + x, py = sy.origin + y;
          // Positions outside the bitmap take no part. A block with none inside stays not present,
          // and blit leaves that destination pixel alone.
          if (px < 0 || py < 0 || px >= src.width() || py >= src.height()) continue;
          const uint32_t s = reader.colour(static_cast<LONG>(px), static_cast<LONG>(py));
          c = !any ? s : combine == 1 ? (c & s) : (c | s);
          any = true;
        }
      }
      const size_t at = static_cast<size_t>(j) * out.width + i;
      out.colour[at] = c;
      out.present[at] = any;
    }
  }
}

// Interpolated or nearest scaling through cairo: the part of the source
// rectangle inside its bitmap becomes an opaque image, everything around it
// transparent; the destination region samples it through the affine map of
// the two rectangles.
bool sample_cairo(const SourceReader& reader, const Bitmap& src, Span sx, Span sy, Span dx, Span dy, int rx0,
                  int ry0, Samples& out, bool halftone) {
  const int ox0 = std::max(sx.origin, 0), oy0 = std::max(sy.origin, 0);
  const int ox1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(sx.origin) + sx.extent, src.width()));
  const int oy1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(sy.origin) + sy.extent, src.height()));
  std::fill(out.present.begin(), out.present.end(), 0);
  // A source rectangle wholly outside its bitmap is no error: the flags are all 0 by now, so
  // nothing gets drawn.
  if (ox0 >= ox1 || oy0 >= oy1) return true;

  // The image holds just the overlap, so its pixel 0 is source pixel ox0; the axis function below
  // allows for that shift.
  SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ox1 - ox0, oy1 - oy0));
  SurfacePtr region(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width, out.height));
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(region.get()) != CAIRO_STATUS_SUCCESS) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Direct writes to the pixels belong between flush and mark_dirty, or cairo may work from stale
  // contents.
  cairo_surface_flush(image.get());
  BYTE* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  for (int y = oy0; y < oy1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(stride) * (y - oy0));
    for (int x = ox0; x < ox1; ++x) row[x - ox0] = 0xFF000000u | reader.colour(x, y);
  }
  cairo_surface_mark_dirty(image.get());

  // Region pixel centre X maps to source image coordinate a * X + c.
  auto axis = [](Span s, Span d, int region0, int image0, bool mirrored, double& a, double& c) {
    const double scale = static_cast<double>(s.extent) / d.extent;
    const double offset = region0 - d.origin;
    // Source extent 10 onto extent 5, both from 0: scale is 2, a is -2 and c is 10, so the first
    // pixel centre 0.5 lands on 9, the middle of the last two source pixels.
    if (mirrored) {
      a = -scale;
      c = (d.extent - offset) * scale + (s.origin - image0);
    } else {
      a = scale;
      c = offset * scale + (s.origin - image0);
    }
  };
  double ax, cx, ay, cy;
  axis(sx, dx, rx0, ox0, dx.mirrored != sx.mirrored, ax, cx);
  axis(sy, dy, ry0, oy0, dy.mirrored != sy.mirrored, ay, cy);

  ContextPtr cr(cairo_create(region.get()));
  PatternPtr pattern(cairo_pattern_create_for_surface(image.get()));
  cairo_matrix_t matrix;
  // A pattern matrix maps destination to source, the inverse of a drawing transform, so a and c go
  // in as computed.
  cairo_matrix_init(&matrix, ax, 0, 0, ay, cx, cy);
  cairo_pattern_set_matrix(pattern.get(), &matrix);
  cairo_pattern_set_filter(pattern.get(), halftone ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  // Beyond the image EXTEND_NONE yields alpha 0, and the SOURCE operator stores that alpha in the
  // region, where the loop below takes it for a missing source.
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_NONE);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source(cr.get(), pattern.get());
  cairo_paint(cr.get());
  cairo_surface_flush(region.get());
  // Errors stick to a cairo context, so one check after the drawing covers the calls before it.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }

  const BYTE* rdata = cairo_image_surface_get_data(region.get());
  const int rstride = cairo_image_surface_get_stride(region.get());
  for (int j = 0; j < out.height; ++j) {
    const auto* row = reinterpret_cast<const uint32_t*>(rdata + static_cast<size_t>(rstride) * j);
    for (int i = 0; i < out.width; ++i) {
      const uint32_t p = row[i];
      const uint32_t alpha = p >> 24;
      const size_t at = static_cast<size_t>(j) * out.width + i;
      // A pixel less than half covered counts as having no source. This also keeps alpha 0 out of
      // the division below.
      if (alpha < 0x80) continue;
      // Undo cairo's premultiplication at the soft edges.
      auto channel = [&](int shift) { return std::min<uint32_t>(255, ((p >> shift) & 0xFF) * 255 / alpha); };
      out.colour[at] = (channel(16) << 16) | (channel(8) << 8) | channel(0);
      out.present[at] = 1;
    }
  }
  return true;
}

}  // namespace

bool rop_uses_source(DWORD rop) {
  const BYTE r = (rop >> 16) & 0xFF;
  // Compares the result bits for source 0 (bits 0, 1, 4, 5) with those for source 1, two places
  // higher; a difference means the source matters. SRCCOPY, 0xCC, gives 0x33; PATCOPY, 0xF0, gives
  // 0.
  return ((r >> 2) ^ r) & 0x33;
}

bool rop_uses_pattern(DWORD rop) {
  const BYTE r = (rop >> 16) & 0xFF;
  // Same test with the halves of the byte, pattern 0 against pattern 1: 0xF0 gives 0x0F, 0xCC
  // gives 0.
  return ((r >> 4) ^ r) & 0x0F;
}

bool rop_uses_destination(DWORD rop) {
  const BYTE r = (rop >> 16) & 0xFF;
  // Same test on neighbouring bits: DSTINVERT, 0x55, gives 0x55, while 0xCC gives 0.
  return ((r >> 1) ^ r) & 0x55;
}

uint32_t apply_rop3(BYTE rop3, uint32_t pattern, uint32_t source, uint32_t destination) {
  // Bit i of the ROP3 byte is the result for pattern bit (i & 4), source
  // bit (i & 2) and destination bit (i & 1).
  uint32_t result = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((rop3 >> i) & 1)) continue;
    // Each set bit adds the positions where all three inputs match its combination. SRCINVERT,
    // 0x66, sets bits 1, 2, 5 and 6, which together make source XOR destination. Inverted inputs
    // also set bits above the pixel's width, so blit masks the result.
    result |= ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) & ((i & 1) ? destination : ~destination);
  }
  return result;
}

bool blit(const BlitTarget& target, const BlitArea& dest, const BlitSource* source, const BlitArea* src, DWORD rop,
          int stretch_mode, const Brush* brush) {
  const BYTE rop3 = (rop >> 16) & 0xFF;
  const bool uses_source = rop_uses_source(rop);
  const bool uses_pattern = rop_uses_pattern(rop);
  if (uses_source && (!source || !source->bitmap || !src)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // A hollow brush paints nothing.
  if (uses_pattern && (!brush || brush->style == BS_NULL)) return true;

  Bitmap& out = *target.bitmap;
  const Span dx = normalise(dest.x, dest.width), dy = normalise(dest.y, dest.height);
  if (dx.extent == 0 || dy.extent == 0) return true;
  int rx0 = std::max(dx.origin, 0), ry0 = std::max(dy.origin, 0);
  // The sum is taken in 64 bits because origin plus extent may exceed an int; the bitmap's width
  // then brings it back into range.
  int rx1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(dx.origin) + dx.extent, out.width()));
  int ry1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(dy.origin) + dy.extent, out.height()));
  if (target.clip) {
    rx0 = std::max<int>(rx0, target.clip->left);
    ry0 = std::max<int>(ry0, target.clip->top);
    rx1 = std::min<int>(rx1, target.clip->right);
    ry1 = std::min<int>(ry1, target.clip->bottom);
  }
  if (rx0 >= rx1 || ry0 >= ry1) return true;

  Samples samples;
  if (uses_source) {
    const Span sx = normalise(src->x, src->width), sy = normalise(src->y, src->height);
    if (sx.extent == 0 || sy.extent == 0) return true;
    samples.width = rx1 - rx0;
    samples.height = ry1 - ry0;
    try {
      samples.colour.assign(static_cast<size_t>(samples.width) * samples.height, 0);
      samples.present.assign(samples.colour.size(), 0);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    // The source is sampled in full before the first write, so source and target may be the same
    // bitmap with overlapping rectangles.
    SourceReader reader(target, *source);
    const bool scaled = sx.extent != dx.extent || sy.extent != dy.extent;
    // Shrinking along one axis is enough for the combining modes; along the other, each block is
    // then at least one pixel.
    const bool shrinking = sx.extent > dx.extent || sy.extent > dy.extent;
    if (!scaled) {
      sample_blocks(reader, *source->bitmap, sx, sy, dx, dy, rx0, ry0, samples, 0);
    } else if ((stretch_mode == BLACKONWHITE || stretch_mode == WHITEONBLACK) && shrinking) {
      sample_blocks(reader, *source->bitmap, sx, sy, dx, dy, rx0, ry0, samples,
                    stretch_mode == BLACKONWHITE ? 1 : 2);
    } else if (!sample_cairo(reader, *source->bitmap, sx, sy, dx, dy, rx0, ry0, samples,
                             stretch_mode == HALFTONE)) {
      return false;
    }
  }

  const uint32_t mask = value_mask(out.format.bpp);
  const uint32_t pattern = uses_pattern ? rgb_to_native(out.format, rgb_of(brush->colour)) : 0;
  // The result does not depend on source or destination here, so zeros stand in for both. PATCOPY
  // comes this way, PATINVERT reads the destination and does not.
  if (!uses_source && !rop_uses_destination(rop)) {
    // Every pixel gets the same value (a brush fill, BLACKNESS, WHITENESS):
    // rows are written without reading them back or working the ROP out
    // again at each pixel, which every window's background paint pays for.
    const uint32_t value = apply_rop3(rop3, pattern, 0, 0) & mask;
    for (int y = ry0; y < ry1; ++y) fill_native(out.row(y), rx0, rx1, out.format.bpp, value);
    return true;
  }
  for (int y = ry0; y < ry1; ++y) {
    for (int x = rx0; x < rx1; ++x) {
      uint32_t s = 0;
      if (uses_source) {
        const size_t at = static_cast<size_t>(y - ry0) * samples.width + (x - rx0);
        // Skipped whatever the operation, even one that would also change the pixel through
        // pattern or destination.
        if (!samples.present[at]) continue;
        s = rgb_to_native(out.format, samples.colour[at]);
      }
      const uint32_t d = out.native(x, y);
      out.set_native(x, y, (apply_rop3(rop3, pattern, s, d) & mask) | (d & ~mask));
    }
  }
  return true;
}

}  // namespace kemaro::platform::gdi
