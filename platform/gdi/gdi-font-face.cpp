// Font files for LOGFONTs (fontconfig) and their sizes and metrics
// (FreeType), as GDI gives them for TrueType fonts.
#include "gdi/gdi-font-face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <string_view>
#include <utility>

#include "core/utf.h"

namespace kemaro::platform::gdi {
namespace {

// Text measures depend on this family; it is also the name face_name_of reports for a LOGFONTW
// without one.
constexpr std::string_view kPinnedFamily = "DejaVu Sans";

// Case-insensitive comparison of ASCII face names.
bool same_name(std::u16string_view a, std::u16string_view b) {
  // Equal lengths are checked first because the loop indexes both views by the length of `a`.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

// A name that fills all LF_FACESIZE units has no terminator; find then gives npos and the whole
// array is the name. The view points into `logfont` and must not outlive it.
std::u16string_view face_of(const LOGFONTW& logfont) {
  std::u16string_view face(logfont.lfFaceName, LF_FACESIZE);
  return face.substr(0, face.find(u'\0'));
}

bool pinned(std::u16string_view face) {
  static constexpr std::array<std::u16string_view, 6> kNames = {
      u"", u"MS Shell Dlg", u"MS Shell Dlg 2", u"MS Sans Serif", u"Tahoma", u"System"};
  return std::any_of(kNames.begin(), kNames.end(), [&](std::u16string_view n) { return same_name(n, face); });
}

// The faces opened so far, by file and index; they stay open for the
// process (the area's lock guards them).
FT_Face open_face(const FontFile& file) {
  // Set up once on the first call. If FreeType fails to start, the null stays and each later open
  // fails too.
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  static auto* faces = new std::map<std::pair<std::string, int>, FT_Face>;
  if (!library) return nullptr;
  auto key = std::make_pair(file.path, file.index);
  if (auto it = faces->find(key); it != faces->end()) return it->second;
  FT_Face face = nullptr;
  // A failed open is not remembered, so the next call for the same file tries again.
  if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return nullptr;
  // Bitmap-only faces are refused, as size_font works from outline units at any em.
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  // Character lookups in glyph_index and char_advance go through the charmap chosen here.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  (*faces)[key] = face;
  return face;
}

LONG scaled(double units, double em, double per_em) { return static_cast<LONG>(std::lround(units * em / per_em)); }

}  // namespace

// The lock covers only the table, not the slow match, so two threads may match the same key at
// once; the second emplace then changes nothing. Failures are not stored and are tried again.
std::optional<FontFile> match_font(const LOGFONTW& logfont) {
  // The answers for the names, weights, slants and pitches asked so far:
  // text is measured often, a match is slow.
  using Key = std::tuple<std::u16string, LONG, bool, BYTE>;
  static std::mutex lock;
  static auto* known = new std::map<Key, FontFile>;
  // The key must hold each LOGFONTW field the pattern below is built from; a further field used
  // there but left out here would return another font's file. Height is absent because one file
  // serves all sizes.
  const Key key{std::u16string(face_of(logfont)), logfont.lfWeight, logfont.lfItalic != 0, logfont.lfPitchAndFamily};
  {
    std::lock_guard guard(lock);
    if (auto it = known->find(key); it != known->end()) return it->second;
  }
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::nullopt;
  const std::u16string_view face = face_of(logfont);
  std::string family = pinned(face) ? std::string(kPinnedFamily) : to_utf8(face);
  // Pitch and family count only when no face is named. Fixed pitch wins over the family:
  // FIXED_PITCH with FF_ROMAN gives monospace, VARIABLE_PITCH with FF_ROMAN gives serif, and
  // FF_SCRIPT falls back to the pinned family.
  if (face.empty() && (logfont.lfPitchAndFamily & 0xF0) != FF_DONTCARE && (logfont.lfPitchAndFamily & 0xF0) != FF_SWISS) {
    const BYTE kind = logfont.lfPitchAndFamily & 0xF0;
    family = (logfont.lfPitchAndFamily & 0x03) == FIXED_PITCH || kind == FF_MODERN ? "monospace"
             : kind == FF_ROMAN                                                   ? "serif"
                                                                                  : std::string(kPinnedFamily);
  } else if (face.empty() && (logfont.lfPitchAndFamily & 0x03) == FIXED_PITCH) {
    family = "monospace";
  }
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Weight 0 means no preference and becomes 400. Fontconfig has its own weight scale, hence the
  // conversion: 400 becomes 80 and 700 becomes 200.
  const int weight = logfont.lfWeight > 0 ? static_cast<int>(std::min<LONG>(logfont.lfWeight, 1000)) : 400;
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, logfont.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to run before the match: the first applies the configured aliases, the
  // second fills in what the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // This gives the nearest font, not necessarily the one asked for; size_font makes up for a
  // missing bold or italic.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  FontFile file;
  FcChar8* path = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
    file.path = reinterpret_cast<const char*>(path);
  FcPatternGetInteger(match, FC_INDEX, 0, &file.index);
  // `path` points into the match, so it had to be copied into `file` before this.
  FcPatternDestroy(match);
  if (file.path.empty()) return std::nullopt;
  std::lock_guard guard(lock);
  known->emplace(key, file);
  return file;
}

// Gives the name as asked for, even where another font is used: "Tahoma" stays "Tahoma" though
// match_font pins it.
std::u16string face_name_of(const LOGFONTW& logfont) {
  const std::u16string_view face = face_of(logfont);
  if (face.empty()) return to_utf16(kPinnedFamily);
  return std::u16string(face);
}

// `out` is written only once a file is matched and opened, so a false return leaves it as it was.
bool size_font(const LOGFONTW& logfont, double scale, LONG dpi, SizedFont& out) {
  auto file = match_font(logfont);
  if (!file) return false;
  FT_Face face = open_face(*file);
  if (!face) return false;
  // The tables belong to the face and may be null; each use below has a fallback.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  const double per_em = face->units_per_EM ? face->units_per_EM : 2048;
  const double win_ascent = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
  // FreeType's descender is negative below the baseline, the OS/2 value positive, hence the sign.
  // A zero usWinDescent is kept when usWinAscent is set.
  const double win_descent = os2 && (os2->usWinAscent || os2->usWinDescent) ? os2->usWinDescent : -face->descender;
  // A negative height is the em, a positive one the cell (ascent and
  // descent), 0 the default cell of twelve points.
  const double cell_units = std::max(1.0, win_ascent + win_descent);
  // With 2048 units per em, a cell of 2400 units and scale 1: height -16 gives an em of 16, height
  // 16 gives 16 * 2048 / 2400 = 13.65, so 14. Twelve points are a sixth of an inch, hence dpi / 6
  // for height 0.
  double em;
  if (logfont.lfHeight < 0)
    em = -static_cast<double>(logfont.lfHeight) * scale;
  else if (logfont.lfHeight > 0)
    em = logfont.lfHeight * scale * per_em / cell_units;
  else
    em = dpi / 6.0 * per_em / cell_units;
  out = SizedFont{};
  out.face = face;
  // The metrics below use this rounded em, so they agree with the size the glyphs are loaded at.
  out.em = std::clamp<LONG>(static_cast<LONG>(std::lround(em)), 1, 4096);
  const LONG weight = logfont.lfWeight > 0 ? logfont.lfWeight : FW_NORMAL;
  const bool face_bold = (face->style_flags & FT_STYLE_FLAG_BOLD) || (os2 && os2->usWeightClass >= 600);
  // Bold is simulated only where the file lacks it: weight 700 on a regular file emboldens, on a
  // bold file it does not.
  out.embolden = weight >= FW_SEMIBOLD && !face_bold;
  out.oblique = logfont.lfItalic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  out.underline = logfont.lfUnderline != 0;
  out.strike_out = logfont.lfStrikeOut != 0;
  out.escapement = logfont.lfEscapement;

  TEXTMETRICW& tm = out.metrics;
  const double e = out.em;
  tm.tmAscent = scaled(win_ascent, e, per_em);
  tm.tmDescent = scaled(win_descent, e, per_em);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - out.em);
  if (hhea) {
    // The line gap is reduced by what the Windows cell already adds over the hhea height: a gap of
    // 300 with cells of 2400 and 2200 units leaves 100. A negative rest becomes 0.
    const double gap = hhea->Line_Gap - ((win_ascent + win_descent) - (hhea->Ascender - hhea->Descender));
    tm.tmExternalLeading = std::max<LONG>(0, scaled(gap, e, per_em));
  }
  // The face is shared by all sizes of the font, so this setting lasts only until another size is
  // set on it.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(out.em));
  tm.tmAveCharWidth = os2 && os2->xAvgCharWidth > 0 ? scaled(os2->xAvgCharWidth, e, per_em) : char_advance(out, U'x');
  tm.tmMaxCharWidth = hhea ? scaled(hhea->advance_Width_Max, e, per_em) : tm.tmAveCharWidth * 2;
  if (out.embolden) {
    tm.tmAveCharWidth += 1;
    tm.tmMaxCharWidth += 1;
  }
  // With no weight asked for, the file's own weight is reported; otherwise the requested one,
  // whether simulated or not.
  tm.tmWeight = out.embolden ? weight : (os2 && logfont.lfWeight <= 0 ? os2->usWeightClass : weight);
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = dpi;
  tm.tmDigitizedAspectY = dpi;
  tm.tmFirstChar = os2 ? static_cast<WCHAR>(os2->usFirstCharIndex) : 0x20;
  tm.tmLastChar = os2 ? static_cast<WCHAR>(os2->usLastCharIndex) : 0xFFFC;
  // The default and break characters exist in the OS/2 table only from version 2 on, and 0 counts
  // as not set.
  tm.tmDefaultChar = os2 && os2->version >= 2 && os2->usDefaultChar ? static_cast<WCHAR>(os2->usDefaultChar) : 0x1F;
  tm.tmBreakChar = os2 && os2->version >= 2 && os2->usBreakChar ? static_cast<WCHAR>(os2->usBreakChar) : 0x20;
  tm.tmItalic = logfont.lfItalic ? 1 : 0;
  tm.tmUnderlined = out.underline ? 1 : 0;
  tm.tmStruckOut = out.strike_out ? 1 : 0;
  // The pitch bit set means variable pitch; outline and TrueType; the family
  // in the high nibble.
  const bool fixed = FT_IS_FIXED_WIDTH(face);
  BYTE family = FF_SWISS;
  if (os2) {
    // The class is the high byte: 0x0805 gives 8, which no case below takes, so the family stays
    // FF_SWISS. Fixed width is tested first and overrides the class.
    const int serif_class = os2->sFamilyClass >> 8;
    if (fixed) family = FF_MODERN;
    else if (serif_class >= 1 && serif_class <= 7) family = FF_ROMAN;
    else if (serif_class == 10) family = FF_SCRIPT;
    else if (serif_class == 12) family = FF_DECORATIVE;
  }
  tm.tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE | family);
  tm.tmCharSet = logfont.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : logfont.lfCharSet;
  if (post) {
    // The font gives positions below the baseline as negative, so the sign is turned: -200 of 2048
    // units at 16 pixels becomes 2 pixels below. At least 1 keeps the line visible at small sizes.
    out.underline_position = std::max<LONG>(1, scaled(-post->underlinePosition, e, per_em));
    out.underline_thickness = std::max<LONG>(1, scaled(post->underlineThickness, e, per_em));
  }
  if (os2 && os2->yStrikeoutPosition > 0) out.strike_position = std::max<LONG>(1, scaled(os2->yStrikeoutPosition, e, per_em));
  else out.strike_position = std::max<LONG>(1, tm.tmAscent / 3);
  return true;
}

// Returns 0, the missing glyph, for a character the font lacks.
unsigned glyph_index(const SizedFont& font, char32_t c) { return FT_Get_Char_Index(font.face, c); }

LONG char_advance(const SizedFont& font, char32_t c) {
  // The hinted advance at the em in whole pixels, as GDI spaces glyphs;
  // simulated bold widens each glyph by a pixel. Hinting runs the font's
  // own program, and every measure and paint of text asks the same few
  // characters again, so the answers are kept by face, em and character
  // (faces stay open for the process, so a face's address names it).
  struct Key {
    FT_Face face;
    LONG em;
    char32_t c;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      // A code point fits in 21 bits, so em and character do not overlap in the packed value. The
      // product is taken before the XOR with the face's hash.
      return std::hash<const void*>()(k.face) ^ (static_cast<size_t>(k.em) << 21 | k.c) * 0x9E3779B97F4A7C15ull;
    }
  };
  static std::mutex lock;
  static auto* known = new std::unordered_map<Key, LONG, KeyHash>;
  const Key key{font.face, font.em, c};
  // Kept out of the stored advance, so plain and emboldened fonts share an entry.
  const LONG extra = font.embolden ? 1 : 0;
  {
    std::lock_guard guard(lock);
    if (auto it = known->find(key); it != known->end()) return it->second + extra;
  }
  // Another size or a transform may have been left on the shared face, and both would change the
  // advance, so both are set again before loading.
  FT_Set_Pixel_Sizes(font.face, 0, static_cast<FT_UInt>(font.em));
  FT_Set_Transform(font.face, nullptr, nullptr);
  const FT_UInt index = FT_Get_Char_Index(font.face, c);
  if (FT_Load_Glyph(font.face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return 0;
  // The advance is in 1/64 pixel; adding 32 rounds to the nearest: 544 (8.5 pixels) gives 576 >> 6
  // = 9.
  const LONG advance = static_cast<LONG>((font.face->glyph->advance.x + 32) >> 6);
  std::lock_guard guard(lock);
  // Text of every character at every size would grow it without end.
  if (known->size() >= 65536) known->clear();
  known->emplace(key, advance);
  return advance + extra;
}

}  // namespace kemaro::platform::gdi
