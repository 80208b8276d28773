// The renderer's small helpers, called directly: the paper region cache,
// bounded copies, block resizes, typed setting writes and the driver
// directory of a printer.
#include "render-fixture.h"

#include "renderer-helpers.h"
#include "paper-geometry.h"

#include <kemaro/drvcore/locale-region.h>

using namespace render_testing;

namespace {

TEST(KemaroimHelpers, PaperRegionTakesOnlyTheTwoRegions) {
  const WORD before = RendererPaperRegion();
  EXPECT_FALSE(SetPaperRegion(3));
  EXPECT_FALSE(SetPaperRegion(0));
  EXPECT_EQ(RendererPaperRegion(), before);
  for (WORD region : {WORD(PAPER_REGION_LETTER), WORD(PAPER_REGION_OTHER)}) {
    EXPECT_TRUE(SetPaperRegion(region));
    EXPECT_EQ(RendererPaperRegion(), region);
  }
}

TEST(KemaroimHelpers, CopyWideBounded) {
  struct {
    const char* name;
    std::u16string source;
    DWORD count;
    std::u16string expected;
  } cases[] = {
      {"40 characters into 32", std::u16string(40, u'x'), 32, std::u16string(31, u'x')},
      {"short text", u"abc", 8, u"abc"},
      {"count 1", u"abc", 1, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WCHAR> buffer(c.count + 4, u'#');
    CopyWideBounded(buffer.data(), c.source.c_str(), c.count);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    for (DWORD i = static_cast<DWORD>(c.expected.size()); i < c.count; ++i) EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(buffer[c.count], u'#');  // nothing beyond the count
  }
  WCHAR untouched[2] = {u'#', u'#'};
  CopyWideBounded(untouched, u"abc", 0);
  EXPECT_EQ(untouched[0], u'#');
}

TEST(KemaroimHelpers, AnsiConversions) {
  WCHAR wide[8];
  DWORD written = 0;
  // The text with its zero: 4 characters, 8 bytes.
  EXPECT_EQ(AnsiToWideInto(wide, sizeof wide, &written, "abc", -1), 8);
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(std::u16string(wide), u"abc");
  // A text that does not fit is not converted at all.
  EXPECT_EQ(AnsiToWideInto(wide, sizeof wide, &written, "abcdefghij", -1), 0);
  EXPECT_EQ(written, 0u);
  WCHAR buffer[4] = {u'#', u'#', u'#', u'#'};
  AnsiToWideBuffer(buffer, "abcdef", 4);
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(KemaroimHelpers, ResizeBlockKeepsWhatFits) {
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, 8));
  for (int i = 0; i < 8; ++i) block[i] = static_cast<BYTE>(i + 1);
  auto* bigger = static_cast<BYTE*>(ResizeBlock(block, 8, 16));
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger[7], 8);
  EXPECT_EQ(bigger[8], 0);
  auto* smaller = static_cast<BYTE*>(ResizeBlock(bigger, 16, 4));
  ASSERT_NE(smaller, nullptr);
  EXPECT_EQ(smaller[3], 4);
  GlobalFree(smaller);
}

TEST(KemaroimHelpers, UnitConversionsTruncate) {
  struct {
    DWORD tenths, internal, back;
  } cases[] = {{2100, 152390, 2100}, {42, 3047, 42}, {2111, 153188, 2111}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tenths);
    EXPECT_EQ(TenthMmToInternal(c.tenths), c.internal);
    EXPECT_EQ(InternalToTenthMm(c.internal), c.back);
  }
  EXPECT_EQ(InternalUnitsToDots(18432, 600), 600u);
  EXPECT_EQ(InternalUnitsToDots(18431, 600), 599u);
}

class KemaroimPrinterHelpers : public ::testing::Test {
 protected:
  SettingsAccess settings_;
};

// Type 9 (a LOGFONTW record) is written with size 0, which the device data
// manager refuses; a 16-bit setting is written with 2 bytes.
TEST_F(KemaroimPrinterHelpers, SetSettingTyped) {
  SamplePrinter printer(kColorModel);
  DriverDevmode devmode(printer);
  std::vector<BYTE> data(PRINTER_DATA_BLOCK_BYTES, 0);
  EXPECT_EQ(SetSettingTyped(devmode.dm(), data.data(), 7, SETTING_TYPE_SHORT, 2), DEVICE_DATA_OK);
  EXPECT_EQ(devmode.dm()->dmOrientation, 2);
  LOGFONTW font{};
  EXPECT_NE(SetSettingTyped(devmode.dm(), data.data(), 384, SETTING_TYPE_LOGFONT, &font), DEVICE_DATA_OK);
}

// The driver directory is the version directory the driver file lies in,
// with its separator; companion files are joined to it.
TEST_F(KemaroimPrinterHelpers, DriverDirectoryOfPrinter) {
  SamplePrinter printer(kColorModel);
  LPWSTR directory = DriverDirectoryOfPrinter(printer.handle());
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(std::u16string(directory), u"C:\\WINDOWS\\system32\\spool\\DRIVERS\\x64\\3\\");
  GlobalFree(directory);
  LPWSTR path = GetDriverFilePath(printer.handle(), 3);  // the job-owner library
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::u16string(path), u"C:\\WINDOWS\\system32\\spool\\DRIVERS\\x64\\3\\jobstamp32.dll");
  GlobalFree(path);
}

}  // namespace

// ---- Page media on a PDEV of the sample printer ---------------------------------------

#include "driver-enable.h"
#include "page-media.h"
#include "pdev-impl.h"

namespace {

class KemaroimPageMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    DRVENABLEDATA data{};
    ASSERT_TRUE(EnableDriverImpl(0x20000, sizeof data, &data));
  }
  void TearDown() override {
    if (pdev_) DisablePdevImpl(pdev_);
    DisableDriverImpl();
  }
  Pdev* Make(short paper, short orientation) {
    DriverDevmode devmode(printer_);
    devmode.Set(8, SETTING_TYPE_SHORT, paper);
    devmode.Set(7, SETTING_TYPE_SHORT, orientation);
    devmode.dm()->dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
    std::u16string name = printer_.name();
    GDIINFO gdi{};
    DEVINFO dev{};
    if (pdev_) DisablePdevImpl(pdev_);
    pdev_ = EnablePdevImpl(devmode.dm(), name.data(), 0, nullptr, sizeof gdi, reinterpret_cast<ULONG*>(&gdi),
                           sizeof dev, &dev, reinterpret_cast<HDEV>(0x1000), name.data(), printer_.handle());
    EXPECT_NE(pdev_, nullptr);
    return pdev_;
  }

  SettingsAccess settings_;
  SamplePrinter printer_{kColorModel};
  Pdev* pdev_ = nullptr;
};

std::string Page(const LogicalPage& p) {
  std::ostringstream out;
  out << p.paperWidth << "x" << p.paperHeight << " printable " << p.printableWidth << "x" << p.printableHeight
      << " offset " << p.xOffset << "," << p.yOffset << " margins " << p.left << "," << p.right << "," << p.top << ","
      << p.bottom;
  return out.str();
}

// The logical page in 1/10 mm, with the page margins the user-interface
// library sent taken only when the job asks for them and they leave paper
// between them.
TEST_F(KemaroimPageMedia, LogicalPage) {
  struct {
    const char* name;
    short orientation;
    DWORD marginTail;
    MarginTail margins;
    const char* expected;
    LONG landscape;
  } cases[] = {
      {"portrait", 1, 0, {9, 100, 50, 80, 60}, "2100x2970 printable 2016x2886 offset 42,42 margins 42,42,42,42", 0},
      // The landscape paper is turned back: the page keeps the portrait
      // sizes and says landscape.
      {"landscape", 2, 0, {9, 0, 0, 0, 0}, "2100x2970 printable 2016x2886 offset 42,42 margins 42,42,42,42", 1},
      {"page margins", 1, 1, {9, 100, 50, 80, 60}, "2100x2970 printable 2016x2886 offset 42,42 margins 100,50,80,60", 0},
      {"margins as wide as the paper", 1, 1, {9, 1000, 1100, 80, 60},
       "2100x2970 printable 2016x2886 offset 42,42 margins 42,42,42,42", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pdev* pdev = Make(9, c.orientation);
    ASSERT_NE(pdev, nullptr);
    JobOptions options{};
    options.marginTail = c.marginTail;
    LogicalPage page{};
    LONG landscape = -1, noCode = -1;
    ASSERT_EQ(ComputeLogicalPageGeometry(pdev, &options, &c.margins, &page, &landscape, &noCode), 0);
    EXPECT_EQ(Page(page), c.expected);
    EXPECT_EQ(page.paperCode, 9);
    EXPECT_EQ(landscape, c.landscape);
    EXPECT_EQ(noCode, 0);
  }
  EXPECT_EQ(ComputeLogicalPageGeometry(pdev_, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// A fixed paper with a media size code is named by its code alone; the
// media source comes from the model's source record.
TEST_F(KemaroimPageMedia, MediaCodes) {
  Pdev* pdev = Make(9, 1);
  ASSERT_NE(pdev, nullptr);
  JobOptions options{};
  OutputMedia media{};
  ASSERT_EQ(ComputeOutputMediaBlock(pdev, &options, &media), 0);
  BYTE code = 0;
  float width = -1, height = -1;
  ASSERT_EQ(MediaSizeForBeginPage(pdev, &media, &code, &width, &height), 0);
  EXPECT_EQ(code, 2);  // eA4Paper
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(height, 0.0f);

  struct {
    WORD source;
    int result;
    BYTE code;
  } sources[] = {{1, 0, 4}, {4, 0, 3}, {7, 0, 1}, {999, -1, 0}};
  for (const auto& s : sources) {
    SCOPED_TRACE(s.source);
    BYTE device = 0;
    EXPECT_EQ(LookupMediaSource(pdev, s.source, &device), s.result);
    if (s.result == 0) {
      EXPECT_EQ(device, s.code);
    }
  }
  EXPECT_TRUE(IsMediaSelectionValid(pdev, &media, 1));
  OutputMedia refused = media;
  refused.sizeAccepted = 0;
  EXPECT_FALSE(IsMediaSelectionValid(pdev, &refused, 7));
}

TEST_F(KemaroimPageMedia, PageColorCodes) {
  Pdev* pdev = Make(9, 1);
  ASSERT_NE(pdev, nullptr);
  struct {
    LONG jobMode;
    DWORD pageMode;
    int result;
    LONG code;
  } cases[] = {{2, 0, 0, 2}, {1, 2, 0, 1}, {3, 0, 0, 3}, {0, 0, 0, 1}, {0, 2, 0, 2}, {0, 3, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.jobMode) + "/" + std::to_string(c.pageMode));
    pdev->jobOptions.colorMode = c.jobMode;
    pdev->jobState.pageColorMode = c.pageMode;
    LONG code = 0;
    EXPECT_EQ(PageColorCode(pdev, &code), c.result);
    if (c.result == 0) {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(pdev->jobState.beginPageColor, 2u);
    }
  }
}

}  // namespace
