// The installed fonts through fontconfig and FreeType.
#include "gdi/gdi-font-catalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>

#include "core/utf.h"
#include "win/gdi-fonts.h"

namespace kemaro::platform::gdi {

namespace {

// The character sets in the order GDI prefers them, each with characters a
// face must hold to cover it.
struct CharSetProbe {
  BYTE charSet;
  std::vector<FcChar32> characters;
};
const std::vector<CharSetProbe>& CharSetProbes() {
  static const std::vector<CharSetProbe> probes = {
      {ANSI_CHARSET, {0x41, 0xE9, 0xFC}},
      {EASTEUROPE_CHARSET, {0x150, 0x171}},
      {RUSSIAN_CHARSET, {0x410, 0x44F}},
      {GREEK_CHARSET, {0x391, 0x3C9}},
      {TURKISH_CHARSET, {0x11E, 0x130}},
      {HEBREW_CHARSET, {0x5D0}},
      {ARABIC_CHARSET, {0x627}},
      {BALTIC_CHARSET, {0x116, 0x12E}},
      {VIETNAMESE_CHARSET, {0x1A0, 0x1EA0}},
      {THAI_CHARSET, {0xE01}},
      {SHIFTJIS_CHARSET, {0x3042, 0x30A2, 0x65E5}},
      {HANGUL_CHARSET, {0xAC00}},
      {GB2312_CHARSET, {0x4E00, 0x7684}},
      {CHINESEBIG5_CHARSET, {0x4E00, 0x5011}},
  };
  return probes;
}

struct FcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FcObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FcFontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct FtLibrary {
  FT_Library library = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&library)) library = nullptr;
  }
  ~FtLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

std::string String(FcPattern* pattern, const char* object, int index) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// The index of the last English name of `object` (families and styles come
// as the typographic name first, then the legacy one GDI shows), or 0.
int LastEnglishName(FcPattern* pattern, const char* object, const char* langObject) {
  int chosen = -1, count = 0;
  for (int i = 0; !String(pattern, object, i).empty(); ++i, ++count) {
    const std::string lang = String(pattern, langObject, i);
    if (lang.empty() || lang == "en" || lang.rfind("en-", 0) == 0) chosen = i;
  }
  return chosen >= 0 ? chosen : 0;
}

int FirstEnglishName(FcPattern* pattern, const char* object, const char* langObject) {
  for (int i = 0; !String(pattern, object, i).empty(); ++i) {
    const std::string lang = String(pattern, langObject, i);
    if (lang.empty() || lang == "en" || lang.rfind("en-", 0) == 0) return i;
  }
  return 0;
}

BYTE CharSetOf(FcPattern* pattern, bool symbolEncoding) {
  FcCharSet* characters = nullptr;
  if (FcPatternGetCharSet(pattern, FC_CHARSET, 0, &characters) == FcResultMatch && characters) {
    for (const CharSetProbe& probe : CharSetProbes()) {
      if (std::all_of(probe.characters.begin(), probe.characters.end(),
                      [&](FcChar32 c) { return FcCharSetHasChar(characters, c); }))
        return probe.charSet;
    }
  }
  return symbolEncoding ? SYMBOL_CHARSET : OEM_CHARSET;
}

// Reads the face's design metrics and encodings with FreeType.
void ReadMetrics(FT_Library library, const std::string& file, int index, FontFace& face, bool& symbolEncoding) {
  symbolEncoding = false;
  FT_Face ft = nullptr;
  if (!library || FT_New_Face(library, file.c_str(), index, &ft) || !ft) return;
  if (ft->units_per_EM) face.unitsPerEm = ft->units_per_EM;
  face.ascent = ft->ascender;
  face.descent = -ft->descender;
  face.lineGap = ft->height - (ft->ascender - ft->descender);
  face.maxWidth = ft->max_advance_width;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent || os2->usWinDescent) {
      face.ascent = os2->usWinAscent;
      face.descent = os2->usWinDescent;
    }
    face.averageWidth = os2->xAvgCharWidth;
    if (os2->usFirstCharIndex) face.firstChar = os2->usFirstCharIndex;
    if (os2->usLastCharIndex) face.lastChar = os2->usLastCharIndex;
  }
  if (face.averageWidth == 0) face.averageWidth = face.maxWidth / 2;
  if (face.lineGap < 0) face.lineGap = 0;
  for (int i = 0; i < ft->num_charmaps; ++i)
    if (ft->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) symbolEncoding = true;
  const char* format = FT_Get_Font_Format(ft);
  face.postScriptOutlines = FT_IS_SFNT(ft) && format && std::string(format) == "CFF";
  FT_Done_Face(ft);
}

// The order of styles within a family: regular, then bold, then the other
// weights (lighter first), each upright before italic.
std::tuple<int, LONG, bool> StyleRank(const FontFace& face) {
  const int group = face.weight == FW_NORMAL ? 0 : face.weight == FW_BOLD ? 1 : 2;
  return {group, face.weight, face.italic};
}

}  // namespace

namespace {

std::vector<FontFace> ReadInstalledFonts() {
  std::vector<FontFace> faces;
  std::unique_ptr<FcPattern, FcPatternDeleter> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_FULLNAME, FC_FULLNAMELANG, FC_FILE,
                       FC_INDEX, FC_FONTFORMAT, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_CHARSET, FC_SCALABLE,
                       static_cast<char*>(nullptr)));
  if (!pattern || !objects) return faces;
  std::unique_ptr<FcFontSet, FcFontSetDeleter> set(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!set) return faces;
  FtLibrary freetype;

  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    const int familyIndex = LastEnglishName(font, FC_FAMILY, FC_FAMILYLANG);
    const std::string family = String(font, FC_FAMILY, familyIndex);
    if (family.empty()) continue;
    FontFace face;
    face.family = to_utf16(family);
    std::string style = String(font, FC_STYLE, LastEnglishName(font, FC_STYLE, FC_STYLELANG));
    if (style.empty()) style = "Regular";
    face.style = to_utf16(style);
    const std::string fullName = String(font, FC_FULLNAME, FirstEnglishName(font, FC_FULLNAME, FC_FULLNAMELANG));
    face.fullName = to_utf16(fullName.empty() ? (style == "Regular" ? family : family + " " + style) : fullName);

    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL, index = 0;
    FcBool scalable = FcFalse;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    face.weight = std::clamp(FcWeightToOpenType(weight), 100, 900);
    face.italic = slant != FC_SLANT_ROMAN;
    face.fixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
    const std::string format = String(font, FC_FONTFORMAT, 0);
    face.trueType = scalable && (format == "TrueType" || format == "CFF");

    bool symbolEncoding = false;
    ReadMetrics(freetype.library, String(font, FC_FILE, 0), index, face, symbolEncoding);
    face.charSet = CharSetOf(font, symbolEncoding);
    faces.push_back(std::move(face));
  }
  std::sort(faces.begin(), faces.end(), [](const FontFace& a, const FontFace& b) {
    if (a.family != b.family) return a.family < b.family;
    if (StyleRank(a) != StyleRank(b)) return StyleRank(a) < StyleRank(b);
    return a.fullName < b.fullName;
  });
  // One face per full name: fontconfig may list the same face twice (two
  // files, or a font in two directories).
  faces.erase(std::unique(faces.begin(), faces.end(),
                          [](const FontFace& a, const FontFace& b) {
                            return a.family == b.family && a.fullName == b.fullName;
                          }),
              faces.end());
  return faces;
}

}  // namespace

std::vector<FontFace> installed_fonts() {
  if (!FcInit()) return {};
  // fontconfig notices fonts installed or removed when its rescan interval
  // has passed and then makes a new configuration current; the faces are
  // read again for each new configuration only (reading them opens every
  // font file: the driver enumerates them at each printer DC). The cached
  // configuration is referenced, so that its address cannot come back as
  // another one's.
  FcInitBringUptoDate();
  FcConfig* current = FcConfigReference(nullptr);
  if (!current) return ReadInstalledFonts();
  static std::mutex mutex;
  static FcConfig* cachedConfig = nullptr;
  static std::vector<FontFace>* cached = nullptr;
  std::lock_guard lock(mutex);
  if (cached && current == cachedConfig) {
    FcConfigDestroy(current);
    return *cached;
  }
  std::vector<FontFace> faces = ReadInstalledFonts();
  if (cachedConfig) FcConfigDestroy(cachedConfig);
  cachedConfig = current;
  if (!cached) cached = new std::vector<FontFace>;
  *cached = faces;
  return faces;
}

}  // namespace kemaro::platform::gdi
