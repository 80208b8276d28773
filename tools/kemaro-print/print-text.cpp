// Plain text, paginated: lines of a monospaced TrueType font at 10 points,
// wrapped at the printable width, a form feed starting a new page. The text
// is drawn with CreateFontIndirectW and TextOutW on the printer DC; the
// font's metrics at the DC's resolution come from the same font file
// (fontconfig's match for the face, measured with FreeType), since printer
// DCs do not answer GetTextMetricsW yet.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "print-job.h"
#include "win/gdi-draw.h"
#include "win/gdi.h"

namespace kemaro::print {
namespace {

// Lays out a text file on pages by itself, measuring with FreeType and drawing through the printer
// DC. The file is decoded to code points, and characters gather in a run until a tab, a break or
// the right edge makes emit draw it. Pages open only when something needs them and close when
// their last line is used, so the line counter, the open-page flag and the job stay in step
// through startPage, endPage and newLine. The widths of FontMetrics decide wrapping and tabs, so
// its face needs its pixel size before the first measurement.
struct FontMetrics {
  int ascent = 0;
  int lineHeight = 0;
  std::map<char32_t, int> advances;
  int fallbackAdvance = 0;
  FT_Face face = nullptr;

  int Advance(char32_t c) {
    auto it = advances.find(c);
    if (it != advances.end()) return it->second;
    int advance = fallbackAdvance;
    if (face && FT_Load_Char(face, c, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) == 0) {
      // FreeType gives advances in 64ths of a pixel: 3200 is 50 pixels. The result is cached, a
      // fallback after a failed load included.
      advance = static_cast<int>(std::lround(face->glyph->advance.x / 64.0));
    }
    advances[c] = advance;
    return advance;
  }
};

std::string MatchFontFile(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(400));
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must come before FcFontMatch, which expects a completed pattern. The match
  // is the closest font installed, so it can be of another family.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return {};
  FcChar8* path = nullptr;
  std::string file;
  // The path belongs to the match, so it is copied before the match is destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) file = reinterpret_cast<const char*>(path);
  FcPatternDestroy(match);
  return file;
}

std::u32string Decode(const std::string& bytes) {
  std::u32string out;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t code = 0xFFFD;
    if (length && i + length <= bytes.size()) {
      // The lead byte gives the length and its low bits start the code: E2 82 AC has length 3,
      // starts with 2, becomes 0x82 and then 0x20AC.
      code = length == 1 ? c : c & (0x7F >> length);
      bool ok = true;
      for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
        ok = ok && (next >> 6) == 2;
        code = (code << 6) | (next & 0x3F);
      }
      if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
        // Only one byte is skipped after a bad sequence, so the bytes behind it get their own
        // chance: E2 41 42 gives U+FFFD, A, B.
        length = 1;
      }
    } else {
      length = 1;
    }
    out += code;
    i += length;
  }
  return out;
}

std::u16string Utf16(const std::u32string& text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace

bool PrintTextFile(PrintJob& job, const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be opened";
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  const std::u32string text = Decode(content.str());

  const PageGeometry& page = job.geometry();
  // Ten points at 600 dpi are 83.3, so 83 pixels.
  const int emPixels = static_cast<int>(std::lround(kTextPoints * page.dpiY / 72.0));
  FontMetrics metrics;
  FT_Library library = nullptr;
  const std::string fontFile = MatchFontFile("DejaVu Sans Mono");
  if (FT_Init_FreeType(&library) != 0 || fontFile.empty() || FT_New_Face(library, fontFile.c_str(), 0, &metrics.face) != 0 ||
      FT_Set_Pixel_Sizes(metrics.face, 0, static_cast<FT_UInt>(emPixels)) != 0) {
    // Closing the library also frees a face that was opened from it.
    if (library) FT_Done_FreeType(library);
    error = "no TrueType font for text (DejaVu Sans Mono through fontconfig)";
    return false;
  }
  metrics.ascent = static_cast<int>(std::lround(metrics.face->size->metrics.ascender / 64.0));
  metrics.lineHeight = static_cast<int>(std::lround(metrics.face->size->metrics.height / 64.0));
  metrics.fallbackAdvance = metrics.Advance(U'M');
  // At least 1 per space, since the tab step below divides by this.
  const int tabStop = 8 * std::max(1, metrics.Advance(U' '));

  LOGFONTW font{};
  // A negative height asks for the em size instead of the cell height, the same measure given to
  // FT_Set_Pixel_Sizes, so drawn and measured text agree.
  font.lfHeight = -emPixels;
  font.lfWeight = FW_NORMAL;
  std::u16string face(kTextFace);
  std::copy(face.begin(), face.end(), font.lfFaceName);
  HFONT handle = CreateFontIndirectW(&font);
  bool ok = handle != nullptr;
  if (!ok) error = "the printer DC refused the text font";
  HGDIOBJ previous = nullptr;

  // Only whole lines count: a height of 6400 with lines of 97 holds 65.
  const int linesPerPage = std::max(1, page.height / std::max(1, metrics.lineHeight));
  int line = 0;
  bool pageOpen = false;
  auto startPage = [&]() {
    if (!job.BeginPage(error)) return false;
    previous = SelectObject(job.dc(), handle);
    SetBkMode(job.dc(), TRANSPARENT);
    SetTextAlign(job.dc(), TA_BASELINE | TA_LEFT);
    pageOpen = true;
    line = 0;
    return true;
  };
  auto endPage = [&]() {
    pageOpen = false;
    return job.EndPage(error);
  };
  auto emit = [&](const std::u32string& run, int x) {
    if (run.empty()) return true;
    if (!pageOpen && !startPage()) return false;
    const std::u16string wide = Utf16(run);
    const int baseline = line * metrics.lineHeight + metrics.ascent;
    if (!TextOutW(job.dc(), x, baseline, wide.c_str(), static_cast<int>(wide.size()))) {
      error = "the printer DC refused the text";
      return false;
    }
    return true;
  };
  auto newLine = [&]() {
    if (!pageOpen && !startPage()) return false;
    // The page closes with its last line, and the next opens only when more follows, so text that
    // just fills a page leaves no blank one behind.
    if (++line >= linesPerPage) return endPage();
    return true;
  };

  std::u32string run;
  int runX = 0, x = 0;
  // Runs one step past the text, where a made-up line feed flushes a last line that has no break
  // of its own.
  for (size_t i = 0; ok && i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char32_t c = end ? U'\n' : text[i];
    // Drops the first half of a CR LF pair so that it counts as one break; a CR alone still ends a
    // line.
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    if (c == U'\n' || c == U'\r' || c == U'\f') {
      // A text ending in a line break has no further line.
      if (end && run.empty() && x == 0) break;
      ok = emit(run, runX);
      run.clear();
      x = runX = 0;
      if (!ok) break;
      if (c == U'\f') {
        // With no page open, a form feed opens one just to close it, so two in a row give an empty
        // page.
        if (!pageOpen && !startPage()) ok = false;
        else ok = endPage();
      } else {
        ok = newLine();
      }
      continue;
    }
    if (c == U'\t') {
      ok = emit(run, runX);
      run.clear();
      // Moves on even from a stop: with stops every 400, 250 goes to 400 and 400 to 800.
      x = (x / tabStop + 1) * tabStop;
      runX = x;
      continue;
    }
    const char32_t shown = c < 0x20 ? U' ' : c;
    const int advance = metrics.Advance(shown);
    // The test for x > 0 lets a character wider than the page stand alone on its line; without it,
    // such a character would add an empty line first.
    if (x + advance > page.width && x > 0) {
      ok = emit(run, runX) && newLine();
      run.clear();
      x = runX = 0;
      if (!ok) break;
    }
    run += shown;
    x += advance;
  }
  if (ok && pageOpen) ok = endPage();
  if (ok && job.pages() == 0) ok = startPage() && endPage();  // an empty file is one empty page
  // The font is taken out of the DC before it is deleted, since GDI objects should not be deleted
  // while selected.
  if (previous && job.dc()) SelectObject(job.dc(), GetStockObject(SYSTEM_FONT));
  if (handle) DeleteObject(handle);
  FT_Done_Face(metrics.face);
  FT_Done_FreeType(library);
  return ok;
}

}  // namespace kemaro::print
