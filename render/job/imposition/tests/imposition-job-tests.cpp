// Imposed jobs printed through printer DCs on the sample printers and read
// back with the tree's PCL XL decoder: which pages each sheet carries, where
// on the sheet each page lands and which way up, and the order of the
// sheets for N-up, reverse order, driver copies, inserted sheets and
// booklets.
#include "render-fixture.h"

#include <pxl-decoder.h>

#include <cmath>
#include <regex>

using namespace render_testing;

namespace {

constexpr WORD kOrientation = 7, kCopies = 12, kDuplex = 16, kCollate = 18, kScale = 263, kPagesPerSheet = 295,
               kLayout = 321, kScalingOn = 1281, kForcedDriverCopies = 1312,
               kInsertedEndSheet = 405, kInsertedEndSource = 408, kSource = 13,
               kCoverSheet = 404, kBookletKind = 446, kSheetsPerBooklet = 323, kCoverSource = 407, kPosterGrid = 296, kCropMarks = 1285, kCellBorders = 1337;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One logical page as the sheet shows it.
struct PlacedPage {
  int page = 0;         // 1-based, from the width of its rectangle
  double centreX = 0;   // the centre of its rectangle on the sheet, dots
  double centreY = 0;
  int angle = 0;
  double scale = 0;
};

// One sheet face: its pages in stream order.
struct Sheet {
  std::vector<PlacedPage> pages;
};

// The page transform in force, as the printer applies it: origin, then
// rotation, then scale (an angle of 90 takes x to -y, as the encoder
// writes a quarter turn to the left).
struct Transform {
  double ox = 0, oy = 0;
  int angle = 0;
  double sx = 1, sy = 1;
  void Apply(double x, double y, double* X, double* Y) const {
    x *= sx, y *= sy;
    switch (angle) {
      case 90: *X = ox + y, *Y = oy - x; break;
      case 180: *X = ox - x, *Y = oy - y; break;
      case 270: *X = ox - y, *Y = oy + x; break;
      default: *X = ox + x, *Y = oy + y; break;
    }
  }
};

std::vector<Sheet> Sheets(const std::vector<uint8_t>& bytes, std::string* error) {
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  *error = result.ok ? "" : "offset " + std::to_string(result.error_offset) + ": " + result.error;
  std::vector<Sheet> sheets;
  Transform t;
  static const std::regex origin("SetPageOrigin PageOrigin=\\((-?\\d+),(-?\\d+)\\)");
  static const std::regex rotation("SetPageRotation PageAngle=(-?\\d+)");
  static const std::regex scale("SetPageScale PageScale=\\(([-0-9.e]+),([-0-9.e]+)\\)");
  static const std::regex rectangle("Rectangle BoundingBox=\\((-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\)");
  for (const std::string& full : result.lines) {
    const std::string line = full.substr(full.find(' ') + 1);
    std::smatch m;
    if (line.rfind("BeginPage", 0) == 0) {
      sheets.emplace_back();
      t = Transform{};
    } else if (line == "SetPageDefaultCTM") {
      t = Transform{};
    } else if (std::regex_match(line, m, origin)) {
      // Origin steps add up in the rotated, scaled system in force.
      double X = 0, Y = 0;
      t.Apply(std::stod(m[1]) / t.sx, std::stod(m[2]) / t.sy, &X, &Y);
      t.ox = X, t.oy = Y;
    } else if (std::regex_match(line, m, rotation)) {
      t.angle = (t.angle + std::stoi(m[1])) % 360;
    } else if (std::regex_match(line, m, scale)) {
      t.sx *= std::stod(m[1]), t.sy *= std::stod(m[2]);
    } else if (std::regex_match(line, m, rectangle) && !sheets.empty()) {
      const double x0 = std::stod(m[1]), y0 = std::stod(m[2]), x1 = std::stod(m[3]), y1 = std::stod(m[4]);
      PlacedPage placed;
      placed.page = static_cast<int>(std::lround((x1 + 1 - 200) / 100));
      t.Apply((x0 + x1) / 2, (y0 + y1) / 2, &placed.centreX, &placed.centreY);
      placed.angle = t.angle;
      placed.scale = t.sx;
      sheets.back().pages.push_back(placed);
    }
  }
  return sheets;
}

// "column,row" of a grid over the sheet (row 0 at the top).
std::string Region(const PlacedPage& p, double sheetWidth, double sheetLength, int columns, int rows) {
  const int c = static_cast<int>(p.centreX / (sheetWidth / columns));
  const int r = static_cast<int>(p.centreY / (sheetLength / rows));
  return std::to_string(c) + "," + std::to_string(r);
}

std::string PageList(const std::vector<Sheet>& sheets) {
  std::string text;
  for (const Sheet& sheet : sheets) {
    text += "[";
    for (size_t i = 0; i < sheet.pages.size(); ++i) text += (i ? "," : "") + std::to_string(sheet.pages[i].page);
    text += "]";
  }
  return text;
}

class ImposedJob : public ::testing::Test {
 protected:
  // Prints `pages` pages, page k (1-based) with a rectangle 100 + 100 k
  // dots wide at (100, 100), so that the sheets tell which page is which.
  std::vector<uint8_t> Print(const SamplePrinter& printer, DriverDevmode* devmode, int pages, bool* ended = nullptr,
                             SIZE* printable = nullptr) {
    const fs::path out = kemaro::testing::test_root() / ("imposed" + std::to_string(++count_) + ".prn");
    HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode->dm());
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (!dc) return {};
    if (printable) *printable = SIZE{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    const std::u16string output = Wide(out.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Imposed";
    doc.lpszOutput = output.c_str();
    EXPECT_GT(StartDocW(dc, &doc), 0) << GetLastError();
    for (int page = 1; page <= pages; ++page) {
      StartPage(dc);
      Rectangle(dc, 100, 100, 200 + 100 * page, 600);
      EndPage(dc);
    }
    const int end = EndDoc(dc);
    if (ended) *ended = end > 0;
    DeleteDC(dc);
    if (const char* keep = std::getenv("KEMARO_KEEP_JOBS"); keep && fs::exists(out))
      fs::copy_file(out, fs::path(keep) / (std::string(Name()) + "-" + out.filename().string()),
                    fs::copy_options::overwrite_existing);
    return fs::exists(out) ? ReadFile(out) : std::vector<uint8_t>{};
  }
  static const char* Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  SettingsAccess settings_;
  int count_ = 0;
};

// A4 at 600 dpi, the colour model's default paper.
constexpr double kSheetWidth = 2100 * 600 / 254.0, kSheetLength = 2970 * 600 / 254.0;

struct NupCase {
  const char* name;
  int nup;
  int orientation;  // 1 portrait, 2 landscape
  int pages;
  const char* sheets;                 // pages per sheet in order
  int columns, rows;                  // the grid the regions are read in
  std::vector<std::string> regions;   // of pages 1, 2, ... on their sheets
  int angle;
};

// A sheet of pages turned a quarter to the left is read turned a quarter
// to the right: its lower left is the reader's top left.
const NupCase kNupCases[] = {
    {"1-up", 1, 1, 2, "[1][2]", 1, 1, {"0,0", "0,0"}, 0},
    {"1-up landscape", 1, 2, 1, "[1]", 1, 1, {"0,0"}, 90},
    {"2-up", 2, 1, 3, "[1,2][3]", 1, 2, {"0,1", "0,0", "0,1"}, 90},
    {"2-up landscape", 2, 2, 2, "[1,2]", 1, 2, {"0,0", "0,1"}, 0},
    {"4-up", 4, 1, 5, "[1,2,3,4][5]", 2, 2, {"0,0", "1,0", "0,1", "1,1", "0,0"}, 0},
    {"6-up", 6, 1, 6, "[1,2,3,4,5,6]", 2, 3, {"0,2", "0,1", "0,0", "1,2", "1,1", "1,0"}, 90},
    {"8-up", 8, 1, 8, "[1,2,3,4,5,6,7,8]", 2, 4, {"0,3", "0,2", "0,1", "0,0", "1,3", "1,2", "1,1", "1,0"}, 90},
    {"9-up", 9, 1, 10, "[1,2,3,4,5,6,7,8,9][10]", 3, 3,
     {"0,0", "1,0", "2,0", "0,1", "1,1", "2,1", "0,2", "1,2", "2,2", "0,0"}, 0},
    {"16-up", 16, 1, 3, "[1,2,3]", 4, 4, {"0,0", "1,0", "2,0"}, 0},
};

TEST_F(ImposedJob, NupSheetsCarryTheirPagesInReadingOrder) {
  for (const NupCase& c : kNupCases) {
    SCOPED_TRACE(c.name);
    SamplePrinter printer(kColorModel, u"Nup " + Wide(std::to_string(&c - kNupCases)));
    DriverDevmode devmode(printer);
    devmode.Set(kPagesPerSheet, SETTING_TYPE_BYTE, c.nup);
    devmode.Set(kOrientation, SETTING_TYPE_SHORT, c.orientation);
    devmode.dm()->dmFields |= DM_ORIENTATION;
    bool ended = false;
    std::string error;
    const std::vector<uint8_t> bytes = Print(printer, &devmode, c.pages, &ended);
    const std::vector<Sheet> sheets = Sheets(bytes, &error);
    EXPECT_TRUE(ended);
    ASSERT_EQ(error, "");
    EXPECT_EQ(PageList(sheets), c.sheets);
    // The header tells the printer how many pages share a sheet.
    const std::string all(bytes.begin(), bytes.end());
    if (c.nup == 4) EXPECT_NE(all.find("@PJL SET JOBATTR=\"@NLPP=N4\""), std::string::npos);
    size_t index = 0;
    for (const Sheet& sheet : sheets) {
      for (const PlacedPage& page : sheet.pages) {
        SCOPED_TRACE("page " + std::to_string(page.page));
        ASSERT_LT(index, c.regions.size());
        EXPECT_EQ(Region(page, kSheetWidth, kSheetLength, c.columns, c.rows), c.regions[index]);
        EXPECT_EQ(page.angle, c.angle);
        // Each page is shrunk to its cell (1-up pages keep their size).
        if (c.nup == 1) EXPECT_NEAR(page.scale, 1.0, 0.001);
        if (c.nup == 4) EXPECT_NEAR(page.scale, 0.5, 0.001);
        if (c.nup == 16) EXPECT_NEAR(page.scale, 0.25, 0.001);
        ++index;
      }
    }
  }
}

struct OrderCase {
  const char* name;
  int copies;
  bool collate;
  bool reverse;
  int nup;
  int pages;
  const char* sheets;  // "[]" an inserted or empty sheet face
  bool endSheet = false;
  bool firstSheet = false;
};

const OrderCase kOrderCases[] = {
    {"reverse order", 1, false, true, 1, 3, "[3][2][1]"},
    {"collated copies", 2, true, false, 1, 3, "[1][2][3][1][2][3]"},
    {"collated copies in reverse", 3, true, true, 1, 2, "[2][1][2][1][2][1]"},
    {"collated 4-up copies", 2, true, false, 4, 5, "[1,2,3,4][5][1,2,3,4][5]"},
    {"reverse 2-up", 1, false, true, 2, 3, "[3][1,2]"},
    // The inserted end sheet comes before each copy in reverse order, after
    // it otherwise.
    {"end sheet, reverse copies", 2, true, true, 1, 2, "[][2][1][][2][1]", true},
    {"end sheet, copies", 2, true, false, 1, 2, "[1][2][][1][2][]", true},
    // An inserted first sheet leads each copy, or ends it in reverse order.
    {"first sheet", 1, false, false, 1, 2, "[][1][2]", false, true},
    {"first sheet, copies", 2, true, false, 1, 2, "[][1][2][][1][2]", false, true},
    {"first sheet, reverse copies", 2, true, true, 1, 2, "[2][1][][2][1][]", false, true},
};

TEST_F(ImposedJob, DriverCopiesAndReverseOrderReplayTheRecordedSheets) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.name);
    SamplePrinter printer(kColorModel, u"Order " + Wide(std::to_string(&c - kOrderCases)));
    DriverDevmode devmode(printer);
    devmode.Set(kCopies, SETTING_TYPE_SHORT, c.copies);
    devmode.Set(kCollate, SETTING_TYPE_SHORT, c.collate ? 1 : 0);
    devmode.Set(kForcedDriverCopies, SETTING_TYPE_LONG, c.reverse ? 1 : 0);
    devmode.Set(kPagesPerSheet, SETTING_TYPE_BYTE, c.nup);
    if (c.firstSheet) {
      devmode.Set(kCoverSheet, SETTING_TYPE_WORD, 1);
      devmode.Set(kCoverSource, SETTING_TYPE_WORD, static_cast<int>(devmode.Get(kSource)));
    }
    if (c.endSheet) {
      devmode.Set(kInsertedEndSheet, SETTING_TYPE_WORD, 1);
      devmode.Set(kInsertedEndSource, SETTING_TYPE_WORD, static_cast<int>(devmode.Get(kSource)));
    }
    bool ended = false;
    std::string error;
    const std::vector<uint8_t> bytes = Print(printer, &devmode, c.pages, &ended);
    const std::vector<Sheet> sheets = Sheets(bytes, &error);
    EXPECT_TRUE(ended);
    ASSERT_EQ(error, "");
    EXPECT_EQ(PageList(sheets), c.sheets);
    // The driver makes the copies: the printer is asked for one.
    const std::string all(bytes.begin(), bytes.end());
    if (c.collate) EXPECT_NE(all.find("@PJL SET COPIES=1\n"), std::string::npos);
    // The work file of the recorded faces is gone with the job.
    const fs::path temp = kemaro::testing::test_root() / "tmp";
    if (fs::exists(temp))
      for (const auto& entry : fs::directory_iterator(temp))
        EXPECT_NE(entry.path().filename().string().rfind("DAZ", 0), 0u) << entry.path();
    // Every replayed sheet carries its own transform.
    for (const Sheet& sheet : sheets)
      for (const PlacedPage& page : sheet.pages) EXPECT_GT(page.scale, 0.0) << "page " << page.page;
  }
}

TEST_F(ImposedJob, AScaleOutsideItsRangeFailsTheJob) {
  struct Case {
    int scale;
    bool prints;
  };
  for (const Case& c : {Case{25, true}, Case{400, true}, Case{24, false}, Case{401, false}}) {
    SCOPED_TRACE(c.scale);
    SamplePrinter printer(kColorModel, u"Scale " + Wide(std::to_string(c.scale)));
    DriverDevmode devmode(printer);
    devmode.Set(kScalingOn, SETTING_TYPE_LONG, 1);
    devmode.Set(kScale, SETTING_TYPE_WORD, c.scale);
    bool ended = false;
    std::string error;
    const std::vector<Sheet> sheets = Sheets(Print(printer, &devmode, 1, &ended), &error);
    EXPECT_EQ(ended, c.prints);
    if (c.prints) {
      ASSERT_EQ(sheets.size(), 1u);
      ASSERT_EQ(sheets[0].pages.size(), 1u);
      EXPECT_NEAR(sheets[0].pages[0].scale, c.scale / 100.0, 0.001);
    } else {
      EXPECT_TRUE(sheets.empty());
    }
  }
}

// An eight-page booklet: four faces of two pages each, from the outer
// sheet in (the model has no printer-side booklet order), the higher page
// of each face first; on each face the reader's left is the sheet's lower
// half, the pages turned a quarter to the left.
TEST_F(ImposedJob, BookletFacesCarryTheirPagesInFoldOrder) {
  SamplePrinter printer(kColorModel);
  DriverDevmode devmode(printer);
  devmode.Set(kLayout, SETTING_TYPE_WORD, 2);
  devmode.Set(kDuplex, SETTING_TYPE_SHORT, 3);
  bool ended = false;
  std::string error;
  const std::vector<uint8_t> bytes = Print(printer, &devmode, 8, &ended);
  const std::vector<Sheet> sheets = Sheets(bytes, &error);
  EXPECT_TRUE(ended);
  ASSERT_EQ(error, "");
  EXPECT_EQ(PageList(sheets), "[8,1][7,2][6,3][5,4]");
  // Each face's BeginPage keeps the page colour comment of its pages.
  const std::string all(bytes.begin(), bytes.end());
  size_t comments = 0;
  for (size_t at = all.find("QVPC=0"); at != std::string::npos; at = all.find("QVPC=0", at + 1)) ++comments;
  EXPECT_EQ(comments, 4u);
  // Left half (lower on the sheet) of each face: 8, 2, 6, 4.
  for (const Sheet& sheet : sheets) {
    for (const PlacedPage& page : sheet.pages) {
      SCOPED_TRACE("page " + std::to_string(page.page));
      const bool left = page.page == 8 || page.page == 2 || page.page == 6 || page.page == 4;
      EXPECT_EQ(Region(page, kSheetWidth, kSheetLength, 1, 2), left ? "0,1" : "0,0");
      EXPECT_EQ(page.angle, 90);
    }
  }

  // Five pages: the faces beyond the last page show an empty half.
  const std::vector<Sheet> five = Sheets(Print(printer, &devmode, 5, &ended), &error);
  EXPECT_TRUE(ended);
  ASSERT_EQ(error, "");
  EXPECT_EQ(PageList(five), "[1][2][3][5,4]");

  // Sub-booklets of one sheet each (four pages), printed as they fill.
  devmode.Set(kBookletKind, SETTING_TYPE_BYTE, 2);
  devmode.Set(kSheetsPerBooklet, SETTING_TYPE_WORD, 1);
  const std::vector<Sheet> split = Sheets(Print(printer, &devmode, 8, &ended), &error);
  EXPECT_TRUE(ended);
  ASSERT_EQ(error, "");
  EXPECT_EQ(PageList(split), "[4,1][3,2][8,5][7,6]");
}

// A poster of 2 x 2 sheets: the page doubled, one tile a sheet, each tile
// showing the next quarter of the page (row by row; last to first in
// reverse order).
TEST_F(ImposedJob, APosterPrintsItsPageOverEveryTile) {
  const double tile = 2016 * 600 / 254.0, tileLength = 2886 * 600 / 254.0;  // A4's printable area
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reverse" : "forward");
    SamplePrinter printer(kColorModel, reverse ? u"Poster reverse" : u"Poster");
    DriverDevmode devmode(printer);
    devmode.Set(kLayout, SETTING_TYPE_WORD, 1);
    devmode.Set(kPosterGrid, SETTING_TYPE_WORD, 2);
    devmode.Set(kForcedDriverCopies, SETTING_TYPE_LONG, reverse ? 1 : 0);
    bool ended = false;
    std::string error;
    const std::vector<Sheet> sheets = Sheets(Print(printer, &devmode, 2, &ended), &error);
    EXPECT_TRUE(ended);
    ASSERT_EQ(error, "");
    ASSERT_EQ(PageList(sheets), reverse ? "[2][2][2][2][1][1][1][1]" : "[1][1][1][1][2][2][2][2]");
    for (size_t first : {0u, 4u}) {
      // The tiles' views of the page differ by whole tiles.
      const PlacedPage& a = sheets[first].pages[0];
      for (int k = 0; k < 4; ++k) {
        const int n = reverse ? 3 - k : k;
        const PlacedPage& p = sheets[first + k].pages[0];
        EXPECT_NEAR(p.scale, 2.0, 0.01) << "tile " << n;
        const int column = n % 2, row = n / 2;
        const int column0 = reverse ? 1 : 0, row0 = reverse ? 1 : 0;
        EXPECT_NEAR(p.centreX - a.centreX, -(column - column0) * tile, 2.0) << "tile " << n;
        EXPECT_NEAR(p.centreY - a.centreY, -(row - row0) * tileLength, 2.0) << "tile " << n;
      }
    }
  }
}

// Lines drawn on each sheet face after its pages (in paper coordinates,
// under the identity page transform), as "x0,y0-x1,y1".
std::vector<std::vector<std::string>> SheetLines(const std::vector<uint8_t>& bytes) {
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  std::vector<std::vector<std::string>> sheets;
  static const std::regex cursor("SetCursor Point=\\((-?\\d+),(-?\\d+)\\)");
  static const std::regex line("LinePath EndPoint=\\((-?\\d+),(-?\\d+)\\)");
  std::string from;
  for (const std::string& full : result.lines) {
    const std::string item = full.substr(full.find(' ') + 1);
    std::smatch m;
    if (item.rfind("BeginPage", 0) == 0) sheets.emplace_back();
    if (std::regex_match(item, m, cursor)) from = m[1].str() + "," + m[2].str();
    if (std::regex_match(item, m, line) && !sheets.empty()) sheets.back().push_back(from + "-" + m[1].str() + "," + m[2].str());
  }
  return sheets;
}

TEST_F(ImposedJob, CellBordersAndCropMarksFrameTheSheet) {
  {
    SCOPED_TRACE("borders of the three cells used");
    SamplePrinter printer(kColorModel, u"Borders");
    DriverDevmode devmode(printer);
    devmode.Set(kPagesPerSheet, SETTING_TYPE_BYTE, 4);
    devmode.Set(kCellBorders, SETTING_TYPE_LONG, 1);
    bool ended = false;
    const std::vector<uint8_t> bytes = Print(printer, &devmode, 3, &ended);
    EXPECT_TRUE(ended);
    const auto sheets = SheetLines(bytes);
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].size(), 12u);
    // The first cell: the sheet's printable area's top left quarter (4.2 mm
    // margins, A4), inset by half the pen.
    const std::vector<std::string> first(sheets[0].begin(), sheets[0].begin() + 4);
    // Pen 2 dots (0.25 pt at 600 dpi, rounded), so 1 dot inside the cell
    // (99.2 .. 2480.3 x 99.2 .. 3507.2 dots).
    const std::vector<std::string> expected = {"100,100-2479,100", "2479,100-2479,3506", "2479,3506-100,3506",
                                               "100,3506-100,100"};
    EXPECT_EQ(first, expected);
  }
  {
    SCOPED_TRACE("crop marks on every poster tile");
    SamplePrinter printer(kColorModel, u"Crop marks");
    DriverDevmode devmode(printer);
    devmode.Set(kLayout, SETTING_TYPE_WORD, 1);
    devmode.Set(kPosterGrid, SETTING_TYPE_WORD, 2);
    devmode.Set(kCropMarks, SETTING_TYPE_LONG, 1);
    bool ended = false;
    const std::vector<uint8_t> bytes = Print(printer, &devmode, 1, &ended);
    EXPECT_TRUE(ended);
    const auto sheets = SheetLines(bytes);
    ASSERT_EQ(sheets.size(), 4u);
    for (const auto& tile : sheets) {
      ASSERT_EQ(tile.size(), 12u);
      EXPECT_EQ(tile, sheets[0]) << "every tile carries the same marks";
    }
  }
}

}  // namespace
