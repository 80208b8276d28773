// Colour usage detection: grey tests, row classifiers and the collection
// of a page's distinct colours.
#include "colour-usage/colour-usage.h"

#include <algorithm>
#include <iterator>

namespace {

// Decides whether pixel rows are grey and gathers the few distinct colours they use.
// ColorUsageAnalyzeImage joins the two for one image: it asks the page judge whether a test is
// due, classifies the rows, marks the page on a colour verdict and then scans the rows into the
// record. A record must be reset before use; once a colour beyond its maximum arrives, its valid
// flag drops and further collecting stops. Rows are taken as packed, rounded up to whole bytes
// with no other padding.
constexpr DWORD kWhite = 0xFFFFFF;

// A 3-byte pixel or entry held blue, green, red as 0x00RRGGBB.
DWORD ColourOf(const uint8_t* bgr) {
  return (static_cast<DWORD>(bgr[2]) << 16) | (static_cast<DWORD>(bgr[1]) << 8) | bgr[0];
}

bool IsGrey(const uint8_t* bgr) { return bgr[0] == bgr[1] && bgr[1] == bgr[2]; }
bool IsNearGrey(const uint8_t* bgr) { return IsNearGray(bgr[2], bgr[1], bgr[0]) == 1; }

// Rounds a partly filled last byte up: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes.
size_t RowBytes(uint32_t width, int bitsPerPixel) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 7) / 8;
}

// Palette index of pixel x of a packed row; 1- and 4-bit pixels start at the
// most significant bits.
uint32_t PixelIndex(const uint8_t* row, uint32_t x, int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      // Pixel 10, for example, is in byte 1 and is shifted down by 7 - 2 = 5.
      return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 4:
      return (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0Fu);
    default:
      return row[x];
  }
}

// An index beyond the palette the caller gave reads as black rather than
// past its end.
const uint8_t kBlackEntry[3] = {0, 0, 0};
const uint8_t* EntryOf(const uint8_t* palette, uint32_t paletteCount, uint32_t index) {
  return index < paletteCount ? palette + 3 * static_cast<size_t>(index) : kBlackEntry;
}

}  // namespace

int ColorUsageReset(ColorUsage* record, LONG collect, WORD maximum, LONG whiteCounts) {
  if (!record || maximum > kColourUsageLimit) return -1;
  // With collect 0 the record starts invalid, which turns later adds into no-ops that still return
  // 0.
  record->valid = collect ? 1 : 0;
  record->count = 0;
  record->maximum = maximum;
  record->whiteCounts = whiteCounts;
  std::fill(std::begin(record->colours), std::end(record->colours), static_cast<LONG>(kWhite));
  return 0;
}

void ColorUsageInvalidate(ColorUsage* record) {
  if (record) record->valid = 0;
}

int ColorUsageAdd(ColorUsage* record, DWORD colour) {
  if (!record) return -1;
  if (!record->valid) return 0;
  // The reset stores whiteCounts as given; its range is checked here, once the record is known to
  // be collecting.
  if (record->whiteCounts != 0 && record->whiteCounts != 1) return -1;
  if (record->whiteCounts == 0 && colour == kWhite) return 0;
  // A record read back from a page store is not trusted to keep its count
  // inside its table.
  if (record->maximum > kColourUsageLimit) return -1;
  if (record->count > record->maximum) return 0;
  for (WORD i = 0; i < record->count; ++i)
    if (static_cast<DWORD>(record->colours[i]) == colour) return 0;
  // Overflow is kept as count = maximum + 1 with valid cleared, and the extra colour is not
  // stored. With maximum 2 and two colours held, a third distinct one leaves count 3 and the table
  // unchanged.
  if (record->count + 1 > record->maximum) {
    record->count = static_cast<WORD>(record->count + 1);
    record->valid = 0;  // too many colours
    return 0;
  }
  record->colours[record->count] = static_cast<LONG>(colour);
  record->count = static_cast<WORD>(record->count + 1);
  return 0;
}

int ColorUsageMerge(ColorUsage* record, const ColorUsage* other) {
  if (!record || !other) return -1;
  // A page whose colours are not all known makes the sheet's list
  // incomplete too.
  if (!other->valid) {
    record->valid = 0;
    return 0;
  }
  // 16 is the size of the colours table, so a larger stored count cannot lead the loop past its
  // end. Duplicates, white and the limit are handled by ColorUsageAdd under the receiving record's
  // own settings.
  const WORD count = std::min<WORD>(other->count, 16);
  for (WORD i = 0; i < count && record->valid; ++i)
    if (ColorUsageAdd(record, static_cast<DWORD>(other->colours[i])) != 0) return -1;
  return 0;
}

int ColorUsageScanRows(ColorUsage* record, const uint8_t* rows, uint32_t width, uint32_t height,
                       int bitsPerPixel, bool rgbPalette, const uint8_t* palette, uint32_t paletteCount) {
  // Null rows are accepted only for an image without pixels.
  if (!record || (!rows && width && height)) return -1;
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) return -1;
  if (bitsPerPixel != 24 && !palette) return -1;
  auto entryColour = [&](uint32_t index) -> DWORD {
    if (!rgbPalette) {
      const uint8_t grey = index < paletteCount ? palette[index] : 0;
      // Spreads the grey byte over all three channels: 0x80 becomes 0x808080. An index past the
      // palette gives black, as EntryOf does for three-byte entries.
      return static_cast<DWORD>(grey) * 0x010101u;
    }
    return ColourOf(EntryOf(palette, paletteCount, index));
  };
  const size_t rowBytes = RowBytes(width, bitsPerPixel);
  for (uint32_t y = 0; y < height && record->valid; ++y) {
    const uint8_t* row = rows + y * rowBytes;
    if (bitsPerPixel == 24) {
      for (uint32_t x = 0; x < width && record->valid; ++x)
        if (ColorUsageAdd(record, ColourOf(row + 3 * static_cast<size_t>(x))) != 0) return -1;
      continue;
    }
    // A 1-bit row has at most two colours, so each index is added once per row and the row is left
    // as soon as both have been seen.
    bool seen[2] = {false, false};
    for (uint32_t x = 0; x < width && record->valid; ++x) {
      const uint32_t index = PixelIndex(row, x, bitsPerPixel);
      if (bitsPerPixel == 1) {
        if (seen[index]) continue;
        seen[index] = true;
      }
      if (ColorUsageAdd(record, entryColour(index)) != 0) return -1;
      if (bitsPerPixel == 1 && seen[0] && seen[1]) break;
    }
  }
  return 0;
}

// Tests whether all channels lie close to their mean, with a tighter tolerance for bright pixels.
// (100, 104, 99) has mean 101, band 1 and tolerance 5, so 96 to 106 passes. (250, 255, 248) has
// mean 251, band 3 and tolerance 2, so 248 falls below 249 and it fails.
int IsNearGray(int r, int g, int b) {
  if (r == g && g == b) return 1;
  const double mean = (r + g + b) / 3.0;
  const int band = (static_cast<int>(mean) >> 6) & 3;
  static const int kTolerance[4] = {5, 5, 5, 2};
  const double tolerance = kTolerance[band];
  const int low = std::min({r, g, b});
  const int high = std::max({r, g, b});
  return (low >= mean - tolerance && high <= mean + tolerance) ? 1 : 0;
}

// One failing pixel settles the verdict as colour and ends the scan. Null rows or an empty image
// count as grey, of the kind that belongs to the test.
LONG ClassifyRgbRows(const uint8_t* rows, uint32_t width, uint32_t height, int test) {
  if (test != kTestExact && test != kTestTolerant) return kVerdictNotTested;
  const LONG greyVerdict = test == kTestExact ? kVerdictGrey : kVerdictNearGrey;
  if (!rows) return greyVerdict;
  const size_t pixels = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* pixel = rows + 3 * i;
    if (test == kTestExact ? !IsGrey(pixel) : !IsNearGrey(pixel)) return kVerdictColour;
  }
  return greyVerdict;
}

LONG ClassifyPaletteRows(const uint8_t* rows, uint32_t width, uint32_t height, const uint8_t* palette,
                         uint32_t paletteCount, int bitsPerPixel, int test) {
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return kVerdictNotTested;
  if (test != kTestExact && test != kTestTolerant) return kVerdictNotTested;
  if (!palette) return kVerdictNotTested;
  const bool exact = test == kTestExact;
  const LONG greyVerdict = exact ? kVerdictGrey : kVerdictNearGrey;
  auto passes = [&](const uint8_t* entry) { return exact ? IsGrey(entry) : IsNearGrey(entry); };
  bool allPass = true;
  // If every palette entry passes, the pixels need not be read. Otherwise a coloured entry matters
  // only when some pixel uses it, so the rows are searched for one.
  for (uint32_t i = 0; i < paletteCount && allPass; ++i) allPass = passes(palette + 3 * static_cast<size_t>(i));
  if (allPass || !rows) return greyVerdict;
  const size_t rowBytes = RowBytes(width, bitsPerPixel);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + y * rowBytes;
    for (uint32_t x = 0; x < width; ++x)
      if (!passes(EntryOf(palette, paletteCount, PixelIndex(row, x, bitsPerPixel)))) return kVerdictColour;
  }
  return greyVerdict;
}

int ColorUsageAnalyzeImage(LONG* verdict, ColorUsage* record, PageColourJudge* page, const uint8_t* rows,
                           uint32_t width, uint32_t height, const uint8_t* palette, uint32_t paletteCount,
                           int imageType, int bitsPerPixel) {
  if (!verdict) return -1;
  if (!page || !record || !rows) return -1;
  *verdict = kVerdictNotTested;
  // Separates the two reasons for an untested verdict: a page already decided, which is fine, and
  // a due test that no classifier could take, which fails below.
  bool testDue = false;
  if (!page->IsPageColorDecided()) {
    testDue = true;
    const int test = page->IsPageColorOpenWithoutDetection() ? kTestExact : kTestTolerant;
    if (imageType == kImageTypeRgbDirect && bitsPerPixel == 24)
      *verdict = ClassifyRgbRows(rows, width, height, test);
    else if (imageType == kImageTypeRgbPalette && (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8) &&
             palette)
      *verdict = ClassifyPaletteRows(rows, width, height, palette, paletteCount, bitsPerPixel, test);
  }
  // The page is marked before collecting, so a failure to mark it leaves the record untouched.
  if (*verdict == kVerdictColour && page->MarkPageColor() != 0) return -1;
  if (testDue && *verdict == kVerdictNotTested) return -1;
  if (record->valid) {
    const int bits = imageType == kImageTypeRgbDirect ? 24 : bitsPerPixel;
    if (ColorUsageScanRows(record, rows, width, height, bits, true, palette, paletteCount) != 0) return -1;
  }
  return 0;
}

LONG ColorUsageCheckRows(const LONG* verdictBlock, const uint8_t* rows, uint32_t width, uint32_t height,
                         int imageType, int bitsPerPixel, int mode) {
  if (!verdictBlock) return -1;
  // A remembered colour verdict is reused only in mode 1, a grey one in any mode. Other cases,
  // near grey included, are tested again exactly if the rows are 24-bit direct RGB; the rest
  // return -1, which is no verdict value.
  if (mode == 1 && *verdictBlock == kVerdictColour) return kVerdictColour;
  if (*verdictBlock == kVerdictGrey) return kVerdictGrey;
  if (imageType == kImageTypeRgbDirect && bitsPerPixel == 24 && rows)
    return ClassifyRgbRows(rows, width, height, kTestExact);
  return -1;
}

// Treats the rows as one unbroken run of 3-byte pixels. Each pixel is judged before it is
// overwritten, so source and destination may be the same buffer. Only 255 in all three bytes
// counts as white: (255, 255, 254) becomes black.
void MakeWhiteMaskRow(const uint8_t* source, uint8_t* destination, uint32_t pixelsPerRow, uint32_t rows) {
  const size_t pixels = static_cast<size_t>(pixelsPerRow) * rows;
  for (size_t i = 0; i < pixels; ++i) {
    const bool white = source[3 * i] == 255 && source[3 * i + 1] == 255 && source[3 * i + 2] == 255;
    const uint8_t value = white ? 255 : 0;
    destination[3 * i] = destination[3 * i + 1] = destination[3 * i + 2] = value;
  }
}
