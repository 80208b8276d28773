// Colour usage detection: the grey tests, the classifiers of direct and
// palette rows, the collection of a page's colours and the analysis the
// image output asks for.
#include <gtest/gtest.h>

#include <vector>

#include "colour-usage/colour-usage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A pixel or palette entry as the renderer holds it: blue, green, red.
void Put(Bytes& rows, uint8_t r, uint8_t g, uint8_t b) {
  // The arguments come as red, green, blue but are stored in reverse: Put(rows, 255, 0, 0) appends
  // 0, 0, 255.
  rows.push_back(b);
  rows.push_back(g);
  rows.push_back(r);
}

// The components are plain ints in red, green, blue order, unlike the stored rows.
struct NearGreyCase {
  int r, g, b, expected;
};

// What counts is each component's distance from the mean, not the spread between components: 100,
// 104, 96 spans 8 and still passes a tolerance of 5. Cases just inside and just outside a limit
// stand together, such as 4 and 5.33 in band 0.
TEST(NearGrey, TolerancesByBrightnessBand) {
  const NearGreyCase cases[] = {
      {100, 104, 96, 1},   // mean 100, band 1, tolerance 5
      {250, 255, 252, 0},  // mean 252.33, band 3, tolerance 2
      {7, 7, 7, 1},        // equal components
      {250, 252, 251, 1},  // within 2 of the brightest band's mean
      {10, 18, 10, 0},     // 5.33 above the mean of 12.67 in band 0
      {10, 16, 10, 1},     // 4 above the mean of 12
      {191, 196, 191, 0},  // mean 192.67 is band 3 (tolerance 2): 196 is 3.33 above it
      {60, 65, 60, 1},     // mean 61.67, band 0: within 5
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNearGray(c.r, c.g, c.b), c.expected) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(ClassifyRows, DirectRowsAreReadBlueGreenRed) {
  Bytes grey, colour, nearGrey;
  Put(grey, 10, 10, 10);
  Put(grey, 200, 200, 200);
  Put(colour, 10, 10, 10);
  Put(colour, 255, 0, 0);
  Put(nearGrey, 100, 104, 96);
  // The arguments after the rows are width and height, so this is one row of two pixels.
  EXPECT_EQ(ClassifyRgbRows(grey.data(), 2, 1, kTestExact), kVerdictGrey);
  EXPECT_EQ(ClassifyRgbRows(colour.data(), 2, 1, kTestExact), kVerdictColour);
  // One and the same pixel is colour to the exact test and near grey to the tolerant one, so a
  // verdict has meaning only together with the test that gave it.
  EXPECT_EQ(ClassifyRgbRows(nearGrey.data(), 1, 1, kTestExact), kVerdictColour);
  EXPECT_EQ(ClassifyRgbRows(nearGrey.data(), 1, 1, kTestTolerant), kVerdictNearGrey);
  // An empty image has no pixel to prove colour, so it gets the greyest verdict of the chosen
  // test, and the null pointer is accepted.
  EXPECT_EQ(ClassifyRgbRows(nullptr, 0, 0, kTestExact), kVerdictGrey);
  EXPECT_EQ(ClassifyRgbRows(nullptr, 0, 0, kTestTolerant), kVerdictNearGrey);
  // A test number that is neither exact nor tolerant yields no verdict, even for rows that are
  // plainly grey.
  EXPECT_EQ(ClassifyRgbRows(grey.data(), 2, 1, 7), kVerdictNotTested);
}

// The arguments run pixels, width, height, palette, number of entries, bits per pixel, test. The
// palette is judged first, and pixels matter only if it holds a colour, since an unused colour
// entry must not make the image a colour one.
TEST(ClassifyRows, PaletteImagesLookAtPixelsOnlyWhenThePaletteHasColour) {
  Bytes blackWhite;
  Put(blackWhite, 0, 0, 0);
  Put(blackWhite, 255, 255, 255);
  // A black-and-white palette is grey without reading a pixel (none given).
  EXPECT_EQ(ClassifyPaletteRows(nullptr, 8, 8, blackWhite.data(), 2, 1, kTestExact), kVerdictGrey);

  Bytes mixed;
  Put(mixed, 0, 0, 0);
  Put(mixed, 255, 255, 255);
  Put(mixed, 0, 0, 255);  // blue, entry 2
  Put(mixed, 9, 9, 9);
  // 4-bit rows, high nibble first: pixels 0 1 3 1 use no colour entry.
  const Bytes greyPixels = {0x01, 0x31};
  EXPECT_EQ(ClassifyPaletteRows(greyPixels.data(), 4, 1, mixed.data(), 4, 4, kTestExact), kVerdictGrey);
  // The low nibble of the second byte is now 2, so the last of the four pixels uses the blue
  // entry.
  const Bytes bluePixel = {0x01, 0x32};
  EXPECT_EQ(ClassifyPaletteRows(bluePixel.data(), 4, 1, mixed.data(), 4, 4, kTestExact), kVerdictColour);
  // 1-bit rows use the most significant bit first.
  Bytes oneBit;
  Put(oneBit, 0, 0, 0);
  Put(oneBit, 255, 0, 0);
  const Bytes firstPixelSet = {0x80};
  const Bytes lastPixelSet = {0x01};
  // With a width of 7, the set bit is the eighth and counts as padding; reading it would pick the
  // red entry and turn the verdict to colour.
  EXPECT_EQ(ClassifyPaletteRows(firstPixelSet.data(), 1, 1, oneBit.data(), 2, 1, kTestExact), kVerdictColour);
  EXPECT_EQ(ClassifyPaletteRows(lastPixelSet.data(), 7, 1, oneBit.data(), 2, 1, kTestExact), kVerdictGrey)
      << "the bit past the width is not a pixel";
  // Two bits per pixel is a depth the classifier does not handle, so it reports that nothing was
  // tested.
  EXPECT_EQ(ClassifyPaletteRows(firstPixelSet.data(), 1, 1, oneBit.data(), 2, 2, kTestExact), kVerdictNotTested);
}

// Entry 0 is blue on purpose: it forces the pixels to be read, and it would show up as colour if
// index 200 fell back to the first entry instead of black.
TEST(ClassifyRows, IndicesBeyondThePaletteReadAsBlack) {
  Bytes small;
  Put(small, 0, 0, 255);
  Put(small, 0, 0, 0);
  const Bytes pixels = {1, 200};  // 200 lies beyond the two entries
  EXPECT_EQ(ClassifyPaletteRows(pixels.data(), 2, 1, small.data(), 2, 8, kTestExact), kVerdictGrey);
}

// Reset takes the collecting switch, the maximum and whether white counts. A maximum of 16 is
// refused, while the tests below use 15.
TEST(ColourUsageRecord, CollectsDistinctColoursUpToItsMaximum) {
  ColorUsage usage;
  EXPECT_EQ(ColorUsageReset(&usage, 1, 16, 0), -1);
  EXPECT_EQ(ColorUsageReset(nullptr, 1, 3, 0), -1);
  ASSERT_EQ(ColorUsageReset(&usage, 1, 3, 0), 0);
  // Unused slots hold white, so the count, not the slot values, tells how many colours were
  // collected.
  for (LONG c : usage.colours) EXPECT_EQ(c, 0xFFFFFF);
  EXPECT_EQ(ColorUsageAdd(&usage, 0xFFFFFF), 0);
  EXPECT_EQ(usage.count, 0) << "pure white is not collected";
  // Four additions give three colours, because the repeated 0x112233 is found and not stored
  // again.
  for (DWORD c : {0x112233u, 0x445566u, 0x112233u, 0x778899u}) EXPECT_EQ(ColorUsageAdd(&usage, c), 0);
  EXPECT_EQ(usage.count, 3);
  EXPECT_TRUE(usage.valid);
  EXPECT_EQ(usage.colours[2], 0x778899);
  // Passing the maximum still returns 0, so a caller has to look at valid to learn that the list
  // is incomplete.
  EXPECT_EQ(ColorUsageAdd(&usage, 0x000001), 0);
  EXPECT_FALSE(usage.valid) << "a fourth colour passes the maximum";

  // A reset clears the count as well as the overflow, so the record can be used again.
  ASSERT_EQ(ColorUsageReset(&usage, 1, 3, 1), 0);
  EXPECT_EQ(ColorUsageAdd(&usage, 0xFFFFFF), 0);
  EXPECT_EQ(usage.count, 1) << "white counts";
  // Add checks this field itself and refuses a value other than 0 or 1.
  usage.whiteCounts = 2;
  EXPECT_EQ(ColorUsageAdd(&usage, 0x10), -1);

  ASSERT_EQ(ColorUsageReset(&usage, 0, 3, 0), 0);
  EXPECT_EQ(ColorUsageAdd(&usage, 0x10), 0);
  EXPECT_EQ(usage.count, 0) << "nothing is collected while collection is off";
}

TEST(ColourUsageRecord, MergeAndTheScanOfEachDepth) {
  ColorUsage page, sheet;
  ASSERT_EQ(ColorUsageReset(&page, 1, 15, 0), 0);
  ASSERT_EQ(ColorUsageReset(&sheet, 1, 15, 0), 0);
  Bytes rgb;
  Put(rgb, 1, 2, 3);
  Put(rgb, 4, 5, 6);
  // Direct pixels are stored as 0xRRGGBB although the row holds blue first: red 1, green 2, blue 3
  // becomes 0x010203.
  ASSERT_EQ(ColorUsageScanRows(&page, rgb.data(), 2, 1, 24, true, nullptr, 0), 0);
  ASSERT_EQ(page.count, 2);
  EXPECT_EQ(page.colours[0], 0x010203);
  EXPECT_EQ(page.colours[1], 0x040506);

  // With the colour flag false the palette has one byte per entry, and each level is spread over
  // all three components: 0x20 becomes 0x202020.
  const Bytes greyPalette = {0x20, 0x80};
  // Colours are kept in the order first met: pixel 0 brings in entry 0, pixel 1 entry 1, and the
  // remaining pixels repeat entry 0.
  const Bytes bits = {0x40};  // pixels 0 1 0 0 ...
  ASSERT_EQ(ColorUsageScanRows(&page, bits.data(), 8, 1, 1, false, greyPalette.data(), 2), 0);
  EXPECT_EQ(page.count, 4);
  EXPECT_EQ(page.colours[2], 0x202020);
  EXPECT_EQ(page.colours[3], 0x808080);
  EXPECT_EQ(ColorUsageScanRows(&page, bits.data(), 1, 1, 16, true, greyPalette.data(), 2), -1);

  ASSERT_EQ(ColorUsageMerge(&sheet, &page), 0);
  EXPECT_EQ(sheet.count, 4);
  // Merging an invalid page succeeds, but the invalid state carries over to the sheet.
  ColorUsageInvalidate(&page);
  ASSERT_EQ(ColorUsageMerge(&sheet, &page), 0);
  EXPECT_FALSE(sheet.valid) << "a page with unknown colours leaves the sheet's list incomplete";
}

// Lets a test set the page's answers by hand and counts the marks, so that it can tell whether the
// analysis declared the page a colour page.
class FakePage : public PageColourJudge {
 public:
  bool decided = false, exact = false;
  int marks = 0;
  bool IsPageColorDecided() override { return decided; }
  bool IsPageColorOpenWithoutDetection() override { return exact; }
  int MarkPageColor() override {
    ++marks;
    return 0;
  }
};

TEST(ColourUsageAnalysis, MarksColourPagesAndRefusesWhatItCannotTest) {
  ColorUsage usage;
  ASSERT_EQ(ColorUsageReset(&usage, 1, 15, 0), 0);
  FakePage page;
  LONG verdict = 0;
  Bytes nearGrey;
  Put(nearGrey, 100, 104, 96);
  ASSERT_EQ(ColorUsageAnalyzeImage(&verdict, &usage, &page, nearGrey.data(), 1, 1, nullptr, 0, 4, 24), 0);
  EXPECT_EQ(verdict, kVerdictNearGrey) << "automatic detection tolerates near greys";
  EXPECT_EQ(page.marks, 0);
  EXPECT_EQ(usage.count, 1);

  page.exact = true;
  // Nothing but the page's answer has changed, yet the same pixel now goes through the exact test,
  // comes out as colour and marks the page.
  ASSERT_EQ(ColorUsageAnalyzeImage(&verdict, &usage, &page, nearGrey.data(), 1, 1, nullptr, 0, 4, 24), 0);
  EXPECT_EQ(verdict, kVerdictColour);
  EXPECT_EQ(page.marks, 1);

  // A 16- or 32-bit image is not tested, and the analysis says so.
  EXPECT_EQ(ColorUsageAnalyzeImage(&verdict, &usage, &page, nearGrey.data(), 1, 1, nullptr, 0, 4, 32), -1);
  // The verdict is overwritten on refusal, so the colour verdict of the call before does not
  // linger.
  EXPECT_EQ(verdict, kVerdictNotTested);

  // With the page's colour decided nothing is tested, but colours are still
  // collected.
  page.decided = true;
  Bytes red;
  Put(red, 255, 0, 0);
  ASSERT_EQ(ColorUsageAnalyzeImage(&verdict, &usage, &page, red.data(), 1, 1, nullptr, 0, 4, 24), 0);
  EXPECT_EQ(verdict, kVerdictNotTested);
  // A newly met colour goes to the end of the list, so the last used slot shows that red was
  // collected.
  EXPECT_EQ(usage.colours[usage.count - 1], 0xFF0000);
  // The verdict pointer is required even when the page is decided and nothing would be tested.
  EXPECT_EQ(ColorUsageAnalyzeImage(nullptr, &usage, &page, red.data(), 1, 1, nullptr, 0, 4, 24), -1);
}

TEST(ColourUsageAnalysis, CheckRowsAndTheWhiteMask) {
  Bytes rows;
  Put(rows, 255, 255, 255);
  // One step short of white in blue, which is enough to be colour to an exact test and not white
  // to the mask.
  Put(rows, 255, 255, 254);
  LONG remembered = kVerdictColour;
  EXPECT_EQ(ColorUsageCheckRows(&remembered, rows.data(), 2, 1, 4, 24, 1), kVerdictColour);
  EXPECT_EQ(ColorUsageCheckRows(&remembered, rows.data(), 2, 1, 4, 24, 0), kVerdictColour);
  // With these arguments the answer follows the remembered verdict, not the rows: grey comes back
  // although the second pixel is not grey, and a remembered 0 gives -1.
  remembered = kVerdictGrey;
  EXPECT_EQ(ColorUsageCheckRows(&remembered, rows.data(), 2, 1, 11, 8, 0), kVerdictGrey);
  remembered = 0;
  EXPECT_EQ(ColorUsageCheckRows(&remembered, rows.data(), 2, 1, 11, 8, 0), -1);

  // The mask has three bytes a pixel like the row, all 255 for pure white and all 0 otherwise, so
  // it must be as long as the row.
  Bytes mask(rows.size());
  MakeWhiteMaskRow(rows.data(), mask.data(), 2, 1);
  EXPECT_EQ(mask, (Bytes{255, 255, 255, 0, 0, 0}));
}

}  // namespace
