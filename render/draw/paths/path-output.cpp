// Paths, pens, brushes and clips written as PCL XL.
#include "paths/path-output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/blt-output.h"
#include "brushes/brush-tables.h"
#include "colour/colour-correction.h"
#include "controller/job-controller.h"
#include "pxl-encoder.h"

namespace {

// Turns brushes, line attributes, clips and paths into encoder calls. DrawPath and
// FillBltRectangle set the clip first, then the paint, then write the shape, and repeat paint and
// shape for a screened stamp. SelectPaintSource sorts a brush into solid colour, hatch, two-colour
// or colour pattern, and patterns that turn out to hold one colour fall back to SelectSolidColour.
// The clip in force is remembered in the DrawingState, with an owned copy of a complex clip's
// path, so that an unchanged clip is not sent again. Encoder calls return 0 on success, while the
// int helpers here return 0 on failure.
constexpr WORD kSettingStampColour = 301;

// The lowest byte goes first and the top byte is dropped: 0x00102030 gives 0x30, 0x20, 0x10.
void ColourOfEntry(ULONG entry, BYTE out[3]) {
  out[0] = static_cast<BYTE>(entry);
  out[1] = static_cast<BYTE>(entry >> 8);
  out[2] = static_cast<BYTE>(entry >> 16);
}

// A pen draws only with the ROPs that combine pen and destination simply.
BYTE PenRop(BYTE rop3) { return (rop3 == 0xA0 || rop3 == 0xAA || rop3 == 0xF0 || rop3 == 0xFA) ? rop3 : 0xF0; }

// Pattern and source transparency are kept at the same mode. The state stays set in the printer,
// so each paint selection sets it anew instead of relying on the one before.
int SetTransparency(Pdev* pdev, BYTE mode) {
  return (PxlSetPatternTxMode(pdev, mode) == 0 && PxlSetSourceTxMode(pdev, mode) == 0) ? 1 : 0;
}

// Anything but kSelectPen is taken as the brush, so kSelectBoth has to be split up before this is
// called. DownloadPattern has the same precondition.
int SetNull(Pdev* pdev, int selector) {
  return (selector == kSelectPen ? PxlSetPenNull(pdev) : PxlSetBrushNull(pdev)) == 0 ? 1 : 0;
}

LONG PatternScale(Pdev* pdev, bool hatch) {
  const DrawingState* state = PdevDrawing(pdev);
  return PatternResolutionScale(state->patternDevicePixels != FALSE, state->resolution, state->patternResolution,
                                hatch);
}

// Size in device pixels that one pattern tile covers on the page. A width of 16 at resolution 600
// with a scale of 2 gives 16 x 600 x 2 / 1200 = 16; the division comes last so that the integer
// arithmetic loses as little as possible. Without a resolution the source size is used.
WORD PatternDestination(Pdev* pdev, LONG size, bool hatch) {
  const DrawingState* state = PdevDrawing(pdev);
  if (state->resolution <= 0) return static_cast<WORD>(size);
  return static_cast<WORD>(size * state->resolution * PatternScale(pdev, hatch) / 1200);
}

int DownloadPattern(Pdev* pdev, int selector, PxlRasterPattern* pattern) {
  return (selector == kSelectPen ? PxlSetPenRasterPattern(pdev, pattern) : PxlSetBrushRasterPattern(pdev, pattern)) ==
                 0
             ? 1
             : 0;
}

int SelectColourPattern(Pdev* pdev, int selector, const POINTL* origin, const RealizedBrush* brush);

// Colours (3 bytes each, blue, green, red) on their way to the printer: the
// page's colour usage sees them as an image of `count` x `rows` pixels,
// then the colour correction turns them into RGB (1, 3 bytes a colour) or
// grey (2, 1 byte a colour). 0 when either step fails.
int CorrectPaletteColors(Pdev* pdev, const BYTE* colours, BYTE* out, DWORD count, DWORD rows, int objectKind) {
  // The usage analysis gets the colours as they were before the correction, so it has to run
  // first.
  if (AnalyzeDrawnColours(pdev, colours, count, rows, nullptr, 0, kImageTypeRgbDirect, 24) != 0) return 0;
  const int result = CorrectColor(pdev, colours, out, count, objectKind, rows);
  return result == kCorrectedRgb || result == kCorrectedGrey ? result : 0;
}

}  // namespace

// Paints a colour through a screen in two passes over the same shape. ROP 0xA0 (pattern AND
// destination) with black and white darkens the screen's clear bits and leaves the rest. ROP 0xFA
// (pattern OR destination) with the colour and black then adds the colour to those same pixels.
// The passes only work in this order, and each replaces the ROP its caller has set.
int SelectScreenPattern(Pdev* pdev, int selector, const BYTE colour[3], bool secondPass) {
  if (PxlSetRop(pdev, secondPass ? 0xFA : 0xA0) != 0) return 0;
  static const BYTE black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  // Eight rows of 8 pixels, each padded to 4 bytes as SelectPatternBrush expects.
  BYTE screen[8 * 4];
  ScreenPattern(screen);
  const POINTL origin{0, 0};
  return SelectPatternBrush(pdev, selector, 1, secondPass ? colour : black, secondPass ? black : white, &origin, 8, 8,
                            screen, false);
}

// The correction decides whether the colour goes out as grey or RGB, so the colour space is sent
// before the pen or brush value that depends on it. The selector is tested as bits here, which
// lets kSelectBoth set both from a single correction.
int SelectSolidColour(Pdev* pdev, const BYTE colour[3], int selector, int objectKind) {
  BYTE corrected[3];
  const int result = CorrectPaletteColors(pdev, colour, corrected, 1, 1, objectKind);
  if (result == kCorrectedGrey) {
    if (PxlSetColorSpace(pdev, pxl::kGray) != 0) return 0;
    if (selector & kSelectPen && PxlSetPenGray(pdev, corrected[0]) != 0) return 0;
    if (selector == kSelectBoth && PxlSetColorSpace(pdev, pxl::kGray) != 0) return 0;
    if (selector & kSelectBrush && PxlSetBrushGray(pdev, corrected[0]) != 0) return 0;
    return 1;
  }
  if (result != kCorrectedRgb) return 0;
  if (PxlSetColorSpace(pdev, pxl::kRgb) != 0) return 0;
  // Held blue, green, red; sent red, green, blue.
  if (selector & kSelectPen && PxlSetPenRgb(pdev, corrected[2], corrected[1], corrected[0]) != 0) return 0;
  if (selector & kSelectBrush && PxlSetBrushRgb(pdev, corrected[2], corrected[1], corrected[0]) != 0) return 0;
  return 1;
}

// Selects a 1 bit per pixel pattern in which clear bits take the foreground and set bits the
// background. A backgroundKind of 2 leaves the set bits unpainted; other values paint them. Rows
// are padded to 4 bytes. Cases that come down to a single colour are sent without a pattern.
int SelectPatternBrush(Pdev* pdev, int selector, int backgroundKind, const BYTE foreground[3],
                       const BYTE background[3], const POINTL* origin, LONG width, LONG height, const BYTE* rows,
                       bool hatch) {
  // Pen and brush each need their own download, so the call is made once for each. If the pen
  // fails, the brush is not tried.
  if (selector == kSelectBoth)
    return SelectPatternBrush(pdev, kSelectPen, backgroundKind, foreground, background, origin, width, height, rows,
                              hatch) &&
                   SelectPatternBrush(pdev, kSelectBrush, backgroundKind, foreground, background, origin, width,
                                      height, rows, hatch)
               ? 1
               : 0;
  if (width <= 0 || height <= 0 || !rows) return 0;
  const bool opaque = backgroundKind != 2;
  // With equal colours the bits make no difference. This holds only when the background is
  // painted; otherwise the set bits are still holes.
  if (opaque && std::memcmp(foreground, background, 3) == 0)
    return SetTransparency(pdev, 0) && SelectSolidColour(pdev, foreground, selector, 1);

  // A pattern of one pixel value is a solid colour (or nothing).
  const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  // For a width of 17 the stride is 4 bytes, of which 3 are used, and the last mask is 0xFF << 7,
  // cut to 0x80. For a width of 16 the shift is 0 and the last byte counts in full. Padding bits
  // must not take part, since they could make a uniform pattern look mixed.
  const size_t used = (static_cast<size_t>(width) + 7) / 8;
  const BYTE lastMask = static_cast<BYTE>(0xFF << ((8 - width % 8) % 8));
  const bool firstSet = (rows[0] & 0x80) != 0;
  bool uniform = true;
  for (LONG y = 0; y < height && uniform; ++y)
    for (size_t b = 0; b < used && uniform; ++b) {
      const BYTE mask = b + 1 == used ? lastMask : 0xFF;
      const BYTE value = rows[static_cast<size_t>(y) * stride + b] & mask;
      // Each masked byte is held against the value the first pixel calls for: all of its bits set,
      // or none.
      uniform = value == (firstSet ? mask : 0);
    }
  if (uniform) {
    // All bits clear is the foreground everywhere, whatever the background kind.
    if (!firstSet) return SetTransparency(pdev, 0) && SelectSolidColour(pdev, foreground, selector, 1);
    if (opaque) return SetTransparency(pdev, 0) && SelectSolidColour(pdev, background, selector, 1);
    // All bits set on a transparent background paints nothing, so the pen or brush is switched
    // off.
    return SetTransparency(pdev, 0) && SetNull(pdev, selector);
  }

  BYTE colours[6];
  std::memcpy(colours, foreground, 3);
  if (opaque) {
    std::memcpy(colours + 3, background, 3);
  } else {
    // White is the colour that transparent mode leaves out, so it stands in for the background.
    std::memset(colours + 3, 255, 3);
  }
  BYTE corrected[6];
  // A transparent background is not a drawn colour: only the foreground is corrected and counted
  // in the colour usage, and the white entry keeps its exact value.
  const int result = CorrectPaletteColors(pdev, colours, corrected, opaque ? 2 : 1, 1, 1);
  if (result == 0) return 0;
  if (!SetTransparency(pdev, opaque ? 0 : 1)) return 0;
  BYTE palette[6];
  WORD paletteLength;
  BYTE space;
  if (result == kCorrectedGrey) {
    palette[0] = corrected[0];
    palette[1] = opaque ? corrected[1] : 255;
    // Only the background entry may be pure white when transparent.
    if (!opaque && palette[0] == 255) palette[0] = 254;
    paletteLength = 2;
    space = pxl::kGray;
  } else {
    // The correction keeps the order blue, green, red, and the palette wants red first.
    palette[0] = corrected[2];
    palette[1] = corrected[1];
    palette[2] = corrected[0];
    if (opaque) {
      palette[3] = corrected[5];
      palette[4] = corrected[4];
      palette[5] = corrected[3];
    } else {
      palette[3] = palette[4] = palette[5] = 255;
      // The same as for grey: a white foreground would vanish with the background. Only all three
      // at 255 count as white, so 255, 255, 0 is left alone.
      if (palette[0] == 255 && palette[1] == 255 && palette[2] == 255) palette[0] = palette[1] = palette[2] = 254;
    }
    paletteLength = 6;
    space = pxl::kRgb;
  }
  // The structure only points at the palette and the rows, so the download has to happen while
  // this function's palette is still alive.
  PxlRasterPattern pattern{};
  pattern.colorSpace = space;
  pattern.paletteDepth = 2;
  // Counted in bytes, not entries: two grey entries are 2, two RGB entries 6.
  pattern.paletteLength = paletteLength;
  pattern.palette = palette;
  pattern.colorMapping = 1;
  pattern.colorDepth = 0;
  pattern.sourceWidth = static_cast<WORD>(width);
  pattern.sourceHeight = static_cast<WORD>(height);
  pattern.destinationWidth = PatternDestination(pdev, width, hatch);
  pattern.destinationHeight = PatternDestination(pdev, height, hatch);
  pattern.patternId = 0;
  pattern.persistence = 0;
  pattern.compression = 0;
  pattern.padBytes = 4;
  // The padding is part of the length: 17 x 5 pixels are 4 x 5 = 20 bytes.
  pattern.dataLength = static_cast<DWORD>(stride * static_cast<size_t>(height));
  pattern.data = rows;
  pattern.originX = origin ? static_cast<SHORT>(origin->x) : 0;
  pattern.originY = origin ? static_cast<SHORT>(origin->y) : 0;
  return DownloadPattern(pdev, selector, &pattern);
}

// Selects what the pen or brush paints with, together with the ROP and the transparency. A null
// rop leaves the ROP as it is and the background opaque. A selector of 255 (pen) or 254 (brush)
// asks for the second pass of a screened stamp. The brush is realized before the first encoder
// call, so a failed realization writes nothing.
int SelectPaintSource(Pdev* pdev, int selector, const POINTL* origin, BRUSHOBJ* brush, const WORD* rop) {
  if (!pdev) return 0;
  const bool secondPass = selector >= 254;
  if (secondPass) selector = 256 - selector;  // 255 and 254: the second pass
  // Without a brush only the ROP and the transparency change; the pen or brush selected before
  // stays in place.
  if (!brush) {
    if (rop) {
      BYTE rop3 = static_cast<BYTE>(*rop);
      if (selector == kSelectPen) rop3 = PenRop(rop3);
      if (PxlSetRop(pdev, rop3) != 0) return 0;
    }
    return SetTransparency(pdev, 0);
  }
  // GDI marks a brush that has no solid colour with 0xFFFFFFFF. Such a brush has to be realized to
  // get at its pattern.
  const bool solid = brush->iSolidColor != 0xFFFFFFFF;
  const RealizedBrush* realized = nullptr;
  LONG kind = 6;
  if (!solid) {
    realized = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    if (!realized) return 0;
    kind = realized->hatch;
  }
  int backgroundKind = 1;
  if (rop) {
    const WORD mix = Rop3ToMix(*rop);
    BYTE rop3 = static_cast<BYTE>(*rop);
    if (selector == kSelectPen) rop3 = PenRop(rop3);
    if (PxlSetRop(pdev, rop3) != 0) return 0;
    // The high byte of a mix is the background mix, and 11 is R2_NOP: the background leaves the
    // destination alone, so it becomes transparent.
    backgroundKind = ((mix >> 8) & 0xFF) == 11 ? 2 : 1;
  }
  if (solid) {
    BYTE colour[3];
    // A solid stamp ignores the brush's own colour and the ROP set above; the screen passes bring
    // their own.
    if (IsStampDrawing(pdev) && IsStampScreened(pdev)) {
      // The stamp colour (setting 301, its bytes from the most significant:
      // blue, green, red) through the screen.
      const ULONG stamp = static_cast<ULONG>(GetPdevSettingLong(pdev, kSettingStampColour));
      // A setting of 0x00102030 gives 0x10, 0x20, 0x30, the reverse of what ColourOfEntry would
      // give.
      colour[0] = static_cast<BYTE>(stamp >> 16);
      colour[1] = static_cast<BYTE>(stamp >> 8);
      colour[2] = static_cast<BYTE>(stamp);
      // The first pass paints black and white only, so the stamp colour is reported to the colour
      // usage here.
      if (AnalyzeDrawnColours(pdev, colour, 1, 1, nullptr, 0, kImageTypeRgbDirect, 24) != 0) return 0;
      return SetTransparency(pdev, 1) && SelectScreenPattern(pdev, selector, colour, secondPass);
    }
    ColourOfEntry(brush->iSolidColor, colour);
    return SetTransparency(pdev, 0) && SelectSolidColour(pdev, colour, selector, 1);
  }
  const ULONG* table = RealizedColourTable(realized);
  // Black and white fill in for entries the colour table doesn't have.
  BYTE first[3] = {0, 0, 0}, second[3] = {255, 255, 255};
  if (realized->colourCount > 0) ColourOfEntry(table[0], first);
  if (realized->colourCount > 1) ColourOfEntry(table[1], second);
  if (kind >= 0 && kind <= 5) {
    BYTE hatch[64];
    HatchPattern(static_cast<ULONG>(kind), hatch);
    // The two colours are swapped against the 1 bit case below: a hatch's clear bits take table
    // entry 1 and its set bits entry 0. The pattern is 16 rows of 4 bytes.
    return SelectPatternBrush(pdev, selector, backgroundKind, second, first, origin, 16, 16, hatch, true);
  }
  // For a bitmap the bit is the table index, so clear bits take entry 0.
  if (realized->format == BMF_1BPP)
    return SelectPatternBrush(pdev, selector, backgroundKind, first, second, origin, realized->width,
                              realized->height, RealizedRows(realized), false);
  return SelectColourPattern(pdev, selector, origin, realized);
}

namespace {

// Selects a pattern of more than two colours. 24 bit patterns are sent as direct colours, pixel by
// pixel; other formats keep their pixel indexes and send a corrected palette. Either way a single
// colour becomes a solid selection, and the background is opaque throughout.
int SelectColourPattern(Pdev* pdev, int selector, const POINTL* origin, const RealizedBrush* brush) {
  if (selector == kSelectBoth)
    return SelectColourPattern(pdev, kSelectPen, origin, brush) && SelectColourPattern(pdev, kSelectBrush, origin, brush)
               ? 1
               : 0;
  if (!SetTransparency(pdev, 0)) return 0;
  const LONG width = brush->width, height = brush->height;
  const BYTE* rows = RealizedRows(brush);
  PxlRasterPattern pattern{};
  std::vector<BYTE> data;
  std::vector<BYTE> palette;
  if (brush->format == BMF_24BPP) {
    // The realization keeps rows padded to 4 bytes; the download sends
    // them packed (PadBytesMultiple 1), so they are repacked first.
    const size_t stored = RealizedRowBytes(BMF_24BPP, width);
    // A width of 5 takes 15 packed bytes against 16 stored.
    const size_t packed = 3 * static_cast<size_t>(width);
    data.resize(packed * static_cast<size_t>(height));
    for (LONG y = 0; y < height; ++y) std::memcpy(&data[y * packed], rows + y * stored, packed);
    bool allEqual = true;
    // Each pixel is compared with the first. The scan runs on the packed copy, where no padding
    // can get in between.
    for (size_t i = 3; i < data.size() && allEqual; i += 3) allEqual = std::memcmp(&data[i], &data[0], 3) == 0;
    if (allEqual) return SelectSolidColour(pdev, data.data(), selector, 1);
    // Sized for three bytes a pixel, which also has room for the single byte of a grey result.
    std::vector<BYTE> corrected(data.size());
    const int result = CorrectPaletteColors(pdev, data.data(), corrected.data(), static_cast<DWORD>(width),
                                            static_cast<DWORD>(height), 1);
    if (result == kCorrectedRgb) {
      data = corrected;
      // Blue and red change places in every pixel, because the download is sent red first.
      for (size_t i = 0; i < data.size(); i += 3) std::swap(data[i], data[i + 2]);
      pattern.colorSpace = pxl::kRgb;
    } else if (result == kCorrectedGrey) {
      // One grey byte a pixel.
      data.assign(corrected.begin(), corrected.begin() + static_cast<ptrdiff_t>(width) * height);
      pattern.colorSpace = pxl::kGray;
    } else {
      return 1;  // selects nothing
    }
    pattern.colorMapping = 0;
    pattern.colorDepth = 2;
    pattern.padBytes = 1;
  } else {
    const ULONG* table = RealizedColourTable(brush);
    const LONG entries = std::min<LONG>(brush->colourCount, 256);
    if (entries <= 0) return 0;
    bool allEqual = true;
    // The top byte of an entry is no part of the colour, so it is masked out. The table entries
    // are compared, not the pixels that use them.
    for (LONG i = 1; i < entries && allEqual; ++i) allEqual = (table[i] & 0xFFFFFF) == (table[0] & 0xFFFFFF);
    if (allEqual) {
      BYTE colour[3];
      ColourOfEntry(table[0], colour);
      return SelectSolidColour(pdev, colour, selector, 1);
    }
    std::vector<BYTE> colours(3 * static_cast<size_t>(entries));
    for (LONG i = 0; i < entries; ++i) ColourOfEntry(table[i], &colours[3 * i]);
    std::vector<BYTE> corrected(colours.size());
    // The palette is analyzed as an image one row high, with one pixel an entry.
    const int result = CorrectPaletteColors(pdev, colours.data(), corrected.data(), static_cast<DWORD>(entries), 1, 1);
    if (result == kCorrectedRgb) {
      palette.resize(corrected.size());
      for (size_t i = 0; i < corrected.size(); i += 3) {
        palette[i] = corrected[i + 2];
        palette[i + 1] = corrected[i + 1];
        palette[i + 2] = corrected[i];
      }
      pattern.colorSpace = pxl::kRgb;
    } else if (result == kCorrectedGrey) {
      palette.assign(corrected.begin(), corrected.begin() + entries);  // one grey byte an entry
      pattern.colorSpace = pxl::kGray;
    } else {
      return 1;  // selects nothing
    }
    const size_t stride = RealizedRowBytes(static_cast<ULONG>(brush->format), width);
    data.assign(rows, rows + stride * static_cast<size_t>(height));
    pattern.paletteDepth = 2;
    // Bytes again: 16 entries are 48 in RGB and 16 in grey.
    pattern.paletteLength = static_cast<WORD>(palette.size());
    pattern.palette = palette.data();
    pattern.colorMapping = 1;
    // Depth codes 0, 1 and 2 stand for 1, 4 and 8 bits a pixel.
    pattern.colorDepth = brush->format == BMF_1BPP ? 0 : brush->format == BMF_4BPP ? 1 : 2;
    pattern.padBytes = 4;
  }
  pattern.sourceWidth = static_cast<WORD>(width);
  pattern.sourceHeight = static_cast<WORD>(height);
  pattern.destinationWidth = PatternDestination(pdev, width, false);
  pattern.destinationHeight = PatternDestination(pdev, height, false);
  pattern.dataLength = static_cast<DWORD>(data.size());
  // The vectors own what the pattern points to and live until the download has returned.
  pattern.data = data.data();
  pattern.originX = origin ? static_cast<SHORT>(origin->x) : 0;
  pattern.originY = origin ? static_cast<SHORT>(origin->y) : 0;
  return DownloadPattern(pdev, selector, &pattern);
}

}  // namespace

// ---- Lines ---------------------------------------------------------------------------

namespace {

// Sends a dash pattern, or a solid line when there are no entries. The entries and the style state
// are read as floats for geometric lines and as integers for cosmetic ones. The multiplier applies
// to the offset as well, which keeps the phase in step with the dashes.
int SetDashFromStyle(Pdev* pdev, ULONG count, const FLOAT_LONG* entries, FLOAT_LONG styleState, bool floats,
                     bool startGap, LONG multiplier) {
  if (!count || !entries) return PxlSetSolidLine(pdev) == 0 ? 1 : 0;
  const WORD used = static_cast<WORD>(std::min<ULONG>(count, 0xFFFF));
  std::vector<WORD> dash(used);
  auto valueOf = [&](const FLOAT_LONG& entry) -> LONG {
    // Floats are cut towards zero; of an integer entry only the low word counts.
    return floats ? static_cast<LONG>(entry.e) : static_cast<LONG>(static_cast<WORD>(entry.l));
  };
  for (WORD i = 0; i < used; ++i) dash[i] = static_cast<WORD>(valueOf(entries[i]) * multiplier);
  LONG offset = floats ? static_cast<LONG>(styleState.e) : styleState.l;
  if (startGap) {
    // The line starts with a gap: the last entry moves to the front.
    std::rotate(dash.begin(), dash.end() - 1, dash.end());
    // The printer's pattern begins with a dash, so the offset skips the entry moved to the front.
    // Entries 5, 2 with a start gap and state 0 become 2, 5 with offset 2: the line begins with
    // the gap of 5 and the dash of 2 follows.
    offset += valueOf(entries[used - 1]);
  }
  return PxlSetLineDash(pdev, used, dash.data(), static_cast<SHORT>(offset * multiplier)) == 0 ? 1 : 0;
}

// The factor a world transform stretches lengths by (the square root of its
// determinant); 1 for the identity or no transform.
double WorldScale(XFORMOBJ* transform) {
  if (!transform) return 1.0;
  XFORML matrix{};
  if (XFORMOBJ_iGetXform(transform, &matrix) == GX_IDENTITY) return 1.0;
  // A mirroring transform has a negative determinant, hence the absolute value. Factors of 2
  // across and 8 down give 16, so lengths grow by 4.
  const double det = std::fabs(static_cast<double>(matrix.eM11) * matrix.eM22 -
                               static_cast<double>(matrix.eM12) * matrix.eM21);
  // A transform that flattens everything would give 0; the width is then left unscaled.
  return det > 0 ? std::sqrt(det) : 1.0;
}

}  // namespace

// Sends join, cap, miter limit, width and dashes. Geometric lines keep width and style in the
// float members of their unions and cosmetic lines in the integer ones, so LA_GEOMETRIC has to be
// tested before either is read.
int SelectLineAttributes(Pdev* pdev, const LINEATTRS* line, XFORMOBJ* transform) {
  if (!pdev || !line) return 0;
  if (line->fl & LA_GEOMETRIC) {
    // Values other than bevel and miter count as round, and unknown caps as butt.
    const BYTE join = line->iJoin == JOIN_BEVEL ? 2 : line->iJoin == JOIN_MITER ? 0 : 1;
    const BYTE cap = line->iEndCap == ENDCAP_ROUND ? 1 : line->iEndCap == ENDCAP_SQUARE ? 2 : 0;
    if (PxlSetLineJoin(pdev, join) != 0 || PxlSetLineCap(pdev, cap) != 0) return 0;
    if (PxlSetMiterLimitReal(pdev, std::max(1.0f, line->eMiterLimit)) != 0) return 0;
    // The width is scaled by the world transform before it is made an
    // integer, so a magnified thin pen keeps its width.
    const double width = static_cast<double>(line->elWidth.e) * WorldScale(transform);
    const double clamped = std::clamp(width, 0.0, 65535.0);
    if (PxlSetPenWidth(pdev, static_cast<WORD>(clamped)) != 0) return 0;
    return SetDashFromStyle(pdev, line->cstyle, line->pstyle, line->elStyleState, true,
                            (line->fl & LA_STARTGAP) != 0, 1);
  }
  if (PxlSetPenWidth(pdev, static_cast<WORD>(std::clamp<LONG>(line->elWidth.l, 0, 65535))) != 0) return 0;
  if (line->fl & LA_ALTERNATE) {
    // An alternate line has every other pixel set: one on, one off, without the multiplier.
    const WORD dots[2] = {1, 1};
    return PxlSetLineDash(pdev, 2, dots, 0) == 0 ? 1 : 0;
  }
  // Cosmetic style units grow with the resolution: 600 gives 24 and 1200 gives 48. Below 25 the
  // division gives 0, which would wipe out the dashes, so 1 is used instead.
  const LONG multiplier = PdevDrawing(pdev)->resolution * 48 / 1200;
  return SetDashFromStyle(pdev, line->cstyle, line->pstyle, line->elStyleState, false,
                          (line->fl & LA_STARTGAP) != 0, multiplier > 0 ? multiplier : 1);
}

// ---- Paths ---------------------------------------------------------------------------

int EmitPath(Pdev* pdev, PATHOBJ* path, const PathBlockRecord* block, uint32_t recordCount, bool* drawn) {
  if (drawn) *drawn = false;
  if (!pdev || (!path && !block)) return 0;
  if (PxlNewPath(pdev) != 0) return 0;
  // End of the last segment written. The encoder gets it with each batch of points, and it carries
  // over between records because a sub path may span several.
  POINTL current{0, 0};
  std::vector<POINTL> points;
  auto emitRecord = [&](FLONG flags, ULONG count, const POINTFIX* fix) -> bool {
    points.resize(count);
    FixPointsToDevice(points.data(), fix, count);
    size_t first = 0;
    // The first point of a sub path only places the cursor. In later records of the same sub path
    // every point continues from the current one.
    if ((flags & PD_BEGINSUBPATH) && count > 0) {
      if (PxlSetCursor(pdev, &points[0]) != 0) return false;
      current = points[0];
      first = 1;
    }
    const DWORD remaining = static_cast<DWORD>(count - first);
    if (remaining) {
      if (flags & PD_BEZIERS) {
        // Each curve takes three points after its start. A record of 7 points that begins a sub
        // path leaves 6, which is two curves; 5 would leave 4, and the path is refused.
        if (remaining % 3 != 0) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return false;
        }
        if (PxlBezierPoints(pdev, remaining, points.data() + first, &current) != 0) return false;
      } else if (PxlLinePoints(pdev, remaining, points.data() + first, &current) != 0) {
        return false;
      }
      current = points[count - 1];
      if (drawn) *drawn = true;
    }
    // A figure is closed only by the record that ends its sub path.
    if ((flags & PD_ENDSUBPATH) && (flags & PD_CLOSEFIGURE) && PxlCloseSubPath(pdev) != 0) return false;
    return true;
  };
  if (block) {
    for (uint32_t i = 0; i < recordCount; ++i)
      if (!emitRecord(block[i].flags, block[i].pointCount, block[i].points)) return 0;
    return 1;
  }
  // Restarting makes the call independent of earlier enumerations, so a path can be emitted again
  // for a second pass.
  PATHOBJ_vEnumStart(path);
  for (bool more = true; more;) {
    PATHDATA data{};
    more = PATHOBJ_bEnum(path, &data) != FALSE;
    if (data.count == 0) continue;
    if (!emitRecord(data.flags, data.count, data.pptfx)) return 0;
  }
  return 1;
}

// ---- Clips ---------------------------------------------------------------------------

void ResetClipState(Pdev* pdev) {
  if (!pdev) return;
  DrawingState* state = PdevDrawing(pdev);
  state->clipKind = kClipReset;
  state->clipRect = RECTL{0, 0, 0, 0};
  std::free(state->clipPath);
  state->clipPath = nullptr;
  state->clipPathBytes = 0;
  state->clipPathRecords = 0;
}

namespace {

// Shared edges count as contained, so a rectangle contains itself.
bool Contains(const RECTL& outer, const RECTL& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

bool Equal(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Opens the clip to the whole page. The stored path copy stays allocated, but it is trusted only
// while clipKind is kClipComplex.
int ClipToPage(Pdev* pdev) {
  PdevDrawing(pdev)->clipKind = kClipNone;
  return PxlSetClipToPage(pdev) == 0 ? 1 : 0;
}

// 0 empty path, 1 the copy in force, 2 a new copy, 3 could not be copied.
int UpdateClipPathCache(Pdev* pdev, PATHOBJ* path) {
  DrawingState* state = PdevDrawing(pdev);
  PathBlockRecord* block = nullptr;
  size_t size = 0;
  uint32_t records = 0;
  const int made = PathToBlock(path, &block, &size, &records);
  if (made == kPathBlockEmpty) return 0;
  if (made != kPathBlockDone) {
    std::free(state->clipPath);
    state->clipPath = nullptr;
    state->clipPathBytes = state->clipPathRecords = 0;
    // Without memory the old copy is dropped too, because it no longer describes the clip about to
    // be set. The caller then emits straight from the path.
    return 3;
  }
  if (state->clipKind == kClipComplex && state->clipPath && static_cast<size_t>(state->clipPathBytes) == size &&
      static_cast<uint32_t>(state->clipPathRecords) == records &&
      ComparePathBlocks(state->clipPath, block, size, records)) {
    FreePathBlock(block);
    return 1;
  }
  std::free(state->clipPath);
  state->clipPath = block;
  state->clipPathBytes = static_cast<LONG>(size);
  state->clipPathRecords = static_cast<LONG>(records);
  return 2;
}

int EmitComplexClip(Pdev* pdev, PATHOBJ* path) {
  DrawingState* state = PdevDrawing(pdev);
  const int cache = UpdateClipPathCache(pdev, path);
  if (cache == 0) return 0;
  if (cache == 1) return 1;
  // A clip path intersects with the clip in force, so the old one is removed first. This also
  // takes clipKind away from kClipComplex, so that a failure further on doesn't leave the new copy
  // looking like the clip in force.
  if (state->clipKind != kClipNone && !ClipToPage(pdev)) return 0;
  const bool fromCopy = cache == 2;
  if (!EmitPath(pdev, fromCopy ? nullptr : path, fromCopy ? state->clipPath : nullptr,
                fromCopy ? static_cast<uint32_t>(state->clipPathRecords) : 0, nullptr))
    return 0;
  // In PCL XL, mode 1 is even-odd and region 0 the interior of the path.
  if (PxlSetClipMode(pdev, 1) != 0 || PxlSetClipReplace(pdev, 0) != 0) return 0;
  state->clipKind = kClipComplex;
  return 1;
}

}  // namespace

// Brings the printer's clip in line with the given one and writes only what has changed. The
// bounds are those of the drawing to come; a rectangle clip that holds them entirely is not
// needed. The function takes over clipPath and deletes it on every way out, including the
// failures.
int EmitClip(Pdev* pdev, CLIPOBJ* clip, PATHOBJ* clipPath, const RECTL* bounds) {
  if (!pdev) {
    if (clipPath) EngDeletePath(clipPath);
    return 0;
  }
  DrawingState* state = PdevDrawing(pdev);
  // BeginPage, PopGS and page transform changes leave the printer's clip
  // unknown to the encoder: what this state remembers no longer holds.
  if (PxlCache(pdev)->clipState == kClipUnknown && state->clipKind != kClipReset) ResetClipState(pdev);
  if (state->clipKind == kClipReset) {
    // If the encoder knows that the page clip is set already, only the remembered state has to
    // follow.
    if (PxlCache(pdev)->clipState != kClipPage && PxlSetClipToPage(pdev) != 0) {
      if (clipPath) EngDeletePath(clipPath);
      return 0;
    }
    state->clipKind = kClipNone;
  }
  int result = 1;
  const BYTE complexity = clip ? clip->iDComplexity : DC_TRIVIAL;
  if (complexity == DC_RECT) {
    const RECTL r = clip->rclBounds;
    if (bounds && Contains(r, *bounds)) {
      // The drawing fits inside the clip, but a different clip left in force could still cut it,
      // so that one has to go.
      if (state->clipKind != kClipNone) result = ClipToPage(pdev);
    } else if (state->clipKind == kClipRect && Equal(r, state->clipRect)) {
      result = 1;
    } else {
      // SetClipRectangle intersects with the clip in force: a rectangle
      // inside the one in force needs no reset.
      const bool direct = state->clipKind == kClipNone || (state->clipKind == kClipRect && Contains(state->clipRect, r));
      if (!direct) result = ClipToPage(pdev);
      if (result) {
        RECTL normal;
        NormalizeRect(&normal, r.left, r.top, r.right, r.bottom);
        const POINTL corner1{normal.left, normal.top}, corner2{normal.right, normal.bottom};
        result = PxlSetClipRectangle(pdev, 0, &corner1, &corner2) == 0 ? 1 : 0;
        if (result) {
          state->clipKind = kClipRect;
          state->clipRect = normal;
        }
      }
    }
  } else if (complexity == DC_COMPLEX) {
    PATHOBJ* path = clipPath ? clipPath : CLIPOBJ_ppoGetPath(clip);
    result = path ? EmitComplexClip(pdev, path) : 0;
    // The clip path is deleted here, once, whoever obtained it.
    if (path) EngDeletePath(path);
    return result;
  } else if (state->clipKind != kClipNone) {
    result = ClipToPage(pdev);
  }
  if (clipPath) EngDeletePath(clipPath);
  return result;
}

// Sets the clip kept with a queued image. A path clip comes from the stored block instead of a
// CLIPOBJ, but goes through the same reset and comparison as in EmitClip and EmitComplexClip, so
// both share one remembered clip.
int EmitStoredClip(Pdev* pdev, const StoredClip* stored) {
  if (!pdev || !stored) return 0;
  if (stored->clip.iDComplexity != DC_COMPLEX) {
    // EmitClip takes a clip it may write to, and the stored one is const. The stored destination
    // serves as the bounds.
    CLIPOBJ copy = stored->clip;
    return EmitClip(pdev, &copy, nullptr, &stored->destination);
  }
  if (!stored->pathBlock || stored->pathRecords == 0) return 0;
  DrawingState* state = PdevDrawing(pdev);
  if (PxlCache(pdev)->clipState == kClipUnknown && state->clipKind != kClipReset) ResetClipState(pdev);
  if (state->clipKind == kClipReset) {
    if (PxlCache(pdev)->clipState != kClipPage && PxlSetClipToPage(pdev) != 0) return 0;
    state->clipKind = kClipNone;
  }
  // The clip in force already.
  if (state->clipKind == kClipComplex && state->clipPath && static_cast<DWORD>(state->clipPathBytes) == stored->pathBytes &&
      static_cast<DWORD>(state->clipPathRecords) == stored->pathRecords &&
      ComparePathBlocks(state->clipPath, stored->pathBlock, stored->pathBytes, stored->pathRecords))
    return 1;
  // The stored block stays with its owner and the state needs one of its own to free later. It is
  // allocated before the old copy is released, so a failure here leaves the remembered clip
  // intact.
  auto* copy = static_cast<PathBlockRecord*>(std::malloc(stored->pathBytes));
  if (!copy) return 0;
  CopyPathBlock(copy, stored->pathBlock, stored->pathBytes, stored->pathRecords);
  std::free(state->clipPath);
  state->clipPath = copy;
  state->clipPathBytes = static_cast<LONG>(stored->pathBytes);
  state->clipPathRecords = static_cast<LONG>(stored->pathRecords);
  if (state->clipKind != kClipNone && !ClipToPage(pdev)) return 0;
  if (!EmitPath(pdev, nullptr, copy, stored->pathRecords, nullptr)) return 0;
  if (PxlSetClipMode(pdev, 1) != 0 || PxlSetClipReplace(pdev, 0) != 0) return 0;
  state->clipKind = kClipComplex;
  return 1;
}

// ---- Drawing paths -------------------------------------------------------------------

namespace {

struct FirstRecord {
  bool found = false;
  FLONG flags = 0;
  std::vector<POINTFIX> points;
  bool single = false;  // the path has no other record
};

// Reads only the start of the path, enough to recognize a rectangle. The points are copied,
// because the enumeration is restarted later by EmitPath.
FirstRecord ReadFirstRecord(PATHOBJ* path) {
  FirstRecord first;
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  const bool more = PATHOBJ_bEnum(path, &data) != FALSE;
  if (data.count) {
    first.found = true;
    first.flags = data.flags;
    first.points.assign(data.pptfx, data.pptfx + data.count);
    first.single = !more;
  }
  return first;
}

// Accepts a closed figure of four points whose first edge is horizontal and whose edges then
// alternate, such as 0,0 160,0 160,80 0,80. One that starts with a vertical edge is not matched
// and is drawn as an ordinary path.
bool IsRectangleSubPath(const FirstRecord& first) {
  if (!first.found || first.points.size() != 4 || (first.flags & PD_BEZIERS) || !(first.flags & PD_CLOSEFIGURE))
    return false;
  const POINTFIX* p = first.points.data();
  return p[1].y == p[0].y && p[2].x == p[1].x && p[3].y == p[2].y && p[0].x == p[3].x;
}

// Tells whether a stroke may use the rectangle or ellipse operator instead of a path. Dashed lines
// may not. Geometric lines may only for rectangles, and only when the transform is absent or the
// identity; cosmetic lines may for both shapes.
bool CanUseShapeOperator(const LINEATTRS* line, XFORMOBJ* transform, bool rectangle) {
  if (!line) return true;
  if (line->cstyle && line->pstyle) return false;
  if (line->fl & LA_GEOMETRIC) {
    if (!rectangle) return false;
    XFORML matrix{};
    return !transform || XFORMOBJ_iGetXform(transform, &matrix) == GX_IDENTITY;
  }
  return true;
}

bool CanClipRectangleByHand(bool pathIsSingleRectangle, bool noPath, CLIPOBJ* clip, const RECTL* bounds) {
  if (!clip || clip->iDComplexity != DC_RECT || !bounds) return false;
  // If the clip holds the whole shape there is nothing to cut, and EmitClip does without the clip
  // anyway.
  if (Contains(clip->rclBounds, *bounds)) return false;
  return noPath || pathIsSingleRectangle;
}

// The shape operators both stroke and fill, so the side that isn't wanted has to be switched off:
// the brush in mode 1, the pen in mode 2. Mode 3 uses both.
int NullUnusedSource(Pdev* pdev, int mode) {
  if (mode == 1) return PxlSetBrushNull(pdev) == 0 ? 1 : 0;
  if (mode == 2) return PxlSetPenNull(pdev) == 0 ? 1 : 0;
  return 1;
}

}  // namespace

// Strokes (mode 1), fills (2) or does both (3). The shape is chosen once and then written by
// writeShape after selectPaint has set pen and brush.
BOOL DrawPath(Pdev* pdev, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
              LINEATTRS* line, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG fillOptions, int mode) {
  if (!pdev || !path || mode < 1 || mode > 3) return FALSE;
  // Images waiting in the queue are drawn before the path goes over them.
  if (FlushPendingImages(pdev, 1) != 0) return FALSE;
  RECTFX fixBounds{};
  PATHOBJ_vGetBounds(path, &fixBounds);
  // Left and top are rounded down, right and bottom go up past the edge: 33 (2 1/16) gives 49 >> 4
  // = 3. The bounds may be a little too large but never cut into the path.
  const RECTL bounds{fixBounds.xLeft >> 4, fixBounds.yTop >> 4, (fixBounds.xRight + 16) >> 4,
                     (fixBounds.yBottom + 16) >> 4};
  const FirstRecord first = ReadFirstRecord(path);
  const bool rectangle = IsRectangleSubPath(first);

  // A filled rectangle cut by a rectangle clip is intersected by hand.
  const bool byHand = mode == 2 && CanClipRectangleByHand(rectangle && first.single, false, clip, &bounds);
  if (!EmitClip(pdev, byHand ? nullptr : clip, nullptr, &bounds)) return FALSE;

  // 1 is the ellipse operator, 2 the rectangle operator and 3 a general path.
  int shape = 3;
  if (mode == 2) {
    if (path->fl & PO_ELLIPSE)
      shape = 1;
    else if (rectangle && first.single)
      shape = 2;
  } else {
    if ((path->fl & PO_ELLIPSE) && CanUseShapeOperator(line, transform, false))
      shape = 1;
    else if (rectangle && CanUseShapeOperator(line, transform, true))
      shape = 2;
  }

  // A stroked rectangle without extent is drawn with round joins.
  LINEATTRS roundJoin{};
  LINEATTRS* attributes = line;
  // Points 1 and 3 are opposite corners, so the rectangle is a single point when they agree. The
  // change is made in a copy, which leaves the caller's attributes alone.
  if (shape == 2 && mode != 2 && line && first.points.size() == 4 && first.points[1].x == first.points[3].x &&
      first.points[1].y == first.points[3].y) {
    roundJoin = *line;
    roundJoin.iJoin = JOIN_ROUND;
    attributes = &roundJoin;
  }

  // Paint (pen, brush and fill mode) and the shape; a screened stamp
  // writes both twice, once for each pass of its screen.
  const WORD rop = MixToRop3(mix);
  // Pen and brush both set the ROP. In mode 3 the brush comes second, so its ROP is the one in
  // force when the shape is written.
  auto selectPaint = [&](bool secondPass) -> bool {
    if (mode != 2 && !SelectLineAttributes(pdev, attributes, transform)) return false;
    if (mode != 2 && !SelectPaintSource(pdev, secondPass ? 255 : kSelectPen, brushOrigin, strokeBrush, &rop))
      return false;
    if (mode != 1) {
      if (!SelectPaintSource(pdev, secondPass ? 254 : kSelectBrush, brushOrigin, fillBrush, &rop)) return false;
      if (fillOptions == FP_ALTERNATEMODE) return PxlSetFillMode(pdev, 1) == 0;
      if (fillOptions == FP_WINDINGMODE) return PxlSetFillMode(pdev, 0) == 0;
      // Fill options other than alternate and winding are refused.
      return false;
    }
    return true;
  };
  auto writeShape = [&]() -> bool {
    if (shape == 1) {
      const POINTL a{fixBounds.xLeft >> 4, fixBounds.yTop >> 4}, b{fixBounds.xRight >> 4, fixBounds.yBottom >> 4};
      return NullUnusedSource(pdev, mode) && PxlEllipse(pdev, &a, &b) == 0;
    }
    if (shape == 2) {
      const POINTFIX* p = first.points.data();
      RECTL r;
      // Still in FIX units, from two opposite corners, so the drawing direction of the path
      // doesn't matter.
      NormalizeRectNonEmpty(&r, p[3].x, p[1].y, p[1].x, p[3].y);
      if (byHand) {
        const RECTL c = clip->rclBounds;
        // The clip is in device units and is brought to FIX before the comparison: 10 becomes 160.
        r.left = std::max(r.left, c.left << 4);
        r.top = std::max(r.top, c.top << 4);
        r.right = std::min(r.right, c.right << 4);
        r.bottom = std::min(r.bottom, c.bottom << 4);
        // Success, since there is nothing to draw. The second pass of a stamp ends here in the
        // same way.
        if (r.right <= r.left || r.bottom <= r.top) return true;  // nothing of it is visible
      }
      const POINTL a{r.left >> 4, r.top >> 4}, b{r.right >> 4, r.bottom >> 4};
      return NullUnusedSource(pdev, mode) && PxlRectangle(pdev, &a, &b) == 0;
    }
    if (!EmitPath(pdev, path, nullptr, 0, nullptr)) return false;
    return NullUnusedSource(pdev, mode) && PxlPaintPath(pdev) == 0;
  };
  if (!selectPaint(false) || !writeShape()) return FALSE;
  if (IsStampDrawing(pdev) && IsStampScreened(pdev) && (!selectPaint(true) || !writeShape())) return FALSE;
  return TRUE;
}

// ---- Fills of blts -------------------------------------------------------------------

bool IsFillRop(ROP4 rop4) {
  switch (rop4 & 0xFFFF) {
    case 0x0000: case 0xFFFF:
    case 0x0505: case 0x0A0A: case 0x0F0F: case 0x5050: case 0x5555: case 0x5A5A: case 0x5F5F:
    case 0xA0A0: case 0xA5A5: case 0xAFAF: case 0xF0F0: case 0xF5F5: case 0xFAFA:
      return true;
    default:
      return false;
  }
}

// Fills a blt's destination with the brush, or with black or white. Unlike DrawPath, it works in
// device units throughout. A rectangle clip is applied by hand only when sameSize is set;
// otherwise the printer does the clipping.
BOOL FillBltRectangle(Pdev* pdev, CLIPOBJ* clip, const RECTL* destination, BRUSHOBJ* brush, POINTL* brushOrigin,
                      ROP4 rop4, bool sameSize) {
  if (!pdev || !destination) return FALSE;
  RECTL r;
  NormalizeRect(&r, destination->left, destination->top, destination->right, destination->bottom);
  const bool byHand = sameSize && clip && clip->iDComplexity == DC_RECT && !Contains(clip->rclBounds, r);
  if (byHand) {
    // The rectangle is cut below, so the printer's clip is opened instead of set.
    if (!EmitClip(pdev, nullptr, nullptr, &r)) return FALSE;
    const RECTL c = clip->rclBounds;
    r.left = std::max(r.left, c.left);
    r.top = std::max(r.top, c.top);
    r.right = std::min(r.right, c.right);
    r.bottom = std::min(r.bottom, c.bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  } else if (!EmitClip(pdev, clip, nullptr, &r)) {
    return FALSE;
  }
  const WORD rop = static_cast<WORD>(rop4 & 0xFFFF);
  // Neither result depends on the brush, so a null brush is fine here.
  if (rop == 0x0000 || rop == 0xFFFF) {
    // Black and white are grey levels whatever the correction does to
    // colours.
    if (PxlSetColorSpace(pdev, pxl::kGray) != 0 || PxlSetBrushGray(pdev, rop == 0 ? 0 : 255) != 0 ||
        PxlSetPenNull(pdev) != 0 || PxlSetFillMode(pdev, 1) != 0 || PxlSetRop(pdev, 0xF0) != 0 ||
        !SetTransparency(pdev, 0))
      return FALSE;
  } else {
    const POINTL origin = brushOrigin ? *brushOrigin : POINTL{0, 0};
    if (!SelectPaintSource(pdev, kSelectBrush, &origin, brush, &rop)) return FALSE;
    // The rectangle operator would also stroke with whatever pen was selected last.
    if (PxlSetPenNull(pdev) != 0 || PxlSetFillMode(pdev, 1) != 0) return FALSE;
  }
  const POINTL a{r.left, r.top}, b{r.right, r.bottom};
  // The fill reports what its write did.
  if (PxlRectangle(pdev, &a, &b) != 0) return FALSE;
  // A solid fill of a screened stamp gets the screen's second pass, which
  // paints the stamp colour into the pixels the first pass darkened.
  if (rop != 0x0000 && rop != 0xFFFF && brush && brush->iSolidColor != 0xFFFFFFFF && IsStampDrawing(pdev) &&
      IsStampScreened(pdev)) {
    const POINTL origin = brushOrigin ? *brushOrigin : POINTL{0, 0};
    // Only the brush and ROP change; the null pen and the fill mode of the first pass still hold.
    // The same corners are used, so both passes cover the same pixels.
    if (!SelectPaintSource(pdev, 254, &origin, brush, &rop) || PxlRectangle(pdev, &a, &b) != 0) return FALSE;
  }
  return TRUE;
}
