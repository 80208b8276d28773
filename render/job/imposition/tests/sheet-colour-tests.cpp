// Automatic colour decided per sheet: an N-up sheet is a colour sheet when
// any of its pages drew in colour, whether it goes straight to the printer
// or is replayed as a driver copy. Jobs are printed through printer DCs of
// the sample colour printer and read back with the tree's decoder.
#include "render-fixture.h"

#include <pxl-decoder.h>

using namespace render_testing;

namespace {

constexpr WORD kCopies = 12, kCollate = 18, kColourMode = 270, kPagesPerSheet = 295;

class SheetColour : public ::testing::Test {
 protected:
  SettingsAccess settings_;
  SamplePrinter printer_{kColorModel};
  int jobs_ = 0;

  // Prints one page per entry, in colour (a red rectangle) or not (a
  // white one with a black edge); the page colour comment before each
  // BeginPage of the job.
  std::vector<std::string> Print(DriverDevmode& devmode, const std::vector<bool>& colour) {
    const fs::path out = kemaro::testing::test_root() / ("sheets" + std::to_string(++jobs_) + ".pxl");
    HDC dc = CreateDCW(nullptr, printer_.name().c_str(), nullptr, devmode.dm());
    EXPECT_NE(dc, nullptr);
    if (!dc) return {};
    const std::u16string output = Wide(out.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Colours";
    doc.lpszOutput = output.c_str();
    EXPECT_GT(StartDocW(dc, &doc), 0);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    for (bool c : colour) {
      EXPECT_GT(StartPage(dc), 0);
      HGDIOBJ old = c ? SelectObject(dc, red) : nullptr;
      EXPECT_TRUE(Rectangle(dc, 100, 100, 600, 400));
      if (old) SelectObject(dc, old);
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    DeleteObject(red);
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const kemaro::pxl::DecodeResult decoded = kemaro::pxl::DecodeJob(bytes);
    EXPECT_TRUE(decoded.ok) << decoded.error;
    std::vector<std::string> comments;
    std::string last;
    for (const std::string& line : decoded.lines) {
      if (const size_t at = line.find("\"QVPC="); at != std::string::npos) last = line.substr(at + 1, 7);
      if (line.find(" BeginPage ") != std::string::npos) comments.push_back(last);
    }
    return comments;
  }
};

TEST_F(SheetColour, AnNupSheetIsColourWhenAnyOfItsPagesIs) {
  struct Case {
    const char* name;
    int nup;
    std::vector<bool> pages;
    std::vector<std::string> sheets;
  } cases[] = {
      {"one page a sheet", 1, {false, true, false}, {"QVPC=01", "QVPC=03", "QVPC=01"}},
      {"2-up, colour on the second page", 2, {false, true, false, false}, {"QVPC=03", "QVPC=01"}},
      {"2-up, colour on the last, half-filled sheet", 2, {false, false, true}, {"QVPC=01", "QVPC=03"}},
      {"4-up, all mono", 4, {false, false, false, false, false}, {"QVPC=01", "QVPC=01"}},
  };
  for (const Case& c : cases) {
    DriverDevmode devmode(printer_);
    devmode.Set(kColourMode, SETTING_TYPE_WORD, 0);
    devmode.Set(kPagesPerSheet, SETTING_TYPE_WORD, c.nup);
    EXPECT_EQ(Print(devmode, c.pages), c.sheets) << c.name;
  }
}

TEST_F(SheetColour, DriverCopiesReplayEachSheetWithItsColour) {
  DriverDevmode devmode(printer_);
  devmode.Set(kColourMode, SETTING_TYPE_WORD, 0);
  devmode.Set(kPagesPerSheet, SETTING_TYPE_WORD, 2);
  devmode.Set(kCopies, SETTING_TYPE_SHORT, 2);
  devmode.Set(kCollate, SETTING_TYPE_SHORT, 1);
  EXPECT_EQ(Print(devmode, {false, false, true, false}),
            (std::vector<std::string>{"QVPC=01", "QVPC=03", "QVPC=01", "QVPC=03"}));
}

TEST_F(SheetColour, AFixedColourModeIsNotRecorded) {
  // Mono and colour modes keep their one code whatever is drawn.
  for (const auto& [mode, code] : {std::pair{1, "QVPC=01"}, std::pair{2, "QVPC=03"}}) {
    DriverDevmode devmode(printer_);
    devmode.Set(kColourMode, SETTING_TYPE_WORD, mode);
    devmode.Set(kPagesPerSheet, SETTING_TYPE_WORD, 2);
    EXPECT_EQ(Print(devmode, {true, false, false}), (std::vector<std::string>{code, code})) << mode;
  }
}

}  // namespace
