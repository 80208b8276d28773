// Pages printed through a printer DC of the sample colour printer with the
// colour settings changed: the PCL XL colours and image rows of the job,
// decoded with the tree's decoder, are the ones the correction's steps
// compute for the drawn colours.
#include "../../job/tests/render-fixture.h"

#include <pxl-decoder.h>

#include <cstdio>
#include <regex>

#include <kemaro/drvcore/color-adjust.h>

#include "colour/colour-engine.h"

using namespace render_testing;

namespace {

// Prints one page holding a filled rectangle and a scattered-value picture, then checks what the
// printer would receive. PrintPage sets up the devmode, draws through a real printer DC into a
// file and decodes that file into text lines and raw bytes. FillLine finds the rectangle's brush
// in those lines, while ImageOf combines lines and bytes to recover the image rows. The tests run
// the same starting colours through the driver's own table and matrix functions, or through a
// written-out formula, and compare the results. Rows and test colours are held as blue, green,
// red, but the job carries red, green, blue.
constexpr WORD kColourMode = 270, kTargets = 273, kGraphicsBrightness = 276, kImageBrightness = 277,
               kMatching = 286, kTemperature = 287, kGamma = 288, kColourSettingsOn = 293, kBlack = 454,
               kSeparate = 1314, kGraphicsGrey = 1327;

// One devmode entry to change. The type must go with the id, since both are handed on to
// DriverDevmode::Set together with the value.
struct Setting {
  WORD id;
  WORD type;
  int value;
};

// The image drawn: 64 x 24 pixels (blue, green, red) of scattered values,
// which no row coding shrinks, so the rows travel as they are; drawn 20
// times larger.
constexpr LONG kImageWidth = 64, kImageHeight = 24, kImageScale = 20;
// The values depend on the index alone, so a test can call this again and get the very bytes that
// were drawn. Byte 0 is 0 and byte 1 is 2654435761 >> 13 = 324027, which the cast cuts to 187. A
// row is 64 * 3 = 192 bytes, a multiple of four, so the DIB needs no row padding.
std::vector<BYTE> ImagePixels() {
  std::vector<BYTE> pixels(kImageWidth * kImageHeight * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<BYTE>((i * 2654435761u) >> 13);
  return pixels;
}

// The brush colour drawn (COLORREF red 200, green 60, blue 30).
constexpr COLORREF kFill = RGB(200, 60, 30);

// The lines have the decoder's leading offsets removed but keep its order and count, so index i
// here is also index i in a fresh decode of the bytes. ImageOf depends on that.
struct PrintedPage {
  std::vector<std::string> lines;
  std::vector<uint8_t> bytes;
};

// Returns an empty page when no DC can be created; FillLine then gives an empty string and the
// caller's comparisons fail. The name given as keepName matters only when KEMARO_KEEP_JOBS is set.
PrintedPage PrintPage(const SamplePrinter& printer, const std::vector<Setting>& settings, const char* keepName,
                      COLORREF fillColour = kFill) {
  DriverDevmode devmode(printer);
  devmode.Set(kColourSettingsOn, SETTING_TYPE_WORD, 2);
  // Zeroes the whole range first, including both brightness settings (276 and 277), so that a test
  // starts from neutral values. The caller's settings must come after this loop, or a brightness
  // of 40 would be reset to 0.
  for (WORD id = 274; id <= 285; ++id) devmode.Set(id, SETTING_TYPE_SHORT, 0);
  for (const Setting& s : settings) devmode.Set(s.id, s.type, s.value);
  // Each call writes to this same path, so the bytes have to be read into the page before the next
  // print.
  const fs::path out = kemaro::testing::test_root() / "colour.pxl";
  HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode.dm());
  EXPECT_NE(dc, nullptr);
  if (!dc) return {};
  const std::u16string output = Wide(out.string());
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Colours";
  doc.lpszOutput = output.c_str();
  EXPECT_GT(StartDocW(dc, &doc), 0);
  EXPECT_GT(StartPage(dc), 0);
  HBRUSH brush = CreateSolidBrush(fillColour);
  HGDIOBJ old = SelectObject(dc, brush);
  // Without a pen the rectangle has no outline, which leaves its fill as the brush to look for.
  SelectObject(dc, GetStockObject(NULL_PEN));
  EXPECT_TRUE(Rectangle(dc, 100, 100, 1200, 800));
  // The brush must be out of the DC before it is deleted, because GDI objects must not be deleted
  // while selected.
  SelectObject(dc, old);
  DeleteObject(brush);
  // A 24-bit top-down picture, one device pixel per image pixel.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kImageWidth;
  // A negative height makes the first row in memory the top row, so the sent rows can be compared
  // with ImagePixels in the same order.
  info.bmiHeader.biHeight = -kImageHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const std::vector<BYTE> pixels = ImagePixels();
  // The 64 x 24 source covers 1280 x 480 device units, yet the tests expect the job to carry the
  // 64 x 24 source pixels, leaving the enlargement to the printer.
  EXPECT_GT(StretchDIBits(dc, 300, 1000, kImageWidth * kImageScale, kImageHeight * kImageScale, 0, 0, kImageWidth,
                          kImageHeight, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  PrintedPage page;
  std::ifstream in(out, std::ios::binary);
  page.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Kept for an interpreter when asked.
  if (const char* keep = std::getenv("KEMARO_KEEP_JOBS"))
    fs::copy_file(out, fs::path(keep) / (std::string(keepName) + ".pxl"), fs::copy_options::overwrite_existing);
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(page.bytes);
  EXPECT_TRUE(result.ok) << result.error;
  // Cuts the offset, the text up to the first space. A line without a space stays whole, since
  // npos + 1 wraps to 0.
  for (const std::string& line : result.lines) page.lines.push_back(line.substr(line.find(' ') + 1));
  return page;
}

// Used as the failure message, so that a mismatch shows the whole decoded job.
std::string Join(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// The brush line of the rectangle (the first brush source after the page
// started).
std::string FillLine(const PrintedPage& page) {
  // Brushes set before BeginPage belong to the job's setup and are passed over, as are null
  // brushes, which paint nothing.
  bool inPage = false;
  for (const std::string& line : page.lines) {
    if (line.rfind("BeginPage", 0) == 0) inPage = true;
    if (inPage && line.rfind("SetBrushSource", 0) == 0 && line.find("NullBrush") == std::string::npos) return line;
  }
  // No expected line is empty, so a page without a brush fails the comparison.
  return "";
}

// The image's colour space and its data (uncompressed or run-length coded
// rows), as the printer receives them.
struct SentImage {
  std::string colourSpace;
  std::vector<uint8_t> data;
  std::string readImage;
};

// Decodes the bytes a second time because the page's lines no longer have their offsets. If a job
// holds several images, the last one is returned.
SentImage ImageOf(const PrintedPage& page) {
  SentImage image;
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(page.bytes);
  for (size_t i = 0; i < page.lines.size(); ++i) {
    if (page.lines[i].rfind("BeginImage", 0) != 0) continue;
    // Searches backwards for the colour space in force at the image. The test before the decrement
    // ends the loop after index 0 without wrapping the unsigned counter.
    for (size_t back = i; back-- > 0;)
      if (page.lines[back].rfind("SetColorSpace", 0) == 0) {
        image.colourSpace = page.lines[back];
        break;
      }
    // Relies on ReadImage following BeginImage directly and its data following that; at() throws
    // if the job ends too early.
    image.readImage = page.lines.at(i + 1);
    // The data item's offset and the next item's give its bytes.
    const size_t at = std::strtoul(result.lines.at(i + 2).c_str(), nullptr, 10);
    const size_t next = std::strtoul(result.lines.at(i + 3).c_str(), nullptr, 10);
    // Embedded data starts with a tag and a length: 0xFB has a one-byte length, the other form a
    // four-byte one. The 4608 bytes of colour rows need the long form, so data at offset 1000
    // would start at 1005 and end at 5613.
    const size_t header = page.bytes[at] == 0xFB ? 2 : 5;
    image.data.assign(page.bytes.begin() + at + header, page.bytes.begin() + next);
  }
  return image;
}

// Turns the renderer's byte order into the job's: {30, 60, 200} gives "{200,60,30}".
std::string RgbLine(const BYTE bgr[3]) {
  return "SetBrushSource RGBColor=ubyte_array[3]{" + std::to_string(bgr[2]) + "," + std::to_string(bgr[1]) + "," +
         std::to_string(bgr[0]) + "}";
}

// Members are built in declaration order, so settings_ exists before the printer is created and
// outlives it.
class ColourPage : public ::testing::Test {
 protected:
  SettingsAccess settings_;
  SamplePrinter printer_{kColorModel};
};

TEST_F(ColourPage, WithoutColourSettingsColoursAndRowsGoOutAsDrawn) {
  const PrintedPage page = PrintPage(printer_, {{kColourMode, SETTING_TYPE_WORD, 2}}, "colour-plain");
  const BYTE fill[3] = {30, 60, 200};
  EXPECT_EQ(FillLine(page), RgbLine(fill)) << Join(page.lines);
  const SentImage image = ImageOf(page);
  EXPECT_EQ(image.colourSpace, "SetColorSpace ColorSpace=2");
  // CompressMode=0 and a block of all 24 rows are preconditions for comparing the data byte by
  // byte with the pixels.
  ASSERT_EQ(image.readImage, "ReadImage StartLine=0 BlockHeight=24 CompressMode=0") << Join(page.lines);
  const std::vector<BYTE> pixels = ImagePixels();
  ASSERT_EQ(image.data.size(), pixels.size());
  for (size_t p = 0; p < pixels.size(); p += 3) {
    EXPECT_EQ(image.data[p], pixels[p + 2]);
    EXPECT_EQ(image.data[p + 2], pixels[p]);
  }
}

TEST_F(ColourPage, ATemperatureTableChangesTheFillAndTheImageRowsAsComputed) {
  const PrintedPage page = PrintPage(printer_,
                                     {{kColourMode, SETTING_TYPE_WORD, 2},
                                      {kMatching, SETTING_TYPE_WORD, 1},
                                      {kTemperature, SETTING_TYPE_WORD, 2},
                                      {kGamma, SETTING_TYPE_WORD, 1},
                                      {kSeparate, SETTING_TYPE_LONG, 1},
                                      {kTargets, SETTING_TYPE_DWORD, 4},
                                      {kImageBrightness, SETTING_TYPE_SHORT, 40}},
                                     "colour-9300");
  ColorTable table;
  ASSERT_EQ(BuildTemperatureTable(&table, 9300, 14), 0);
  BYTE fill[3] = {30, 60, 200};
  // The fill is expected to go through the table alone; the brightness of 40 is set for images and
  // must not reach it.
  ApplyColorTable(&table, fill, fill, 1);
  EXPECT_EQ(FillLine(page), RgbLine(fill)) << Join(page.lines);
  // The image: the table, then the image brightness.
  std::vector<BYTE> expected = ImagePixels();
  // The count is in pixels, 64 * 24 = 1536, not in bytes. The table is applied in place, so the
  // matrix below works on its results, and that order is part of what is checked.
  ApplyColorTable(&table, expected.data(), expected.data(), kImageWidth * kImageHeight);
  ColorAdjustMatrix matrix;
  ASSERT_EQ(BuildColorAdjustMatrix(&matrix, 40, 0, 0), 0);
  ApplyColorAdjust(&matrix, expected.data(), expected.data(), kImageWidth * kImageHeight);
  const SentImage image = ImageOf(page);
  EXPECT_EQ(image.colourSpace, "SetColorSpace ColorSpace=2");
  ASSERT_EQ(image.data.size(), expected.size());
  for (size_t p = 0; p < expected.size(); p += 3) {
    EXPECT_EQ(image.data[p], expected[p + 2]) << p;
    EXPECT_EQ(image.data[p + 1], expected[p + 1]) << p;
    EXPECT_EQ(image.data[p + 2], expected[p]) << p;
  }
}

TEST_F(ColourPage, GreyModeSendsGreyImageRowsAndBlackPrintingBlackFills) {
  const PrintedPage page = PrintPage(printer_,
                                     {{kColourMode, SETTING_TYPE_WORD, 1}, {kBlack, SETTING_TYPE_BYTE, 2}},
                                     "colour-grey");
  // The drawn fill is not black itself (200, 60, 30), so this shows the setting turning a coloured
  // fill into black.
  EXPECT_EQ(FillLine(page), "SetBrushSource RGBColor=ubyte_array[3]{0,0,0}") << Join(page.lines);
  const SentImage image = ImageOf(page);
  EXPECT_EQ(image.colourSpace, "SetColorSpace ColorSpace=1");
  const std::vector<BYTE> pixels = ImagePixels();
  // One byte a pixel: (151 g + 28 b + 77 r) >> 8.
  EXPECT_EQ(image.readImage, "ReadImage StartLine=0 BlockHeight=24 CompressMode=0");
  // Grey rows take one byte a pixel, 1536 in all, a third of the colour data. Stopping here on a
  // mismatch keeps the loop from reading past the end.
  ASSERT_EQ(image.data.size(), static_cast<size_t>(kImageHeight * kImageWidth)) << image.readImage;
  for (LONG y = 0; y < kImageHeight; ++y)
    for (LONG x = 0; x < kImageWidth; ++x) {
      const BYTE* p = &pixels[3 * (y * kImageWidth + x)];
      // The weights add up to 256, so white stays 255 and no result overflows a byte. Red 200,
      // green 60, blue 30 would give (9060 + 840 + 15400) >> 8 = 98.
      EXPECT_EQ(image.data[y * kImageWidth + x], (p[1] * 151 + p[0] * 28 + p[2] * 77) >> 8) << x << "," << y;
    }
}

TEST_F(ColourPage, GreyGraphicsAreGreyLevelsWithTheirToneAndColoursGetTheirMatrix) {
  const std::vector<Setting> settings = {{kColourMode, SETTING_TYPE_WORD, 2},
                                         {kGraphicsGrey, SETTING_TYPE_LONG, 1},
                                         {kSeparate, SETTING_TYPE_LONG, 1},
                                         {kTargets, SETTING_TYPE_DWORD, 2},
                                         {kGraphicsBrightness, SETTING_TYPE_SHORT, 40}};
  // A grey fill: a grey level through the tone pair of brightness 40
  // (factor 1, offset 20): 20 + 90 * 257 / 256 = 110.
  PrintedPage page = PrintPage(printer_, settings, "colour-tone-grey", RGB(90, 90, 90));
  // The equal components make the brush a GrayLevel instead of an RGBColor, so the matrix for
  // colours plays no part here.
  EXPECT_EQ(FillLine(page), "SetBrushSource GrayLevel=110") << Join(page.lines);
  // A colour fill keeps RGB and gets the graphics matrix instead.
  page = PrintPage(printer_, settings, "colour-tone-colour");
  ColorAdjustMatrix matrix;
  ASSERT_EQ(BuildColorAdjustMatrix(&matrix, 40, 0, 0), 0);
  BYTE fill[3] = {30, 60, 200};
  ApplyColorAdjust(&matrix, fill, fill, 1);
  // Same settings as the grey page, so the fill colour alone decides which of the two paths is
  // taken.
  EXPECT_EQ(FillLine(page), RgbLine(fill)) << Join(page.lines);
}

}  // namespace
