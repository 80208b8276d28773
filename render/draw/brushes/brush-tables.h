// Brushes as the driver realizes them, the GDI mix to ROP3 tables, and the
// hatch and screen patterns the brush writer downloads.
#pragma once

#include <win/ddi.h>

#include <cstddef>
#include <cstdint>

// The driver's realization of a pattern or hatch brush, allocated with
// BRUSHOBJ_pvAllocRbrush (GDI owns it): this header, the pattern rows from
// byte 28 (each row padded to 4 bytes; 16- and 32-bit pixels translated to
// three bytes), and the colour table at `colourTableOffset`.
struct RealizedBrush {
  LONG width;
  LONG height;
  LONG format;  // BMF_1BPP, BMF_4BPP, BMF_8BPP, or BMF_24BPP for 16, 24 and 32 bits
  LONG flags;   // the pattern surface's bitmap flags with bit 0 set
  LONG colourCount;
  LONG colourTableOffset;  // 40 + the size of the rows
  LONG hatch;
};
static_assert(sizeof(RealizedBrush) == 28);

inline constexpr size_t kRealizedRowsOffset = 28;

// Bytes of one stored pattern row of the format, padded to 4 bytes; 0 for a
// format the driver does not realize.
size_t RealizedRowBytes(ULONG surfaceFormat, LONG width);
inline const BYTE* RealizedRows(const RealizedBrush* brush) {
  return reinterpret_cast<const BYTE*>(brush) + kRealizedRowsOffset;
}
inline const ULONG* RealizedColourTable(const RealizedBrush* brush) {
  return reinterpret_cast<const ULONG*>(reinterpret_cast<const BYTE*>(brush) + brush->colourTableOffset);
}

// GDI mixes (R2 codes 1 to 16 in bits 0-3 and 8-11) to a ROP3 pair
// (background << 8 | foreground) and back.
WORD MixToRop3(MIX mix);
WORD Rop3ToMix(WORD rop);

// The six hatch styles as 16 x 16 one-bit rows of 4 bytes (16 pattern bits,
// then 16 set bits); a clear bit is the hatch line. False for another value.
bool HatchPattern(ULONG hatch, BYTE rows[16 * 4]);
// The screen of a screened stamp: 8 rows of 4 bytes.
void ScreenPattern(BYTE rows[8 * 4]);

// Grey of pixels held blue, green, red: (28 b + 151 g + 77 r) >> 8.
void BgrToGray(const BYTE* pixels, BYTE* grey, size_t pixelsPerRow, size_t rows);

// The factor of 1,200 that pattern sizes are scaled with: one pattern pixel
// a device pixel when `devicePixels` (setting 386 is 1), else 1 / pattern
// resolution (setting 348) of an inch, half that for hatches.
LONG PatternResolutionScale(bool devicePixels, LONG resolution, LONG patternResolution, bool hatch);

// The DrvRealizeBrush work: stores the pattern (hatch values 6 and up) and
// the translation's colour table in a realization of the BRUSHOBJ. FALSE for
// a pattern format the driver does not take or when GDI gives no memory.
BOOL RealizeBrushPattern(BRUSHOBJ* brush, SURFOBJ* pattern, XLATEOBJ* translation, ULONG hatch);
