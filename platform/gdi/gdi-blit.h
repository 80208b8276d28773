// The one bit block transfer every drawing call goes through: a source
// rectangle (scaled and mirrored as asked), the DC's brush and the
// destination, combined by a ternary raster operation on the destination's
// own pixel values, as GDI does.
#pragma once

#include "gdi/gdi-bitmap.h"
#include "gdi/gdi-brush.h"

namespace kemaro::platform::gdi {

struct BlitTarget {
  Bitmap* bitmap;
  COLORREF text_colour;  // a monochrome source's 0 bits on colour
  COLORREF bk_colour;    // and its 1 bits
  const RECT* clip = nullptr;  // when set, pixels outside it are left alone
};

struct BlitSource {
  const Bitmap* bitmap;
  COLORREF bk_colour;  // the colour that becomes 1 on a monochrome destination
};

struct BlitArea {
  int x, y, width, height;  // a negative width or height mirrors
};

// Whether a raster operation reads the source, the pattern, the destination.
bool rop_uses_source(DWORD rop);
bool rop_uses_pattern(DWORD rop);
bool rop_uses_destination(DWORD rop);

// Combines source, pattern and destination by the ROP3 byte of `rop`.
uint32_t apply_rop3(BYTE rop3, uint32_t pattern, uint32_t source, uint32_t destination);

// Draws; false with the last error set when the source is missing for a
// raster operation that reads it. Pixels outside either bitmap are left out.
bool blit(const BlitTarget& target, const BlitArea& dest, const BlitSource* source, const BlitArea* src, DWORD rop,
          int stretch_mode, const Brush* brush);

}  // namespace kemaro::platform::gdi
