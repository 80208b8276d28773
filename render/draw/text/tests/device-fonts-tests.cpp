// The device-font catalogue of the sample colour model (VK4800QX: Courier,
// CG Times, Univers and the Japanese Mincho): the IFIMETRICS, widths,
// kerning pairs and glyph sets GDI is given, the width reader's tables, the
// queries' answers at a known size, and metrics blocks and model files
// damaged in each of their offsets.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/ddi.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <kemaro/drvcore/ddd-file.h>
#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/font-substitution.h>
#include <kemaro/drvcore/model-handle.h>

#include "gdi/ddi-objects.h"
#include "kemaro/testing.h"
#include "pdev.h"
#include "text/device-font-match.h"
#include "text/device-font-text.h"
#include "text/device-fonts.h"

namespace fs = std::filesystem;
namespace ddi = kemaro::platform::ddi;

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string NameAt(const IFIMETRICS* ifi, PTRDIFF offset) {
  return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset));
}

// A PDEV with its heap and the model's streams, as DrvEnablePDEV has them
// when it loads the catalogue.
class ModelPdev {
 public:
  explicit ModelPdev(const fs::path& model) {
    heap_ = HeapCreate(0, 8192, 0);
    pdev_ = static_cast<Pdev*>(HeapAlloc(heap_, HEAP_ZERO_MEMORY, sizeof(Pdev)));
    pdev_->heap = heap_;
    pdev_->signature = pdev_->signature2 = PDEV_SIGNATURE;
    pdev_->modelStream = static_cast<DddStream*>(HeapAlloc(heap_, HEAP_ZERO_MEMORY, MODEL_STREAM_BYTES));
    pdev_->partnerStream = static_cast<DddStream*>(HeapAlloc(heap_, HEAP_ZERO_MEMORY, MODEL_STREAM_BYTES));
    opened_ = DddOpenFiles(Wide(model.string()).c_str(), pdev_->modelStream, pdev_->partnerStream) == 0;
    EXPECT_TRUE(opened_) << model;
  }
  ~ModelPdev() {
    if (opened_) DddCloseFiles(pdev_->modelStream, pdev_->partnerStream);
    HeapDestroy(heap_);
  }
  Pdev* get() { return pdev_; }

 private:
  HANDLE heap_ = nullptr;
  Pdev* pdev_ = nullptr;
  bool opened_ = false;
};

fs::path SampleModel() { return kemaro::testing::bin_dir() / "VK4800QX.DDD"; }

// The metrics block of font record n of the sample model.
std::vector<BYTE> SampleBlock(WORD n) {
  ModelPdev model(SampleModel());
  DddRecord* raw = nullptr;
  EXPECT_EQ(DddReadRecord(TRUE, model.get()->modelStream, model.get()->partnerStream, 11, n, &raw), 0);
  std::vector<BYTE> block;
  if (raw) {
    auto* font = reinterpret_cast<DddFontRecord*>(raw);
    block.assign(font->data, font->data + font->dataLength);
    DddFreeRecord(raw, 11);
  }
  return block;
}

DWORD Get32(const std::vector<BYTE>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}
void Put32(std::vector<BYTE>& b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}
void Put16(std::vector<BYTE>& b, size_t at, WORD v) {
  b[at] = static_cast<BYTE>(v);
  b[at + 1] = static_cast<BYTE>(v >> 8);
}

// ---- the catalogue ------------------------------------------------------------------------

struct IfiCase {
  const char16_t* face;
  BYTE charSet, pitchAndFamily;
  ULONG flInfo;
  SHORT ascender, winDescender, lineGap, average, maxInc, capHeight, xHeight, underscoreSize, underscorePosition,
      strikeoutPosition;
  BYTE first, last, defaultChar, breakChar;
  WCHAR wcDefault, wcBreak, wcFirst, wcLast;
  ULONG kerningPairs;
  BYTE panoseFamily, panoseSerif, panoseProportion;
  WORD widthOfA;  // the 0..255 width table entry of 'A'
};

// From the model's descriptions: D = internal leading - ascent + 1,000, the
// strike-out at half the lower-case ascent, fixed pitch from the low four
// bits of the pitch and family, the SHIFTJIS font's own default and break.
const IfiCase kIfiCases[] = {
    {u"Courier", 0, 0x31, 0x00483010, 750, 400, 0, 600, 600, 571, 423, 50, -25, 314, 32, 255, 32, 32, 0x20, 0x20, 0,
     0x2122, 0, 0, 0, 3, 600},
    {u"CG Times", 0, 0x12, 0x00082010, 891, 325, 0, 452, 1000, 662, 448, 50, -25, 341, 32, 255, 32, 32, 0x20, 0x20, 0,
     0x2122, 3, 0, 0, 0, 500},
    {u"Univers", 0, 0x22, 0x00082010, 905, 307, 0, 441, 1000, 716, 519, 73, -36, 364, 32, 255, 32, 32, 0x20, 0x20, 0,
     0x2122, 0, 0, 11, 0, 556},
    {u"Mincho", 128, 0x11, 0x10482010, 880, 120, 0, 500, 1000, 700, 500, 50, -25, 360, 32, 126, 0xA5, 0x20, 0xFF65,
     0x20, 0, 0xFFE5, 0, 0, 0, 9, 500},
};

class DeviceFontCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadDeviceFontCatalog(model_.get()), 1);
    pdev_ = model_.get();
  }
  ModelPdev model_{SampleModel()};
  Pdev* pdev_ = nullptr;
};

TEST_F(DeviceFontCatalogue, EachFamilyIsExposedWithItsMetrics) {
  ASSERT_EQ(pdev_->exposedFontCount, std::size(kIfiCases));
  ASSERT_EQ(pdev_->deviceFontCount, std::size(kIfiCases));
  for (size_t i = 0; i < std::size(kIfiCases); ++i) {
    const IfiCase& c = kIfiCases[i];
    SCOPED_TRACE(std::string(c.face, c.face + std::char_traits<char16_t>::length(c.face)));
    DeviceFontRecord* record = ExposedDeviceFont(pdev_, static_cast<ULONG>(i + 1));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->version, 0x10000u);
    const IFIMETRICS* ifi = DeviceFontIfi(record);
    EXPECT_EQ(NameAt(ifi, ifi->dpwszFaceName), c.face);
    EXPECT_EQ(NameAt(ifi, ifi->dpwszFamilyName), c.face);
    EXPECT_EQ(NameAt(ifi, ifi->dpwszStyleName), u"");
    // IFIMETRICS, both names rounded, then 72 bytes of FONTSIM.
    const size_t n = std::char_traits<char16_t>::length(c.face);
    EXPECT_EQ(ifi->cjThis, 192 + 2 * ((2 * n + 5) & ~size_t{3}) + 72);
    EXPECT_EQ(ifi->jWinCharSet, c.charSet);
    EXPECT_EQ(ifi->jWinPitchAndFamily, c.pitchAndFamily);
    EXPECT_EQ(ifi->flInfo, c.flInfo);
    EXPECT_EQ(ifi->usWinWeight, 400);
    EXPECT_EQ(ifi->fsType, 2);
    EXPECT_EQ(ifi->fwdUnitsPerEm, 1000);
    EXPECT_EQ(ifi->fwdWinAscender, c.ascender);
    EXPECT_EQ(ifi->fwdTypoAscender, c.ascender);
    EXPECT_EQ(ifi->fwdWinDescender, c.winDescender);
    EXPECT_EQ(ifi->fwdTypoDescender, -c.winDescender);
    EXPECT_EQ(ifi->fwdTypoLineGap, c.lineGap);
    EXPECT_EQ(ifi->fwdAveCharWidth, c.average);
    EXPECT_EQ(ifi->fwdMaxCharInc, c.maxInc);
    EXPECT_EQ(ifi->fwdCapHeight, c.capHeight);
    EXPECT_EQ(ifi->fwdXHeight, c.xHeight);
    EXPECT_EQ(ifi->fwdUnderscoreSize, c.underscoreSize);
    EXPECT_EQ(ifi->fwdUnderscorePosition, c.underscorePosition);
    EXPECT_EQ(ifi->fwdStrikeoutPosition, c.strikeoutPosition);
    EXPECT_EQ(ifi->chFirstChar, c.first);
    EXPECT_EQ(ifi->chLastChar, c.last);
    EXPECT_EQ(ifi->chDefaultChar, c.defaultChar);
    EXPECT_EQ(ifi->chBreakChar, c.breakChar);
    EXPECT_EQ(ifi->wcDefaultChar, c.wcDefault);
    EXPECT_EQ(ifi->wcBreakChar, c.wcBreak);
    EXPECT_EQ(ifi->wcFirstChar, c.wcFirst);
    EXPECT_EQ(ifi->wcLastChar, c.wcLast);
    EXPECT_EQ(ifi->cKerningPairs, c.kerningPairs);
    EXPECT_EQ(ifi->panose.bFamilyType, c.panoseFamily);
    EXPECT_EQ(ifi->panose.bSerifStyle, c.panoseSerif);
    EXPECT_EQ(ifi->panose.bProportion, c.panoseProportion);
    EXPECT_EQ(ifi->panose.bWeight, 5);
    EXPECT_EQ(ifi->rclFontBox.left, 0);
    EXPECT_EQ(ifi->rclFontBox.top, c.ascender);
    EXPECT_EQ(ifi->rclFontBox.right, c.maxInc);
    EXPECT_EQ(ifi->rclFontBox.bottom, -c.winDescender);
    EXPECT_EQ(std::memcmp(ifi->achVendId, "Unkn", 4), 0);
    EXPECT_EQ(record->codeWidths[0x41], c.widthOfA);
    // The bold simulation: heavier, wider by one unit.
    const auto* sim = reinterpret_cast<const FONTSIM*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim);
    const auto* bold = reinterpret_cast<const FONTDIFF*>(reinterpret_cast<const BYTE*>(sim) + sim->dpBold);
    const auto* italic = reinterpret_cast<const FONTDIFF*>(reinterpret_cast<const BYTE*>(sim) + sim->dpItalic);
    EXPECT_EQ(bold->usWinWeight, 700);
    EXPECT_EQ(bold->bWeight, 6);
    EXPECT_EQ(bold->fsSelection & FM_SEL_BOLD, FM_SEL_BOLD);
    EXPECT_EQ(bold->fwdAveCharWidth, c.average + 1);
    EXPECT_EQ(italic->fsSelection & FM_SEL_ITALIC, FM_SEL_ITALIC);
    EXPECT_EQ(italic->ptlCaret.x, 1);
    EXPECT_EQ(italic->ptlCaret.y, 3);
    // The full table's descriptor carries the PCL XL name and symbol set.
    const DeviceFontDescriptor* d = DeviceFontAt(pdev_, static_cast<LONG>(i));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::u16string(d->faceName), c.face);
    EXPECT_EQ(d->charSet, c.charSet);
  }
  EXPECT_STREQ(DeviceFontAt(pdev_, 0)->pclName, "Courier         ");
  EXPECT_EQ(DeviceFontAt(pdev_, 0)->symbolSet, 629);
  EXPECT_STREQ(DeviceFontAt(pdev_, 3)->pclName, "Mincho          ");
  EXPECT_EQ(DeviceFontAt(pdev_, 3)->symbolSet, 619);
  EXPECT_EQ(DeviceFontAt(pdev_, 3)->fontId, 0x2000u);
}

TEST_F(DeviceFontCatalogue, FontIdsFindTheirFontAndOthersNone) {
  const struct {
    DWORD id;
    LONG index;
  } cases[] = {{0x1000, 0}, {0x1001, 1}, {0x1002, 2}, {0x2000, 3}, {0x1003, -1}, {0, -1}};
  for (const auto& c : cases) EXPECT_EQ(FindDeviceFontIndex(pdev_, c.id), c.index) << std::hex << c.id;
}

TEST_F(DeviceFontCatalogue, KerningPairsComeAsUnicodeEndedByZero) {
  auto* pairs = static_cast<FD_KERNINGPAIR*>(DeviceFontQueryFontTree(pdev_, 2, QFT_KERNPAIRS, nullptr));
  ASSERT_NE(pairs, nullptr);
  const FD_KERNINGPAIR expected[] = {{u'A', u'V', -80}, {u'V', u'A', -80}, {u'T', u'o', -60}, {0, 0, 0}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(pairs[i].wcFirst, expected[i].wcFirst) << i;
    EXPECT_EQ(pairs[i].wcSecond, expected[i].wcSecond) << i;
    EXPECT_EQ(pairs[i].fwdKern, expected[i].fwdKern) << i;
  }
  // Courier has none.
  EXPECT_EQ(DeviceFontQueryFontTree(pdev_, 1, QFT_KERNPAIRS, nullptr), nullptr);
}

TEST_F(DeviceFontCatalogue, AFaceOutsideTheExposedFontsFailsEveryQuery) {
  ASSERT_TRUE(BuildSharedGlyphSet());
  for (ULONG face : {0u, 5u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(face);
    ULONG_PTR id = 7;
    SetLastError(0);
    EXPECT_EQ(DeviceFontQueryFont(pdev_, face, &id), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(id, 0u);
    SetLastError(0);
    EXPECT_EQ(DeviceFontQueryFontTree(pdev_, face, QFT_GLYPHSET, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    FONTOBJ font{};
    font.iFace = face;
    HGLYPH glyph = 'A';
    USHORT width = 0;
    SetLastError(0);
    EXPECT_FALSE(DeviceFontQueryAdvanceWidths(pdev_, &font, QAW_GETWIDTHS, &glyph, &width, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    GLYPHDATA data{};
    EXPECT_EQ(DeviceFontQueryFontData(pdev_, &font, QFD_GLYPHANDBITMAP, glyph, &data, nullptr, 0),
              static_cast<LONG>(FD_ERROR));
    EXPECT_EQ(DeviceFontIndexOfFace(pdev_, face), -1);
  }
  // An unknown tree mode fails too.
  SetLastError(0);
  EXPECT_EQ(DeviceFontQueryFontTree(pdev_, 1, QFT_LIGATURES, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- widths and answers at a size ---------------------------------------------------------

TEST(GlyphWidths, SingleAndDoubleByteCodesComeFromTheirTables) {
  const std::vector<BYTE> block = SampleBlock(4);  // Mincho
  GlyphWidthReader reader;
  ASSERT_TRUE(GlyphWidthTableOpen(block.data(), static_cast<DWORD>(block.size()), &reader));
  EXPECT_FALSE(GlyphWidthTableOpen(nullptr, 0, &reader));
  ASSERT_TRUE(GlyphWidthTableOpen(block.data(), static_cast<DWORD>(block.size()), &reader));
  const struct {
    DWORD code;
    LONG width;
    const char* from;
  } cases[] = {
      {'A', 500, "width table"},
      {0x7F, -1, "past the last character, no table holds it"},
      {0xA1, 500, "range of half-width katakana"},
      {0xDF, 500, "last code of a range"},
      {0x8144, 500, "pair list, first record (inside a range of 1,000)"},
      {0x8145, 500, "pair list, last record"},
      {0x8140, 1000, "range, first code"},
      {0x93FA, 1000, "kanji range"},
      {0xEAA4, 1000, "last range, last code"},
      {0xEAA5, -1, "after every range"},
      {0xF040, -1, "user-defined area"},
  };
  for (const auto& c : cases) EXPECT_EQ(GlyphWidthLookup(&reader, c.code), c.width) << c.from;

  // Counts that claim more entries than the block holds are kept to the
  // entries inside it (a count of 65,535 made every lookup outside the
  // single-byte table walk 65,535 entries of zeros past the block).
  std::vector<BYTE> inflated = block;
  const DWORD size = static_cast<DWORD>(inflated.size());
  for (DWORD at : {reader.rangeWidths, reader.rangeArrays + 4, reader.pairList}) {
    ASSERT_NE(at, 0u);
    inflated[at] = inflated[at + 1] = 0xFF;
  }
  GlyphWidthReader capped;
  ASSERT_TRUE(GlyphWidthTableOpen(inflated.data(), size, &capped));
  EXPECT_EQ(capped.rangeWidthCount, (size - reader.rangeWidths - 2) / 6);
  EXPECT_EQ(capped.rangeArrayCount, (size - reader.rangeArrays - 6) / 8);
  EXPECT_EQ(capped.pairCount, (size - reader.pairList - 2) / 4);
  EXPECT_LT(capped.rangeWidthCount, 0xFFFF);
  EXPECT_EQ(GlyphWidthLookup(&capped, 'A'), 500);
  // The counts the block gives are kept where their entries fit.
  EXPECT_EQ(reader.rangeWidthCount, block[reader.rangeWidths] | block[reader.rangeWidths + 1] << 8);
  EXPECT_EQ(reader.pairCount, block[reader.pairList] | block[reader.pairList + 1] << 8);
  // A single-byte font has no double-byte tables: -1 beyond its characters.
  const std::vector<BYTE> courier = SampleBlock(1);
  ASSERT_TRUE(GlyphWidthTableOpen(courier.data(), static_cast<DWORD>(courier.size()), &reader));
  EXPECT_EQ(GlyphWidthLookup(&reader, 'A'), 600);
  EXPECT_EQ(GlyphWidthLookup(&reader, 0x8140), -1);
}

TEST(IntegerHypot, IsTheSmallestRootAtLeastTheLength) {
  const struct {
    LONG a, b, r;
  } cases[] = {{3, 4, 5}, {1, 1, 2}, {0, -7, 7}, {-9, 0, 9}, {3277, 0, 3277}, {100, 100, 142}};
  for (const auto& c : cases) EXPECT_EQ(IntegerHypot(c.a, c.b), c.r) << c.a << "," << c.b;
}

// A device FONTOBJ of an exposed font at an em of 50 pixels: (4096, 0) maps
// to (3277, 0) in 28.4, 0.05 pixel per font unit.
class DeviceFontAtFiftyPixels : public DeviceFontCatalogue {
 protected:
  ddi::FontPtr Font(ULONG face, FLONG simulations = 0) {
    const IFIMETRICS* ifi = DeviceFontIfi(ExposedDeviceFont(pdev_, face));
    ddi::DeviceFontRequest request;
    request.face = face;
    request.ifi.assign(reinterpret_cast<const BYTE*>(ifi), reinterpret_cast<const BYTE*>(ifi) + ifi->cjThis);
    request.em_pixels = 50;
    request.simulations = simulations;
    return ddi::make_device_font(request);
  }
};

TEST_F(DeviceFontAtFiftyPixels, AdvanceWidthsAreWholePixelsInFix) {
  const struct {
    ULONG face;
    HGLYPH glyph;
    USHORT advance;
  } cases[] = {
      {1, 'A', 480},     // ((3277 * 600) >> 12) + 8 = 488, cleared to 480: 30 pixels
      {2, 'A', 400},     // 500 units: 25 pixels
      {3, 'A', 448},     // 556 units: 27.8 pixels, 28
      {4, 'A', 400},     // single byte of the Japanese font
      {4, 0x93FA, 800},  // a kanji: 1,000 units
      {4, 0xF040, 400},  // no width known: the average width
  };
  for (const auto& c : cases) {
    auto font = Font(c.face);
    ASSERT_NE(font, nullptr);
    HGLYPH glyph = c.glyph;
    USHORT advance = 0;
    EXPECT_TRUE(DeviceFontQueryAdvanceWidths(pdev_, ddi::get(font), QAW_GETWIDTHS, &glyph, &advance, 1));
    EXPECT_EQ(advance, c.advance) << c.face << " " << std::hex << c.glyph;
  }
  auto font = Font(1);
  HGLYPH glyph = 'A';
  USHORT advance = 0;
  EXPECT_TRUE(DeviceFontQueryAdvanceWidths(pdev_, ddi::get(font), QAW_GETEASYWIDTHS, &glyph, &advance, 0));
  EXPECT_FALSE(DeviceFontQueryAdvanceWidths(pdev_, ddi::get(font), 2, &glyph, &advance, 1));
  EXPECT_FALSE(DeviceFontQueryAdvanceWidths(pdev_, ddi::get(font), QAW_GETWIDTHS, nullptr, &advance, 1));
}

TEST_F(DeviceFontAtFiftyPixels, GlyphDataAndExtentsFollowTheTransform) {
  auto courier = Font(1);
  GLYPHDATA data{};
  EXPECT_EQ(DeviceFontQueryFontData(pdev_, ddi::get(courier), QFD_GLYPHANDBITMAP, 'A', &data, nullptr, 0), 0);
  EXPECT_EQ(data.fxD, 480);
  EXPECT_EQ(data.fxAB, 480);
  EXPECT_EQ(data.fxA, 0);
  EXPECT_EQ(data.fxInkTop, 608);      // 750 units: 37.5 pixels, 38
  EXPECT_EQ(data.fxInkBottom, -320);  // 400 units below: 20 pixels
  EXPECT_EQ(data.ptqD.x.QuadPart, LONGLONG{480} << 32);
  EXPECT_EQ(data.ptqD.y.QuadPart, 0);
  EXPECT_EQ(data.hg, HGLYPH{'A'});

  FD_DEVICEMETRICS metrics{};
  EXPECT_EQ(DeviceFontQueryFontData(pdev_, ddi::get(courier), QFD_MAXEXTENTS, 0, nullptr, &metrics, sizeof metrics),
            124);
  EXPECT_FLOAT_EQ(metrics.pteBase.x, 1.0f);
  EXPECT_FLOAT_EQ(metrics.pteBase.y, 0.0f);
  EXPECT_FLOAT_EQ(metrics.pteSide.x, 0.0f);
  EXPECT_FLOAT_EQ(metrics.pteSide.y, -1.0f);  // the ascender points up the page
  EXPECT_EQ(metrics.cxMax, 30u);
  EXPECT_EQ(metrics.lD, 30);  // constant width
  EXPECT_EQ(metrics.fxMaxAscender, 608);
  EXPECT_EQ(metrics.lNonLinearIntLeading, 0);  // fixed pitch

  auto times = Font(2);
  EXPECT_EQ(DeviceFontQueryFontData(pdev_, ddi::get(times), QFD_MAXEXTENTS, 0, nullptr, &metrics, sizeof metrics),
            124);
  EXPECT_EQ(metrics.lD, 0);
  EXPECT_EQ(metrics.cxMax, 50u);
  // Other modes, and no FONTOBJ.
  EXPECT_EQ(DeviceFontQueryFontData(pdev_, ddi::get(times), QFD_GLYPHANDOUTLINE, 'A', &data, nullptr, 0),
            static_cast<LONG>(FD_ERROR));
  SetLastError(0);
  EXPECT_EQ(DeviceFontQueryFontData(pdev_, nullptr, QFD_GLYPHANDBITMAP, 'A', &data, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- damaged blocks -------------------------------------------------------------------

struct Damage {
  const char* name;
  void (*apply)(std::vector<BYTE>& block);
};

const Damage kDamages[] = {
    {"cut inside the header", [](std::vector<BYTE>& b) { b.resize(80); }},
    {"face name past the end", [](std::vector<BYTE>& b) { Put32(b, 45, static_cast<DWORD>(b.size())); }},
    {"face name offset wraps around", [](std::vector<BYTE>& b) { Put32(b, 45, 0xFFFFFFFCu); }},
    {"no face name", [](std::vector<BYTE>& b) { Put32(b, 45, 0); }},
    {"family name runs off the end",
     [](std::vector<BYTE>& b) {
       // The block's last byte is the font id's terminator: a face there
       // leaves no room for the family.
       Put32(b, 45, static_cast<DWORD>(b.size() - 1 - 6));
     }},
    {"extended metrics past the end", [](std::vector<BYTE>& b) { Put32(b, 59, static_cast<DWORD>(b.size() - 40)); }},
    {"width table longer than the block",
     [](std::vector<BYTE>& b) { Put32(b, 63, static_cast<DWORD>(b.size() - 100)); }},
    {"last character before the first", [](std::vector<BYTE>& b) { b[36] = 10; }},
    {"kerning count past the end", [](std::vector<BYTE>& b) {
       const DWORD kerning = Get32(b, 71) + 6;
       Put16(b, kerning, 0xFFFF);
     }},
    {"kerning pairs past the end", [](std::vector<BYTE>& b) { Put32(b, 71, static_cast<DWORD>(b.size() - 7)); }},
    {"font id past the end", [](std::vector<BYTE>& b) { Put32(b, 79, static_cast<DWORD>(b.size())); }},
    {"font id without its terminator", [](std::vector<BYTE>& b) { b.back() = '7'; }},
    {"no font id", [](std::vector<BYTE>& b) { Put32(b, 79, 0); }},
    {"double-byte header past the end", [](std::vector<BYTE>& b) { Put16(b, 83, static_cast<WORD>(b.size() - 10)); }},
};

TEST(DamagedMetricsBlocks, AreRefusedWhereverTheyPointOutside) {
  ModelPdev model(SampleModel());
  const std::vector<BYTE> sound = SampleBlock(2);  // CG Times: widths, kerning pairs
  ASSERT_TRUE(DeviceFontBlockIsSound(sound.data(), static_cast<DWORD>(sound.size())));
  DeviceFontRecord* built = BuildDeviceFontRecord(model.get(), sound.data(), static_cast<DWORD>(sound.size()));
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->kerningCount, 3u);
  for (const Damage& d : kDamages) {
    std::vector<BYTE> block = sound;
    d.apply(block);
    EXPECT_FALSE(DeviceFontBlockIsSound(block.data(), static_cast<DWORD>(block.size()))) << d.name;
    EXPECT_EQ(BuildDeviceFontRecord(model.get(), block.data(), static_cast<DWORD>(block.size())), nullptr) << d.name;
  }
}

// A face name far longer than the 32 characters kept (found by the fuzz
// target: the cut conversion left the name without its end) is cut.
TEST(DamagedMetricsBlocks, AnOverlongFaceNameIsCut) {
  ModelPdev model(SampleModel());
  for (size_t length : {33u, 600u, 5000u}) {
    std::vector<BYTE> block = SampleBlock(2);
    Put32(block, 45, static_cast<DWORD>(block.size() - 6));
    block.insert(block.end(), length, 'A');  // the face, then its family
    block.push_back(0);
    block.push_back('B');
    block.push_back(0);
    DeviceFontRecord* built = BuildDeviceFontRecord(model.get(), block.data(), static_cast<DWORD>(block.size()));
    ASSERT_NE(built, nullptr) << length;
    const IFIMETRICS* ifi = DeviceFontIfi(built);
    EXPECT_EQ(NameAt(ifi, ifi->dpwszFaceName), std::u16string(32, u'A')) << length;
  }
}

// The sample model copied into the data root with the metrics block of font
// record `damaged` pointing its face name outside itself.
fs::path DamagedModelCopy(WORD damaged) {
  const fs::path dir = kemaro::testing::test_root() / "damaged-model";
  fs::create_directories(dir);
  const fs::path bin = kemaro::testing::bin_dir();
  fs::copy_file(bin / "VK4800QX.DDD", dir / "VK4800QX.DDD", fs::copy_options::overwrite_existing);
  std::ifstream in(bin / "VK4800QX.DPF", std::ios::binary);
  std::vector<BYTE> partner((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<BYTE> block = SampleBlock(damaged);
  auto at = std::search(partner.begin(), partner.end(), block.begin(), block.end());
  EXPECT_NE(at, partner.end());
  if (at != partner.end()) {
    const size_t offset = static_cast<size_t>(at - partner.begin());
    for (int i = 0; i < 4; ++i) partner[offset + 45 + i] = 0xEE;
  }
  std::ofstream(dir / "VK4800QX.DPF", std::ios::binary).write(reinterpret_cast<const char*>(partner.data()),
                                                              static_cast<std::streamsize>(partner.size()));
  return dir / "VK4800QX.DDD";
}

TEST(DamagedModel, AnUnreadableRecordFindsNoFontAndLoadsNoCatalogue) {
  const struct {
    WORD damaged;  // record number
    DWORD id;
    LONG index;
  } cases[] = {
      {1, 0x1000, -1},  // the first record itself: not the first font
      {1, 0x1002, -1},  // the search stops at the damaged record
      {3, 0x1001, 1},   // found before the damaged record
      {3, 0x2000, -1},
  };
  for (const auto& c : cases) {
    ModelPdev model(DamagedModelCopy(c.damaged));
    // A catalogue needs every record sound; FindDeviceFontIndex reads the
    // records again, over the count the sound model has.
    EXPECT_EQ(LoadDeviceFontCatalog(model.get()), 0);
    EXPECT_EQ(model.get()->exposedFontCount, 0u);
    EXPECT_EQ(model.get()->deviceFontCount, 0u);
    model.get()->deviceFontCount = 4;
    EXPECT_EQ(FindDeviceFontIndex(model.get(), c.id), c.index) << c.damaged << " " << std::hex << c.id;
    BYTE* block = nullptr;
    DWORD length = 0;
    char name[16] = {};
    WORD symbolSet = 0;
    EXPECT_EQ(ReadDeviceFontRecord(model.get(), c.damaged, name, &symbolSet, &block, &length), 0);
    EXPECT_EQ(block, nullptr);
    model.get()->deviceFontCount = 0;
  }
}

// ---- glyph sets -------------------------------------------------------------------------

std::vector<BYTE> GlyphSetResource() {
  const std::u16string path = Wide((kemaro::testing::bin_dir() / "kemaroir.xrs").string());
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_NE(module, nullptr);
  ULONG size = 0;
  const BYTE* image = static_cast<const BYTE*>(EngFindResource(module, 260, 6, &size));
  std::vector<BYTE> bytes;
  if (image) bytes.assign(image, image + size);
  if (module) FreeLibrary(module);
  return bytes;
}

TEST(GlyphSetResource, RelocatesIntoACopyWhoseRunsFindTheirCodes) {
  const std::vector<BYTE> image = GlyphSetResource();
  ASSERT_FALSE(image.empty());
  FD_GLYPHSET* set = RelocateGlyphSetImage(image.data(), static_cast<ULONG>(image.size()));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->cjThis, image.size());
  ASSERT_GT(set->cRuns, 8u);
  auto handle = [&](WCHAR c) -> HGLYPH {
    for (ULONG r = 0; r < set->cRuns; ++r)
      if (c >= set->awcrun[r].wcLow && c - set->awcrun[r].wcLow < set->awcrun[r].cGlyphs)
        return set->awcrun[r].phg[c - set->awcrun[r].wcLow];
    return 0;
  };
  const struct {
    WCHAR c;
    HGLYPH code;
  } cases[] = {{u'A', 0x41},         {u'~', 0x7E},         {u'\u3000', 0x8140}, {u'\u3042', 0x82A0},
               {u'\u30A2', 0x8341}, {u'\u30E0', 0x8380}, {u'\uFF71', 0xB1},   {u'\u65E5', 0x93FA},
               {u'\u672C', 0x967B}, {u'\u8A9E', 0x8CEA}, {u'\u00E9', 0}};
  for (const auto& c : cases) EXPECT_EQ(handle(c.c), c.code) << std::hex << static_cast<int>(c.c);
  ULONG total = 0;
  for (ULONG r = 0; r < set->cRuns; ++r) total += set->awcrun[r].cGlyphs;
  EXPECT_EQ(total, set->cGlyphsSupported);
  EngFreeMem(set);

  // Cut anywhere before the last handle, the image is refused.
  for (ULONG cut : {ULONG{0}, ULONG{15}, ULONG{16}, ULONG{100}, static_cast<ULONG>(image.size() - 1)})
    EXPECT_EQ(RelocateGlyphSetImage(image.data(), cut), nullptr) << cut;
  // Runs that claim more handles than follow them.
  std::vector<BYTE> greedy = image;
  Put16(greedy, 16 + 2, 0xFFFF);
  EXPECT_EQ(RelocateGlyphSetImage(greedy.data(), static_cast<ULONG>(greedy.size())), nullptr);
  std::vector<BYTE> manyRuns = image;
  Put32(manyRuns, 12, 0x10000000);
  EXPECT_EQ(RelocateGlyphSetImage(manyRuns.data(), static_cast<ULONG>(manyRuns.size())), nullptr);
}

// ---- substitution ------------------------------------------------------------------------

// The catalogue with the model's default substitution table (Courier New,
// Times New Roman and Arial to Courier, CG Times and Univers), as the PDEV
// reads it from a printer that stores none.
class DeviceFontSubstitution : public DeviceFontCatalogue {
 protected:
  void SetUp() override {
    DeviceFontCatalogue::SetUp();
    ModelHandle* model = ModelHandleFromStreams(pdev_->modelStream, pdev_->partnerStream);
    ASSERT_NE(model, nullptr);
    pdev_->fontSubstitution = ReadFontSubDefaults(model);
    ModelHandleFree(model);
    ASSERT_NE(pdev_->fontSubstitution, nullptr);
    pdev_->printer = reinterpret_cast<HANDLE>(1);  // the table is there: never opened
    SelectFontAliasTable(2);
  }
  void TearDown() override {
    if (pdev_ && pdev_->fontSubstitution) GlobalFree(pdev_->fontSubstitution);
  }
  ddi::FontPtr TrueType(const char* file, FLONG simulations = 0) {
    ddi::FontRequest request;
    request.path = std::string("/usr/share/fonts/truetype/dejavu/") + file;
    request.em_pixels = 50;
    request.simulations = simulations;
    return ddi::make_font(request);
  }
};

TEST_F(DeviceFontSubstitution, TheTableNamesTheDeviceFont) {
  auto sans = TrueType("DejaVuSans.ttf");
  ASSERT_NE(sans, nullptr);
  const struct {
    const char16_t* face;
    int result;
    LONG index;
  } cases[] = {
      {u"Arial", kDeviceFontMatch, 2},            // only Univers has that name
      {u"Courier New", kDeviceFontMatch, 0},
      {u"Times New Roman", kDeviceFontMatch, 1},
      {u"arial", kDeviceFontNoMatch, -1},          // the table's names are exact
      {u"Tahoma", kDeviceFontNoMatch, -1},
      {u"", kDeviceFontNoMatch, -1},
  };
  for (const auto& c : cases) {
    LONG index = 99;
    EXPECT_EQ(MatchDeviceFontByName(pdev_, ddi::get(sans), c.face, &index), c.result);
    EXPECT_EQ(index, c.index);
  }
  LONG index = 0;
  EXPECT_EQ(MatchDeviceFontByName(pdev_, nullptr, u"Arial", &index), kDeviceFontBadArguments);
  EXPECT_EQ(MatchDeviceFontByName(pdev_, ddi::get(sans), nullptr, &index), kDeviceFontBadArguments);
  EXPECT_EQ(MatchDeviceFont(nullptr, ddi::get(sans), u"Arial", &index), kDeviceFontBadArguments);
}

TEST_F(DeviceFontSubstitution, WithoutAnEntryTheBestScoreWins) {
  const struct {
    const char* name;
    const char* file;
    const char16_t* face;
    LONG index;
  } cases[] = {
      // The name itself (4 points over the character set's 16) outweighs
      // pitch and family, which are then not looked at.
      {"same name", "DejaVuSans.ttf", u"courier", 0},
      // A fixed-pitch modern font: Courier's pitch and family agree.
      {"class bonus", "DejaVuSansMono.ttf", u"Lucida Console", 0},
      // No face name: still a device font of the character set.
      {"no face name", "DejaVuSansMono.ttf", u"", 0},
  };
  for (const auto& c : cases) {
    auto font = TrueType(c.file);
    ASSERT_NE(font, nullptr) << c.file;
    LONG index = -5;
    EXPECT_EQ(MatchDeviceFont(pdev_, ddi::get(font), c.face, &index), kDeviceFontMatch) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
}

TEST(FontClassBonus, PitchFamilyAndTheSwissFaces) {
  const struct {
    BYTE device, trueType;
    const char16_t* face;
    LONG bonus;
  } cases[] = {
      {0x21, 0x22, u"Verdana", 16 + 8},       // variable and variable, both swiss
      {0x30, 0x31, u"Lucida Console", 16 + 8},  // fixed and fixed, both modern
      {0x30, 0x22, u"Verdana", 0},
      {0x11, 0x22, u"garamond", 16 + 4},      // a roman device font for a swiss face of the list
      {0x30, 0x22, u"Arial Narrow", 4},
      {0x30, 0x12, u"Arial Narrow", 0},       // only a swiss TrueType font
  };
  for (const auto& c : cases)
    EXPECT_EQ(FontClassBonus(c.device, c.trueType, c.face), c.bonus) << std::hex << int(c.device) << " " << int(c.trueType);
}

}  // namespace
