// kemaroim driven by printer DCs on the sample printers: the driver enables
// and disables, and GetDeviceCaps (GDIINFO) shows the paper geometry the
// DEVMODE asks for.
#include "render-fixture.h"

#include <atomic>
#include <thread>

using namespace render_testing;

namespace {

// Setting ids and values written into the test DEVMODEs.
constexpr WORD kOrientation = 7, kPaperSize = 8, kScale = 11, kResolution = 14, kEdgeToEdge = 383,
               kMarginTailSwitch = 387;
constexpr int kDpi600 = 0x02580258, kDpi1200 = 0x04B004B0;
constexpr short kLetter = 1, kA4 = 9, kLegal = 5;

struct Caps {
  int horzSize, vertSize, horzRes, vertRes, physWidth, physHeight, offsetX, offsetY, logPixels;
};

Caps Read(HDC dc) {
  return {GetDeviceCaps(dc, HORZSIZE),       GetDeviceCaps(dc, VERTSIZE),       GetDeviceCaps(dc, HORZRES),
          GetDeviceCaps(dc, VERTRES),        GetDeviceCaps(dc, PHYSICALWIDTH),  GetDeviceCaps(dc, PHYSICALHEIGHT),
          GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY), GetDeviceCaps(dc, LOGPIXELSX)};
}

std::string Show(const Caps& c) {
  std::ostringstream out;
  out << "size " << c.horzSize << "x" << c.vertSize << " mm, res " << c.horzRes << "x" << c.vertRes << ", paper "
      << c.physWidth << "x" << c.physHeight << ", offset " << c.offsetX << "," << c.offsetY << ", dpi " << c.logPixels;
  return out.str();
}

class KemaroimDeviceCaps : public ::testing::Test {
 protected:
  SettingsAccess settings_;
};

// The sample papers carry 4.2 mm margins all round; sizes below are worked
// out by hand from the paper sizes (1/10 mm) with the driver's rounding
// (a quotient rounds up when its first decimal exceeds 4).
struct PaperCase {
  const char* name;
  const char* model;
  short paper;
  short orientation;
  int resolution;
  Caps expected;
};

const PaperCase kPaperCases[] = {
    {"A4 portrait 600", kColorModel, kA4, 1, kDpi600, {202, 289, 4762, 6817, 4961, 7016, 99, 99, 600}},
    {"A4 landscape 600", kColorModel, kA4, 2, kDpi600, {289, 202, 6817, 4762, 7016, 4961, 99, 99, 600}},
    // 2970 x 1200 / 254 = 14031.49: the first decimal 4 keeps it down.
    {"A4 portrait 1200", kColorModel, kA4, 1, kDpi1200, {202, 289, 9524, 13635, 9921, 14031, 198, 198, 1200}},
    {"A4 landscape 1200", kMonoModel, kA4, 2, kDpi1200, {289, 202, 13635, 9524, 14031, 9921, 198, 198, 1200}},
    // 207.5 mm rounds up to 208.
    {"Letter portrait 600", kMonoModel, kLetter, 1, kDpi600, {208, 271, 4902, 6402, 5100, 6600, 99, 99, 600}},
    {"Letter landscape 600", kColorModel, kLetter, 2, kDpi600, {271, 208, 6402, 4902, 6600, 5100, 99, 99, 600}},
    {"Legal portrait 600", kMonoModel, kLegal, 1, kDpi600, {208, 347, 4902, 8202, 5100, 8400, 99, 99, 600}},
};

// Test names and messages show the case by its name.
void PrintTo(const PaperCase& c, std::ostream* out) { *out << c.name; }

class KemaroimPapers : public KemaroimDeviceCaps, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(KemaroimPapers, DeviceCapsFollowTheDevmode) {
  const PaperCase& c = GetParam();
  SamplePrinter printer(c.model);
  DriverDevmode devmode(printer);
  devmode.Set(kPaperSize, SETTING_TYPE_SHORT, c.paper);
  devmode.Set(kOrientation, SETTING_TYPE_SHORT, c.orientation);
  devmode.Set(kResolution, SETTING_TYPE_DWORD, c.resolution);
  devmode.dm()->dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
  devmode.dm()->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);

  HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode.dm());
  ASSERT_NE(dc, nullptr) << GetLastError();
  EXPECT_EQ(Show(Read(dc)), Show(c.expected));
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, TEXTCAPS), 0x19F7);
  EXPECT_EQ(GetDeviceCaps(dc, ASPECTXY), GetDeviceCaps(dc, LOGPIXELSX) * 1414 / 1000);
  EXPECT_TRUE(DeleteDC(dc));
}

INSTANTIATE_TEST_SUITE_P(SamplePapers, KemaroimPapers, ::testing::ValuesIn(kPaperCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// dmColor decides the depth GDI is told: a 24-bit device with 16 colours
// for colour, a 1-bit one otherwise.
TEST_F(KemaroimDeviceCaps, ColourDepthFollowsDmColor) {
  struct {
    const char* model;
    short color;
    int bits, colors;
  } cases[] = {{kColorModel, 2, 24, 16}, {kColorModel, 1, 1, 2}, {kMonoModel, 1, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " dmColor " + std::to_string(c.color));
    SamplePrinter printer(c.model, Wide(std::string("Printer ") + c.model + std::to_string(c.color)));
    DriverDevmode devmode(printer);
    devmode.Set(15, SETTING_TYPE_SHORT, c.color);
    HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode.dm());
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), c.colors);
    EXPECT_EQ(GetDeviceCaps(dc, NUMFONTS), 0);
    EXPECT_TRUE(DeleteDC(dc));
  }
}

// Without a DEVMODE (the sample printer has no user-interface library to
// give one) the driver takes the printer's defaults; an information context
// works the same way, and several DCs of one printer live side by side.
TEST_F(KemaroimDeviceCaps, DefaultsWithoutDevmodeAndSeveralDcs) {
  SamplePrinter printer(kColorModel);
  HDC first = CreateDCW(nullptr, printer.name().c_str(), nullptr, nullptr);
  ASSERT_NE(first, nullptr) << GetLastError();
  HDC info = CreateICW(nullptr, printer.name().c_str(), nullptr, nullptr);
  ASSERT_NE(info, nullptr) << GetLastError();
  EXPECT_EQ(Show(Read(first)), Show(Read(info)));
  EXPECT_GT(GetDeviceCaps(first, HORZRES), 0);
  EXPECT_EQ(GetDeviceCaps(first, LOGPIXELSX), 600);
  EXPECT_TRUE(DeleteDC(info));
  EXPECT_TRUE(DeleteDC(first));
}

// DCs of both sample printers made and deleted on several threads at once:
// each PDEV opens its printer's model database under the driver's lock.
TEST_F(KemaroimDeviceCaps, DcsOnSeveralThreads) {
  SamplePrinter color(kColorModel, u"Colour Printer");
  SamplePrinter mono(kMonoModel, u"Mono Printer");
  std::atomic<int> made{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::u16string& name = (t % 2 ? mono : color).name();
      for (int i = 0; i < 3; ++i) {
        HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, nullptr);
        if (!dc) {
          ++failed;
          continue;
        }
        if (GetDeviceCaps(dc, PHYSICALWIDTH) <= 0) ++failed;
        DeleteDC(dc);
        ++made;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(made.load(), 12);
  EXPECT_EQ(failed.load(), 0);
}

// A DEVMODE with only the public part is not the driver's: the printer's
// defaults are used with its public fields merged in.
TEST_F(KemaroimDeviceCaps, PublicDevmodeIsMergedIntoTheDefaults) {
  SamplePrinter printer(kMonoModel);
  DEVMODEW pub{};
  pub.dmSize = sizeof(DEVMODEW);
  pub.dmSpecVersion = 0x401;
  pub.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  pub.dmPaperSize = kA4;
  pub.dmOrientation = 2;
  HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, &pub);
  ASSERT_NE(dc, nullptr) << GetLastError();
  EXPECT_EQ(Show(Read(dc)), Show(Caps{289, 202, 6817, 4762, 7016, 4961, 99, 99, 600}));
  EXPECT_TRUE(DeleteDC(dc));
}

// The margin tail of the user-interface library decides the printable area
// when it is announced, switched on and names the DEVMODE's paper;
// otherwise the model's margins hold.
TEST_F(KemaroimDeviceCaps, MarginTail) {
  struct {
    const char* name;
    WORD code;
    WORD driverExtra;
    int tailSwitch;
    short orientation;
    Caps expected;
  } cases[] = {
      // Portrait: x offset left (10 mm), y offset top (8 mm), printable
      // 2100 - 50 - 100 by 2970 - 60 - 80.
      {"portrait", kA4, 1322, 1, 1, {195, 283, 4606, 6685, 4961, 7016, 236, 189, 600}},
      // Landscape: x offset bottom, y offset left; printable 2970 - 80 - 60
      // by 2100 - 50 - 100.
      {"landscape", kA4, 1322, 1, 2, {283, 195, 6685, 4606, 7016, 4961, 142, 236, 600}},
      {"one byte short", kA4, 1321, 1, 1, {202, 289, 4762, 6817, 4961, 7016, 99, 99, 600}},
      {"switched off", kA4, 1322, 0, 1, {202, 289, 4762, 6817, 4961, 7016, 99, 99, 600}},
      {"another paper", kLetter, 1322, 1, 1, {202, 289, 4762, 6817, 4961, 7016, 99, 99, 600}},
  };
  SamplePrinter printer(kColorModel);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverDevmode devmode(printer);
    devmode.Set(kPaperSize, SETTING_TYPE_SHORT, kA4);
    devmode.Set(kOrientation, SETTING_TYPE_SHORT, c.orientation);
    devmode.Set(kMarginTailSwitch, SETTING_TYPE_WORD, c.tailSwitch);
    devmode.dm()->dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
    devmode.SetMarginTail(c.code, 100, 50, 80, 60, c.driverExtra);
    HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode.dm());
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(Show(Read(dc)), Show(c.expected));
    EXPECT_TRUE(DeleteDC(dc));
  }
}

// Edge-to-edge prints on the whole paper; a scale of 50 % doubles the
// millimetres and halves the logical resolution.
TEST_F(KemaroimDeviceCaps, EdgeToEdgeAndScale) {
  struct {
    const char* name;
    int edge;
    short scale;
    Caps expected;
  } cases[] = {
      {"edge to edge", 1, 100, {210, 297, 4961, 7016, 4961, 7016, 0, 0, 600}},
      {"scale 50", 0, 50, {403, 577, 4762, 6817, 4961, 7016, 99, 99, 300}},
  };
  SamplePrinter printer(kColorModel);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverDevmode devmode(printer);
    devmode.Set(kPaperSize, SETTING_TYPE_SHORT, kA4);
    devmode.Set(kEdgeToEdge, SETTING_TYPE_WORD, c.edge);
    devmode.Set(kScale, SETTING_TYPE_SHORT, c.scale);
    devmode.dm()->dmFields |= DM_PAPERSIZE | DM_SCALE;
    HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode.dm());
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(Show(Read(dc)), Show(c.expected));
    EXPECT_TRUE(DeleteDC(dc));
  }
}

// Papers given by size or by a form name the spooler does not know: a size
// within 1 mm of a model paper takes that paper, 1.1 mm away it is a size
// of its own with the margins of the user paper; an unknown form name falls
// back to the paper code.
TEST_F(KemaroimDeviceCaps, PaperBySizeAndUnknownForm) {
  struct {
    const char* name;
    DWORD fields;
    short width, length, paper;
    const char16_t* form;
    Caps expected;
  } cases[] = {
      {"1 mm wider than A4", DM_PAPERWIDTH | DM_PAPERLENGTH, 2110, 2970, kA4, nullptr,
       {202, 289, 4762, 6817, 4961, 7016, 99, 99, 600}},
      {"1.1 mm wider than A4", DM_PAPERWIDTH | DM_PAPERLENGTH, 2111, 2970, kA4, nullptr,
       {203, 289, 4788, 6817, 4987, 7016, 99, 99, 600}},
      {"unknown form, A5 by code", DM_FORMNAME | DM_PAPERSIZE, 0, 0, 11, u"No Such Form",
       {140, 202, 3298, 4762, 3496, 4961, 99, 99, 600}},
  };
  SamplePrinter printer(kColorModel);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverDevmode devmode(printer);
    devmode.Set(kPaperSize, SETTING_TYPE_SHORT, c.paper);
    if (c.width) {
      devmode.Set(10, SETTING_TYPE_SHORT, c.width);
      devmode.Set(9, SETTING_TYPE_SHORT, c.length);
    }
    if (c.form) {
      devmode.SetText(19, c.form);
    }
    devmode.dm()->dmFields &= ~(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_FORMNAME);
    devmode.dm()->dmFields |= c.fields;
    HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode.dm());
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(Show(Read(dc)), Show(c.expected));
    EXPECT_TRUE(DeleteDC(dc));
  }
}

// A document with pages runs through the driver's document entry points;
// what is drawn on the pages reaches the driver and is taken.
TEST_F(KemaroimDeviceCaps, DocumentLifeCycle) {
  SamplePrinter printer(kColorModel);
  HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  std::u16string output = Wide((kemaro::testing::test_root() / "out.prn").string());
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Test";
  doc.lpszOutput = output.c_str();
  EXPECT_GT(StartDocW(dc, &doc), 0) << GetLastError();
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_TRUE(Rectangle(dc, 100, 100, 800, 600));
  EXPECT_TRUE(MoveToEx(dc, 0, 0, nullptr));
  EXPECT_TRUE(LineTo(dc, 1000, 1000));
  EXPECT_TRUE(PatBlt(dc, 50, 50, 200, 200, BLACKNESS));
  EXPECT_TRUE(TextOutW(dc, 300, 300, u"Kemaro", 6));
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
