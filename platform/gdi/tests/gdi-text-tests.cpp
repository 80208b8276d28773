// Fonts and text on memory DCs: the pinned dialog font's real metrics,
// extents, TextOut and DrawText geometry read back from the pixels.
#include <gtest/gtest.h>

#include <string>

#include "gdi-test-support.h"

using namespace gdi_test;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

HFONT make_font(LONG height, const char16_t* face, LONG weight = FW_NORMAL, LONG escapement = 0, BYTE underline = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfEscapement = escapement;
  lf.lfUnderline = underline;
  std::u16string_view name(face);
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// The box of the pixels that are not `back` (left, top, right, bottom,
// right and bottom excluded); all zero when there are none.
RECT ink(const Canvas& c, uint32_t back = kWhite) {
  RECT r{c.width, c.height, 0, 0};
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.at(x, y) != back) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  if (r.right == 0) return RECT{0, 0, 0, 0};
  return r;
}

SIZE extent(HDC dc, std::u16string_view text) {
  SIZE s{-1, -1};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), &s));
  return s;
}

TEST(GdiFonts, DialogFontHasTheRealMetricsOfThePinnedFace) {
  // DejaVu Sans: 2048 units an em, Windows ascent 1901 and descent 483,
  // average width 1038; at 11 pixels an em that is 10 + 3 pixels and 6 wide.
  Canvas c(10, 10, kWhite);
  Object font(make_font(-11, u"MS Shell Dlg"));
  SelectObject(c.dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmAscent, 10);
  EXPECT_EQ(tm.tmDescent, 3);
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmInternalLeading, 2);
  EXPECT_EQ(tm.tmAveCharWidth, 6);
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);  // set: variable pitch

  // The names that stand for the dialog font all measure as DejaVu Sans.
  SIZE reference = extent(c.dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  for (const char16_t* face : {u"MS Shell Dlg 2", u"MS Sans Serif", u"Tahoma", u"DejaVu Sans", u""}) {
    Object other(make_font(-11, face));
    SelectObject(c.dc, other);
    SIZE s = extent(c.dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(s.cx, reference.cx) << std::string(face, face + std::u16string_view(face).size());
    EXPECT_EQ(s.cy, 13);
  }
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiFonts, PositiveHeightIsTheCellAndBoldIsWider) {
  Canvas c(10, 10, kWhite);
  Object cell(make_font(13, u"MS Shell Dlg"));
  SelectObject(c.dc, cell);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 13);  // a 13-pixel cell is the 11-pixel em's
  const LONG regular = extent(c.dc, u"Printer").cx;
  Object bold(make_font(13, u"MS Shell Dlg", FW_BOLD));
  SelectObject(c.dc, bold);
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_GT(extent(c.dc, u"Printer").cx, regular);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiFonts, StockFontsDescribeThemselves) {
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg");
  EXPECT_EQ(lf.lfHeight, -11);
  ASSERT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  // A created font gives back what it was made from, in both forms.
  Object font(make_font(-16, u"DejaVu Serif", FW_BOLD, 450));
  ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(lf.lfEscapement, 450);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Serif");
  LOGFONTA la{};
  ASSERT_EQ(GetObjectA(font, sizeof la, &la), static_cast<int>(sizeof la));
  EXPECT_STREQ(la.lfFaceName, "DejaVu Serif");
  EXPECT_EQ(GetObjectW(font, 4, &lf), 0);  // too small a buffer takes nothing

  LOGFONTA a{};
  a.lfHeight = -11;
  std::strcpy(a.lfFaceName, "MS Shell Dlg");
  Object from_ansi(CreateFontIndirectA(&a));
  ASSERT_EQ(GetObjectW(from_ansi, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg");
}

TEST(GdiText, ExtentsAddUpAndTheInkStaysInTheirBox) {
  Canvas c(200, 40, kWhite);
  SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
  const SIZE ab = extent(c.dc, u"AB");
  EXPECT_EQ(ab.cx, extent(c.dc, u"A").cx + extent(c.dc, u"B").cx);
  EXPECT_EQ(extent(c.dc, u"").cx, 0);
  const SIZE s = extent(c.dc, u"Hello, world");
  ASSERT_TRUE(TextOutW(c.dc, 10, 5, u"Hello, world", 12));
  const RECT r = ink(c);
  EXPECT_GE(r.left, 10);
  EXPECT_LE(r.right, 10 + s.cx);
  EXPECT_GT(r.right, 10 + s.cx - 4);
  EXPECT_GE(r.top, 5);
  EXPECT_LE(r.bottom, 5 + s.cy);
  // The cap height of 11-pixel DejaVu Sans is 8 pixels above the baseline.
  for (int i = 0; i < c.width * c.height; ++i) c.pixels[i] = kWhite;
  TextOutW(c.dc, 10, 5, u"HEH", 3);
  EXPECT_EQ(ink(c).top, 5 + 10 - 8);
  EXPECT_EQ(ink(c).bottom, 5 + 10);

  // The part of a string that fits in an extent.
  int fit = -1;
  int dx[12] = {};
  SIZE whole{};
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, u"Hello, world", 12, extent(c.dc, u"Hello").cx, &fit, dx, &whole));
  EXPECT_EQ(fit, 5);
  EXPECT_EQ(dx[4], extent(c.dc, u"Hello").cx);
  EXPECT_EQ(dx[11], whole.cx);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiText, AlignmentBackgroundAndColour) {
  Canvas c(200, 60, kWhite);
  SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
  const SIZE s = extent(c.dc, u"Align");
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc, &tm);
  struct Case {
    UINT align;
    LONG left, top;  // where the text's box starts for a reference point (100, 30)
  } cases[] = {
      {TA_LEFT | TA_TOP, 100, 30},
      {TA_RIGHT | TA_TOP, 100 - s.cx, 30},
      {TA_CENTER | TA_TOP, 100 - s.cx / 2, 30},
      {TA_LEFT | TA_BASELINE, 100, 30 - tm.tmAscent},
      {TA_LEFT | TA_BOTTOM, 100, 30 - tm.tmHeight},
  };
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(0, 0, 0xFF));
  SetTextColor(c.dc, RGB(0xFF, 0, 0));
  for (const Case& k : cases) {
    for (int i = 0; i < c.width * c.height; ++i) c.pixels[i] = kWhite;
    SetTextAlign(c.dc, k.align);
    ASSERT_TRUE(TextOutW(c.dc, 100, 30, u"Align", 5));
    // An opaque background fills exactly the text's box.
    const RECT r = ink(c);
    EXPECT_EQ(r.left, k.left) << k.align;
    EXPECT_EQ(r.top, k.top) << k.align;
    EXPECT_EQ(r.right - r.left, s.cx) << k.align;
    EXPECT_EQ(r.bottom - r.top, s.cy) << k.align;
  }
  EXPECT_EQ(GetTextAlign(c.dc), static_cast<UINT>(TA_LEFT | TA_BOTTOM));
  // Transparent: only the glyphs, in the text colour.
  for (int i = 0; i < c.width * c.height; ++i) c.pixels[i] = kWhite;
  SetTextAlign(c.dc, TA_LEFT | TA_TOP);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutW(c.dc, 10, 10, u"HIH", 3);
  bool red = false;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const uint32_t p = c.at(x, y);
      EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF) << "only shades of red on white";
      red = red || p == 0xFF0000;
    }
  EXPECT_TRUE(red);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiText, EscapementRotatesTheText) {
  Canvas c(120, 160, kWhite);
  Object up(make_font(-16, u"DejaVu Sans", FW_NORMAL, 900));
  SelectObject(c.dc, up);
  SIZE s{};
  GetTextExtentPoint32W(c.dc, u"Rotated", 7, &s);
  ASSERT_TRUE(TextOutW(c.dc, 40, 140, u"Rotated", 7));
  // Counter-clockwise by 90 degrees: the text climbs from the reference
  // point, its top to the left.
  const RECT r = ink(c);
  EXPECT_GT(r.bottom - r.top, 3 * (r.right - r.left));
  EXPECT_LE(r.bottom, 141);
  EXPECT_GE(r.top, 140 - s.cx - 1);
  EXPECT_GE(r.left, 40);
  EXPECT_LE(r.right, 40 + s.cy);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

// DejaVu Sans of `height` (negative: the em in pixels) in a style.
HFONT dejavu_font(LONG height, LONG weight, BYTE italic, LONG escapement = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfEscapement = lf.lfOrientation = escapement;
  std::u16string_view face(u"DejaVu Sans");
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// Draws `text` in one colour over what the canvas has.
void draw_over(Canvas& c, HGDIOBJ font, int x, int y, std::u16string_view text) {
  SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(0x20, 0x40, 0x80));
  EXPECT_TRUE(TextOutW(c.dc, x, y, text.data(), static_cast<int>(text.size())));
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

// The pixels of `part` that differ from `whole` at its place (left, top).
int differing_pixels(const Canvas& part, const Canvas& whole, int left, int top) {
  int different = 0;
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x) different += part.at(x, y) != whole.at(left + x, top + y);
  return different;
}

// A glyph far larger than the bitmap it lands on is drawn only where the
// bitmap shows it; each pixel of that part must be what the same glyph drawn
// whole gives there, wherever the part lies over an edge of the ink, in
// bold and italic too.
TEST(GdiText, AHugeGlyphSeenInPartHasThePixelsOfTheWholeGlyph) {
  struct Style {
    const char* name;
    LONG weight;
    BYTE italic;
  };
  for (const Style& style : {Style{"regular", FW_NORMAL, 0}, Style{"bold", FW_BOLD, 0}, Style{"italic", FW_NORMAL, 1}}) {
    Object font(dejavu_font(-600, style.weight, style.italic));
    auto draw = [&](Canvas& c, int x, int y) { draw_over(c, font, x, y, u"Wk"); };
    Canvas whole(900, 800, kWhite);
    draw(whole, 100, 50);
    int parts = 0;
    for (int top = 40; top + 48 <= whole.height && parts < 8; top += 53) {
      for (int left = 90; left + 64 <= whole.width && parts < 8; left += 71) {
        int inked = 0;
        for (int y = 0; y < 48; ++y)
          for (int x = 0; x < 64; ++x) inked += whole.at(left + x, top + y) != kWhite;
        if (inked == 0 || inked == 64 * 48) continue;  // no edge of the glyph here
        Canvas part(64, 48, kWhite);
        draw(part, 100 - left, 50 - top);
        EXPECT_EQ(differing_pixels(part, whole, left, top), 0) << style.name << ", the part at " << left << ", " << top;
        ++parts;
      }
    }
    EXPECT_EQ(parts, 8) << style.name << ": too few edges of the glyphs were compared";
  }
}

// Glyphs that cannot reach the bitmap are not drawn at all: a small bitmap
// over any part of a long line, turned or slanted, still has the pixels the
// same line drawn on a bitmap of the whole line gives there (turned by
// quarter turns, where moving the line by whole pixels moves every glyph by
// as many).
TEST(GdiText, ALineSeenInPartHasThePixelsOfTheWholeLine) {
  struct Style {
    const char* name;
    LONG weight;
    BYTE italic;
    LONG escapement;
  };
  const std::u16string line = u"Wkjgy fQ|@ WAVAW gjpqy Mm";
  for (const Style& style : {Style{"regular", FW_NORMAL, 0, 0}, Style{"bold", FW_BOLD, 0, 0},
                             Style{"italic", FW_NORMAL, 1, 0}, Style{"upright", FW_BOLD, 0, 900},
                             Style{"upside down", FW_NORMAL, 1, 1800}}) {
    Object font(dejavu_font(-40, style.weight, style.italic, style.escapement));
    auto draw = [&](Canvas& c, int x, int y) { draw_over(c, font, x, y, line); };
    Canvas whole(800, 800, kWhite);
    const int x0 = style.escapement == 1800 ? 740 : 60, y0 = style.escapement == 1800 ? 100 : 700;
    draw(whole, x0, y0);
    int parts = 0;
    for (int top = 0; top + 40 <= whole.height; top += 37) {
      for (int left = 0; left + 40 <= whole.width; left += 43) {
        int inked = 0;
        for (int y = 0; y < 40; ++y)
          for (int x = 0; x < 40; ++x) inked += whole.at(left + x, top + y) != kWhite;
        if (inked == 0) continue;
        Canvas part(40, 40, kWhite);
        draw(part, x0 - left, y0 - top);
        EXPECT_EQ(differing_pixels(part, whole, left, top), 0) << style.name << ", the part at " << left << ", " << top;
        ++parts;
      }
    }
    EXPECT_GT(parts, 10) << style.name;
  }
}

TEST(GdiText, ClipRegionAndViewportOrigin) {
  Canvas c(100, 40, kWhite);
  SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
  Object region(CreateRectRgn(0, 0, 30, 40));
  EXPECT_EQ(SelectClipRgn(c.dc, static_cast<HRGN>(region.h)), SIMPLEREGION);
  TextOutW(c.dc, 5, 5, u"WWWWWWWWWW", 10);
  EXPECT_LE(ink(c).right, 30);
  EXPECT_GT(ink(c).right, 25);
  // No region: all of the surface again.
  EXPECT_EQ(SelectClipRgn(c.dc, nullptr), SIMPLEREGION);
  TextOutW(c.dc, 5, 5, u"WWWWWWWWWW", 10);
  EXPECT_GT(ink(c).right, 60);

  for (int i = 0; i < c.width * c.height; ++i) c.pixels[i] = kWhite;
  POINT old{-1, -1};
  ASSERT_TRUE(SetViewportOrgEx(c.dc, 50, 10, &old));
  EXPECT_EQ(old.x, 0);
  TextOutW(c.dc, 0, 0, u"W", 1);
  EXPECT_GE(ink(c).left, 50);
  EXPECT_GE(ink(c).top, 10);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiDrawText, CalcRectMeasuresLinesPrefixesAndWordBreaks) {
  Canvas c(10, 10, kWhite);
  SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc, &tm);
  struct Case {
    const char16_t* text;
    UINT format;
    LONG width;  // of the rectangle given
    std::u16string widest;  // the line whose extent the width is
    int lines;
  } cases[] = {
      {u"&File", DT_SINGLELINE, 500, u"File", 1},
      {u"&File", DT_SINGLELINE | DT_NOPREFIX, 500, u"&File", 1},
      {u"Save && quit", DT_SINGLELINE, 500, u"Save & quit", 1},
      {u"one\r\ntwo\nthree", 0, 500, u"three", 3},
      {u"one\r\ntwo\nthree", DT_SINGLELINE, 500, u"onetwothree", 1},
      {u"alpha beta gamma", DT_WORDBREAK, 0, u"gamma", 3},
      {u"alpha beta gamma", DT_WORDBREAK, 1000, u"alpha beta gamma", 1},
  };
  for (const Case& k : cases) {
    RECT r{10, 20, 10 + k.width, 20};
    if (k.format & DT_WORDBREAK && k.width == 0) r.right = 10 + extent(c.dc, u"alpha be").cx;
    const int height = DrawTextW(c.dc, k.text, -1, &r, k.format | DT_CALCRECT);
    const std::u16string label(k.text);
    EXPECT_EQ(height, k.lines * tm.tmHeight) << std::string(label.begin(), label.end());
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.bottom, 20 + height);
    EXPECT_EQ(r.right - r.left, extent(c.dc, k.widest).cx) << std::string(label.begin(), label.end());
  }
  // A count that is not -1 takes that many characters only.
  RECT r{0, 0, 100, 0};
  DrawTextW(c.dc, u"File menu", 4, &r, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(r.right, extent(c.dc, u"File").cx);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiDrawText, DrawsAlignedClippedAndUnderlinesTheMnemonic) {
  Canvas c(200, 60, kWhite);
  SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(c.dc, TRANSPARENT);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc, &tm);
  const LONG file = extent(c.dc, u"File").cx, f = extent(c.dc, u"F").cx;

  RECT box{20, 10, 180, 50};
  const int height = DrawTextW(c.dc, u"&File", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  const LONG top = 10 + (40 - tm.tmHeight) / 2;
  EXPECT_EQ(height, top - 10 + tm.tmHeight);
  const RECT r = ink(c);
  const LONG left = 20 + (160 - file) / 2;
  EXPECT_GE(r.left, left);
  EXPECT_LE(r.right, left + file);
  EXPECT_GE(r.top, top);
  EXPECT_LE(r.bottom, top + tm.tmHeight);
  // The row under the baseline is dark under the F and nowhere else.
  const int row = top + tm.tmAscent + 1;
  for (int x = left; x < left + f; ++x) EXPECT_EQ(c.at(x, row), 0u) << x;
  for (int x = left + f + 1; x < 200; ++x) EXPECT_EQ(c.at(x, row), kWhite) << x;

  // Without DT_NOCLIP the text stays in its rectangle; with it, it runs on.
  for (int i = 0; i < c.width * c.height; ++i) c.pixels[i] = kWhite;
  RECT narrow{20, 10, 40, 50};
  DrawTextW(c.dc, u"WWWWWWWW", -1, &narrow, DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_LE(ink(c).right, 40);
  DrawTextW(c.dc, u"WWWWWWWW", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(ink(c).right, 60);

  // Right alignment ends the line at the rectangle's right edge.
  for (int i = 0; i < c.width * c.height; ++i) c.pixels[i] = kWhite;
  RECT right{0, 0, 150, 30};
  DrawTextW(c.dc, u"Right", -1, &right, DT_SINGLELINE | DT_RIGHT);
  EXPECT_LE(ink(c).right, 150);
  EXPECT_GE(ink(c).left, 150 - extent(c.dc, u"Right").cx);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

}  // namespace
