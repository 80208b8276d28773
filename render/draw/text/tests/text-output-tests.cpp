// DrvTextOut's text through printer DCs on the sample printer: documents
// drawn with ExtTextOutW in DejaVu Sans and IPA Gothic, the jobs read back
// with the tree's PCL XL decoder (font headers, characters, the Text
// operator's codes and spacing arrays, the code table's limits); and the
// transform maths and spacing rules on tables of cases.
#include "render-fixture.h"

#include <pxl-decoder.h>

#include <kemaro/drvcore/font-substitution.h>

#include <functional>
#include <regex>

#include "encoder-fixture.h"
#include "gdi/ddi-objects.h"
#include "text/device-fonts.h"
#include "text/download-cache.h"
#include "text/font-transform.h"
#include "text/text-output.h"

using namespace render_testing;

namespace {

constexpr WORD kTrueTypeAsBitmap = 1335;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One decoded item, with the bytes it spans in the job.
struct Item {
  std::string text;
  size_t offset = 0, size = 0;
};

std::vector<Item> Decode(const std::vector<uint8_t>& bytes) {
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  EXPECT_TRUE(result.ok) << "offset " << result.error_offset << ": " << result.error;
  std::vector<Item> items;
  for (const std::string& line : result.lines) {
    Item item;
    item.offset = std::strtoul(line.c_str(), nullptr, 10);
    item.text = line.substr(line.find(' ') + 1);
    items.push_back(item);
  }
  for (size_t i = 0; i < items.size(); ++i)
    items[i].size = (i + 1 < items.size() ? items[i + 1].offset : bytes.size()) - items[i].offset;
  return items;
}

// The payload of a "data N bytes" item: its last N bytes.
std::vector<uint8_t> Payload(const std::vector<uint8_t>& job, const Item& item) {
  const size_t n = std::strtoul(item.text.c_str() + 5, nullptr, 10);
  const size_t end = item.offset + item.size;
  return std::vector<uint8_t>(job.begin() + std::ptrdiff_t(end - n), job.begin() + std::ptrdiff_t(end));
}

bool Starts(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

size_t CountOf(const std::vector<Item>& items, const std::string& prefix) {
  size_t n = 0;
  for (const Item& item : items) n += Starts(item.text, prefix);
  return n;
}

std::string Lines(const std::vector<Item>& items) {
  std::string all;
  for (const Item& item : items) all += item.text + "\n";
  return all;
}

// The text of the first item starting with `prefix` at or after `from`.
std::string Find(const std::vector<Item>& items, const char* prefix, size_t from = 0) {
  for (size_t i = from; i < items.size(); ++i)
    if (Starts(items[i].text, prefix)) return items[i].text;
  return "";
}

WORD Be16(const uint8_t* p) { return WORD((p[0] << 8) | p[1]); }

HFONT MakeFont(const char16_t* face, LONG em, LONG weight = FW_NORMAL) {
  LOGFONTW lf{};
  lf.lfHeight = -em;
  lf.lfWeight = weight;
  std::u16string name(face);
  std::memcpy(lf.lfFaceName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  return CreateFontIndirectW(&lf);
}

class TextOutput : public ::testing::Test {
 protected:
  // Prints one page per drawing function on the sample printer and gives
  // the job's bytes.
  std::vector<uint8_t> Print(const std::vector<std::function<void(HDC)>>& pages, DriverDevmode* devmode = nullptr) {
    const fs::path out = kemaro::testing::test_root() / ("text" + std::to_string(++count_) + ".pxl");
    HDC dc = CreateDCW(nullptr, printer_.name().c_str(), nullptr, devmode ? devmode->dm() : nullptr);
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (!dc) return {};
    const std::u16string output = Wide(out.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Text";
    doc.lpszOutput = output.c_str();
    EXPECT_GT(StartDocW(dc, &doc), 0) << GetLastError();
    for (const auto& page : pages) {
      EXPECT_GT(StartPage(dc), 0);
      page(dc);
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0) << GetLastError();
    DeleteDC(dc);
    if (const char* keep = std::getenv("KEMARO_KEEP_JOBS"); keep && fs::exists(out))
      fs::copy_file(out, fs::path(keep) / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                           "-" + out.filename().string()),
                    fs::copy_options::overwrite_existing);
    return ReadFile(out);
  }

  static void Draw(HDC dc, const char16_t* face, LONG em, const std::u16string& text, int x, int y,
                   const INT* dx = nullptr, UINT options = 0, LONG weight = FW_NORMAL) {
    HFONT font = MakeFont(face, em, weight);
    HGDIOBJ old = SelectObject(dc, font);
    EXPECT_TRUE(ExtTextOutW(dc, x, y, options, nullptr, text.c_str(), UINT(text.size()), dx)) << GetLastError();
    SelectObject(dc, old);
    DeleteObject(font);
  }

  SettingsAccess settings_;
  SamplePrinter printer_{kColorModel};
  int count_ = 0;
};

// "Hello" in DejaVu Sans: one outline font header (590, 1,024 characters,
// the GT segment), one character per distinct glyph with codes from 0 in
// order of first use, and the Text with those codes and the advances.
TEST_F(TextOutput, OutlineFontHeaderCharactersAndText) {
  const INT dx[] = {70, 60, 30, 30, 65};
  const std::vector<uint8_t> job = Print({[&](HDC dc) {
    SetTextAlign(dc, TA_BASELINE);
    Draw(dc, u"DejaVu Sans", 100, u"Hello", 600, 800, dx);
  }});
  const std::vector<Item> items = Decode(job);
  SCOPED_TRACE(Lines(items));
  size_t header = 0;
  for (; header < items.size() && !Starts(items[header].text, "BeginFontHeader"); ++header) {
  }
  ASSERT_LT(header, items.size());
  std::smatch name;
  const std::string begin = items[header].text;
  ASSERT_TRUE(std::regex_search(begin, name, std::regex("FontName=ubyte_array\\[\\d+\\]\"(DejaVu Sans:OL:[0-9A-F]+)\"")))
      << begin;
  ASSERT_TRUE(Starts(items[header + 1].text, "ReadFontHeader"));
  const std::vector<uint8_t> bytes = Payload(job, items[header + 2]);
  ASSERT_GT(bytes.size(), 30u);
  EXPECT_EQ(Be16(&bytes[2]), 590);    // symbol set
  EXPECT_EQ(bytes[4], 1);             // TrueType
  EXPECT_EQ(Be16(&bytes[6]), 1024);   // characters
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 10), "GT");
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 6, bytes.end()), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 0}));

  EXPECT_EQ(Find(items, "BeginChar"), "BeginChar FontName=ubyte_array[" + std::to_string(name[1].length()) + "]\"" +
                                           name[1].str() + "\"");
  std::vector<std::string> chars;
  for (const Item& item : items)
    if (Starts(item.text, "ReadChar")) chars.push_back(item.text.substr(0, item.text.find(' ', 18)));
  EXPECT_EQ(chars, (std::vector<std::string>{"ReadChar CharCode=0", "ReadChar CharCode=1", "ReadChar CharCode=2",
                                             "ReadChar CharCode=3"}));
  EXPECT_EQ(CountOf(items, "EndChar"), 1u);
  EXPECT_EQ(Find(items, "SetFont"), "SetFont FontName=ubyte_array[" + std::to_string(name[1].length()) + "]\"" +
                                        name[1].str() + "\" CharSize=100 SymbolSet=590");
  EXPECT_EQ(Find(items, "SetCursor"), "SetCursor Point=(600,800)");
  EXPECT_EQ(Find(items, "Text "),
            "Text TextData=uint16_array[5]{0,1,2,2,3} XSpacingData=sint16_array[5]{70,60,30,30,0}");
  // The font goes with the page, before its end.
  std::vector<std::string> tail;
  for (const Item& item : items)
    if (Starts(item.text, "RemoveFont") || Starts(item.text, "EndPage")) tail.push_back(item.text.substr(0, 10));
  EXPECT_EQ(tail, (std::vector<std::string>{"RemoveFont", "EndPage"}));
}

// With TrueType fonts downloaded as bitmaps (setting 1335): the bitmap
// header (309, 254, the BR segment with the device resolution), the
// ":BM" name carrying the size, and a bitmap character per glyph.
TEST_F(TextOutput, BitmapFontHeaderAndCharacters) {
  DriverDevmode devmode(printer_);
  devmode.Set(kTrueTypeAsBitmap, SETTING_TYPE_LONG, 1);
  const std::vector<uint8_t> job = Print({[&](HDC dc) { Draw(dc, u"DejaVu Sans", 100, u"Kemaro", 600, 800); }}, &devmode);
  const std::vector<Item> items = Decode(job);
  SCOPED_TRACE(Lines(items));
  EXPECT_TRUE(std::regex_search(Find(items, "BeginFontHeader"),
                                std::regex("\"DejaVu Sans:42C80000:0000:3F800000:BM:[0-9A-F]+\"")));
  size_t header = 0;
  while (header < items.size() && !Starts(items[header].text, "ReadFontHeader")) ++header;
  ASSERT_LT(header + 1, items.size());
  const std::vector<uint8_t> bytes = Payload(job, items[header + 1]);
  const std::vector<uint8_t> expected = {0, 0, 0x01, 0x35, 254, 0, 0x04, 0x00, 'B', 'R', 0, 0, 0, 4,
                                         0x02, 0x58, 0x02, 0x58, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(CountOf(items, "ReadChar"), 6u);
  EXPECT_TRUE(std::regex_search(Find(items, "SetFont"), std::regex("CharSize=100 SymbolSet=309$")));
  EXPECT_TRUE(Starts(Find(items, "Text "), "Text TextData=uint16_array[6]{0,1,2,3,4,5} XSpacingData="));
}

// Glyphs are sent once a page: a second run of known glyphs sends no
// characters and, with the same font, no font operators; the next page
// downloads the font again from code 0.
TEST_F(TextOutput, GlyphsAreSentOncePerPage) {
  auto page = [&](HDC dc) {
    Draw(dc, u"DejaVu Sans", 80, u"abc", 600, 800);
    Draw(dc, u"DejaVu Sans", 80, u"cab", 600, 1000);
  };
  const std::vector<uint8_t> job = Print({page, page});
  const std::vector<Item> items = Decode(job);
  SCOPED_TRACE(Lines(items));
  EXPECT_EQ(CountOf(items, "BeginFontHeader"), 2u);
  EXPECT_EQ(CountOf(items, "ReadChar"), 6u);
  EXPECT_EQ(CountOf(items, "SetFont"), 2u);
  EXPECT_EQ(CountOf(items, "RemoveFont"), 2u);
  std::vector<std::string> texts;
  for (const Item& item : items)
    if (Starts(item.text, "Text ")) texts.push_back(item.text.substr(0, item.text.find(" XSpacing")));
  const std::vector<std::string> expected = {"Text TextData=uint16_array[3]{0,1,2}", "Text TextData=uint16_array[3]{2,0,1}",
                                             "Text TextData=uint16_array[3]{0,1,2}", "Text TextData=uint16_array[3]{2,0,1}"};
  EXPECT_EQ(texts, expected);
}

std::u16string GlyphRun(WORD first, WORD count) {
  std::u16string glyphs;
  for (WORD g = 0; g < count; ++g) glyphs.push_back(char16_t(first + g));
  return glyphs;
}

// The fixed code table holds 1,023 glyphs: a font holding 1,000 takes a
// run of 23 more, and is removed and sent again for a run of 30.
TEST_F(TextOutput, FixedTableFontIsEvictedBeforeItWouldOverflow) {
  struct Case {
    WORD second;
    size_t headers, removesInPage;
  };
  const Case cases[] = {{23, 1, 0}, {30, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    const std::vector<uint8_t> job = Print({[&](HDC dc) {
      Draw(dc, u"DejaVu Sans", 8, GlyphRun(1, 1000), 0, 200, nullptr, ETO_GLYPH_INDEX);
      Draw(dc, u"DejaVu Sans", 8, GlyphRun(1001, c.second), 0, 400, nullptr, ETO_GLYPH_INDEX);
    }});
    const std::vector<Item> items = Decode(job);
    EXPECT_EQ(CountOf(items, "BeginFontHeader"), c.headers);
    EXPECT_EQ(CountOf(items, "RemoveFont"), c.removesInPage + 1);
    EXPECT_EQ(CountOf(items, "ReadChar CharCode=") - CountOf(items, "ReadChar CharCode=65535"), 1000u + c.second);
    // After the eviction the run's codes start again from 0.
    std::string last;
    for (const Item& item : items)
      if (Starts(item.text, "Text ")) last = item.text;
    EXPECT_TRUE(Starts(last, c.headers == 2 ? "Text TextData=uint16_array[" + std::to_string(c.second) + "]{0,1,2,"
                                            : "Text TextData=uint16_array[" + std::to_string(c.second) + "]{1000,1001,"))
        << last;
  }
}

// A run of 1,024 glyphs or more in a new font gets a sized code table: an
// outline font declares the font's numGlyphs, a bitmap font the run's
// length. A later run whose glyphs would pass a bitmap font's sized table
// has the font removed and sent again instead of writing past the table.
TEST_F(TextOutput, SizedCodeTables) {
  struct Case {
    bool bitmap;
    WORD declared;
    size_t headers;
  };
  // DejaVu Sans' numGlyphs, read from its "maxp".
  const std::vector<uint8_t> file = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  WORD numGlyphs = 0;
  for (size_t i = 0, n = Be16(&file[4]); i < n; ++i)
    if (std::memcmp(&file[12 + 16 * i], "maxp", 4) == 0) {
      const size_t at = (size_t(file[12 + 16 * i + 8]) << 24) | (size_t(file[12 + 16 * i + 9]) << 16) |
                        (size_t(file[12 + 16 * i + 10]) << 8) | file[12 + 16 * i + 11];
      numGlyphs = Be16(&file[at + 4]);
    }
  ASSERT_GT(numGlyphs, 2000);
  const Case cases[] = {{false, numGlyphs, 1}, {true, 1100, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitmap ? "bitmap" : "outline");
    DriverDevmode devmode(printer_);
    devmode.Set(kTrueTypeAsBitmap, SETTING_TYPE_LONG, c.bitmap ? 1 : 0);
    const std::vector<uint8_t> job = Print({[&](HDC dc) {
      Draw(dc, u"DejaVu Sans", 8, GlyphRun(1, 1100), 0, 200, nullptr, ETO_GLYPH_INDEX);
      Draw(dc, u"DejaVu Sans", 8, GlyphRun(1200, 5), 0, 400, nullptr, ETO_GLYPH_INDEX);
    }}, &devmode);
    const std::vector<Item> items = Decode(job);
    ASSERT_EQ(CountOf(items, "BeginFontHeader"), c.headers) << Lines(items);
    size_t header = 0;
    while (!Starts(items[header].text, "ReadFontHeader")) ++header;
    const std::vector<uint8_t> bytes = Payload(job, items[header + 1]);
    EXPECT_EQ(Be16(&bytes[6]), c.declared);
    if (c.headers == 2) {
      // The second header is a fixed-table font again.
      size_t second = header + 2;
      while (!Starts(items[second].text, "ReadFontHeader")) ++second;
      EXPECT_EQ(Be16(&Payload(job, items[second + 1])[6]), 1024);
    }
  }
}

// Japanese text in IPA Gothic prints as a downloaded outline font: the
// double-byte characters become glyphs of the font, each sent once.
TEST_F(TextOutput, JapaneseTextInIpaGothic) {
  const std::u16string text = u"日本語の文章、日本";
  const std::vector<uint8_t> job = Print({[&](HDC dc) { Draw(dc, u"IPAGothic", 120, text, 600, 800); }});
  const std::vector<Item> items = Decode(job);
  SCOPED_TRACE(Lines(items));
  EXPECT_TRUE(std::regex_search(Find(items, "BeginFontHeader"), std::regex("\"IPAGothic:OL:[0-9A-F]+\"")));
  EXPECT_EQ(CountOf(items, "ReadChar CharCode=") - CountOf(items, "ReadChar CharCode=65535"), 7u);
  EXPECT_TRUE(Starts(Find(items, "Text "), "Text TextData=uint16_array[9]{0,1,2,3,4,5,6,0,...} XSpacingData="));
  EXPECT_TRUE(std::regex_search(Find(items, "SetFont"), std::regex("CharSize=120 SymbolSet=590$")));
}

// Device fonts in place of TrueType fonts (dmTTOption 3): with the
// printer's substitution table alone (setting 292 = 2) a listed face prints
// in its device font (its PCL XL name and symbol set, the Unicode codes, no
// download) and an unlisted one is downloaded; with the table and the
// automatic choice (292 = 0) an unlisted face gets the closest device font;
// dmTTOption 1 downloads whatever the table says; a run with a character
// the device font lacks is downloaded whole.
TEST_F(TextOutput, DeviceFontsStandInForTrueTypeFontsAsTheSettingsSay) {
  {
    kemaro::platform::set_administrator(true);
    HANDLE printer = nullptr;
    std::u16string name = printer_.name();
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &access)) << GetLastError();
    const char16_t table[] = u"DejaVu Sans\0Courier\0Courier New\0Courier\0";
    EXPECT_TRUE(WriteFontSubTable(printer, table));
    ClosePrinter(printer);
    kemaro::platform::reset_administrator();
  }
  struct Case {
    const char* what;
    int ttOption, driverOption;
    const char16_t* face;
    std::u16string text;
    bool device;
  };
  const Case cases[] = {
      {"listed face, table alone", 3, 2, u"DejaVu Sans", u"Hello", true},
      {"unlisted face, table alone", 3, 2, u"DejaVu Serif", u"Hello", false},
      {"unlisted face, table then closest", 3, 0, u"DejaVu Serif", u"Hello", true},
      {"listed face, TrueType downloaded", 1, 1, u"DejaVu Sans", u"Hello", false},
      {"a character the device font lacks", 3, 2, u"DejaVu Sans", u"Hello \u2603", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriverDevmode devmode(printer_);
    devmode.Set(292, SETTING_TYPE_WORD, c.driverOption);
    devmode.dm()->dmTTOption = SHORT(c.ttOption);
    const std::vector<uint8_t> job =
        Print({[&](HDC dc) { Draw(dc, c.face, 100, c.text, 600, 800); }}, &devmode);
    const std::vector<Item> items = Decode(job);
    SCOPED_TRACE(Lines(items));
    EXPECT_EQ(CountOf(items, "BeginFontHeader") == 0, c.device);
    const std::string font = Find(items, "SetFont");
    if (c.device) {
      if (c.driverOption == 2) EXPECT_TRUE(Starts(font, "SetFont FontName=ubyte_array[16]\"Courier         \"")) << font;
      EXPECT_TRUE(std::regex_search(font, std::regex("CharSize=100 SymbolSet=629$"))) << font;
      EXPECT_TRUE(Starts(Find(items, "Text "), "Text TextData=uint16_array[5]{72,101,108,108,111}"));
      // Upright, as the TrueType font would print: no mirrored scale.
      for (const Item& item : items)
        if (Starts(item.text, "SetCharScale")) EXPECT_EQ(item.text.find('-'), std::string::npos) << item.text;
    } else {
      EXPECT_TRUE(std::regex_search(font, std::regex("SymbolSet=590$"))) << font;
    }
  }
}

// ETO_OPAQUE: the rectangle in the background colour first, then the text
// in the text colour, each through the brush.
TEST_F(TextOutput, OpaqueRectangleAndTextColour) {
  const std::vector<uint8_t> job = Print({[&](HDC dc) {
    SetTextColor(dc, RGB(200, 0, 0));
    SetBkColor(dc, RGB(255, 255, 0));
    HFONT font = MakeFont(u"DejaVu Sans", 100);
    HGDIOBJ old = SelectObject(dc, font);
    const RECT box{500, 500, 1500, 700};
    EXPECT_TRUE(ExtTextOutW(dc, 600, 550, ETO_OPAQUE, &box, u"Box", 3, nullptr));
    SelectObject(dc, old);
    DeleteObject(font);
  }});
  const std::vector<Item> items = Decode(job);
  std::vector<std::string> order;
  for (const Item& item : items) {
    if (Starts(item.text, "SetBrushSource") || Starts(item.text, "Rectangle") || Starts(item.text, "Text "))
      order.push_back(item.text.substr(0, item.text.find(' ')) +
                      (Starts(item.text, "SetBrushSource") ? item.text.substr(item.text.find('{')) : ""));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"SetBrushSource{255,255,0}", "Rectangle", "SetBrushSource{200,0,0}", "Text"}))
      << Lines(items);
  EXPECT_EQ(Find(items, "Rectangle"), "Rectangle BoundingBox=(500,500,1500,700)");
}

// Turned text: the char angle of the escapement, and the spacing arrays of
// the turned baseline (a run going straight up or down has y steps only).
// KEMARO_KEEP_JOBS keeps the jobs to look at the turned text by hand.
TEST_F(TextOutput, TurnedText) {
  struct Case {
    LONG escapement;
    const char* angle;
    const char* spacing;
  };
  const Case cases[] = {
      {900, "SetCharAngle CharAngle=90", "YSpacingData=sint16_array[4]{-"},
      {2700, "SetCharAngle CharAngle=270", "YSpacingData=sint16_array[4]{"},
      {450, "SetCharAngle CharAngle=45", "XSpacingData=sint16_array[4]{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escapement);
    const std::vector<uint8_t> job = Print({[&](HDC dc) {
      LOGFONTW lf{};
      lf.lfHeight = -100;
      lf.lfEscapement = c.escapement;
      lf.lfOrientation = c.escapement;
      std::memcpy(lf.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
      HFONT font = CreateFontIndirectW(&lf);
      HGDIOBJ old = SelectObject(dc, font);
      // Explicit advances: the printer DC measures a turned font's advances
      // along x alone.
      const INT dx[] = {60, 60, 60, 60};
      EXPECT_TRUE(ExtTextOutW(dc, 2400, 3000, 0, nullptr, u"Turn", 4, dx));
      SelectObject(dc, old);
      DeleteObject(font);
    }});
    const std::vector<Item> items = Decode(job);
    EXPECT_EQ(Find(items, "SetCharAngle"), c.angle) << Lines(items);
    const std::string text = Find(items, "Text ");
    EXPECT_NE(text.find(c.spacing), std::string::npos) << text;
    if (c.escapement % 1800 == 900) EXPECT_EQ(text.find("XSpacingData"), std::string::npos) << text;
  }
}

// The run's font from real FONTOBJs of the engine: the transform's parts,
// the char size in pixels, the kind, the name and the simulations.
TEST(RunFont, FromTheEngineFontObject) {
  struct Case {
    const char* name;
    const char* path;
    LONG em, width;
    double escapement;
    FLONG simulations;
    int kindIn, kindOut;
    SHORT angle;
    FLOAT scaleX, scaleY, shearX, bold, size;
    const char* fontName;  // before the ":" and unique id
  };
  const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const char* sansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  const char* gothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  const Case cases[] = {
      // name, file, em, width, escapement, simulations, kind in, kind out, angle, scale x, scale y, shear x,
      // bold value, char size, font name
      {"upright", sans, 100, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 100, "DejaVu Sans:OL"},
      {"bold face", sansBold, 100, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 100, "DejaVu Sans Bold:OL:B"},
      {"simulated bold", gothic, 50, 0, 0, FO_SIM_BOLD, 1, 1, 0, 1, 1, 0, 0.015f, 50, "IPAGothic:OL"},
      {"simulated italic", sans, 100, 0, 0, FO_SIM_ITALIC, 1, 1, 0, 1, 1, 0.3162f, 0, 100, "DejaVu Sans:OL"},
      {"twice as wide", sans, 100, 200, 0, 0, 1, 1, 0, 2, 1, 0, 0, 100, "DejaVu Sans:OL"},
      {"turned a quarter", sans, 100, 0, 900, 0, 1, 1, 90, 1, 1, 0, 0, 100, "DejaVu Sans:OL"},
      // Bitmaps come rotated, scaled and emboldened: the run has none of it.
      {"bitmap, turned", sans, 100, 0, 900, 0, 2, 2, 0, 1, 1, 0, 0, 100, "DejaVu Sans:42C80000:005A:3F800000:BM"},
      {"bitmap, bold", gothic, 100, 0, 0, FO_SIM_BOLD | FO_SIM_ITALIC, 2, 2, 0, 1, 1, 0, 0, 100,
       "IPAGothic:42C80000:0000:3F800000:BM:B:I"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kemaro::platform::ddi::FontRequest request;
    request.path = c.path;
    request.em_pixels = c.em;
    request.width_pixels = c.width;
    request.escapement = c.escapement;
    request.simulations = c.simulations;
    kemaro::platform::ddi::FontPtr font = kemaro::platform::ddi::make_font(request);
    ASSERT_TRUE(font);
    encoder_testing::TestPdev pdev;
    int kind = c.kindIn;
    TextRunFont run;
    TrueTypeTableIndex index;
    ASSERT_EQ(SelectTrueTypeFontForRun(pdev.pdev(), kemaro::platform::ddi::get(font), &kind, &run, &index), 0);
    EXPECT_EQ(kind, c.kindOut);
    EXPECT_EQ(run.charAngle, c.angle);
    EXPECT_NEAR(run.charScaleX, c.scaleX, 1e-3);
    EXPECT_NEAR(run.charScaleY, c.scaleY, 1e-3);
    EXPECT_NEAR(run.charShearX, c.shearX, 1e-4);
    EXPECT_FLOAT_EQ(run.charBoldValue, c.bold);
    EXPECT_NEAR(run.charSize, c.size, 0.01);
    const std::string name = run.fontName;
    EXPECT_EQ(name.substr(0, name.rfind(':')), c.fontName);
    EXPECT_EQ(run.symbolSet, c.kindOut == 1 ? 590 : 309);
  }
}

// A collection made at test time of IPA Gothic and IPA PGothic: the
// engine's FONTOBJ of its second member is downloaded from that member, and
// a string handed out in batches prints batch by batch, each with its part
// of the Unicode text, the codes going on across the batches.
TEST(TextRuns, CollectionMemberInBatches) {
  const std::vector<uint8_t> members[] = {ReadFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"),
                                          ReadFile("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf")};
  ASSERT_GT(members[0].size(), 1000u);
  ASSERT_GT(members[1].size(), 1000u);
  auto be32 = [](const uint8_t* p) { return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3]; };
  auto store32 = [](uint8_t* p, DWORD v) { p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v); };
  std::vector<uint8_t> ttc(20, 0);
  std::memcpy(&ttc[0], "ttcf", 4);
  store32(&ttc[4], 0x00010000);
  store32(&ttc[8], 2);
  for (int m = 0; m < 2; ++m) {
    const DWORD base = DWORD(ttc.size());
    store32(&ttc[12 + 4 * m], base);
    ttc.insert(ttc.end(), members[m].begin(), members[m].end());
    for (WORD i = 0; i < Be16(&members[m][4]); ++i) store32(&ttc[base + 12 + 16 * i + 8], be32(&ttc[base + 12 + 16 * i + 8]) + base);
    ttc.resize((ttc.size() + 3) & ~size_t(3), 0);
  }
  const fs::path file = kemaro::testing::test_root() / "ipa.ttc";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ttc.data()), std::streamsize(ttc.size()));

  namespace ddi = kemaro::platform::ddi;
  ddi::FontRequest request;
  request.path = file.string();
  request.face_index = 1;
  request.em_pixels = 100;
  ddi::FontPtr font = ddi::make_font(request);
  ASSERT_TRUE(font);
  const std::u16string text = u"日本語の本";
  ddi::StrRequest str;
  for (size_t i = 0; i < text.size(); ++i) {
    str.glyphs.push_back(ddi::font_glyph(font, text[i]));
    str.positions.push_back({LONG(600 + 100 * i), 800});
  }
  str.text = text;
  str.batch = 2;
  str.background = {600, 700, 1100, 830};
  str.font = ddi::get(font);
  ddi::StrPtr strobj = ddi::make_str(str);
  ddi::BrushPtr brush = ddi::make_solid_brush(0, RGB(0, 0, 0));

  encoder_testing::FileCapture capture("collection.pxl");
  Pdev* p = capture.pdev();
  ASSERT_EQ(PxlBeginSession(p, 600, 600, 0, 0), 0);
  ASSERT_EQ(PxlOpenDataSource(p, 0, 1), 0);
  ASSERT_EQ(PxlBeginPage(p, 0, 1, 2, 0, 0, 0, nullptr, kPxlAbsent, kPxlAbsent, kPxlAbsent, kPxlAbsent), 0);
  ASSERT_TRUE(DrawTextRuns(p, ddi::get(strobj), ddi::get(font), nullptr, nullptr, nullptr, ddi::get(brush), nullptr,
                           nullptr, MIX(R2_COPYPEN | (R2_COPYPEN << 8))));
  ASSERT_EQ(FlushDownloadFonts(p), 0);
  ASSERT_EQ(PxlEndPage(p, 1), 0);
  ASSERT_EQ(PxlEndSession(p), 0);
  const std::vector<uint8_t> job = capture.Bytes();
  const std::vector<Item> items = Decode(job);
  SCOPED_TRACE(Lines(items));
  EXPECT_TRUE(std::regex_search(Find(items, "BeginFontHeader"), std::regex("\"IPAPGothic:OL:[0-9A-F]+\"")));
  size_t header = 0;
  while (header < items.size() && !Starts(items[header].text, "ReadFontHeader")) ++header;
  ASSERT_LT(header + 1, items.size());
  const std::vector<uint8_t> bytes = Payload(job, items[header + 1]);
  EXPECT_EQ(std::string(bytes.begin() + 14, bytes.begin() + 18), "ttcf");
  std::vector<std::string> texts;
  for (const Item& item : items)
    if (Starts(item.text, "Text ")) texts.push_back(item.text);
  const std::vector<std::string> expected = {
      "Text TextData=uint16_array[2]{0,1} XSpacingData=sint16_array[2]{100,0}",
      "Text TextData=uint16_array[2]{2,3} XSpacingData=sint16_array[2]{100,0}",
      "Text TextData=uint16_array[1]{1} XSpacingData=sint16_array[1]{0}"};
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(CountOf(items, "ReadChar CharCode=") - CountOf(items, "ReadChar CharCode=65535"), 4u);
  EXPECT_EQ(CountOf(items, "RemoveFont"), 1u);
}

// A font whose composite glyph names itself: the run with that glyph
// fails, its character run is closed, and the page goes on with the font's
// sound glyphs.
TEST(TextRuns, DamagedGlyphFailsItsRunAlone) {
  std::vector<uint8_t> font = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  TrueTypeTableIndex index;
  ASSERT_EQ(ReadTrueTypeTables(font.data(), font.size(), nullptr, &index), 0);
  WORD composite = 0;
  std::vector<WORD> components;
  for (WORD g = 1; g < index.numGlyphs && !composite; ++g)
    if (CollectTrueTypeComponents(index, g, &components) == 0 && !components.empty()) composite = g;
  ASSERT_NE(composite, 0);
  // The composite's first component (after its 10-byte header and flags)
  // becomes the composite itself.
  const TrueTypeTableEntry* glyf = index.Find(TrueTypeTag("glyf"));
  const TrueTypeTableEntry* loca = index.Find(TrueTypeTag("loca"));
  const uint8_t* l = loca->data + 4 * size_t(composite);
  const size_t at = size_t(glyf->data - font.data()) + ((size_t(l[0]) << 24) | (size_t(l[1]) << 16) | (size_t(l[2]) << 8) | l[3]) + 12;
  font[at] = uint8_t(composite >> 8);
  font[at + 1] = uint8_t(composite);
  const fs::path file = kemaro::testing::test_root() / "damaged.ttf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));

  namespace ddi = kemaro::platform::ddi;
  ddi::FontRequest request;
  request.path = file.string();
  request.em_pixels = 100;
  ddi::FontPtr face = ddi::make_font(request);
  ASSERT_TRUE(face);
  auto run = [&](std::vector<HGLYPH> glyphs) {
    ddi::StrRequest str;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      str.glyphs.push_back(glyphs[i]);
      str.positions.push_back({LONG(600 + 100 * i), 800});
      str.text.push_back(u'x');
    }
    return ddi::make_str(str);
  };
  ddi::BrushPtr brush = ddi::make_solid_brush(0, RGB(0, 0, 0));
  encoder_testing::FileCapture capture("damaged-run.pxl");
  Pdev* p = capture.pdev();
  ASSERT_EQ(PxlBeginSession(p, 600, 600, 0, 0), 0);
  ASSERT_EQ(PxlOpenDataSource(p, 0, 1), 0);
  ASSERT_EQ(PxlBeginPage(p, 0, 1, 2, 0, 0, 0, nullptr, kPxlAbsent, kPxlAbsent, kPxlAbsent, kPxlAbsent), 0);
  const MIX mix = MIX(R2_COPYPEN | (R2_COPYPEN << 8));
  ddi::StrPtr bad = run({36, composite}), good = run({36, 37});
  EXPECT_FALSE(DrawTextRuns(p, ddi::get(bad), ddi::get(face), nullptr, nullptr, nullptr, ddi::get(brush), nullptr,
                            nullptr, mix));
  EXPECT_TRUE(DrawTextRuns(p, ddi::get(good), ddi::get(face), nullptr, nullptr, nullptr, ddi::get(brush), nullptr,
                           nullptr, mix));
  ASSERT_EQ(FlushDownloadFonts(p), 0);
  ASSERT_EQ(PxlEndPage(p, 1), 0);
  ASSERT_EQ(PxlEndSession(p), 0);
  const std::vector<Item> items = Decode(capture.Bytes());
  SCOPED_TRACE(Lines(items));
  EXPECT_EQ(CountOf(items, "BeginChar"), CountOf(items, "EndChar"));
  EXPECT_EQ(CountOf(items, "Text "), 1u);
  EXPECT_EQ(items.back().text, "EndSession");
}

// The cache on its own: most recently used first, codes in order of first
// use, the fixed and sized limits, eviction and the flush, least recently
// used first, each font with RemoveFont.
TEST(DownloadCache, OrderCodesLimitsAndRemoval) {
  encoder_testing::FileCapture capture("cache.pxl");
  Pdev* p = capture.pdev();
  EXPECT_EQ(AddDownloadFont(p, 1, false, 0, "A:OL:1"), 1);
  EXPECT_EQ(AddDownloadFont(p, 2, true, 3, "B:BM:1"), 1);
  EXPECT_EQ(AddDownloadFont(p, 1, false, 0, "C:OL:2"), 1);
  EXPECT_EQ(AddDownloadFont(p, 1, false, 0, "A:OL:1"), 0);  // known: to the front
  EXPECT_EQ(DownloadFontCount(p), 3);
  std::vector<std::string> order;
  for (DownloadFontEntry* e = DownloadFontList(p); e; e = e->next) order.push_back(e->name);
  EXPECT_EQ(order, (std::vector<std::string>{"A:OL:1", "C:OL:2", "B:BM:1"}));

  struct Map {
    const char* font;
    HGLYPH glyph;
    LONG code;
    bool isNew;
  };
  const Map maps[] = {{"A:OL:1", 70, 0, true}, {"A:OL:1", 12, 1, true}, {"A:OL:1", 70, 0, false},
                      {"B:BM:1", 5, 0, true},  {"B:BM:1", 6, 1, true},  {"B:BM:1", 7, 2, true},
                      {"B:BM:1", 8, -1, false},  // the sized table is full
                      {"B:BM:1", 6, 1, false},   {"Z:OL:9", 1, -1, false}};
  for (const Map& m : maps) {
    bool isNew = true;
    EXPECT_EQ(MapGlyphToCode(p, m.glyph, m.font, &isNew), m.code) << m.font << " " << m.glyph;
    EXPECT_EQ(isNew, m.isNew) << m.font << " " << m.glyph;
  }
  struct Full {
    const char* font;
    ULONG n;
    bool full;
  };
  const Full fulls[] = {{"A:OL:1", 1021, false}, {"A:OL:1", 1022, true}, {"B:BM:1", 0, false},
                        {"B:BM:1", 1, true},     {"Z:OL:9", 5000, false}};
  for (const Full& f : fulls) EXPECT_EQ(IsDownloadFontFull(p, f.font, f.n), f.full) << f.font << " " << f.n;

  EXPECT_EQ(EvictDownloadFont(p, "Z:OL:9"), -1);
  EXPECT_EQ(EvictDownloadFont(p, "C:OL:2"), 0);
  EXPECT_EQ(DownloadFontCount(p), 2);
  EXPECT_EQ(FlushDownloadFonts(p), 0);
  EXPECT_EQ(DownloadFontCount(p), 0);
  EXPECT_EQ(DownloadFontList(p), nullptr);
  std::vector<std::string> removed;
  for (const std::string& line : capture.Lines())
    if (Starts(line, "RemoveFont")) removed.push_back(line);
  EXPECT_EQ(removed, (std::vector<std::string>{"RemoveFont FontName=ubyte_array[6]\"C:OL:2\"",
                                               "RemoveFont FontName=ubyte_array[6]\"B:BM:1\"",
                                               "RemoveFont FontName=ubyte_array[6]\"A:OL:1\""}));
  // Emptied without output: the entries go, nothing is written.
  EXPECT_EQ(AddDownloadFont(p, 1, false, 0, "D:OL:3"), 1);
  ResetDownloadFontCache(p);
  EXPECT_EQ(DownloadFontCount(p), 0);
  EXPECT_EQ(DownloadFontList(p), nullptr);
}

TEST(TextSpacing, ArraysFollowTheGlyphPositions) {
  struct Case {
    const char* name;
    std::vector<POINTL> points;
    ULONG charInc;
    FLONG accel;
    bool x, y;
    std::vector<SHORT> xSteps, ySteps;
  };
  const Case cases[] = {
      {"one glyph", {{5, 5}}, 0, SO_HORIZONTAL, true, false, {0}, {}},
      {"along x", {{0, 9}, {10, 9}, {25, 9}}, 0, SO_HORIZONTAL, true, false, {10, 15, 0}, {}},
      {"one vertical line", {{7, 0}, {7, 12}, {7, 30}}, 0, 0, false, true, {}, {12, 18, 0}},
      {"one point twice", {{7, 3}, {7, 3}}, 0, 0, false, false, {}, {}},
      {"diagonal", {{0, 0}, {10, -10}, {20, -20}}, 0, 0, true, true, {10, 10, 0}, {-10, -10, 0}},
      {"fixed pitch", {{0, 0}, {3, 0}, {9, 0}}, 40, SO_HORIZONTAL, true, false, {40, 40, 0}, {}},
      {"fixed pitch reversed", {{0, 0}, {3, 0}}, 40, SO_HORIZONTAL | SO_REVERSED, true, false, {-40, 0}, {}},
      {"fixed pitch down", {{0, 0}, {0, 3}}, 40, 0, false, true, {}, {40, 0}},
      {"truncated to 16 bits", {{0, 0}, {70000, 0}}, 0, SO_HORIZONTAL, true, false, {SHORT(70000 & 0xFFFF), 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GLYPHPOS> glyphs;
    for (const POINTL& p : c.points) glyphs.push_back({0, nullptr, p});
    const RunSpacing s = ComputeRunSpacing(glyphs.data(), ULONG(glyphs.size()), c.charInc, c.accel);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.xSteps, c.xSteps);
    EXPECT_EQ(s.ySteps, c.ySteps);
  }
}

TEST(FontTransform, AnglesHypotenusesAndDecomposition) {
  struct Angle {
    FLOAT a, b;
    LONG degrees;
  };
  const Angle angles[] = {{1, 0, 0}, {0, 1, 90}, {-1, 0, 180}, {0, -1, 270}, {0, 0, 0},
                          {1, 1, 45}, {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315}, {3, 4, 53}};
  for (const Angle& c : angles) EXPECT_EQ(VectorAngleDegrees(c.a, c.b), c.degrees) << c.a << "," << c.b;
  struct Hypot {
    LONG a, b, r;
  };
  const Hypot hypots[] = {{3, 4, 5}, {1, 1, 2}, {0, -7, 7}, {-9, 0, 9}, {5, 12, 13}, {100000, 100000, 141422}};
  for (const Hypot& c : hypots) EXPECT_EQ(IntegerHypot(c.a, c.b), c.r) << c.a << "," << c.b;
  EXPECT_NEAR(SquareRootNewton(2.0f), 1.41421f, 1e-5);
  EXPECT_EQ(SquareRootNewton(-4.0f), 0.0f);
  EXPECT_NEAR(SineSeries(0.5235988f), 0.5f, 1e-5);
  EXPECT_NEAR(CosineSeries(4.18879f), -0.5f, 1e-4);
  EXPECT_NEAR(ArcTangentFraction(1.0f), 0.785398f, 1e-5);
  EXPECT_NEAR(ArcTangentFraction(-3.0f), -1.249046f, 1e-5);

  struct Decomposition {
    const char* name;
    FLOAT m11, m12, m21, m22;
    SHORT angle;
    FLOAT scaleX, scaleY, shearX;
  };
  const Decomposition cases[] = {
      {"upright", 0.05f, 0, 0, 0.05f, 0, 0.05f, 0.05f, 0},
      {"wide", 0.1f, 0, 0, 0.05f, 0, 0.1f, 0.05f, 0},
      {"turned a quarter", 0, -0.05f, 0.05f, 0, 90, 0.05f, 0.05f, 0},
      {"mirrored", 0.05f, 0, 0, -0.05f, 0, 0.05f, -0.05f, 0},
      {"degenerate", 0.05f, 0, 0.05f, 0, 0, 0.05f, 0, 0},
  };
  for (const Decomposition& c : cases) {
    SCOPED_TRACE(c.name);
    const FontTransformParts p = DecomposeFontTransform(c.m11, c.m12, c.m21, c.m22);
    EXPECT_EQ(p.angle, c.angle);
    EXPECT_NEAR(p.scaleX, c.scaleX, 1e-6);
    EXPECT_NEAR(p.scaleY, c.scaleY, 1e-6);
    EXPECT_NEAR(p.shearX, c.shearX, 1e-6);
  }
  // A shear of 45 degrees: l = 45, scale y = sin 45 * f, shear = -cos 45 * f / e.
  const FontTransformParts sheared = DecomposeFontTransform(1, 0, -1, 1);
  EXPECT_EQ(sheared.angle, 0);
  EXPECT_NEAR(sheared.scaleY, 1.0f, 1e-4);
  EXPECT_NEAR(sheared.shearX, 1.0f, 1e-4);
}

}  // namespace

namespace {

// The text of a screened stamp (its lighter colour) is written twice, once
// for each pass of the screen: the first darkens a quarter of the pixels
// (ROP3 160, black on white), the second paints them in the text's colour
// (ROP3 250, the colour on black). Without the screen it is written once in
// its colour.
TEST(ScreenedStampText, EachPassOfTheTextGoesThroughItsScreen) {
  namespace ddi = kemaro::platform::ddi;
  ddi::FontRequest request;
  request.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  request.em_pixels = 100;
  ddi::FontPtr font = ddi::make_font(request);
  ASSERT_TRUE(font);
  const std::u16string text = u"KEEP";
  ddi::StrRequest str;
  for (size_t i = 0; i < text.size(); ++i) {
    str.glyphs.push_back(ddi::font_glyph(font, text[i]));
    str.positions.push_back({LONG(600 + 70 * i), 800});
  }
  str.text = text;
  str.background = {600, 700, 900, 830};
  str.font = ddi::get(font);
  str.accel = SO_HORIZONTAL;
  ddi::StrPtr strobj = ddi::make_str(str);
  // The surface's palette value: blue in the low byte.
  ddi::BrushPtr brush = ddi::make_solid_brush(0x3060C0, RGB(0x30, 0x60, 0xC0));

  for (bool screened : {true, false}) {
    SCOPED_TRACE(screened ? "screened" : "plain");
    encoder_testing::FileCapture capture(screened ? "screened-text.pxl" : "plain-text.pxl");
    Pdev* p = capture.pdev();
    p->jobOptions.stampBehind = 1;
    p->jobOptions.stampScreened = screened ? 1 : 0;
    p->jobState.stampPass = 1;
    ASSERT_EQ(PxlBeginSession(p, 600, 600, 0, 0), 0);
    ASSERT_EQ(PxlOpenDataSource(p, 0, 1), 0);
    ASSERT_EQ(PxlBeginPage(p, 0, 1, 2, 0, 0, 0, nullptr, kPxlAbsent, kPxlAbsent, kPxlAbsent, kPxlAbsent), 0);
    ASSERT_TRUE(DrawTextRuns(p, ddi::get(strobj), ddi::get(font), nullptr, nullptr, nullptr, ddi::get(brush), nullptr,
                             nullptr, MIX(R2_COPYPEN | (R2_COPYPEN << 8))));
    ASSERT_EQ(FlushDownloadFonts(p), 0);
    ASSERT_EQ(PxlEndPage(p, 1), 0);
    ASSERT_EQ(PxlEndSession(p), 0);
    const std::vector<Item> items = Decode(capture.Bytes());
    SCOPED_TRACE(Lines(items));
    // What paints each Text: the last ROP and paint before it.
    std::vector<std::string> paints;
    std::string rop, paint;
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string& t = items[i].text;
      if (Starts(t, "SetROP")) rop = t;
      if (Starts(t, "SetBrushSource RGBColor")) paint = t;
      if (Starts(t, "BeginRastPattern") && i > 0) paint = items[i - 1].text;
      if (Starts(t, "Text ")) paints.push_back(rop + " | " + paint);
    }
    if (screened) {
      ASSERT_EQ(paints.size(), 2u);
      EXPECT_EQ(paints[0], "SetROP ROP3=160 | SetColorSpace ColorSpace=2 PaletteDepth=2 "
                           "PaletteData=ubyte_array[6]{0,0,0,255,255,255}");
      EXPECT_EQ(paints[1], "SetROP ROP3=250 | SetColorSpace ColorSpace=2 PaletteDepth=2 "
                           "PaletteData=ubyte_array[6]{48,96,192,0,0,0}");
    } else {
      ASSERT_EQ(paints.size(), 1u);
      EXPECT_EQ(paints[0], "SetROP ROP3=240 | SetBrushSource RGBColor=ubyte_array[3]{48,96,192}");
    }
  }
}

}  // namespace
