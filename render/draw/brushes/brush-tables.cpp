// Realized brushes, mix tables, hatch and screen patterns.
#include "brushes/brush-tables.h"

#include <cstring>

namespace {

// Indexed by R2 code minus 1: code 7 (XOR) gives 0x5A and code 13 (pattern copy) gives 0xF0.
// MixToRop3 reads the table forwards and MixCodeOf searches it backwards, so its order must not
// change.
constexpr BYTE kMixRop3[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                               0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};

// The R2 code of a ROP3 that combines only pattern and destination; 13
// (pattern copy) for any other.
WORD MixCodeOf(BYTE rop3) {
  for (WORD code = 1; code <= 16; ++code)
    if (kMixRop3[code - 1] == rop3) return code;
  return 13;
}

// The leftmost pixel is the highest bit of a byte: column 9 is mask 0x40 in byte 1 of the row.
void ClearBit(BYTE* rows, int row, int column) { rows[row * 4 + column / 8] &= static_cast<BYTE>(~(0x80 >> (column % 8))); }

}  // namespace

// Each half of the mix is looked up on its own: mix 0x0D07 gives 0xF05A, background in the high
// byte.
WORD MixToRop3(MIX mix) {
  // Index (code - 1) taken modulo 16, so code 16 (and 0) gives FF.
  const BYTE foreground = kMixRop3[((mix & 0x0F) + 15) % 16];
  const BYTE background = kMixRop3[(((mix >> 8) & 0x0F) + 15) % 16];
  return static_cast<WORD>((background << 8) | foreground);
}

// The inverse of MixToRop3 for codes 1 to 16: 0xF05A gives 0x0D07. A zero code does not survive
// the round trip, because it became FF and comes back as 16.
WORD Rop3ToMix(WORD rop) {
  return static_cast<WORD>((MixCodeOf(static_cast<BYTE>(rop >> 8)) << 8) | MixCodeOf(static_cast<BYTE>(rop)));
}

bool HatchPattern(ULONG hatch, BYTE rows[16 * 4]) {
  if (hatch > 5) return false;
  // Starting from all ones also fills the two bytes after the 16 pattern bits of each row.
  std::memset(rows, 0xFF, 16 * 4);
  for (int r = 0; r < 16; ++r) {
    const bool horizontalLine = r == 7 || r == 8;
    for (int c = 0; c < 16; ++c) {
      const bool verticalLine = c == 7 || c == 8;
      // The diagonals are two pixels wide, and the modulo wraps the second one to the other edge
      // so that tiles join: row 15 clears columns 15 and 0.
      const bool forward = c == r || c == (r + 1) % 16;
      const bool backward = c == 15 - r || c == (16 - r) % 16;
      bool line = false;
      switch (hatch) {
        case 0: line = horizontalLine; break;
        case 1: line = verticalLine; break;
        case 2: line = forward; break;
        case 3: line = backward; break;
        case 4: line = horizontalLine || verticalLine; break;
        case 5: line = forward || backward; break;
      }
      if (line) ClearBit(rows, r, c);
    }
  }
  return true;
}

void ScreenPattern(BYTE rows[8 * 4]) {
  static const BYTE kRows[8] = {0xBB, 0xBB, 0xEE, 0xEE, 0xBB, 0xBB, 0xEE, 0xEE};
  // The pattern is 8 pixels wide, so only the first byte of each 4-byte row carries it and the
  // rest stay zero.
  std::memset(rows, 0, 8 * 4);
  for (int r = 0; r < 8; ++r) rows[r * 4] = kRows[r];
}

void BgrToGray(const BYTE* pixels, BYTE* grey, size_t pixelsPerRow, size_t rows) {
  const size_t count = pixelsPerRow * rows;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* p = pixels + 3 * i;
    // The weights add up to 256, so white stays 255 and the shift cannot overflow the byte.
    grey[i] = static_cast<BYTE>((28u * p[0] + 151u * p[1] + 77u * p[2]) >> 8);
  }
}

// A pattern resolution of 300 gives 4, or 2 for a hatch. With devicePixels the device resolution
// decides alone, so 600 gives 2 for both.
LONG PatternResolutionScale(bool devicePixels, LONG resolution, LONG patternResolution, bool hatch) {
  if (devicePixels) return resolution > 0 ? 1200 / resolution : 1;
  if (patternResolution <= 0) return 1;
  LONG scale = 1200 / patternResolution;
  if (hatch) scale /= 2;
  return scale;
}

// 16- and 32-bit pixels are sized as the three bytes they are stored in: 5 such pixels take 120
// bits, padded to 16 bytes.
size_t RealizedRowBytes(ULONG surfaceFormat, LONG width) {
  if (width <= 0) return 0;
  size_t bits;
  switch (surfaceFormat) {
    case BMF_1BPP: bits = static_cast<size_t>(width); break;
    case BMF_4BPP: bits = 4 * static_cast<size_t>(width); break;
    case BMF_8BPP: bits = 8 * static_cast<size_t>(width); break;
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP: bits = 24 * static_cast<size_t>(width); break;
    default: return 0;
  }
  return (bits + 31) / 32 * 4;
}

// Checks the format first, then asks GDI for one block that holds header, rows and colour table,
// and fills it. Nothing is allocated on the early FALSE returns.
BOOL RealizeBrushPattern(BRUSHOBJ* brush, SURFOBJ* pattern, XLATEOBJ* translation, ULONG hatch) {
  if (!brush || !pattern) return FALSE;
  const ULONG format = pattern->iBitmapFormat;
  const LONG width = pattern->sizlBitmap.cx;
  const LONG height = pattern->sizlBitmap.cy;
  if (width <= 0 || height <= 0) return FALSE;
  // Values below HS_DDI_MAX are the standard hatches: no rows are stored, only the size and the
  // hatch number, but the surface format must still be a known one.
  const bool hasRows = hatch >= HS_DDI_MAX;
  size_t rowBytes = 0;
  if (hasRows) {
    rowBytes = RealizedRowBytes(format, width);
    if (!rowBytes || !pattern->pvScan0) return FALSE;
  } else if (RealizedRowBytes(format, width) == 0) {
    return FALSE;
  }
  const size_t rowsBytes = rowBytes * static_cast<size_t>(height);
  // Only a translation that carries a table contributes colours; otherwise the count is 0 and the
  // last copy is skipped.
  const ULONG colours = (translation && (translation->flXlate & XO_TABLE) && translation->pulXlate)
                            ? translation->cEntries
                            : 0;
  // The rows start at byte 28 but the table offset counts from 40, so 12 zero bytes lie between
  // the rows and the table. Readers must go through colourTableOffset.
  const size_t total = 40 + rowsBytes + 4 * static_cast<size_t>(colours);
  if (total > 0x7FFFFFFF) return FALSE;
  auto* realized = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(total)));
  if (!realized) return FALSE;
  std::memset(realized, 0, total);
  realized->width = width;
  realized->height = height;
  realized->format = (format == BMF_16BPP || format == BMF_32BPP) ? BMF_24BPP : static_cast<LONG>(format);
  realized->flags = static_cast<LONG>(pattern->fjBitmap) | 1;
  realized->colourCount = static_cast<LONG>(colours);
  realized->colourTableOffset = static_cast<LONG>(40 + rowsBytes);
  realized->hatch = static_cast<LONG>(hatch);

  BYTE* rows = reinterpret_cast<BYTE*>(realized) + kRealizedRowsOffset;
  if (hasRows) {
    const BYTE* scan = static_cast<const BYTE*>(pattern->pvScan0);
    for (LONG y = 0; y < height; ++y) {
      // lDelta is negative for a bottom-up surface, so the offset has to be computed signed.
      const BYTE* source = scan + static_cast<ptrdiff_t>(y) * pattern->lDelta;
      BYTE* target = rows + static_cast<size_t>(y) * rowBytes;
      switch (format) {
        case BMF_1BPP:
        case BMF_4BPP:
        case BMF_8BPP:
        case BMF_24BPP: {
          // Copies just the bytes that hold pixels, since the source stride can differ from the
          // stored one: 10 one-bit pixels copy 2 bytes and leave 2 zero pad bytes.
          const size_t used = format == BMF_1BPP   ? (static_cast<size_t>(width) + 7) / 8
                              : format == BMF_4BPP ? (static_cast<size_t>(width) + 1) / 2
                              : format == BMF_8BPP ? static_cast<size_t>(width)
                                                   : 3 * static_cast<size_t>(width);
          std::memcpy(target, source, used);
          break;
        }
        case BMF_16BPP:
        case BMF_32BPP:
          for (LONG x = 0; x < width; ++x) {
            ULONG pixel;
            if (format == BMF_16BPP) {
              WORD value;
              std::memcpy(&value, source + 2 * x, 2);
              pixel = value;
            } else {
              std::memcpy(&pixel, source + 4 * x, 4);
            }
            // Without a translation the raw pixel value is stored as the colour, low byte first.
            const ULONG colour = translation ? XLATEOBJ_iXlate(translation, pixel) : pixel;
            target[3 * x] = static_cast<BYTE>(colour);
            target[3 * x + 1] = static_cast<BYTE>(colour >> 8);
            target[3 * x + 2] = static_cast<BYTE>(colour >> 16);
          }
          break;
      }
    }
  }
  if (colours) std::memcpy(reinterpret_cast<BYTE*>(realized) + realized->colourTableOffset, translation->pulXlate,
                           4 * static_cast<size_t>(colours));
  return TRUE;
}
