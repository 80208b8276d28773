/*
 * Converts pixels between their stored form and 0x00RRGGBB colours, and builds the colour tables
 * and masks this depends on. A PixelFormat from device_format carries the table or masks that
 * native_to_rgb and rgb_to_native then read. read_native and write_native move one raw pixel
 * between a row and an integer, without looking at colours; fill_native does the same for a run.
 * Drawing a colour therefore means rgb_to_native first and a write after it. Nothing here checks x
 * against the row, so callers must clip beforehand.
 */
#include "gdi/gdi-pixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace kemaro::platform::gdi {
namespace {

// The 20 colours of the default logical palette: the first ten, then the
// last ten of the system palette.
constexpr std::array<PALETTEENTRY, 20> kSystemPalette = {{
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0}, {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0},
    {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
}};

// The 16 colours of a 4-bit device bitmap, as {red, green, blue}.
constexpr std::array<std::array<BYTE, 3>, 16> kVgaColours = {{
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0x80, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
}};

// Takes red first, while RGBQUAD stores blue first; the swap is made here once for the table
// builders.
RGBQUAD quad(BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; }

// Where a channel lies in a mask: its lowest bit and its width.
struct Channel {
  int shift;
  int bits;
};
// Assumes the mask's bits are adjacent: 0x03E0 gives shift 5 and width 5. An empty mask is
// answered separately, since countr_zero would give 32 and a shift by that much is undefined.
Channel channel_of(DWORD mask) {
  if (mask == 0) return {0, 0};
  return {std::countr_zero(mask), std::popcount(mask)};
}

// A channel value of `bits` bits spread over 8 bits (5 bits 0x1F -> 0xFF).
uint32_t widen(uint32_t value, int bits) {
  // Also keeps the loop below finite, as its step would be 0.
  if (bits == 0) return 0;
  if (bits >= 8) return value >> (bits - 8);
  // Repeat the bits downwards: 5-bit abcde becomes abcdeabc.
  int pos = 8 - bits;
  // For 5 bits and 0x15, pos is 3 and out starts as 0xA8; then pos becomes -2 and 0x15 >> 2 adds
  // 0x05, giving 0xAD. Full scale thus reaches 0xFF, which a plain shift would leave at 0xF8.
  uint32_t out = value << pos;
  while (pos > 0) {
    pos -= bits;
    out |= pos >= 0 ? value << pos : value >> -pos;
  }
  return out & 0xFF;
}

}  // namespace

bool is_supported_bpp(WORD bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

std::vector<RGBQUAD> mono_table() { return {quad(0, 0, 0), quad(0xFF, 0xFF, 0xFF)}; }

std::vector<RGBQUAD> vga_table() {
  std::vector<RGBQUAD> table;
  for (const auto& c : kVgaColours) table.push_back(quad(c[0], c[1], c[2]));
  return table;
}

// Adds up to 256 entries: 10 system colours, 216 cube colours, 20 greys and 10 more system
// colours. The order fixes the indices: a cube colour sits at 10 + 36r + 6g + b by level, so pure
// red of the cube is 190.
std::vector<RGBQUAD> default_256_table() {
  std::vector<RGBQUAD> table;
  table.reserve(256);
  for (int i = 0; i < 10; ++i) table.push_back(quad(kSystemPalette[i].peRed, kSystemPalette[i].peGreen,
                                                     kSystemPalette[i].peBlue));
  constexpr BYTE kLevels[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
  for (BYTE r : kLevels)
    for (BYTE g : kLevels)
      for (BYTE b : kLevels) table.push_back(quad(r, g, b));
  // A grey ramp between the cube's greys.
  for (int i = 1; i <= 20; ++i) {
    // Runs from 12 to 242, leaving out black and white, which the table already has.
    const BYTE v = static_cast<BYTE>(i * 255 / 21);
    table.push_back(quad(v, v, v));
  }
  for (int i = 10; i < 20; ++i) table.push_back(quad(kSystemPalette[i].peRed, kSystemPalette[i].peGreen,
                                                      kSystemPalette[i].peBlue));
  return table;
}

std::span<const PALETTEENTRY> system_palette() { return kSystemPalette; }

PixelFormat device_format(WORD bpp) {
  PixelFormat format;
  format.bpp = bpp;
  switch (bpp) {
    case 1:
      format.colours = mono_table();
      break;
    case 4:
      format.colours = vga_table();
      break;
    case 8:
      format.colours = default_256_table();
      break;
    case 16:
      format.masks[0] = 0x7C00;
      format.masks[1] = 0x03E0;
      format.masks[2] = 0x001F;
      break;
    // 32 bits keep the default masks of PixelFormat; 24 bits need none, as the conversions treat
    // that depth directly.
    default:
      break;
  }
  return format;
}

DWORD row_bytes(LONG width, WORD bpp, int align) {
  if (width < 0) return 0;
  // Widened to 64 bits before multiplying, since a large width times 32 overflows 32 bits.
  const uint64_t bits = static_cast<uint64_t>(width) * bpp;
  const uint64_t unit = static_cast<uint64_t>(align) * 8;
  // Rounds up to whole units: 3 pixels of 24 bits are 72 bits, which take 12 bytes at an alignment
  // of 4 and 10 at an alignment of 2.
  const uint64_t bytes = (bits + unit - 1) / unit * align;
  return bytes > static_cast<uint64_t>(std::numeric_limits<LONG>::max()) ? 0 : static_cast<DWORD>(bytes);
}

uint32_t read_native(const BYTE* row, LONG x, WORD bpp) {
  switch (bpp) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it by 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8:
      return row[x];
    case 16:
      return row[2 * x] | (row[2 * x + 1] << 8);
    case 24:
      return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<uint32_t>(row[3 * x + 2]) << 16);
    case 32:
      // The top bytes are cast before shifting, because a byte promotes to int and a shift by 24
      // could reach the sign bit.
      return row[4 * x] | (row[4 * x + 1] << 8) | (static_cast<uint32_t>(row[4 * x + 2]) << 16) |
             (static_cast<uint32_t>(row[4 * x + 3]) << 24);
    default:
      return 0;
  }
}

void write_native(BYTE* row, LONG x, WORD bpp, uint32_t value) {
  switch (bpp) {
    case 1: {
      const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      // Changes one bit and keeps the other seven, which belong to neighbouring pixels.
      row[x >> 3] = static_cast<BYTE>((value & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case 4:
      row[x >> 1] = (x & 1) ? static_cast<BYTE>((row[x >> 1] & 0xF0) | (value & 0x0F))
                            : static_cast<BYTE>((row[x >> 1] & 0x0F) | ((value & 0x0F) << 4));
      break;
    case 8:
      row[x] = static_cast<BYTE>(value);
      break;
    case 16:
      row[2 * x] = static_cast<BYTE>(value);
      row[2 * x + 1] = static_cast<BYTE>(value >> 8);
      break;
    case 24:
      row[3 * x] = static_cast<BYTE>(value);
      row[3 * x + 1] = static_cast<BYTE>(value >> 8);
      row[3 * x + 2] = static_cast<BYTE>(value >> 16);
      break;
    case 32:
      row[4 * x] = static_cast<BYTE>(value);
      row[4 * x + 1] = static_cast<BYTE>(value >> 8);
      row[4 * x + 2] = static_cast<BYTE>(value >> 16);
      row[4 * x + 3] = static_cast<BYTE>(value >> 24);
      break;
    default:
      break;
  }
}

void fill_native(BYTE* row, LONG x0, LONG x1, WORD bpp, uint32_t value) {
  if (x0 >= x1) return;
  if (bpp < 8) {
    // Single pixels up to the first whole byte and after the last; the
    // bytes between hold the value repeated.
    const LONG per_byte = 8 / bpp;
    LONG x = x0;
    // At 1 bit, the range 3 to 21 writes pixels 3 to 7 singly, fills byte 1 for pixels 8 to 15,
    // and writes 16 to 20 singly. A range inside one byte ends in this loop.
    for (; x < x1 && x % per_byte; ++x) write_native(row, x, bpp, value);
    const LONG whole_end = x1 - x1 % per_byte;
    if (x < whole_end) {
      BYTE repeated = 0;
      // Builds the byte from masked copies, so 4-bit 0x5 gives 0x55 and excess high bits are
      // dropped, as write_native does.
      for (LONG i = 0; i < per_byte; ++i) repeated = static_cast<BYTE>((repeated << bpp) | (value & ((1u << bpp) - 1)));
      std::memset(row + x / per_byte, repeated, static_cast<size_t>((whole_end - x) / per_byte));
      x = whole_end;
    }
    for (; x < x1; ++x) write_native(row, x, bpp, value);
    return;
  }
  // One pixel written, then copied on in doubling runs.
  const size_t size = bpp / 8;
  BYTE* start = row + static_cast<size_t>(x0) * size;
  const size_t total = static_cast<size_t>(x1 - x0) * size;
  write_native(row, x0, bpp, value);
  size_t done = size;
  while (done < total) {
    // Never longer than what is already written, so source and target do not overlap and memcpy is
    // allowed. Ten 24-bit pixels grow as 3, 6, 12, 24 and 30 bytes.
    const size_t run = std::min(done, total - done);
    std::memcpy(start + done, start, run);
    done += run;
  }
}

uint32_t native_to_rgb(const PixelFormat& format, uint32_t value) {
  if (format.bpp <= 8) {
    // An index past the end of the colour table reads as black.
    return value < format.colours.size() ? rgb_of(format.colours[value]) : 0;
  }
  if (format.bpp == 24) return value & 0xFFFFFF;
  uint32_t rgb = 0;
  for (int c = 0; c < 3; ++c) {
    const Channel ch = channel_of(format.masks[c]);
    // Red is taken first and pushed up by the later rounds. In 5-5-5, 0x7C00 yields 0x1F for red,
    // widened to 0xFF, and ends as 0xFF0000.
    rgb = (rgb << 8) | widen((value & format.masks[c]) >> ch.shift, ch.bits);
  }
  return rgb;
}

uint32_t rgb_to_native(const PixelFormat& format, uint32_t rgb) {
  if (format.bpp <= 8) return nearest_index(format.colours, rgb);
  if (format.bpp == 24) return rgb & 0xFFFFFF;
  uint32_t value = 0;
  for (int c = 0; c < 3; ++c) {
    const Channel ch = channel_of(format.masks[c]);
    const uint32_t v8 = (rgb >> (16 - 8 * c)) & 0xFF;
    // Low bits are cut off, not rounded. For 0xFF8000 in 5-5-5, red becomes 0x1F and green 0x10,
    // which together make 0x7E00. An empty mask shifts by 8 and gives 0.
    const uint32_t v = ch.bits >= 8 ? v8 << (ch.bits - 8) : v8 >> (8 - ch.bits);
    value |= (v << ch.shift) & format.masks[c];
  }
  return value;
}

// Compares squared distances over the three channels; the largest, 3 * 255 * 255 = 195075, fits an
// int. An empty table gives 0, the same as a match at the first entry, so callers cannot tell them
// apart.
UINT nearest_index(std::span<const RGBQUAD> table, uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  UINT best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (UINT i = 0; i < table.size(); ++i) {
    const int dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
    const int distance = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the earliest of equal colours, which matters where a table holds
    // one twice, such as black in the 256-colour table.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  return best;
}

}  // namespace kemaro::platform::gdi
