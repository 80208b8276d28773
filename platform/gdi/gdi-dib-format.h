// Reading the BITMAPINFO that describes a DIB: the header forms (core,
// 40-byte and the later ones), the colour table or bit-field masks and the
// row layout.
#pragma once

#include "gdi/gdi-palette.h"
#include "gdi/gdi-pixels.h"

namespace kemaro::platform::gdi {

struct DibLayout {
  LONG width = 0;
  LONG height = 0;  // rows, always positive
  bool top_down = false;
  WORD bpp = 0;
  DWORD compression = BI_RGB;
  bool core = false;         // a 12-byte header with an RGBTRIPLE table
  DWORD colour_count = 0;    // entries of the colour table
  const BYTE* table = nullptr;
  DWORD masks[3] = {0, 0, 0};
  DWORD stride = 0;          // DWORD-aligned row bytes
  uint64_t image_bytes = 0;  // stride x height
};

// Reads the header; false with ERROR_INVALID_PARAMETER for a form the layer
// does not draw (compressed pictures, planes other than 1, odd bit counts,
// sizes out of range).
bool parse_dib(const BITMAPINFO* info, DibLayout& layout);

// The pixel format a DIB's pixels are read with: its colour table
// (DIB_RGB_COLORS) or the entries of `palette` it indexes (DIB_PAL_COLORS),
// or its masks.
PixelFormat dib_format(const DibLayout& layout, UINT usage, const Palette* palette);

}  // namespace kemaro::platform::gdi
