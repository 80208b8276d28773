// The printer's own fonts through a printer DC of the sample colour printer:
// enumerated beside the installed fonts, selected by a LOGFONT naming them,
// measured by the driver's metrics, and printed by name (SetFont with the
// font's PCL XL name and symbol set, Text with the Unicode codes and the
// driver's advances), decoded with the tree's PCL XL decoder.
#include "render-fixture.h"

#include <pxl-decoder.h>

#include <algorithm>
#include <map>
#include <set>

using namespace render_testing;

namespace {

constexpr WORD kTrueTypeOption = 292;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Items(const std::vector<uint8_t>& bytes) {
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  EXPECT_TRUE(result.ok) << result.error_offset << ": " << result.error;
  std::vector<std::string> items;
  for (const std::string& line : result.lines) items.push_back(line.substr(line.find(' ') + 1));
  return items;
}

std::string Narrow8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

struct Enumerated {
  std::u16string face;
  BYTE charSet;
  DWORD type;
};

int CALLBACK Collect(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM context) {
  reinterpret_cast<std::vector<Enumerated>*>(context)->push_back({font->lfFaceName, font->lfCharSet, type});
  return 1;
}

class DeviceFonts : public ::testing::Test {
 protected:
  // Setting 292 at 1 (the sample printer's default: TrueType as bitmaps)
  // offers GDI no device fonts; the DEVMODE asks for them.
  HDC Open() {
    devmode_.Set(kTrueTypeOption, SETTING_TYPE_WORD, 2);
    HDC dc = CreateDCW(nullptr, printer_.name().c_str(), nullptr, devmode_.dm());
    EXPECT_NE(dc, nullptr) << GetLastError();
    return dc;
  }
  std::vector<Enumerated> DeviceFaces(HDC dc, const char16_t* face, BYTE charSet) {
    LOGFONTW filter{};
    filter.lfCharSet = charSet;
    if (face) std::char_traits<char16_t>::copy(filter.lfFaceName, face, std::char_traits<char16_t>::length(face));
    std::vector<Enumerated> all;
    EXPECT_NE(EnumFontFamiliesExW(dc, &filter, Collect, reinterpret_cast<LPARAM>(&all), 0), 0);
    std::vector<Enumerated> device;
    for (const Enumerated& e : all)
      if (e.type & DEVICE_FONTTYPE) device.push_back(e);
    return device;
  }

  SettingsAccess settings_;
  SamplePrinter printer_{kColorModel};
  DriverDevmode devmode_{printer_};
};

TEST_F(DeviceFonts, ThePrinterDcListsTheDriversFontsFirst) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, NUMFONTS), 4);
  const struct {
    const char16_t* face;
    BYTE charSet;
    std::vector<std::u16string> expected;
  } cases[] = {
      {nullptr, DEFAULT_CHARSET, {u"Courier", u"CG Times", u"Univers", u"Mincho"}},
      {u"univers", DEFAULT_CHARSET, {u"Univers"}},
      {nullptr, SHIFTJIS_CHARSET, {u"Mincho"}},
      {u"Courier", SHIFTJIS_CHARSET, {}},
      {u"DejaVu Sans", DEFAULT_CHARSET, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> faces;
    for (const Enumerated& e : DeviceFaces(dc, c.face, c.charSet)) faces.push_back(e.face);
    EXPECT_EQ(faces, c.expected) << (c.face ? Narrow8(c.face) : "all") << " " << int(c.charSet);
  }
  // The installed fonts follow, as on any DC.
  LOGFONTW filter{};
  filter.lfCharSet = DEFAULT_CHARSET;
  std::vector<Enumerated> all;
  EnumFontFamiliesExW(dc, &filter, Collect, reinterpret_cast<LPARAM>(&all), 0);
  ASSERT_GT(all.size(), 4u);
  EXPECT_EQ(all[0].type, static_cast<DWORD>(DEVICE_FONTTYPE));
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Enumerated& e) {
    return e.face == u"DejaVu Sans" && (e.type & TRUETYPE_FONTTYPE);
  }));
  EXPECT_EQ(EnumFontFamiliesExW(dc, &filter, Collect, reinterpret_cast<LPARAM>(&all), 1), 0);
  DeleteDC(dc);
}

struct PrintCase {
  const char* name;
  const char16_t* face;
  LONG height;
  const char16_t* text;
  BYTE charSet;
  // Expected: the metrics and extent GDI answers, and what the page holds.
  LONG ascent, descent, average, extent;
  const char* setFont;
  const char* textLine;
};

// At 600 dots per inch an em of 100 pixels is 0.1 pixel per font unit:
// Courier's 600 units are 60 pixels; Univers' 556 give ((6554 * 556) >> 12)
// rounded to 56 pixels; Mincho's single bytes are 500 units, its kanji
// 1,000, and U+00A5 prints as the backslash code of its character set.
const PrintCase kPrintCases[] = {
    {"fixed pitch", u"Courier", -100, u"Hello", ANSI_CHARSET, 75, 40, 60, 300,
     "SetFont FontName=ubyte_array[16]\"Courier         \" CharSize=100 SymbolSet=629",
     "Text TextData=uint16_array[5]{72,101,108,108,111} XSpacingData=sint16_array[5]{60,60,60,60,0}"},
    {"proportional, by cell height", u"Univers", 121, u"AVA", DEFAULT_CHARSET, 91, 31, 44, 168,
     "SetFont FontName=ubyte_array[16]\"Univers       Md\" CharSize=100 SymbolSet=629",
     "Text TextData=uint16_array[3]{65,86,65} XSpacingData=sint16_array[3]{56,56,0}"},
    {"double-byte font", u"Mincho", -100, u"A\u00A5\u65E5\u672C", SHIFTJIS_CHARSET, 88, 12, 50, 300,
     "SetFont FontName=ubyte_array[16]\"Mincho          \" CharSize=100 SymbolSet=619",
     "Text TextData=uint16_array[4]{65,92,26085,26412} XSpacingData=sint16_array[4]{50,50,100,0}"},
    {"one character", u"CG Times", -100, u"T", ANSI_CHARSET, 89, 33, 45, 50,
     "SetFont FontName=ubyte_array[16]\"CG Times        \" CharSize=100 SymbolSet=629",
     "Text TextData=uint16_array[1]{84} XSpacingData=sint16_array[1]{0}"},
};

TEST_F(DeviceFonts, ASelectedDeviceFontIsMeasuredAndPrintedByName) {
  for (const PrintCase& c : kPrintCases) {
    SCOPED_TRACE(c.name);
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    LOGFONTW logfont{};
    logfont.lfHeight = c.height;
    logfont.lfCharSet = c.charSet;
    std::char_traits<char16_t>::copy(logfont.lfFaceName, c.face, std::char_traits<char16_t>::length(c.face));
    HFONT font = CreateFontIndirectW(&logfont);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmAscent, c.ascent);
    EXPECT_EQ(tm.tmDescent, c.descent);
    EXPECT_EQ(tm.tmAveCharWidth, c.average);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_DEVICE);
    const int length = static_cast<int>(std::char_traits<char16_t>::length(c.text));
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, c.text, length, &extent));
    EXPECT_EQ(extent.cx, c.extent);
    EXPECT_EQ(extent.cy, c.ascent + c.descent);

    const fs::path out = kemaro::testing::test_root() / "device-font.prn";
    const std::u16string output = Wide(out.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Device fonts";
    doc.lpszOutput = output.c_str();
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    SetTextAlign(dc, TA_BASELINE);
    EXPECT_TRUE(TextOutW(dc, 300, 400, c.text, length)) << GetLastError();
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);

    const std::vector<std::string> items = Items(ReadFile(out));
    auto find = [&](const std::string& prefix) {
      return std::find_if(items.begin(), items.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    };
    auto setFont = find("SetFont ");
    ASSERT_NE(setFont, items.end());
    EXPECT_EQ(*setFont, c.setFont);
    auto text = find("Text ");
    ASSERT_NE(text, items.end());
    EXPECT_EQ(*text, c.textLine);
    // The cursor stands at the reference point on the baseline, before the
    // text; no font or character is downloaded.
    auto cursor = std::find_if(setFont, text, [](const std::string& s) { return s.rfind("SetCursor ", 0) == 0; });
    ASSERT_NE(cursor, text);
    EXPECT_EQ(*cursor, "SetCursor Point=(300,400)");
    EXPECT_EQ(find("BeginFontHeader"), items.end());
    EXPECT_EQ(find("BeginChar"), items.end());
    EXPECT_EQ(find("BeginImage"), items.end());
  }
}

TEST_F(DeviceFonts, AFaceNoDeviceFontHasStaysAnInstalledFont) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  LOGFONTW logfont{};
  logfont.lfHeight = -100;
  std::char_traits<char16_t>::copy(logfont.lfFaceName, u"DejaVu Sans", 11);
  HFONT font = CreateFontIndirectW(&logfont);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_DEVICE);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
  // A device font asked for in a character set it does not have is not it.
  logfont.lfCharSet = SHIFTJIS_CHARSET;
  std::char_traits<char16_t>::copy(logfont.lfFaceName, u"Courier\0\0\0\0", 12);
  HFONT other = CreateFontIndirectW(&logfont);
  SelectObject(dc, other);
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_DEVICE);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteObject(other);
  DeleteDC(dc);
}

}  // namespace
