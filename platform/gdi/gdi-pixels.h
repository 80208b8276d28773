// Pixel formats of bitmaps and DIBs, and the conversion of their pixels to
// and from colours. A colour inside the area is 0x00RRGGBB (the value of a
// 32-bit BGRX pixel); a native value is a pixel as its format stores it (a
// colour-table index, a 5-5-5 word, ...).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "win/errors.h"
#include "win/export.h"
#include "win/gdi.h"

namespace kemaro::platform::gdi {

struct PixelFormat {
  WORD bpp = 32;
  std::vector<RGBQUAD> colours;  // 1, 4 and 8 bits: the colour table
  DWORD masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};  // 16 and 32 bits: red, green, blue
};

// The formats of device-dependent bitmaps: 1 bit black and white, 4 and 8
// bits with the default colour tables, 16 bits 5-5-5, 24 and 32 bits BGR.
PixelFormat device_format(WORD bpp);
bool is_supported_bpp(WORD bpp);

// Colour tables: black and white; the 16 VGA colours; the default 256-colour
// table (the 20 system colours around a 6x6x6 cube and a grey ramp); the 20
// entries of the default logical palette.
std::vector<RGBQUAD> mono_table();
std::vector<RGBQUAD> vga_table();
std::vector<RGBQUAD> default_256_table();
std::span<const PALETTEENTRY> system_palette();

// Bytes of one row of `width` pixels, padded to `align` bytes (2 for
// device-dependent bitmaps, 4 for DIBs). 0 when it would not fit in 31 bits.
DWORD row_bytes(LONG width, WORD bpp, int align);

uint32_t read_native(const BYTE* row, LONG x, WORD bpp);
KEMARO_EXPORT void write_native(BYTE* row, LONG x, WORD bpp, uint32_t value);
// Pixels [x0, x1) of a row all set to `value`; what write_native would give
// pixel by pixel, at the speed of a memory fill.
KEMARO_EXPORT void fill_native(BYTE* row, LONG x0, LONG x1, WORD bpp, uint32_t value);

uint32_t native_to_rgb(const PixelFormat& format, uint32_t value);
uint32_t rgb_to_native(const PixelFormat& format, uint32_t rgb);

// The index of the nearest colour of a table (the first of equals).
UINT nearest_index(std::span<const RGBQUAD> table, uint32_t rgb);

inline uint32_t rgb_of(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF colorref_of(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
inline uint32_t rgb_of(const RGBQUAD& q) {
  return (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
}
inline RGBQUAD quad_of(uint32_t rgb) {
  return RGBQUAD{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb >> 16), 0};
}

}  // namespace kemaro::platform::gdi
