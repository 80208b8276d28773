// The document preview as a user sees it: the layers for chosen settings
// drawn from the generated bitmaps into a real 32-bit device context, then
// read back from the pixels (where the sheet and its pages are, the numbers
// printed on the pages and in the summary icons, binding bars, colour); the
// rows the settings choose; the state read from a real DEVMODE; the printer
// picture of both sample models with and without installed options; and
// the preview in the sample printer's sheet.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/prsht.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document-preview.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-utilities.h"
#include "preview-tables.h"
#include "printer-picture.h"
#include "summaries.h"
#include "tray-tooltips.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "page-test-support.h"
#include "ui-test-support.h"

using namespace ui_testing;
using page_testing::InstallModelPrinter;
using page_testing::ScreenshotIfAsked;
using page_testing::ShowPage;
namespace kp = kemaro::platform;

namespace {

// Size in pixels of the preview: Draw makes its surface this large, Shown crops or pads a control
// to it, and the row test requires that a loaded bitmap placed at its row's position ends within
// it. kSheetArea is derived from it too.
constexpr int kWidth = 180, kHeight = 130;

// ---- reading a picture ------------------------------------------------------------

struct Rgb {
  int r, g, b;
  // Colours match exactly, with no tolerance. A bitmap that is stretched or dithered on its way to
  // the screen would therefore no longer be recognised by the readers below.
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// The paper of a page (248) is slightly darker than the white of the sheet (255). That difference
// is what lets ReadPages tell pages from the sheet's margin, while SheetBox accepts both.
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kPaper{248, 248, 248}, kBlue{30, 70, 200},
    kNavy{20, 30, 120}, kTeal{0, 128, 128}, kPatternGrey{160, 160, 160};

// Pixels are stored row by row from the top left, so pixel (x, y) is at y * w + x. At does not
// check its arguments: callers keep their areas inside the image.
struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Rgb At(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
  bool Pattern(int x, int y) const { return At(x, y) == kTeal || At(x, y) == kPatternGrey; }
};

// The rows are pushed in the order in which At indexes them, so swapping the two loops would
// transpose the picture. The bitmap must still be selected into the device context when this runs.
Image Capture(HDC dc, int w, int h) {
  Image image;
  image.w = w;
  image.h = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      image.px.push_back(Rgb{GetRValue(c), GetGValue(c), GetBValue(c)});
    }
  return image;
}

// A rectangle whose corners are both inclusive, so one pixel has width 1. It starts inside out,
// with huge minima and maxima of -1, so that the first Add sets all four sides. Until then W and H
// give meaningless negative sizes, which is why callers test Empty first.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool Empty() const { return x1 < 0; }
  int W() const { return x1 - x0 + 1; }
  int H() const { return y1 - y0 + 1; }
  void Add(int x, int y) { x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y); }
};

// The smallest box around the pixels of the area that satisfy the predicate. It is Empty when none
// do, and also when the area itself is empty, because the loops then do not run. The area is not
// clipped to the image.
template <class P>
Box Bounds(const Image& image, Box area, P pred) {
  Box box;
  for (int y = area.y0; y <= area.y1; ++y)
    for (int x = area.x0; x <= area.x1; ++x)
      if (pred(image.At(x, y))) box.Add(x, y);
  return box;
}

// Counts by adding the predicate's bool as 0 or 1. Both ends of the area are included, so a Box
// with x0 equal to x1 counts a single column, as the poster test does.
template <class P>
int Count(const Image& image, Box area, P pred) {
  int n = 0;
  for (int y = area.y0; y <= area.y1; ++y)
    for (int x = area.x0; x <= area.x1; ++x) n += pred(image.At(x, y));
  return n;
}

// The sheet side of the preview (right of the summary icons).
constexpr Box kSheetArea{72, 0, kWidth - 1, kHeight - 1};

// The 3 x 5 digits the preview prints, as a user reads them.
const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                 "101101111001001", "111100111001111", "111100111101111", "111001010010010",
                                 "111101111101111", "111101111001111"};

// Reads the digits of one line of text of colour `ink` inside `area`; a
// text upside down reads with a leading "^". "?" when nothing reads.
std::string Read(const Image& image, Box area, Rgb ink, int turnedHint = -1) {
  // The bounds must hold nothing but the text: one stray pixel of the ink colour stretches the box
  // and spoils the sizes worked out from it. Each pattern in kDigits touches all four sides of its
  // 3 x 5 cell, so the box covers whole cells whatever the digits are.
  const Box text = Bounds(image, area, [&](Rgb c) { return c == ink; });
  if (text.Empty() || text.H() % 5) return "?";
  // A digit is five cells high, so the height gives the size of a cell: text 10 pixels high has
  // cells of 2 x 2 pixels.
  const int s = text.H() / 5;
  // A digit takes three columns and a blank one follows it, except after the last digit. Adding
  // that missing gap makes the width a multiple of 4 * s: two digits at s = 2 are 14 pixels wide,
  // 14 + 2 = 16, and 16 / 8 = 2 glyphs.
  if ((text.W() + s) % (4 * s)) return "?";
  const int glyphs = (text.W() + s) / (4 * s);
  std::string upright, turned;
  for (int g = 0; g < glyphs; ++g) {
    std::string bits;
    // One pixel, the top left of each cell, stands for the whole cell. The cells are taken row by
    // row, the order in which kDigits writes its patterns.
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        bits += image.At(text.x0 + g * 4 * s + col * s, text.y0 + row * s) == ink ? '1' : '0';
    // Turning a 3 x 5 glyph half round moves cell i to cell 14 - i, so the reversed string is the
    // glyph as it looks the other way up. Reversing the cells of a 6 gives those of a 9.
    std::string reversed(bits.rbegin(), bits.rend());
    char a = '?', b = '?';
    for (int d = 0; d < 10; ++d) {
      if (bits == kDigits[d]) a = static_cast<char>('0' + d);
      if (reversed == kDigits[d]) b = static_cast<char>('0' + d);
    }
    upright += a;
    // A line turned half round also runs from right to left, so each glyph goes in front of the
    // ones before it. An upside-down "16" shows its 6 first and its 1 second, and is put together
    // again as "16".
    turned.insert(turned.begin(), b);
  }
  // One digit that does not read rules out the whole line in that direction, so a mixture of
  // upright and turned digits gives "?".
  const bool uprightReads = upright.find('?') == std::string::npos;
  const bool turnedReads = turned.find('?') == std::string::npos;
  // Some digits read the same both ways up (2, 5, 8): the hint decides.
  if (turnedReads && (turnedHint == 1 || !uprightReads)) return "^" + turned;
  // An upright reading wins unless the hint is 1. Without that hint a lone upside-down 6 reads as
  // "9", since its cells are those of a 9.
  if (uprightReads) return upright;
  return "?";
}

// The pages on the sheet: areas of page paper, row by row ("/" between
// rows, "," between pages), each read for its number.
std::string ReadPages(const Image& image) {
  // Each page is found by a flood fill that starts at its first unseen paper pixel and collects
  // the page's bounds. Afterwards the boxes are sorted into reading order and the number inside
  // each one is read.
  std::vector<Box> pages;
  std::vector<bool> seen(image.px.size());
  for (int y = kSheetArea.y0; y <= kSheetArea.y1; ++y)
    for (int x = kSheetArea.x0; x <= kSheetArea.x1; ++x) {
      // A page is its paper and the number printed on it.
      auto onPage = [&](int px, int py) { return image.At(px, py) == kPaper || image.At(px, py) == kBlack; };
      // A fill starts only on paper but spreads over black as well. The printed number thus stays
      // part of its page, while black elsewhere on the sheet, such as a staple, does not start a
      // page of its own.
      if (seen[static_cast<size_t>(y * image.w + x)] || !(image.At(x, y) == kPaper)) continue;
      Box box;
      std::vector<std::pair<int, int>> stack{{x, y}};
      // Pixels are marked when they are pushed, not when they are popped, so that no pixel gets
      // onto the stack twice.
      seen[static_cast<size_t>(y * image.w + x)] = true;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        box.Add(px, py);
        // Only the four direct neighbours count, so two pages that touch at a corner stay
        // separate. Pages that share an edge with no other colour between them would merge into
        // one.
        const int next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (auto& n : next) {
          // Keeps the fill right of the summary icons and inside the image, so that the index
          // below stays valid.
          if (n[0] < kSheetArea.x0 || n[1] < 0 || n[0] >= image.w || n[1] >= image.h) continue;
          const size_t i = static_cast<size_t>(n[1] * image.w + n[0]);
          if (!seen[i] && onPage(n[0], n[1])) seen[i] = true, stack.push_back({n[0], n[1]});
        }
      }
      pages.push_back(box);
    }
  // Pages belong to one row only if their top edges are exactly equal. The "/" and "," below rest
  // on the same comparison, so a page placed one pixel lower than its neighbour would be reported
  // as a new row.
  std::sort(pages.begin(), pages.end(), [](const Box& a, const Box& b) {
    return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
  });
  std::string out;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i) out += pages[i].y0 != pages[i - 1].y0 ? "/" : ",";
    // A page turned half round has its picture band at the bottom.
    const Box band = Bounds(image, pages[i], [](Rgb c) { return c == Rgb{176, 176, 176}; });
    // Compares the free space above the picture band with the space below it. More space above
    // means the page is turned (1), otherwise it is upright (0). Without a band the answer is -1,
    // and Read has to decide from the digits alone.
    const int turned = band.Empty() ? -1 : (band.y0 - pages[i].y0 > pages[i].y1 - band.y1 ? 1 : 0);
    out += Read(image, pages[i], kBlack, turned);
  }
  return out;
}

// Counts a pixel as page colour if its channels lie more than 60 apart, then takes out the
// preview's own strong colours. Teal (0, 128, 128) has a spread of 128 and would otherwise make
// the background pattern look like a colour page. Blue and navy are left out for the same reason,
// as is any colour with red and blue both at 255.
bool Colourful(Rgb c) {
  const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return hi - lo > 60 && !(c == kTeal) && !(c == kBlue) && !(c == kNavy) && !(c.r == 255 && c.b == 255);
}

// ---- drawing the preview ------------------------------------------------------------

PreviewState Upright() {
  // The base state the tests vary: all fields zero except those set below, which describe one
  // upright, one-sided, grey page. A test changes only the fields it is about.
  PreviewState s{};
  s.orientation = 1;
  s.duplex = 1;
  s.pagesPerSheet = 1;
  s.pageOrder = 0;
  s.tileGrid = 514;
  s.setting458 = 2;
  s.grey = 1;
  // Draw and Chosen work this field out again through Derive, so a value a test puts here has no
  // effect on them.
  s.sheetOrientation = 1;
  return s;
}

// The sheet orientation as the state reader derives it.
PreviewState& Derive(PreviewState& s) {
  const bool square = PreviewSquareLayout(s.pagesPerSheet);
  // The sheet turns when the pages do not tile it in their own orientation. Upright pages two to a
  // sheet give 2, sideways pages two to a sheet give 1 again, and sideways pages four to a sheet
  // give 2.
  s.sheetOrientation = ((s.orientation == 1 && !square) || (s.orientation != 1 && square)) ? 2 : 1;
  return s;
}

struct Drawn {
  WORD status = 99;
  Image image;
};

// Builds the layers for a state, paints them into an off-screen bitmap and reads that back. The
// state is passed by value, so Derive does not touch the caller's copy and a test can go on
// changing its own state between calls.
Drawn Draw(PreviewState state, BOOL modelKind2 = FALSE) {
  Derive(state);
  Drawn out;
  PictureLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  out.status = BuildPreviewLayers(GetModuleHandleW(nullptr), nullptr, state, modelKind2, &layers, &palette);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kWidth;
  // A negative height makes a top-down bitmap, whose first row in memory is the top row of the
  // picture.
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, surface);
  RECT all{0, 0, kWidth, kHeight};
  // If the layers could not be built nothing is painted, but the surface is still captured. A test
  // that expects a picture therefore checks the status before it trusts the pixels.
  if (out.status == PICTURE_OK)
    EXPECT_EQ(DrawPictureLayers(dc, &all, layers, palette, TRUE, TRUE, PICTURE_BACKGROUND_PATTERN), PICTURE_OK);
  out.image = Capture(dc, kWidth, kHeight);
  // The order matters: the pixels are read while the bitmap is selected, and the old bitmap is
  // selected back before the deletion, because GDI does not delete a bitmap that a device context
  // still holds.
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
  // Both results of BuildPreviewLayers belong to the caller. The palette may be null, and the
  // layers are given back whatever the status was.
  if (palette) DeleteObject(palette);
  FreePictureLayers(layers);
  return out;
}

Box SheetBox(const Image& image) {
  return Bounds(image, kSheetArea, [](Rgb c) { return c == kWhite || c == kPaper; });
}

// ---- the rows and their bitmaps ----------------------------------------------------------

TEST(PreviewRows, EveryRowNamesABitmapOfThePreviewThatLoads) {
  // The preview's bitmaps are linked into this test program, so its own module serves as the
  // resource module, both here and in Draw.
  HMODULE self = GetModuleHandleW(nullptr);
  for (int t = 0; t < PV_TABLE_COUNT; ++t)
    for (int r = 0; r < PreviewTableRows(t); ++r) {
      const PreviewLayerEntry* row = PreviewRow(t, r);
      ASSERT_TRUE(row);
      // A row with bitmap 0 is a place in the table that draws nothing, so there is nothing to
      // load.
      if (!row->bitmap) continue;
      EXPECT_GE(row->bitmap, PREVIEW_FIRST_BITMAP);
      EXPECT_LE(row->bitmap, PREVIEW_LAST_BITMAP);
      HPALETTE palette = nullptr;
      WORD status = 99;
      HBITMAP bitmap = LoadPictureBitmap(self, nullptr, static_cast<WORD>(row->bitmap), &palette, &status);
      EXPECT_TRUE(bitmap) << "table " << t << " row " << r;
      BITMAP info{};
      if (bitmap) {
        GetObjectW(bitmap, sizeof info, &info);
        // The sum is the first column after the bitmap, so being equal to the width is still
        // inside: a bitmap 85 pixels wide at x = 95 ends exactly at 180.
        EXPECT_LE(row->x + info.bmWidth, kWidth) << t << "/" << r;
        EXPECT_LE(row->y + info.bmHeight, kHeight) << t << "/" << r;
        DeleteObject(bitmap);
      }
      if (palette) DeleteObject(palette);
    }
  // The rows the preview's layout is known by.
  EXPECT_EQ(PreviewRow(PV_SHEET, 0)->bitmap, 7000u);
  EXPECT_EQ(PreviewRow(PV_SHEET, 0)->x, 95);
  EXPECT_EQ(PreviewRow(PV_SHEET, 0)->y, 15);
  EXPECT_EQ(PreviewRow(PV_SHEET, 1)->bitmap, 7001u);
  EXPECT_EQ(PreviewRow(PV_SHEET, 1)->x, 87);
  EXPECT_EQ(PreviewRow(PV_SHEET, 1)->y, 27);
  for (int r = 0; r < 4; ++r) {
    // The pages start 9 pixels right of and below the corner of their sheet: 104 - 95 and 24 - 15
    // for the upright rows 0 and 1, 96 - 87 and 36 - 27 for the sideways rows 2 and 3. Moving a
    // sheet row means moving its page rows as well.
    EXPECT_EQ(PreviewRow(PV_PAGES_1, r)->bitmap, 7002u + r);
    EXPECT_EQ(PreviewRow(PV_PAGES_1, r)->x, r < 2 ? 104 : 96);
    EXPECT_EQ(PreviewRow(PV_PAGES_1, r)->y, r < 2 ? 24 : 36);
    EXPECT_EQ(PreviewRow(PV_PAGES_1, r)->source, 2);
  }
  EXPECT_EQ(PreviewRow(PV_COLLATE, 0)->bitmap, 7714u);
  EXPECT_EQ(PreviewRow(PV_COLLATE, 1)->bitmap, 7715u);
  EXPECT_EQ(PreviewRow(PV_COLLATE, 1)->x, 2);
  EXPECT_EQ(PreviewRow(PV_COLLATE, 1)->y, 32);
  // A row past the end of a table and a table past the last one both answer null, so callers may
  // probe without checking the range first.
  EXPECT_FALSE(PreviewRow(PV_SHEET, 2));
  EXPECT_FALSE(PreviewRow(PV_TABLE_COUNT, 0));
}

// Which row of which table a chosen row is.
std::pair<int, int> Where(const PreviewLayerEntry* row) {
  // Finds the row by its address, not by its contents. This works because PreviewRow and
  // ChoosePreviewRows hand out pointers into the same tables, and it keeps two rows with equal
  // contents apart. A pointer from elsewhere gives {-1, -1}.
  for (int t = 0; t < PV_TABLE_COUNT; ++t)
    for (int r = 0; r < PreviewTableRows(t); ++r)
      if (PreviewRow(t, r) == row) return {t, r};
  return {-1, -1};
}

// Turns the choice for a state into (table, row) pairs that a test can compare. The state is a
// copy, and its sheet orientation is derived first, because the choice of the sheet's row depends
// on it.
std::vector<std::pair<int, int>> Chosen(PreviewState s, WORD* status, BOOL kind2 = FALSE) {
  Derive(s);
  const PreviewLayerEntry* rows[16] = {};
  int count = 0;
  *status = ChoosePreviewRows(s, kind2, rows, &count);
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < count; ++i) out.push_back(Where(rows[i]));
  return out;
}

// A negative row asks for any row of the table, which is how the tests check that a whole table is
// absent.
bool Has(const std::vector<std::pair<int, int>>& rows, int table, int row = -1) {
  for (auto& r : rows)
    if (r.first == table && (row < 0 || r.second == row)) return true;
  return false;
}

// Each case starts from a fresh Upright state and applies its own change. The lists are not
// complete: rows that are in neither present nor absent may be chosen or not. Cases that fail
// check the status alone.
TEST(PreviewRows, TheSettingsChooseTheirRows) {
  struct Case {
    const char* what;
    std::function<void(PreviewState&)> set;
    WORD status;
    std::vector<std::pair<int, int>> present;
    std::vector<int> absent;  // tables
  };
  const Case cases[] = {
      {"upright, one page: the upright sheet", [](PreviewState&) {}, 0, {{PV_SHEET, 0}, {PV_PAGES_1, 0}},
       {PV_BACK_PAGES_1, PV_BACK_SHEET, PV_COLOUR_PAGES_1}},
      {"sideways, one page: the sideways sheet", [](PreviewState& s) { s.orientation = 2; }, 0,
       {{PV_SHEET, 1}, {PV_PAGES_1, 2}}, {}},
      {"upright, two pages: the sideways sheet",
       [](PreviewState& s) { s.pagesPerSheet = 2, s.pageOrder = 1; }, 0, {{PV_SHEET, 1}, {PV_PAGES_2, 0}}, {}},
      {"upright, four pages: the upright sheet",
       [](PreviewState& s) { s.pagesPerSheet = 4, s.pageOrder = 3; }, 0, {{PV_SHEET, 0}, {PV_PAGES_4_16, 0}}, {}},
      {"duplex 2 with 32 pages: back pages n row B(R(F(O(4))))",
       [](PreviewState& s) { s.pagesPerSheet = 32, s.pageOrder = 3, s.duplex = 2; }, 0,
       {{PV_BACK_PAGES_N, 64}, {PV_PAGES_32, 0}, {PV_PAGES_32_EXTRA, 0}, {PV_BACK_SHEET, 2}}, {}},
      {"colour pages with colour back faces", [](PreviewState& s) { s.grey = 0, s.duplex = 3; }, 0,
       {{PV_COLOUR_PAGES_1, 0}, {PV_COLOUR_BACK_PAGES_1, 8}, {PV_BACK_PAGES_1, 8}, {PV_BACK_SHEET, 4}}, {}},
      {"grey tiles use k = 0", [](PreviewState& s) { s.layoutKind = 1, s.tileGrid = 771; }, 0, {{PV_TILES, 2}},
       {PV_SHEET, PV_TILE_MARKS}},
      {"colour tiles with their marks", [](PreviewState& s) { s.layoutKind = 1, s.grey = 0, s.tileMarks = 1; }, 0,
       {{PV_TILES, 12}, {PV_TILE_MARKS, 0}}, {}},
      {"a booklet", [](PreviewState& s) { s.layoutKind = 2, s.setting322 = 1; }, 0,
       {{PV_KIND2_STEP2, 1}, {PV_KIND2_STEP3, 2}}, {PV_KIND2_STEP0, PV_KIND2_STEP4, PV_KIND2_STEP5, PV_SHEET}},
      {"layout kind 3 shows nothing", [](PreviewState& s) { s.layoutKind = 3; }, PICTURE_SETTING_FAILED, {}, {}},
      {"setting 458 at 3 fails the 1313 overlay", [](PreviewState& s) { s.setting458 = 3; }, PICTURE_BAD_ARGUMENT,
       {}, {}},
      {"six pages: the sideways sheet and the rows of six", [](PreviewState& s) { s.pagesPerSheet = 6, s.pageOrder = 3; },
       0, {{PV_SHEET, 1}, {PV_PAGES_6_9, 0}}, {PV_PAGES_4_16, PV_PAGES_1}},
      {"nine pages down then across: the upright sheet",
       [](PreviewState& s) { s.pagesPerSheet = 9, s.pageOrder = 4; }, 0, {{PV_SHEET, 0}, {PV_PAGES_6_9, 32 + 4}}, {}},
      {"nine colour pages printed on both sides",
       [](PreviewState& s) { s.pagesPerSheet = 9, s.pageOrder = 3, s.grey = 0, s.duplex = 2; }, 0,
       {{PV_COLOUR_PAGES_6_9, 8}, {PV_BACK_PAGES_6_9, 16}, {PV_COLOUR_BACK_PAGES_6_9, 16}, {PV_BACK_SHEET, 0}}, {}},
      {"six pages need a page order of four or more pages",
       [](PreviewState& s) { s.pagesPerSheet = 6, s.pageOrder = 2; }, PICTURE_BAD_ARGUMENT, {}, {}},
      {"seven pages per sheet are not drawn", [](PreviewState& s) { s.pagesPerSheet = 7, s.pageOrder = 3; },
       PICTURE_BAD_ARGUMENT, {}, {}},
      {"an empty stamp name is no stamp", [](PreviewState& s) { s.stampName[0] = 0; }, 0, {}, {PV_STAMP_OVERLAY}},
      {"a stamp", [](PreviewState& s) { std::memcpy(s.stampName, u"Draft", 12); }, 0, {{PV_STAMP_OVERLAY, 2}}, {}},
      {"a staple at the top left, two holes on the left",
       [](PreviewState& s) { s.setting320 = 1, s.setting341 = 1; }, 0, {{PV_MARK_320, 0}, {PV_MARK_341, 0}},
       {PV_EXTRA_OVERLAY}},
      {"punch 5 shows the extra overlay", [](PreviewState& s) { s.setting341 = 5, s.setting445 = 1; }, 0,
       {{PV_MARK_341, 2}, {PV_EXTRA_OVERLAY, 0}}, {}},
  };
  for (const Case& c : cases) {
    PreviewState s = Upright();
    c.set(s);
    WORD status = 99;
    const auto rows = Chosen(s, &status);
    EXPECT_EQ(status, c.status) << c.what;
    for (auto& p : c.present) EXPECT_TRUE(Has(rows, p.first, p.second)) << c.what << ": " << p.first << "/" << p.second;
    for (int t : c.absent) EXPECT_FALSE(Has(rows, t)) << c.what << ": " << t;
    // Chosen passes an array of 16 pointers, so a combination of settings must stay below that. A
    // new kind of row that can appear together with the others may need a larger array.
    EXPECT_LE(rows.size(), 15u);
  }
  // Collation and the 1313 and 448 overlays belong to models of another job control kind.
  PreviewState s = Upright();
  s.collate = TRUE;
  s.setting448 = 2;
  s.setting1313 = 1;
  WORD status = 99;
  auto rows = Chosen(s, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Has(rows, PV_COLLATE, 1));
  EXPECT_TRUE(Has(rows, PV_OVERLAY_448, 2));
  EXPECT_TRUE(Has(rows, PV_OVERLAY_1313, 2 * 3));
  // The same state with only the model kind changed, so the three tables can be missing for no
  // other reason than the kind.
  rows = Chosen(s, &status, TRUE);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(Has(rows, PV_COLLATE));
  EXPECT_FALSE(Has(rows, PV_OVERLAY_448));
  EXPECT_FALSE(Has(rows, PV_OVERLAY_1313));
}

// ---- the preview as a picture -------------------------------------------------------------

TEST(PreviewPicture, TheSheetTurnsWithTheOrientationAndThePagesPerSheet) {
  struct Case {
    const char* what;
    WORD orientation, pages, order;
    bool sideways;
    // The result of ReadPages: "," parts the pages of a row and "/" the rows, so "1,3/2,4" is a
    // sheet with 1 and 3 on top and 2 and 4 below.
    const char* pages_read;
  };
  const Case cases[] = {
      {"upright, one page", 1, 1, 0, false, "1"},
      {"sideways, one page", 2, 1, 0, true, "1"},
      {"upright, two pages left to right", 1, 2, 1, true, "1,2"},
      {"upright, two pages right to left", 1, 2, 2, true, "2,1"},
      {"sideways, two pages", 2, 2, 1, false, "1/2"},
      {"four pages across then down", 1, 4, 3, false, "1,2/3,4"},
      {"four pages down then across", 1, 4, 4, false, "1,3/2,4"},
      {"four pages across from the right", 1, 4, 5, false, "2,1/4,3"},
      {"four pages down from the right", 1, 4, 6, false, "3,1/4,2"},
      {"eight pages", 1, 8, 3, true, "1,2,3,4/5,6,7,8"},
      {"sixteen pages", 1, 16, 3, false, "1,2,3,4/5,6,7,8/9,10,11,12/13,14,15,16"},
      {"two pages of a model without a page order", 1, 2, 0, true, "1,2"},
      {"four pages of a model without a page order", 1, 4, 0, false, "1,2/3,4"},
      {"six pages across then down", 1, 6, 3, true, "1,2,3/4,5,6"},
      {"six pages down then across", 1, 6, 4, true, "1,3,5/2,4,6"},
      {"six sideways pages", 2, 6, 3, false, "1,2/3,4/5,6"},
      {"nine pages across then down", 1, 9, 3, false, "1,2,3/4,5,6/7,8,9"},
      {"nine pages down from the right", 1, 9, 6, false, "7,4,1/8,5,2/9,6,3"},
      {"nine sideways pages", 2, 9, 3, true, "1,2,3/4,5,6/7,8,9"},
  };
  for (const Case& c : cases) {
    PreviewState s = Upright();
    s.orientation = c.orientation;
    s.pagesPerSheet = c.pages;
    s.pageOrder = c.order;
    const Drawn d = Draw(s);
    ASSERT_EQ(d.status, PICTURE_OK) << c.what;
    const Box sheet = SheetBox(d.image);
    ASSERT_FALSE(sheet.Empty()) << c.what;
    // The direction is judged from the drawn sheet itself, not from the state, so an error in the
    // derived orientation or in a sheet's bitmap shows up here.
    EXPECT_EQ(sheet.W() > sheet.H(), c.sideways) << c.what << ": " << sheet.W() << " x " << sheet.H();
    EXPECT_EQ(ReadPages(d.image), c.pages_read) << c.what;
  }
}

TEST(PreviewPicture, AHalfTurnShowsThePagesUpsideDownInTheOppositeOrder) {
  PreviewState s = Upright();
  s.setting437 = 3;
  EXPECT_EQ(ReadPages(Draw(s).image), "^1");
  s.pagesPerSheet = 4;
  s.pageOrder = 3;
  // Without the turn the sheet reads "1,2/3,4". Half a turn puts the last page first and each
  // number upside down, which gives "^4,^3/^2,^1".
  EXPECT_EQ(ReadPages(Draw(s).image), "^4,^3/^2,^1");
  // The rotation setting turns the pages as well; both together cancel.
  s.rotation = 2;
  EXPECT_EQ(ReadPages(Draw(s).image), "1,2/3,4");
}

TEST(PreviewPicture, GreyAndColourPages) {
  PreviewState s = Upright();
  s.pagesPerSheet = 2;
  s.pageOrder = 1;
  // The limit is zero, so one coloured pixel on the grey pages fails the test. Colourful leaves
  // out the teal of the background for just this reason.
  EXPECT_EQ(Count(Draw(s).image, kSheetArea, Colourful), 0) << "grey pages";
  s.grey = 0;
  const Drawn colour = Draw(s);
  EXPECT_GT(Count(colour.image, kSheetArea, Colourful), 100) << "colour pages";
  EXPECT_EQ(ReadPages(colour.image), "1,2") << "the colour lies beside the numbers";
}

TEST(PreviewPicture, TheBackFaceShowsItsBindingEdgeAndPages) {
  PreviewState s = Upright();
  const Image simplex = Draw(s).image;
  // Makes sure that navy does not occur on a one-sided sheet, since the cases below take any navy
  // pixel for the binding bar.
  EXPECT_EQ(Count(simplex, kSheetArea, [](Rgb c) { return c == kNavy; }), 0) << "no back face";
  struct Case {
    const char* what;
    WORD duplex;
    WORD punch;
    char edge;  // where the binding bar lies on the sheet
  };
  const Case cases[] = {
      {"long edge: the left edge of an upright sheet", 2, 0, 'L'},
      {"short edge: the top edge", 3, 0, 'T'},
      {"holes on the right move the binding there", 2, 3, 'R'},
  };
  for (const Case& c : cases) {
    s.duplex = c.duplex;
    s.setting341 = c.punch;
    const Drawn d = Draw(s);
    ASSERT_EQ(d.status, PICTURE_OK) << c.what;
    const Box sheet = SheetBox(d.image);
    const Box bar = Bounds(d.image, kSheetArea, [](Rgb x) { return x == kNavy; });
    ASSERT_FALSE(bar.Empty()) << c.what;
    char edge = '?';
    // A bar taller than it is wide lies on a side edge, otherwise at the top or bottom. The
    // smaller gap to the sheet then names the edge: a bar 2 pixels from the left and 59 from the
    // right is 'L'.
    if (bar.H() > bar.W()) edge = bar.x0 - sheet.x0 < sheet.x1 - bar.x1 ? 'L' : 'R';
    else edge = bar.y0 - sheet.y0 < sheet.y1 - bar.y1 ? 'T' : 'B';
    EXPECT_EQ(edge, c.edge) << c.what;
    // The back page's number in its box.
    const Box label = Bounds(d.image, kSheetArea, [](Rgb x) { return x == kBlue; });
    ASSERT_FALSE(label.Empty()) << c.what;
    // The frame of the label has the same blue as its number. One pixel is taken off on each side,
    // or the bounds in Read would find the frame instead of the digit.
    EXPECT_EQ(Read(d.image, Box{label.x0 + 1, label.y0 + 1, label.x1 - 1, label.y1 - 1}, kBlue), "2") << c.what;
  }
}

TEST(PreviewPicture, TheCollationIconShowsTheOrderOfTheCopies) {
  PreviewState s = Upright();
  // The 32 x 32 area of the collation icon, at the position the row test gives for row 1 of
  // PV_COLLATE. The upper 16 lines show the first set of copies and the lower 16 the second.
  const Box icon{2, 32, 33, 63};
  for (const bool collate : {true, false}) {
    s.collate = collate;
    const Image image = Draw(s).image;
    // Collated copies of three pages come out as 123 and 123 again. Uncollated ones come out page
    // by page, so the two halves read 111 and 222.
    EXPECT_EQ(Read(image, Box{icon.x0, icon.y0, icon.x1, icon.y0 + 15}, kBlack), collate ? "123" : "111");
    EXPECT_EQ(Read(image, Box{icon.x0, icon.y0 + 16, icon.x1, icon.y1}, kBlack), collate ? "123" : "222");
  }
  const Image none = Draw(s, TRUE).image;
  // Anything but the two colours of the background pattern would be a part of the icon, so the
  // count must be zero.
  EXPECT_EQ(Count(none, icon, [](Rgb c) { return !(c == kTeal) && !(c == kPatternGrey); }), 0)
      << "no collation icon on a model of job control kind 2";
}

TEST(PreviewPicture, APosterIsCutIntoItsTiles) {
  // The low byte of the grid is the number of columns: 514 is 0x0202, 771 is 0x0303 and 1028 is
  // 0x0404, for two, three and four.
  for (const WORD grid : {514, 771, 1028}) {
    PreviewState s = Upright();
    s.layoutKind = 1;
    s.tileGrid = grid;
    const Drawn d = Draw(s);
    ASSERT_EQ(d.status, PICTURE_OK);
    const Box sheet = SheetBox(d.image);
    // Cut lines: columns of the sheet that are at least a third black.
    int lines = 0;
    // The two outermost columns on each side are skipped so that the sheet's edge is not taken for
    // a cut. Each matching column adds one, so this relies on cut lines that are one pixel wide.
    for (int x = sheet.x0 + 2; x < sheet.x1 - 1; ++x)
      lines += Count(d.image, Box{x, sheet.y0, x, sheet.y1}, [](Rgb c) { return c == kBlack; }) > sheet.H() / 3;
    // Cutting into n columns takes n - 1 lines: for 771 the low byte is 3, so two lines are
    // expected.
    EXPECT_EQ(lines, (grid & 0xFF) - 1) << grid;
  }
}

TEST(PreviewPicture, ABookletShowsItsCoverAwayFromTheBinding) {
  PreviewState s = Upright();
  s.layoutKind = 2;
  const Drawn left = Draw(s);
  ASSERT_EQ(left.status, PICTURE_OK);
  EXPECT_EQ(ReadPages(left.image), "4,1") << "bound on the left: the cover on the right";
  s.setting322 = 1;
  // Setting 322 moves the binding to the other side, and the two pages of the cover sheet change
  // places.
  EXPECT_EQ(ReadPages(Draw(s).image), "1,4");
  EXPECT_GT(SheetBox(left.image).W(), SheetBox(left.image).H()) << "two upright pages on a sideways sheet";
}

TEST(PreviewPicture, StaplesAndHolesLieWhereTheSettingsPutThem) {
  struct Case {
    const char* what;
    WORD staple, punch;
    Box where;  // relative to the upright sheet's top left (64 x 84)
  };
  const Case cases[] = {
      {"a staple at the top left", 1, 0, Box{0, 0, 12, 12}},
      {"two staples at the top", 3, 0, Box{12, 0, 52, 8}},
      {"two holes on the left", 0, 1, Box{0, 20, 10, 64}},
      {"holes at the top", 0, 2, Box{10, 0, 54, 10}},
  };
  for (const Case& c : cases) {
    PreviewState s = Upright();
    s.setting320 = c.staple;
    s.setting341 = c.punch;
    const Drawn d = Draw(s);
    ASSERT_EQ(d.status, PICTURE_OK) << c.what;
    const Box sheet = SheetBox(d.image);
    // Staples are black, holes dark grey (as the pages' frames: compared
    // with the plain sheet).
    const Rgb ink = c.staple ? kBlack : Rgb{96, 96, 96};
    // The areas of the cases are relative to the sheet, so they are moved to where the sheet was
    // found. The same area is then used on the plain sheet, which lies in the same place because
    // neither setting turns it.
    const Box area{sheet.x0 + c.where.x0, sheet.y0 + c.where.y0, sheet.x0 + c.where.x1, sheet.y0 + c.where.y1};
    const int inside = Count(d.image, area, [&](Rgb x) { return x == ink; });
    const int before = Count(Draw(Upright()).image, area, [&](Rgb x) { return x == ink; });
    // The plain sheet may already have ink of this colour in the area, from the page's frame or
    // number. Only a gain of more than five pixels counts as a mark.
    EXPECT_GT(inside, before + 5) << c.what;
  }
}

TEST(PreviewPicture, AMissingBitmapDrawsNothing) {
  PictureLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  PreviewState s = Upright();
  // A module without the preview's bitmaps.
  HMODULE other = LoadLibraryW(u"libplatform.so");
  const WORD status = BuildPreviewLayers(other ? other : nullptr, nullptr, Derive(s), FALSE, &layers, &palette);
  // A bitmap that is not in the module must end in its own status, not in a picture with parts
  // left out. A palette or layers made before the failure still have to be freed.
  EXPECT_EQ(status, PICTURE_NO_RESOURCE);
  if (palette) DeleteObject(palette);
  FreePictureLayers(layers);
  if (other) FreeLibrary(other);
}

// ---- the state and the printer picture on the sample printers ----------------------------

class PreviewPrinterTest : public SamplePrinterTest {};

TEST_F(PreviewPrinterTest, TheStateIsReadFromTheWorkingSettings) {
  HANDLE printer = Open();
  std::vector<BYTE> devmode = DefaultDevmode(printer);
  std::vector<BYTE> printerData(4472, 0);
  // Looks the setting up first, because WriteSettingLong needs the type that DeviceDataGetValue
  // reports. An ASSERT that fails in here leaves only the lambda; the test itself goes on with the
  // old value.
  auto set = [&](WORD id, WORD, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, Dm(devmode), printerData.data(), &type, &length, &slot), 0) << id;
    EXPECT_TRUE(WriteSettingLong(devmode.data(), printerData.data(), id, type, value)) << id;
  };
  set(7, SETTING_TYPE_SHORT, 2);
  set(295, SETTING_TYPE_WORD, 4);
  set(264, SETTING_TYPE_WORD, 4);
  set(16, SETTING_TYPE_SHORT, 3);
  set(18, SETTING_TYPE_SHORT, 1);
  set(270, SETTING_TYPE_WORD, 1);
  set(1298, SETTING_TYPE_BYTE, 1);
  PreviewState state{};
  // The state takes its values from two places, the DEVMODE and the printer data block. Both are
  // therefore passed to the writer above and to the reader here.
  ASSERT_EQ(BuildPreviewStateFrom(Dm(devmode), printerData.data(), nullptr, &state), 0);
  EXPECT_EQ(state.orientation, 2);
  EXPECT_EQ(state.pagesPerSheet, 4);
  EXPECT_EQ(state.pageOrder, 4);
  EXPECT_EQ(state.duplex, 3);
  EXPECT_TRUE(state.collate);
  EXPECT_EQ(state.grey, 1);
  EXPECT_EQ(state.sheetOrientation, 2) << "sideways pages four to a sheet: a sideways sheet";
  EXPECT_NE(state.annotationItems, 0u);
  // A missing DEVMODE is answered with an error code of its own instead of a default state.
  EXPECT_EQ(BuildPreviewStateFrom(nullptr, printerData.data(), nullptr, &state), 2);
}

// A printer of the sample monochrome model beside the sample printer.
constexpr char16_t kMonoPrinter[] = u"Kemaro Mono Printer";
void InstallMonoPrinter() { InstallModelPrinter(kMonoPrinter, u"Kemaro VK4200DN", "VK4200DN", u"FILE:"); }

struct PrinterPicture {
  WORD status = 99;
  int layers = 0;
  Image image;
};

PrinterPicture DrawPrinter(ModelHandle* model, LONG controlId, PDEVMODEW devmode, LPVOID printerData) {
  PrinterPicture out;
  PictureLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  out.status = BuildPrinterPictureFrom(model, nullptr, controlId, devmode, printerData, &layers, &palette);
  // The layers are an array that ends with an entry without a bitmap, so the count stops there. A
  // null array counts as no layers.
  for (PictureLayer* l = layers; l && l->bitmap; ++l) ++out.layers;
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 48, -32, 1, 32, 0, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, surface);
  RECT all{0, 0, 48, 32};
  // Teal lies under the picture so that a spot the drawing does not cover stands out. The test
  // takes everything that is not the button face colour as drawn, so such a spot would widen the
  // printer's bounds.
  HBRUSH back = CreateSolidBrush(RGB(0, 128, 128));
  FillRect(dc, &all, back);
  DeleteObject(back);
  if (layers) DrawPictureLayers(dc, &all, layers, palette, TRUE, TRUE, GetSysColor(COLOR_BTNFACE));
  out.image = Capture(dc, 48, 32);
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
  if (palette) DeleteObject(palette);
  FreePictureLayers(layers);
  return out;
}

TEST_F(PreviewPrinterTest, ThePrinterPictureShowsTheInstalledOptionsOfBothModels) {
  InstallMonoPrinter();
  struct Case {
    const char16_t* printer;
    std::vector<WORD> options;  // every option the model draws
    Box tray;                   // where the optional tray appears
  };
  const Case cases[] = {
      {kPrinter, {4097, 4101}, Box{3, 17, 28, 21}},
      {kMonoPrinter, {4097}, Box{3, 12, 28, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer, c.printer + std::char_traits<char16_t>::length(c.printer)));
    std::u16string name(c.printer);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    opened_.push_back(printer);
    ModelHandle* model = ModelOpen(printer);
    ASSERT_TRUE(model);
    // The first call, without a buffer, only asks for the size, which includes the driver's
    // private part; the second fills a buffer of that size. If the size is not positive a fixed
    // one is used, and the ASSERT on the second call decides.
    const LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
    std::vector<BYTE> devmode(size > 0 ? size : 1532);
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), Dm(devmode), nullptr, DM_OUT_BUFFER), IDOK);
    std::vector<BYTE> printerData(4472, 0);
    auto install = [&](WORD id, BYTE on) {
      LONG v = on;
      WORD type = 0;
      DWORD length = 0;
      SETTING_VALUE slot = 0;
      ASSERT_EQ(DeviceDataGetValue(id, Dm(devmode), printerData.data(), &type, &length, &slot), 0);
      ASSERT_TRUE(WriteSettingLong(devmode.data(), printerData.data(), id, type, v));
    };
    // All options are switched off first, whatever the defaults say, so that the bare picture is
    // the same on any printer. The same options are then switched on for the second picture.
    for (WORD id : c.options) install(id, 0);
    const PrinterPicture bare = DrawPrinter(model, PICTURE_ID_PRINTER, Dm(devmode), printerData.data());
    ASSERT_EQ(bare.status, PICTURE_OK);
    EXPECT_EQ(bare.layers, 1) << "the printer alone";
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Must use the same colour that DrawPrinter passes as the background, or the whole area would
    // count as drawn.
    auto drawn = [face](Rgb x) { return !(x == Rgb{GetRValue(face), GetGValue(face), GetBValue(face)}); };
    const Box all{0, 0, 47, 31};
    const Box printerAlone = Bounds(bare.image, all, drawn);
    ASSERT_FALSE(printerAlone.Empty());
    for (WORD id : c.options) install(id, 1);
    const PrinterPicture full = DrawPrinter(model, PICTURE_ID_PRINTER, Dm(devmode), printerData.data());
    ASSERT_EQ(full.status, PICTURE_OK);
    // With two options the sample printer's picture has three layers, and with its single option
    // the mono printer's has two.
    EXPECT_EQ(full.layers, 1 + static_cast<int>(c.options.size())) << "the printer and each installed option";
    // The optional tray hangs below the printer.
    const Box printerWithOptions = Bounds(full.image, all, drawn);
    EXPECT_EQ(printerWithOptions.y1, c.tray.y1) << "the tray's bottom edge";
    EXPECT_GT(printerWithOptions.y1, printerAlone.y1);
    int changed = 0;
    // Compares the two pictures pixel by pixel inside the tray's box. For the sample printer that
    // box has 26 x 5 = 130 pixels, for the mono printer 26 x 3 = 78, so 20 changed pixels are a
    // low bar for both.
    for (int y = c.tray.y0; y <= c.tray.y1; ++y)
      for (int x = c.tray.x0; x <= c.tray.x1; ++x) changed += !(full.image.At(x, y) == bare.image.At(x, y));
    EXPECT_GT(changed, 20) << "the tray drawn where the model places it";
    // The device page shows the same installed options.
    EXPECT_EQ(DrawPrinter(model, PICTURE_ID_DEVICE_PRINTER, Dm(devmode), printerData.data()).layers, full.layers);
    ModelClose(model);
  }
}

// Conditions of picture records: "and" groups ended by connective 3 or 4,
// "or" chains of connective 2; the device page considers only the
// installed options.
TEST(PrinterPictureConditions, ItemsAndConnectives) {
  std::vector<BYTE> devmode(1532, 0);
  std::vector<BYTE> printerData(4472, 0);
  PDEVMODEW dm = reinterpret_cast<PDEVMODEW>(devmode.data());
  dm->dmSize = 220;
  dm->dmDriverExtra = 1312;
  // The cases below rest on these two values: setting 7 reads the orientation and is 1, setting 16
  // reads the duplex mode and is 2. An item that compares either with another number does not
  // hold.
  dm->dmOrientation = 1;
  dm->dmDuplex = 2;
  // The conditions keep pointers to these words and not copies, so the words have to live as long
  // as the cases do.
  static WORD one = 1, two = 2, three = 3;
  auto item = [](WORD setting, const WORD* value, BYTE connective, BYTE compare = 1) {
    DddChainedCondition c{};
    c.condition.settingId = setting;
    c.condition.compare = compare;
    c.condition.value = DddTypedValue{2, 2, 1, const_cast<WORD*>(value), FALSE};
    c.condition.hasValue = TRUE;
    c.connective = connective;
    return c;
  };
  struct Case {
    const char* what;
    LONG control;
    std::vector<DddChainedCondition> items;
    BOOL applies;
  };
  // Two cases in steps. In the chain ended by 3, setting 7 equals 1, so the group holds at once
  // and the failing last item is not needed. In the failed group, setting 7 is not 2, so the item
  // joined to it up to connective 3 is passed over, and the last item, 16 equals 2, decides for
  // TRUE.
  const Case cases[] = {
      {"no items", PICTURE_ID_PRINTER, {}, TRUE},
      {"one item that holds", PICTURE_ID_PRINTER, {item(7, &one, 0)}, TRUE},
      {"one item that does not", PICTURE_ID_PRINTER, {item(7, &two, 0)}, FALSE},
      {"compare mode 2: differs", PICTURE_ID_PRINTER, {item(7, &two, 0, 2)}, TRUE},
      {"and: both hold", PICTURE_ID_PRINTER, {item(7, &one, 1), item(16, &two, 0)}, TRUE},
      {"and: the second fails", PICTURE_ID_PRINTER, {item(7, &one, 1), item(16, &three, 0)}, FALSE},
      {"or: the second holds", PICTURE_ID_PRINTER, {item(7, &two, 2), item(16, &two, 0)}, TRUE},
      {"or chain ended by 3 applies at once", PICTURE_ID_PRINTER,
       {item(7, &one, 2), item(16, &three, 3), item(16, &three, 0)}, TRUE},
      {"a failed group skips to the next", PICTURE_ID_PRINTER,
       {item(7, &two, 1), item(16, &two, 3), item(16, &two, 0)}, TRUE},
      {"the device page never considers setting 7", PICTURE_ID_DEVICE_PRINTER, {item(7, &one, 0)}, FALSE},
  };
  for (const Case& c : cases) {
    // Neither TRUE nor FALSE, so a call that returns without writing its answer fails the
    // comparison in every case.
    BOOL applies = 7;
    EXPECT_EQ(PictureRecordApplies(c.control, 0, dm, printerData.data(), c.items.data(),
                                   static_cast<WORD>(c.items.size()), &applies),
              PICTURE_OK)
        << c.what;
    EXPECT_EQ(applies, c.applies) << c.what;
  }
  // A setting that cannot be read ends the picture.
  const auto bad = item(20000, &one, 0);
  BOOL applies = FALSE;
  EXPECT_EQ(PictureRecordApplies(PICTURE_ID_PRINTER, 0, dm, printerData.data(), &bad, 1, &applies),
            PICTURE_SETTING_FAILED);
}

// ---- settings summaries -----------------------------------------------------------------

TEST(SettingsSummaries, SizeTextsLoseTheirSuffix) {
  struct Case {
    const char16_t* text;
    const char16_t* cut;
  };
  // Only the last bracket is cut, together with the space before it: "Legal (8.5 x 14 in) (x)"
  // keeps its first bracket. A text that is nothing but a bracket becomes empty.
  const Case cases[] = {{u"B5 (JIS)", u"B5"}, {u"A4", u"A4"}, {u"Legal (8.5 x 14 in) (x)", u"Legal (8.5 x 14 in)"},
                        {u"(only)", u""}};
  for (const Case& c : cases) {
    WCHAR text[64];
    // copy does not write a terminator, so the next line adds it. CutSizeSuffix then shortens the
    // text in place, which is why it needs a writable buffer and not the literal.
    std::u16string(c.text).copy(text, 63);
    text[std::char_traits<char16_t>::length(c.text)] = 0;
    CutSizeSuffix(text);
    EXPECT_EQ(std::u16string(text), std::u16string(c.cut));
  }
}

TEST(SettingsSummaries, TheOptionIconsFollowTheOrientation) {
  std::vector<BYTE> devmode(5368, 0);
  PDEVMODEW dm = reinterpret_cast<PDEVMODEW>(devmode.data());
  dm->dmSize = 220;
  dm->dmDriverExtra = 1312;
  std::vector<BYTE> printerData(4472, 0);
  auto icon = [&](auto callback, LONG value) { return callback(0, &value, devmode.data(), printerData.data()); };
  auto set = [&](WORD id, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, dm, printerData.data(), &type, &length, &slot), 0) << id;
    ASSERT_TRUE(WriteSettingLong(devmode.data(), printerData.data(), id, type, value)) << id;
  };
  set(7, 1);
  set(295, 1);
  EXPECT_EQ(icon(DuplexOptionIcon, 2), 2355);
  EXPECT_EQ(icon(NupOptionIcon, 4), 2360);
  EXPECT_EQ(icon(Setting264OptionIcon, 1), 2369);
  set(7, 2);
  // The same three values as above with only the orientation changed, so the different icons can
  // come from nothing else.
  EXPECT_EQ(icon(DuplexOptionIcon, 2), 2406);
  EXPECT_EQ(icon(NupOptionIcon, 4), 2361);
  EXPECT_EQ(icon(Setting264OptionIcon, 1), 2371);
  // Two pages a sheet turn the sheet, and the duplex picture with it.
  set(295, 2);
  EXPECT_EQ(icon(DuplexOptionIcon, 2), 2355);
  set(7, 3);
  // The orientation is now 3, which has no column in the tables of the callbacks that depend on
  // it. The colour mode, poster and 291 icons below still answer, because they do not look at it.
  EXPECT_EQ(icon(NupOptionIcon, 2), 0) << "no orientation, no icon";
  EXPECT_EQ(icon(ColourModeOptionIcon, 2), 2378);
  EXPECT_EQ(icon(PosterOptionIcon, 771), 2380);
  EXPECT_EQ(icon(PosterOptionIcon, 3), 0);
  EXPECT_EQ(icon(Setting291OptionIcon, 6), 2404);
  EXPECT_EQ(DuplexOptionIcon(0, nullptr, devmode.data(), nullptr), 0);
  EXPECT_TRUE(IsPictureControlId(1351));
  EXPECT_FALSE(IsPictureControlId(1186));
}

TEST_F(PreviewPrinterTest, TheSummariesNameTheChosenSettings) {
  HANDLE printer = Open();
  ModelHandle* model = ModelOpen(printer);
  ASSERT_TRUE(model);
  PreviewState s = Upright();
  s.collate = TRUE;
  SummaryIcons icons{};
  // The entries have fixed places: 0 is the orientation, 1 the collation and 3 the stamp. An entry
  // with nothing to say stays in its place with shown off, so the later ones do not move up.
  ASSERT_TRUE(FillSummaryEntries(model, s, FALSE, &icons));
  EXPECT_EQ(std::u16string(icons.entries[0].text), u"Orientation: Portrait");
  EXPECT_EQ(std::u16string(icons.entries[1].text), u"Collate: On");
  EXPECT_TRUE(icons.entries[1].shown);
  EXPECT_FALSE(icons.entries[2].shown) << "nothing to say";
  // Twelve bytes are the five letters of "Draft" and the terminator, two bytes each.
  std::memcpy(s.stampName, u"Draft", 12);
  s.orientation = 2;
  ASSERT_TRUE(FillSummaryEntries(model, s, TRUE, &icons));
  EXPECT_EQ(std::u16string(icons.entries[0].text), u"Orientation: Landscape");
  EXPECT_FALSE(icons.entries[1].shown) << "no collation entry on a model of job control kind 2";
  EXPECT_EQ(std::u16string(icons.entries[3].text), u"Stamp: Draft");
  // A value the model has no option for fails its entry and the rest.
  s.setting448 = 3;
  // The same structure is filled again, so entry 5 must be switched off by this call and may not
  // keep an older state.
  EXPECT_FALSE(FillSummaryEntries(model, s, FALSE, &icons));
  EXPECT_FALSE(icons.entries[5].shown);

  // The output-size line.
  std::vector<BYTE> devmode = DefaultDevmode(printer);
  std::vector<BYTE> printerData(4472, 0);
  auto set = [&](WORD id, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, Dm(devmode), printerData.data(), &type, &length, &slot), 0) << id;
    ASSERT_TRUE(WriteSettingLong(devmode.data(), printerData.data(), id, type, value)) << id;
  };
  set(8, 9);
  set(262, 267);
  set(295, 1);
  set(321, 0);
  WCHAR text[256];
  ASSERT_TRUE(BuildOutputSizeText(model, Dm(devmode), printerData.data(), text, 256));
  EXPECT_EQ(std::u16string(text), u"A4, 100%") << "same output size: the paper and 100 %";
  set(295, 2);
  ASSERT_TRUE(BuildOutputSizeText(model, Dm(devmode), printerData.data(), text, 256));
  EXPECT_EQ(std::u16string(text), u"A4, fitted to the layout") << "two pages a sheet: no percentage";
  set(295, 1);
  set(262, 11);
  ASSERT_TRUE(BuildOutputSizeText(model, Dm(devmode), printerData.data(), text, 256));
  const std::u16string scaled(text);
  // rfind with start position 0 can only match at the very beginning, so this tests for the
  // prefix. The percentage that follows is not fixed here, only that there is one.
  EXPECT_EQ(scaled.rfind(u"A4 to A5, ", 0), 0u) << std::string(scaled.begin(), scaled.end());
  EXPECT_NE(scaled.find(u"%"), std::u16string::npos);
  ModelClose(model);
}

// ---- the preview in the sheet ---------------------------------------------------------------

// What a picture control shows, as an image of the preview's size (the
// control's own pixels at its top left).
Image Shown(HWND control) {
  // Forces the control to paint now and lets pending messages finish. Without this the capture
  // could show the picture from before the last change of a setting.
  RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  kp::pump_until_idle();
  const kp::WindowCapture shot = kp::capture_window(control);
  Image image;
  image.w = kWidth;
  image.h = kHeight;
  // A filler colour that none of the readers look for. Where the control is smaller than the
  // preview, the rest of the image cannot be mistaken for sheet, paper or ink.
  image.px.assign(static_cast<size_t>(kWidth * kHeight), Rgb{1, 2, 3});
  for (int y = 0; y < std::min(kHeight, shot.height); ++y)
    for (int x = 0; x < std::min(kWidth, shot.width); ++x) {
      const uint32_t c = shot.at(x, y);
      // The capture holds 0x00RRGGBB.
      image.px[static_cast<size_t>(y * kWidth + x)] =
          Rgb{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
    }
  return image;
}

std::u16string Number(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

TEST_F(PreviewPrinterTest, ThePagesShowThePreviewOfTheirSettings) {
  std::u16string name(kPrinter);
  HANDLE printer = Open();
  std::vector<BYTE> out(1532, 0);
  // Set near the end of the callback. An ASSERT that fails in there leaves only the callback, and
  // a sheet that does not appear does not run it at all; the check after the call catches both.
  bool looked = false;
  kp::on_modal_idle(name + u" Printing Preferences", [&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Paper");
    ASSERT_TRUE(page);
    HWND preview = GetDlgItem(page, PICTURE_ID_PREVIEW_1);
    ASSERT_TRUE(preview);
    RECT client{};
    GetClientRect(preview, &client);
    EXPECT_GE(client.right, kWidth) << "the preview's width";
    EXPECT_GE(client.bottom, kHeight) << "the preview's height";
    Image image = Shown(preview);
    Box sheetBox = SheetBox(image);
    ASSERT_FALSE(sheetBox.Empty()) << "the preview shows a sheet";
    EXPECT_LT(sheetBox.W(), sheetBox.H()) << "upright";
    EXPECT_EQ(ReadPages(image), "1");
    ScreenshotIfAsked(sheet, "preview-paper-page.png");
    // Landscape turns the sheet.
    ASSERT_TRUE(kp::click(GetDlgItem(page, 3837)));
    kp::pump_until_idle();
    // The picture has to be captured again after the click: image holds a copy of the pixels and
    // does not follow the control.
    image = Shown(preview);
    sheetBox = SheetBox(image);
    EXPECT_GT(sheetBox.W(), sheetBox.H()) << "sideways after Landscape";
    ScreenshotIfAsked(sheet, "preview-paper-page-landscape.png");
    // The summary icon's tooltip and the output-size line.
    UiSession* ui = GetUiSession(page);
    ASSERT_TRUE(ui);
    HWND tips = GetTooltipWindow(ui, 1);
    ASSERT_TRUE(tips) << "the pages' tooltip window";
    WCHAR tip[256] = {};
    TOOLINFOW tool{};
    // A tool is found by the pair of window and id, so both must match what the page registered.
    // The text is written to the buffer behind lpszText, whose length goes along in the message's
    // wParam.
    tool.cbSize = sizeof tool;
    tool.hwnd = page;
    tool.uId = 7000;
    tool.lpszText = tip;
    SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::u16string(tip), u"Orientation: Landscape");
    WCHAR line[256] = {};
    GetWindowTextW(GetDlgItem(page, OUTPUT_SIZE_SUMMARY_ID), line, 256);
    EXPECT_NE(std::u16string(line).find(u"%"), std::u16string::npos) << "the scale of one page a sheet";
    // The layout dialog shows the preview too.
    kp::on_modal_idle(u"#529", [&](HWND dialog) {
      HWND small = GetDlgItem(dialog, PICTURE_ID_PREVIEW_3);
      EXPECT_TRUE(small);
      // The dialog's picture is only checked for showing a sheet at all, since the page has
      // already been read in detail.
      if (small) EXPECT_FALSE(SheetBox(Shown(small)).Empty()) << "the layout dialog's preview";
      ScreenshotIfAsked(dialog, "preview-layout-dialog.png");
      ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
    });
    // The callback for the dialog has to be in place before this click. The click opens the
    // dialog, and the callback closes it again by pressing its button 1091.
    ASSERT_TRUE(kp::click(GetDlgItem(page, 1352)));
    kp::pump_until_idle();
    // Page 2 and its source options.
    HWND source = ShowPage(sheet, u"Paper Source");
    ASSERT_TRUE(source);
    HWND preview2 = GetDlgItem(source, PICTURE_ID_PREVIEW_1);
    ASSERT_TRUE(preview2);
    EXPECT_GT(SheetBox(Shown(preview2)).W(), SheetBox(Shown(preview2)).H()) << "the same settings on page 2";
    ScreenshotIfAsked(sheet, "preview-source-page.png");
    kp::on_modal_idle(u"#509", [&](HWND dialog) {
      HWND small = GetDlgItem(dialog, PICTURE_ID_PREVIEW_2);
      EXPECT_TRUE(small);
      if (small) EXPECT_FALSE(SheetBox(Shown(small)).Empty()) << "dialog 10's preview";
      ScreenshotIfAsked(dialog, "preview-source-options.png");
      ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
    });
    ASSERT_TRUE(kp::click(GetDlgItem(source, 1001)));
    kp::pump_until_idle();
    looked = true;
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDCANCEL)));
  });
  // This call opens the sheet and does not return until it is closed, so the callback is
  // registered before it. The click on Cancel at the end of the callback is what lets the test go
  // on.
  DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_TRUE(looked);
}

// Chooses an entry of a combo box as a user does: the list opened with a
// click on the box, then a click on the entry.
void ChooseEntry(HWND combo, const std::u16string& text) {
  // Starting at -1 searches the whole list for the exact text, so "1" does not find "16".
  const LRESULT at =
      SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_GE(at, 0) << std::string(text.begin(), text.end());
  ASSERT_TRUE(kp::click(combo));
  kp::pump_until_idle();
  HWND dropped = nullptr;
  // The open list is a top-level window of its own and not a child of the box. The lists of other
  // boxes exist as well but are hidden, so only a visible one is taken. Returning FALSE ends the
  // search at the first match.
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        WCHAR name[32] = {};
        GetClassNameW(window, name, 32);
        if (std::u16string(name) != u"ComboLBox" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&dropped));
  ASSERT_TRUE(dropped) << "the list of the box is open";
  RECT list{};
  GetClientRect(dropped, &list);
  const LONG height = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(height, 0);
  // Aims at the middle of the entry: with entries 26 pixels high, entry 3 is clicked at y = 3 * 26
  // + 13 = 91. This counts from the top of the list, so it holds only while the list is not
  // scrolled and the entry is in view.
  ASSERT_TRUE(kp::click_at(dropped, POINT{list.right / 2, static_cast<LONG>(at) * height + height / 2}));
  kp::pump_until_idle();
  // Confirms that the click chose the intended entry, so that a missed click is reported here and
  // not as a wrong preview.
  ASSERT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), at);
}

// The sample printer offers six and nine pages a sheet besides 1, 2, 4, 8
// and 16. A document that comes with six or nine pages a sheet shows them
// on the sheet they make, in the order the printer prints them; the pages
// chosen in the box show theirs (the model has no page order setting: the
// pages are in reading order).
TEST_F(PreviewPrinterTest, EveryPagesPerSheetOfTheModelShowsItsPreview) {
  std::u16string name(kPrinter);
  HANDLE printer = Open();
  struct Case {
    LONG pages;
    bool sideways;
    const char* pages_read;
    const char16_t* then;  // an entry chosen in the box afterwards
    bool thenSideways;
    const char* thenRead;
  };
  // Each case tests two ways into the preview: the first number arrives with the document's
  // DEVMODE, the second is chosen in the box. In the first case six pages turn the sheet and give
  // two rows of three, then two pages keep it sideways.
  const Case cases[] = {
      {6, true, "1,2,3/4,5,6", u"2", true, "1,2"},
      {9, false, "1,2,3/4,5,6/7,8,9", u"4", false, "1,2/3,4"},
      {1, false, "1", u"8", true, "1,2,3,4/5,6,7,8"},
      {2, true, "1,2", u"16", false, "1,2,3,4/5,6,7,8/9,10,11,12/13,14,15,16"},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.pages) + " pages a sheet";
    std::vector<BYTE> in = DefaultDevmode(printer);
    std::vector<BYTE> printerData(4472, 0);
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(295, Dm(in), printerData.data(), &type, &length, &slot), 0);
    // Setting 295 is written into the DEVMODE that goes into the sheet. A new copy is made for
    // each case, so no case inherits the pages of the one before.
    ASSERT_TRUE(WriteSettingLong(in.data(), printerData.data(), 295, type, c.pages));
    std::vector<BYTE> out(in.size(), 0);
    bool looked = false;
    kp::on_modal_idle(name + u" Printing Preferences", [&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Paper");
      ASSERT_TRUE(page);
      HWND preview = GetDlgItem(page, PICTURE_ID_PREVIEW_1);
      HWND pages = GetDlgItem(page, 1351);
      ASSERT_TRUE(preview && pages);
      WCHAR shown[16] = {};
      GetWindowTextW(pages, shown, 16);
      EXPECT_EQ(std::u16string(shown), Number(c.pages)) << what << ": the box shows the document's pages";
      Image image = Shown(preview);
      Box sheetBox = SheetBox(image);
      ASSERT_FALSE(sheetBox.Empty()) << what << ": the preview shows a sheet";
      EXPECT_EQ(sheetBox.W() > sheetBox.H(), c.sideways) << what;
      EXPECT_EQ(ReadPages(image), c.pages_read) << what;
      ScreenshotIfAsked(sheet, ("preview-pages-per-sheet-" + std::to_string(c.pages) + ".png").c_str());
      ChooseEntry(pages, c.then);
      image = Shown(preview);
      sheetBox = SheetBox(image);
      ASSERT_FALSE(sheetBox.Empty()) << what << ", then " << std::string(c.then, c.then + 2);
      EXPECT_EQ(sheetBox.W() > sheetBox.H(), c.thenSideways) << std::string(c.then, c.then + 2);
      EXPECT_EQ(ReadPages(image), c.thenRead);
      looked = true;
      ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDCANCEL)));
    });
    // DM_IN_BUFFER makes the sheet start from the prepared DEVMODE; without it the sheet would
    // open with the printer's own settings and the first number of the case would not be tested.
    DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), Dm(in), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    EXPECT_TRUE(looked) << what;
  }
}

// ---- the printer picture's tray tooltips ---------------------------------------------------

TEST_F(PreviewPrinterTest, TheTrayTooltipsTellThePaperInEachTray) {
  std::u16string name(kPrinter);
  // Full access, because this test later saves the printer data block to the printer, while the
  // other tests only read.
  HANDLE printer = Open(PRINTER_ALL_ACCESS);
  ModelHandle* model = ModelOpen(printer);
  ASSERT_TRUE(model);
  // Trays 1 and 2 and the bypass tray have tools; sources without a tool
  // (automatic selection, tray 3, the large capacity tray) none.
  EXPECT_EQ(PictureTooltipMask(model), 0x0001u | 0x0002u | 0x0800u);
  // The tray values as the device query leaves them in the printer data.
  std::vector<BYTE> devmode = DefaultDevmode(printer);
  std::vector<BYTE> block(4472, 0);
  ASSERT_TRUE(LoadPrinterDataBlock(printer, block.data(), model));
  auto set = [&](WORD id, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, Dm(devmode), block.data(), &type, &length, &slot), 0) << id;
    ASSERT_TRUE(WriteSettingLong(devmode.data(), block.data(), id, type, value)) << id;
  };
  set(6145, 9);   // tray 1: A4
  set(6147, 11);  // tray 2: A5
  set(4609, 1);
  set(4610, 1);
  set(4613, 0);  // the bypass tray is not there
  // A size the source does not list falls back to the size setting's first option.
  WCHAR text[128];
  set(6146, 20);
  // Tray 2's size is set to 20, which the tray does not list, so the text must be the fallback and
  // not an error.
  ASSERT_TRUE(TrayTooltipText(model, devmode.data(), block.data(), 3, 6146, 6161, text, 128));
  EXPECT_EQ(std::u16string(text), u"Letter");
  // The size followed directly by the tray's feed direction.
  ASSERT_TRUE(TrayTooltipText(model, devmode.data(), block.data(), 1, 6145, 6160, text, 128));
  EXPECT_EQ(std::u16string(text), u"A4Short Edge First");
  RECT rect{};
  ASSERT_TRUE(PictureFeatureRect(model, 4610, 1, &rect));
  EXPECT_TRUE(EqualRect(&rect, std::array<RECT, 1>{RECT{3, 14, 29, 17}}.data()));
  // Callers can tell an absent tray from one with a rectangle by the return value alone. The sheet
  // below shows the matching tool with an empty rectangle.
  EXPECT_FALSE(PictureFeatureRect(model, 4610, 0, &rect)) << "an absent source has no rectangle";
  LONG present = 0;
  ASSERT_TRUE(ReadSettingLong(devmode.data(), block.data(), 4609, &present));
  EXPECT_EQ(present, 1);
  // The sheet opened below reads the printer's stored values, not this buffer, so the tray sizes
  // have to be saved before it opens.
  ASSERT_TRUE(SavePrinterDataBlock(printer, block.data(), TRUE));
  ModelClose(model);

  std::vector<BYTE> out(1532, 0);
  bool looked = false;
  kp::on_modal_idle(name + u" Printing Preferences", [&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Paper");
    ASSERT_TRUE(page);
    HWND tips = GetTooltipWindow(GetUiSession(page), 1);
    ASSERT_TRUE(tips);
    RECT picture{};
    GetWindowRect(GetDlgItem(page, PICTURE_ID_PRINTER), &picture);
    // Tool rectangles are relative to the page, so the picture's screen position is converted to
    // the page's coordinates. The count of 2 converts both corners of the RECT.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&picture), 2);
    struct Case {
      UINT_PTR tool;
      const char16_t* text;
      RECT rect;  // in the picture; empty for a source that is not there
    };
    const Case cases[] = {
        {1, u"A4Short Edge First", RECT{3, 11, 29, 13}},
        {3, u"A5Short Edge First", RECT{3, 14, 29, 17}},
        {4, u"Bypass Tray", RECT{0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
      WCHAR tip[128] = {};
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.hwnd = page;
      tool.uId = c.tool;
      tool.lpszText = tip;
      SendMessageW(tips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
      EXPECT_EQ(std::u16string(tip), std::u16string(c.text)) << c.tool;
      TOOLINFOW info{};
      info.cbSize = sizeof info;
      info.hwnd = page;
      info.uId = c.tool;
      ASSERT_TRUE(SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info))) << c.tool;
      RECT expected = c.rect;
      // Moves the rectangle from the picture to the page: with the picture at (200, 50), {3, 11,
      // 29, 13} becomes {203, 61, 229, 63}. An empty rectangle stays as it is, since it marks a
      // tray that is not there and has no position.
      if (!IsRectEmpty(&expected)) OffsetRect(&expected, picture.left, picture.top);
      EXPECT_TRUE(EqualRect(&info.rect, &expected) || (IsRectEmpty(&expected) && IsRectEmpty(&info.rect)))
          << c.tool << ": " << info.rect.left << "," << info.rect.top << " " << info.rect.right << ","
          << info.rect.bottom;
    }
    TOOLINFOW none{};
    none.cbSize = sizeof none;
    none.hwnd = page;
    none.uId = 269;
    // The lookup must fail, which shows that a source without a tool is not registered at all,
    // unlike the absent bypass tray, whose tool exists with an empty rectangle.
    EXPECT_FALSE(SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&none))) << "no tool for tray 3";
    looked = true;
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDCANCEL)));
  });
  DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_TRUE(looked);
}

}  // namespace
