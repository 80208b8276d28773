// Colour usage of a page: whether its images, brushes and text are grey or
// colour, and (with colour detection on) the few distinct colours it uses.
//
// 24-bit pixels and 3-byte palette entries are held blue, green, red, as
// everywhere inside the renderer; a colour collected is 0x00RRGGBB.
#pragma once

#include <cstddef>
#include <cstdint>

#include <win/types.h>

constexpr WORD kColourUsageLimit = 15;

// One per job, and one copy per recorded page in the page store.
struct ColorUsage {
  LONG valid;        // collecting, and the limit not passed
  WORD count;        // distinct colours collected
  WORD maximum;      // at most 15
  LONG whiteCounts;  // 0: pure white is not collected; 1: it is
  LONG colours[16];  // 0x00RRGGBB, 0xFFFFFF after a reset
};
static_assert(sizeof(ColorUsage) == 76, "the record is kept in the page store");

// Verdicts of the classifiers.
enum ColourVerdict : LONG {
  kVerdictColour = 1,
  kVerdictGrey = 2,
  kVerdictNearGrey = 3,
  kVerdictNotTested = 4,
};

// Tests of the classifiers.
enum ColourTest : int {
  kTestExact = 1,
  kTestTolerant = 2,
};

// Image types of the analysis (the colour engine's colour types).
constexpr int kImageTypeRgbDirect = 4;
constexpr int kImageTypeRgbPalette = 11;

// The job controller's view of the page's colour, as the analysis asks it.
class PageColourJudge {
 public:
  virtual ~PageColourJudge() = default;
  // The page's colour is known already: no test is needed.
  virtual bool IsPageColorDecided() = 0;
  // The page is open and colour detection is not automatic: test exactly.
  virtual bool IsPageColorOpenWithoutDetection() = 0;
  // A colour image was drawn on the page; 0, or -1 when it cannot be noted.
  virtual int MarkPageColor() = 0;
};

int ColorUsageReset(ColorUsage* record, LONG collect, WORD maximum, LONG whiteCounts);
void ColorUsageInvalidate(ColorUsage* record);
int ColorUsageAdd(ColorUsage* record, DWORD colour);
int ColorUsageMerge(ColorUsage* record, const ColorUsage* other);
// Collects the colours of rows of 1, 4, 8 (through the palette) or 24 bits
// a pixel. `rgbPalette`: entries of three bytes, else one grey byte each.
int ColorUsageScanRows(ColorUsage* record, const uint8_t* rows, uint32_t width, uint32_t height,
                       int bitsPerPixel, bool rgbPalette, const uint8_t* palette, uint32_t paletteCount);

int IsNearGray(int r, int g, int b);
LONG ClassifyRgbRows(const uint8_t* rows, uint32_t width, uint32_t height, int test);
LONG ClassifyPaletteRows(const uint8_t* rows, uint32_t width, uint32_t height, const uint8_t* palette,
                         uint32_t paletteCount, int bitsPerPixel, int test);

// Classifies an image the page draws and collects its colours. Returns 0,
// or -1 when a test was due but the image could not be classified, or
// noting the colour or collecting failed.
int ColorUsageAnalyzeImage(LONG* verdict, ColorUsage* record, PageColourJudge* page, const uint8_t* rows,
                           uint32_t width, uint32_t height, const uint8_t* palette, uint32_t paletteCount,
                           int imageType, int bitsPerPixel);

// The colour correction's check of rows against the remembered verdict.
LONG ColorUsageCheckRows(const LONG* verdictBlock, const uint8_t* rows, uint32_t width, uint32_t height,
                         int imageType, int bitsPerPixel, int mode);

// Pure white pixels stay white, every other pixel becomes black.
void MakeWhiteMaskRow(const uint8_t* source, uint8_t* destination, uint32_t pixelsPerRow, uint32_t rows);
