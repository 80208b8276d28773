// Blts and paths through the drawing layer's own entry (DrawBlt, DrawPath)
// read back with the tree's decoder: black-and-white masks painted with the
// brush, the two passes of a screened stamp, and the page colour the
// drawing calls report to the job. Clips, brushes and translations are the
// engine's own objects; settings are read through kemarodm.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "bitmap/blt-output.h"
#include "colour/colour-correction.h"
#include "controller/job-controller.h"
#include "encoder-fixture.h"
#include "gdi/ddi-objects.h"
#include "paths/path-output.h"

namespace ddi = kemaro::platform::ddi;

namespace {

using namespace encoder_testing;
using Bytes = std::vector<uint8_t>;

// A page of a job at 600 dpi whose settings are read and written through
// kemarodm, as the driver does: the PDEV's DEVMODE and printer data block.
class JobPage : public FileCapture {
 public:
  explicit JobPage(const std::string& name) : FileCapture(name), printerData_(PRINTER_DATA_BLOCK_BYTES, 0) {
    HMODULE self = GetModuleHandleW(nullptr);
    InitModulePaths(self, nullptr);
    loaded_ = LoadDeviceDataModule(self) != FALSE;
    EXPECT_TRUE(loaded_) << "kemarodm did not load";
    pdev()->printerData = printerData_.data();
    DrawingState* state = PdevDrawing(pdev());
    state->resolution = 600;
    state->patternResolution = 600;
    state->patternDevicePixels = TRUE;
    state->prepared = TRUE;
    state->clipKind = kClipNone;
    PxlCache(pdev())->clipState = kClipPage;
    // Inside a sheet of a started job whose header is written.
    pdev()->jobState.jobFlags = JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN | JOB_SHEET_SET_UP;
  }
  ~JobPage() {
    ReleaseDrawingState(pdev());
    if (loaded_) ReleaseDeviceDataModule();
    FreeResourceModule();
  }
  // Writes a number setting in the type kemarodm reports for it.
  void Set(WORD id, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    BYTE slot[8] = {};
    EXPECT_EQ(DeviceDataGetValue(id, PdevDevmode(pdev()), printerData_.data(), &type, &length, slot), DEVICE_DATA_OK)
        << "setting " << id;
    EXPECT_EQ(SetSettingAs(PdevDevmode(pdev()), printerData_.data(), id, type, value), 0) << "setting " << id;
  }
  // A page of automatic colour, its colour not yet known.
  void AutomaticColour() {
    pdev()->jobOptions.automaticColor = 1;
    pdev()->jobOptions.colorMode = 0;
    pdev()->jobState.pageColorMode = 0;
  }

 private:
  std::vector<BYTE> printerData_;
  bool loaded_ = false;
};

// A bitmap of the engine's layout: rows top-down, `delta` apart.
struct Surface {
  Bytes bits;
  SURFOBJ so{};
  Surface(ULONG format, LONG width, LONG height, int bitsPerPixel) {
    const LONG delta = ((width * bitsPerPixel + 31) / 32) * 4;
    bits.assign(static_cast<size_t>(delta) * height, 0);
    so.sizlBitmap = SIZEL{width, height};
    so.iBitmapFormat = format;
    so.pvBits = so.pvScan0 = bits.data();
    so.lDelta = delta;
    so.cjBits = static_cast<ULONG>(bits.size());
    so.iType = STYPE_BITMAP;
    so.fjBitmap = BMF_TOPDOWN;
  }
  BYTE* Row(LONG y) { return bits.data() + static_cast<size_t>(y) * so.lDelta; }
  void Pixel(LONG x, LONG y, BYTE blue, BYTE green, BYTE red) {
    BYTE* p = Row(y) + 3 * x;
    p[0] = blue, p[1] = green, p[2] = red;
  }
};

bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  return found;
}

BOOL Blt(Pdev* pdev, SURFOBJ* source, XLATEOBJ* xlate, RECTL destination, BRUSHOBJ* brush, ROP4 rop4) {
  RECTL sourceRect{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
  POINTL from{0, 0};
  return DrawBlt(pdev, nullptr, source, nullptr, nullptr, xlate, &destination, &sourceRect, &from, nullptr, brush,
                 nullptr, rop4);
}

// ---- Masks -------------------------------------------------------------------------------

struct MaskCase {
  const char* name;
  ULONG format;
  std::vector<ULONG> palette;  // of a palette source (0x00RRGGBB as the translation gives)
  bool greyPixel;              // a 24-bit source with one grey pixel
  ROP4 rop;
  bool solidBrush;
  bool mask;                   // written as a one-bit mask
  const char* maskPalette;
};

class MaskImages : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskImages, BlackAndWhiteSourcesPaintTheBrushThroughAOneBitMask) {
  const MaskCase& c = GetParam();
  JobPage page(std::string("mask-") + c.name + ".pxl");
  const LONG width = 16, height = 2;
  const int bits = c.format == BMF_1BPP ? 1 : c.format == BMF_8BPP ? 8 : 24;
  Surface source(c.format, width, height, bits);
  // Left half of each row is index 1 / white, the right half index 0 / black.
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width / 2; ++x) {
      if (bits == 1) source.Row(y)[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      else if (bits == 8) source.Row(y)[x] = 1;
      else source.Pixel(x, y, 255, 255, 255);
    }
  if (c.greyPixel) source.Pixel(12, 1, 128, 128, 128);
  XLATEOBJ xlate{};
  std::vector<ULONG> table = c.palette;
  if (!table.empty()) {
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = static_cast<ULONG>(table.size());
    xlate.pulXlate = table.data();
  } else {
    xlate.flXlate = XO_TRIVIAL;
  }
  ddi::BrushPtr red = ddi::make_solid_brush(0xFF0000, RGB(255, 0, 0));
  ASSERT_TRUE(Blt(page.pdev(), &source.so, &xlate, RECTL{100, 200, 132, 204}, c.solidBrush ? ddi::get(red) : nullptr,
                  c.rop));
  const Bytes stream = page.Bytes();
  const std::vector<Item> items = Decode(stream);
  const std::vector<std::string> lines = Texts(items);
  EXPECT_TRUE(Has(lines, "SetROP ROP3=" + std::to_string(c.rop & 0xFF))) << ::testing::PrintToString(lines);
  const std::vector<std::string> begins = Starting(lines, "BeginImage");
  ASSERT_EQ(begins.size(), 1u) << ::testing::PrintToString(lines);
  if (!c.mask) {
    // An ordinary image: direct RGB rows, or the source's own palette.
    if (bits == 24)
      EXPECT_NE(begins[0].find("ColorMapping=0"), std::string::npos) << begins[0];
    else
      EXPECT_TRUE(Has(lines, std::string("SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[6]{") +
                                 c.maskPalette + "}"))
          << ::testing::PrintToString(lines);
    if ((c.rop & 0xFF) == 0xCC) EXPECT_FALSE(Has(lines, "SetBrushSource RGBColor")) << "a copy paints no brush";
    return;
  }
  EXPECT_TRUE(Has(lines, "SetBrushSource RGBColor=ubyte_array[3]{255,0,0}")) << "the brush painted through the mask";
  EXPECT_TRUE(Has(lines, std::string("SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[6]{") +
                             c.maskPalette + "}"))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(begins[0], "BeginImage ColorMapping=1 ColorDepth=0 SourceWidth=16 SourceHeight=2 DestinationSize=(32,4)");
  // Rows of 2 bytes padded to 4: a set bit for each white pixel.
  const auto data = std::find_if(items.begin(), items.end(), [](const Item& i) { return i.text.rfind("data", 0) == 0; });
  ASSERT_NE(data, items.end());
  const size_t header = stream[data->offset] == 0xFB ? 2 : 5;
  const Bytes rows(stream.begin() + data->offset + header, stream.begin() + data->offset + data->size);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0], 0xFF);
  EXPECT_EQ(rows[1], 0x00);
  EXPECT_EQ(rows[4], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MaskImages,
    ::testing::Values(
        MaskCase{"OneBitBlackWhite", BMF_1BPP, {0x000000, 0xFFFFFF}, false, 0xB8B8, true, true, "0,0,0,255,255,255"},
        // Entry 0 white, entry 1 black: the palette follows the source's.
        MaskCase{"OneBitWhiteBlack", BMF_1BPP, {0xFFFFFF, 0x000000}, false, 0xE2E2, true, true, "255,255,255,0,0,0"},
        MaskCase{"EightBitBlackWhite", BMF_8BPP, {0x000000, 0xFFFFFF, 0x00FF00}, false, 0xB8B8, true, true,
                 "0,0,0,255,255,255"},
        MaskCase{"TwentyFourBitBlackWhite", BMF_24BPP, {}, false, 0xB8B8, true, true, "0,0,0,255,255,255"},
        MaskCase{"TwentyFourBitWithGrey", BMF_24BPP, {}, true, 0xB8B8, true, false, "0,0,0,255,255,255"},
        MaskCase{"OneBitRedEntry", BMF_1BPP, {0x000000, 0xFF0000}, false, 0xB8B8, true, false, "0,0,0,255,0,0"},
        MaskCase{"SourceCopy", BMF_1BPP, {0x000000, 0xFFFFFF}, false, 0xCCCC, true, false, "0,0,0,255,255,255"},
        MaskCase{"NoBrush", BMF_24BPP, {}, false, 0xB8B8, false, false, "0,0,0,255,255,255"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Screened stamps ------------------------------------------------------------------------

constexpr WORD kStampColour = 301;

TEST(ScreenedStamp, SolidFillsOfAScreenedStampGoThroughTheScreenInTwoPasses) {
  JobPage page("stamp-screen.pxl");
  page.Set(kStampColour, 0x3060C0);  // blue 0x30, green 0x60, red 0xC0
  Pdev* pdev = page.pdev();
  pdev->jobOptions.stampInFront = 1;
  pdev->jobOptions.stampScreened = 1;
  pdev->jobState.stampPass = 1;
  ddi::PathPtr path = ddi::make_path({ddi::polygon_figure({POINTFIX{0, 0}, POINTFIX{1600, 0}, POINTFIX{800, 1600}}, true)});
  ddi::BrushPtr brush = ddi::make_solid_brush(0x00FF00, RGB(0, 255, 0));
  ASSERT_TRUE(DrawPath(pdev, ddi::get(path), nullptr, nullptr, nullptr, nullptr, ddi::get(brush), nullptr, 0x0D0D,
                       FP_ALTERNATEMODE, 2));
  // A blt fill of the stamp takes the same two passes.
  RECTL box{10, 10, 50, 30};
  ASSERT_TRUE(DrawBlt(pdev, nullptr, nullptr, nullptr, nullptr, nullptr, &box, nullptr, nullptr, nullptr,
                      ddi::get(brush), nullptr, 0xF0F0));
  const std::vector<std::string> lines = page.Lines();
  const std::vector<std::string> rops = Starting(lines, "SetROP");
  const std::vector<std::string> patterns = Starting(lines, "BeginRastPattern");
  ASSERT_EQ(std::count(rops.begin(), rops.end(), "SetROP ROP3=160"), 2) << ::testing::PrintToString(lines);
  ASSERT_EQ(std::count(rops.begin(), rops.end(), "SetROP ROP3=250"), 2) << ::testing::PrintToString(lines);
  // First pass black on white; second pass the stamp colour (red first) on
  // black, for the path and again for the fill.
  ASSERT_EQ(patterns.size(), 4u) << ::testing::PrintToString(lines);
  std::vector<std::string> palettes;  // the palette each pattern is downloaded with
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].rfind("BeginRastPattern", 0) == 0 && lines[i - 1].rfind("SetColorSpace", 0) == 0)
      palettes.push_back(lines[i - 1]);
  ASSERT_EQ(palettes.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(palettes[0], "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[6]{0,0,0,255,255,255}");
  EXPECT_EQ(palettes[1], "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[6]{192,96,48,0,0,0}");
  EXPECT_EQ(palettes[2], palettes[0]);
  EXPECT_EQ(palettes[3], palettes[1]);
  EXPECT_NE(patterns[0].find("SourceWidth=8 SourceHeight=8"), std::string::npos) << patterns[0];
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "PaintPath"), 2);
  EXPECT_EQ(Starting(lines, "Rectangle").size(), 2u);
  EXPECT_FALSE(Has(lines, "SetBrushSource RGBColor=ubyte_array[3]{0,255,0}")) << "the brush's own colour is not used";
}

TEST(ScreenedStamp, AStampThatIsNotScreenedKeepsItsColour) {
  JobPage page("stamp-plain.pxl");
  Pdev* pdev = page.pdev();
  pdev->jobOptions.stampInFront = 1;
  pdev->jobState.stampPass = 1;
  ddi::PathPtr path = ddi::make_path({ddi::polygon_figure({POINTFIX{0, 0}, POINTFIX{1600, 0}, POINTFIX{800, 1600}}, true)});
  ddi::BrushPtr brush = ddi::make_solid_brush(0x00FF00, RGB(0, 255, 0));
  ASSERT_TRUE(DrawPath(pdev, ddi::get(path), nullptr, nullptr, nullptr, nullptr, ddi::get(brush), nullptr, 0x0D0D,
                       FP_ALTERNATEMODE, 2));
  const std::vector<std::string> lines = page.Lines();
  EXPECT_TRUE(Has(lines, "SetBrushSource RGBColor=ubyte_array[3]{0,255,0}")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(Has(lines, "BeginRastPattern"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "PaintPath"), 1);
}

// ---- The page's colour -------------------------------------------------------------------------

struct ColourCase {
  const char* name;
  int kind;  // 0 a 24-bit image, 1 a solid fill, 2 a palette image
  BYTE blue, green, red;
  DWORD pageColour;  // the page's colour mode afterwards: 0 not known, 2 colour
};

class PageColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PageColour, WhatTheDrawingCallsPrintDecidesAnAutomaticPage) {
  const ColourCase& c = GetParam();
  JobPage page(std::string("colour-") + c.name + ".pxl");
  page.AutomaticColour();
  Pdev* pdev = page.pdev();
  if (c.kind == 0) {
    Surface image(BMF_24BPP, 8, 4, 24);
    std::fill(image.bits.begin(), image.bits.end(), 255);
    image.Pixel(5, 3, c.blue, c.green, c.red);
    XLATEOBJ trivial{};
    trivial.flXlate = XO_TRIVIAL;
    ASSERT_TRUE(Blt(pdev, &image.so, &trivial, RECTL{0, 0, 8, 4}, nullptr, 0xCCCC));
  } else if (c.kind == 1) {
    ddi::PathPtr path = ddi::make_path({ddi::polygon_figure({POINTFIX{0, 0}, POINTFIX{160, 0}, POINTFIX{80, 160}}, true)});
    ddi::BrushPtr brush = ddi::make_solid_brush(c.red << 16 | c.green << 8 | c.blue, RGB(c.red, c.green, c.blue));
    ASSERT_TRUE(DrawPath(pdev, ddi::get(path), nullptr, nullptr, nullptr, nullptr, ddi::get(brush), nullptr, 0x0D0D,
                         FP_ALTERNATEMODE, 2));
  } else {
    Surface image(BMF_8BPP, 4, 4, 8);
    image.Row(2)[1] = 1;
    ULONG table[2] = {0xFFFFFF, static_cast<ULONG>(c.red) << 16 | c.green << 8 | c.blue};
    XLATEOBJ xlate{};
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = 2;
    xlate.pulXlate = table;
    ASSERT_TRUE(Blt(pdev, &image.so, &xlate, RECTL{0, 0, 4, 4}, nullptr, 0xCCCC));
  }
  EXPECT_EQ(pdev->jobState.pageColorMode, c.pageColour);
  EXPECT_EQ(PdevDrawing(pdev)->colourVerdict, c.pageColour == 2 ? kVerdictColour : kVerdictNearGrey);
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, PageColour,
    ::testing::Values(ColourCase{"GreyImage", 0, 90, 90, 90, 0},
                      // The tolerant test of automatic colour: within 5 levels of grey.
                      ColourCase{"NearGreyImage", 0, 96, 100, 104, 0},
                      ColourCase{"ColourImage", 0, 40, 200, 30, 2},
                      ColourCase{"GreyFill", 1, 128, 128, 128, 0},
                      ColourCase{"RedFill", 1, 0, 0, 255, 2},
                      ColourCase{"GreyPalette", 2, 20, 20, 20, 0},
                      ColourCase{"ColourPalette", 2, 255, 0, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageColour, APageWhoseColourIsKnownIsNotTestedAgain) {
  JobPage page("colour-decided.pxl");
  page.AutomaticColour();
  Pdev* pdev = page.pdev();
  pdev->jobState.pageColorMode = 1;  // decided: mono
  ddi::PathPtr path = ddi::make_path({ddi::polygon_figure({POINTFIX{0, 0}, POINTFIX{160, 0}, POINTFIX{80, 160}}, true)});
  ddi::BrushPtr red = ddi::make_solid_brush(0xFF0000, RGB(255, 0, 0));
  ASSERT_TRUE(DrawPath(pdev, ddi::get(path), nullptr, nullptr, nullptr, nullptr, ddi::get(red), nullptr, 0x0D0D,
                       FP_ALTERNATEMODE, 2));
  EXPECT_EQ(pdev->jobState.pageColorMode, 1u);
  EXPECT_EQ(PdevDrawing(pdev)->colourVerdict, kVerdictNotTested);
}

// ---- The image queue through the blts -------------------------------------------------

TEST(QueuedBlts, ImagesOfAColourEngineSeriesWaitUntilSomethingElseIsDrawn) {
  JobPage page("queued-blts.pxl");
  Pdev* pdev = page.pdev();
  // The colour correction in the middle of an engine series: its images
  // are queued.
  auto* correction = new ColorCorrection{};
  correction->imagePassFlags = kPassEngine;
  pdev->colorCorrection = correction;
  ASSERT_EQ(GetColorCorrectionFlags(pdev), 4);

  Surface first(BMF_24BPP, 12, 6, 24), second(BMF_24BPP, 12, 6, 24);
  for (LONG y = 0; y < 6; ++y)
    for (LONG x = 0; x < 12; ++x) first.Pixel(x, y, 10, 20, 200), second.Pixel(x, y, 200, 20, 10);
  XLATEOBJ trivial{};
  trivial.flXlate = XO_TRIVIAL;
  ddi::ClipPtr bands = ddi::make_clip({RECTL{0, 0, 40, 4}, RECTL{0, 4, 20, 10}});
  RECTL sourceRect{0, 0, 12, 6};
  POINTL from{0, 0};
  RECTL at1{0, 0, 24, 12}, at2{100, 0, 124, 12};
  ASSERT_TRUE(DrawBlt(pdev, nullptr, &first.so, nullptr, ddi::get(bands), &trivial, &at1, &sourceRect, &from, nullptr,
                      nullptr, nullptr, 0xCCCC));
  bands.reset();  // the blt's clip is gone by the time the image is written
  ASSERT_TRUE(DrawBlt(pdev, nullptr, &second.so, nullptr, nullptr, &trivial, &at2, &sourceRect, &from, nullptr,
                      nullptr, nullptr, 0xCCCC));
  // A path ends the series: the images go first, in order.
  ddi::PathPtr path = ddi::make_path({ddi::polygon_figure({POINTFIX{0, 0}, POINTFIX{1600, 0}, POINTFIX{800, 1600}}, true)});
  ddi::BrushPtr brush = ddi::make_solid_brush(0, RGB(0, 0, 0));
  ASSERT_TRUE(DrawPath(pdev, ddi::get(path), nullptr, nullptr, nullptr, nullptr, ddi::get(brush), nullptr, 0x0D0D,
                       FP_ALTERNATEMODE, 2));
  pdev->colorCorrection = nullptr;
  DestroyColorCorrection(&correction);

  const std::vector<std::string> lines = page.Lines();
  const auto at = [&](const std::string& text, size_t from = 0) {
    return std::find(lines.begin() + static_cast<ptrdiff_t>(from), lines.end(), text) - lines.begin();
  };
  const size_t image1 =
      at("BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=12 SourceHeight=6 DestinationSize=(24,12)");
  const size_t image2 = at("BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=12 SourceHeight=6 DestinationSize=(24,12)",
                           image1 + 1);
  const size_t paint = at("PaintPath");
  ASSERT_LT(image2, lines.size()) << ::testing::PrintToString(lines);
  EXPECT_LT(image2, paint) << "both images before the path";
  // The first image's clip path (saved from the CLIPOBJ), then the page
  // clip for the second, which had none.
  EXPECT_LT(at("SetClipReplace ClipRegion=0"), image1) << ::testing::PrintToString(lines);
  EXPECT_LT(at("SetClipToPage", image1), image2);
  EXPECT_LT(at("SetCursor Point=(0,0)"), image1);
  const size_t cursor2 = at("SetCursor Point=(100,0)");
  EXPECT_GT(cursor2, image1);
  EXPECT_LT(cursor2, image2);
}

TEST(QueuedBlts, ImagesStillQueuedWhenTheJobEndsAreDropped) {
  JobPage page("queued-dropped.pxl");
  Pdev* pdev = page.pdev();
  auto* correction = new ColorCorrection{};
  correction->imagePassFlags = kPassEngine;
  pdev->colorCorrection = correction;
  Surface image(BMF_24BPP, 12, 6, 24);
  XLATEOBJ trivial{};
  trivial.flXlate = XO_TRIVIAL;
  RECTL sourceRect{0, 0, 12, 6}, at{0, 0, 12, 6};
  POINTL from{0, 0};
  ASSERT_TRUE(DrawBlt(pdev, nullptr, &image.so, nullptr, nullptr, &trivial, &at, &sourceRect, &from, nullptr, nullptr,
                      nullptr, 0xCCCC));
  // The job is aborted; the next one starts with an empty queue.
  DestroyImageWorkContext(pdev);
  EXPECT_EQ(FlushPendingImages(pdev, 1), 0);
  pdev->colorCorrection = nullptr;
  DestroyColorCorrection(&correction);
  const std::vector<std::string> lines = page.Lines();
  EXPECT_FALSE(Has(lines, "BeginImage")) << ::testing::PrintToString(lines);
}

}  // namespace

