// FONTOBJ and STROBJ: a font file realized at a size through FreeType (its
// IFIMETRICS from the font's own tables, its notional-to-device transform,
// glyph bitmaps and outlines, its glyph set and the mapped file), and the
// glyph runs of one string.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_SYNTHESIS_H
#include FT_OUTLINE_H
#include FT_FONT_FORMATS_H

#include "gdi/ddi-engine.h"
#include "win/gdi-fonts.h"
#include "win/text.h"

namespace kemaro::platform::ddi {

// Realizes fonts for drivers and prepares glyph runs. make_font opens a file through FreeType,
// sets size and rotation, builds transform and metrics, and registers the object last;
// make_device_font copies a driver's metrics and glyph set and has no face. Glyph images are made
// on first request: glyph_bits and glyph_outline load a glyph into the face's one slot, convert it
// and cache the entry, so the pointers they return last as long as the font. Slot and caches are
// shared, so callers hold the font's lock. make_str takes its images from the same cache, and
// STROBJ_bEnum deals the positions out in batches.
struct GlyphEntry {
  GLYPHDATA data{};
  std::vector<uint64_t> bits;  // the GLYPHBITS record, 8-byte aligned
  PathPtr path;
};

// obj has to stay the first member, because font_of casts the address of the public record
// straight to a FontObject. The variable-length records live in vectors of uint64_t so that the
// structures laid over them are 8-byte aligned.
struct FontObject {
  FONTOBJ obj{};
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string path;
  FT_Matrix rotation{0x10000, 0, 0, 0x10000};
  bool rotated = false;
  XformPtr xform;
  std::vector<uint64_t> ifi;  // IFIMETRICS and its names
  std::vector<uint64_t> glyph_set;
  // The entries sit behind unique_ptr, so a GLYPHDATA address given to a driver stays put as the
  // maps grow. Two maps are needed because an entry's gdf holds either a bitmap or a path.
  std::map<HGLYPH, std::unique_ptr<GlyphEntry>> bitmaps, outlines;
  void* mapped = nullptr;
  size_t mapped_size = 0;
  bool device = false;  // a driver's device font: no face, no glyph images
  std::recursive_mutex lock;

  ~FontObject() {
    if (mapped) munmap(mapped, mapped_size);
    // The face goes before the library: FT_Done_FreeType also destroys the faces still open in it,
    // and closing one afterwards would touch freed memory.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

FontObject* font_of(FONTOBJ* pfo) { return object_of<FontObject>(pfo, ObjectKind::font); }

// The same file gets the same iTTUniq in every realization.
ULONG_PTR file_id(const std::string& path) {
  // The mutex and the map are allocated once and not destroyed at exit, so a font made during
  // shutdown can still use them.
  static std::mutex* m = new std::mutex();
  static auto* ids = new std::map<std::string, ULONG_PTR>();
  std::lock_guard<std::mutex> lock(*m);
  // emplace leaves an existing entry as it is, so a known path keeps its number; a new one gets
  // the next, starting from 1.
  auto [it, added] = ids->emplace(path, ids->size() + 1);
  return it->second;
}

// A name of the font's naming table in UTF-16: the Windows Unicode record in
// US English, any Windows Unicode record, or `fallback`.
std::u16string sfnt_name(FT_Face face, FT_UShort id, const char* fallback) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  std::u16string best;
  bool english = false;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) || n.name_id != id || n.platform_id != TT_PLATFORM_MICROSOFT ||
        (n.encoding_id != TT_MS_ID_UNICODE_CS && n.encoding_id != TT_MS_ID_SYMBOL_CS))
      continue;
    const bool en = n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES;
    // The first usable record is kept until a US English one turns up, and once English is held
    // nothing replaces it.
    if (!best.empty() && (english || !en)) continue;
    std::u16string s;
    // The name bytes are big-endian UTF-16, so 0x00 0x41 becomes U+0041. An odd trailing byte is
    // dropped.
    for (FT_UInt k = 0; k + 1 < n.string_len; k += 2)
      s.push_back(static_cast<char16_t>((n.string[k] << 8) | n.string[k + 1]));
    best = s;
    english = en;
  }
  if (best.empty() && fallback)
    for (const char* p = fallback; *p; ++p) best.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return best;
}

BYTE family_of(const TT_OS2* os2, bool fixed) {
  if (fixed) return FF_MODERN;
  if (!os2) return FF_DONTCARE;
  // The class is the high byte of sFamilyClass and the subclass the low one: 0x0805 is class 8,
  // hence FF_SWISS.
  switch ((os2->sFamilyClass >> 8) & 0xFF) {
    case 1: case 2: case 3: case 4: case 5: case 7: return FF_ROMAN;
    case 8: return FF_SWISS;
    case 10: return FF_SCRIPT;
    case 12: return FF_DECORATIVE;
    default: return FF_DONTCARE;
  }
}

void build_ifimetrics(FontObject& f) {
  FT_Face face = f.face;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF. Turning that into null lets every
  // later test of os2 choose the fallbacks.
  if (os2 && os2->version == 0xFFFF) os2 = nullptr;
  auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));

  const std::u16string names[4] = {sfnt_name(face, TT_NAME_ID_FONT_FAMILY, face->family_name),
                                   sfnt_name(face, TT_NAME_ID_FONT_SUBFAMILY, face->style_name),
                                   sfnt_name(face, TT_NAME_ID_FULL_NAME, face->family_name),
                                   sfnt_name(face, TT_NAME_ID_UNIQUE_ID, face->family_name)};
  // The four names follow the fixed record, each with its terminator and padded to four bytes.
  // "Bold" needs (4 + 1) * 2 = 10 bytes and takes 12. The offsets are counted from the start of
  // the record, as the dpwsz fields expect.
  size_t size = sizeof(IFIMETRICS);
  PTRDIFF offsets[4];
  for (int i = 0; i < 4; ++i) {
    offsets[i] = static_cast<PTRDIFF>(size);
    size += ((names[i].size() + 1) * sizeof(WCHAR) + 3) / 4 * 4;
  }
  // The buffer is sized once, before base and ifi are taken from it; resizing it later would leave
  // both dangling. The zero fill also supplies the value of every metric not set below.
  f.ifi.assign((size + 7) / 8, 0);
  auto* base = reinterpret_cast<BYTE*>(f.ifi.data());
  auto* ifi = reinterpret_cast<IFIMETRICS*>(base);
  for (int i = 0; i < 4; ++i) std::memcpy(base + offsets[i], names[i].c_str(), (names[i].size() + 1) * sizeof(WCHAR));

  const bool fixed = FT_IS_FIXED_WIDTH(face);
  const char* format = FT_Get_Font_Format(face);
  const bool cff = format && std::strcmp(format, "CFF") == 0;
  bool symbol = false;
  for (int i = 0; i < face->num_charmaps; ++i)
    if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) symbol = true;

  ifi->cjThis = static_cast<ULONG>(size);
  ifi->dpwszFamilyName = offsets[0];
  ifi->dpwszStyleName = offsets[1];
  ifi->dpwszFaceName = offsets[2];
  ifi->dpwszUniqueName = offsets[3];
  // italicAngle is 16.16 degrees and the field wants tenths of a degree: -12 degrees is stored as
  // -786432 and comes out as -120.
  ifi->lItalicAngle = post ? static_cast<LONG>(std::lround(post->italicAngle / 65536.0 * 10)) : 0;
  ifi->jWinCharSet = symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
  // An East Asian charset is chosen only when the font does not claim Latin 1, which is bit 0.
  // Where several of these bits are set, the first in this order wins.
  if (!symbol && os2 && !(os2->ulCodePageRange1 & 1)) {
    if (os2->ulCodePageRange1 & (1u << 17)) ifi->jWinCharSet = SHIFTJIS_CHARSET;
    else if (os2->ulCodePageRange1 & (1u << 18)) ifi->jWinCharSet = GB2312_CHARSET;
    else if (os2->ulCodePageRange1 & (1u << 19)) ifi->jWinCharSet = HANGUL_CHARSET;
    else if (os2->ulCodePageRange1 & (1u << 20)) ifi->jWinCharSet = CHINESEBIG5_CHARSET;
  }
  ifi->jWinPitchAndFamily = static_cast<BYTE>((fixed ? FIXED_PITCH : VARIABLE_PITCH) | family_of(os2, fixed));
  ifi->usWinWeight = os2 ? os2->usWeightClass : ((face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400);
  ifi->flInfo = FM_INFO_ARB_XFORMS | FM_INFO_RETURNS_OUTLINES | FM_INFO_RETURNS_BITMAPS | FM_INFO_1BPP |
                FM_INFO_RIGHT_HANDED | (cff ? FM_INFO_TECH_OUTLINE_NOT_TRUETYPE | FM_INFO_TECH_CFF
                                            : FM_INFO_TECH_TRUETYPE) |
                (fixed ? FM_INFO_OPTICALLY_FIXED_PITCH : 0);
  if (os2) {
    ifi->fsSelection = os2->fsSelection & 0x7F;  // the OS/2 bits are the FM_SEL_ bits
    ifi->fsType = os2->fsType & (FM_TYPE_LICENSED | FM_READONLY_EMBED | FM_EDITABLE_EMBED);
  } else {
    ifi->fsSelection = static_cast<USHORT>(((face->style_flags & FT_STYLE_FLAG_ITALIC) ? FM_SEL_ITALIC : 0) |
                                           ((face->style_flags & FT_STYLE_FLAG_BOLD) ? FM_SEL_BOLD : 0));
    // Without an OS/2 table the selection comes from the style flags, and a face neither italic
    // nor bold is marked regular rather than left at zero.
    if (!ifi->fsSelection) ifi->fsSelection = FM_SEL_REGULAR;
  }
  ifi->fwdUnitsPerEm = static_cast<FWORD>(face->units_per_EM);
  ifi->fwdLowestPPEm = head ? static_cast<FWORD>(head->Lowest_Rec_PPEM) : 0;
  if (os2) {
    ifi->fwdWinAscender = static_cast<FWORD>(os2->usWinAscent);
    ifi->fwdWinDescender = static_cast<FWORD>(os2->usWinDescent);
    ifi->fwdTypoAscender = os2->sTypoAscender;
    ifi->fwdTypoDescender = os2->sTypoDescender;
    ifi->fwdTypoLineGap = os2->sTypoLineGap;
    ifi->fwdAveCharWidth = os2->xAvgCharWidth;
    ifi->fwdSubscriptXSize = os2->ySubscriptXSize;
    ifi->fwdSubscriptYSize = os2->ySubscriptYSize;
    ifi->fwdSubscriptXOffset = os2->ySubscriptXOffset;
    ifi->fwdSubscriptYOffset = os2->ySubscriptYOffset;
    ifi->fwdSuperscriptXSize = os2->ySuperscriptXSize;
    ifi->fwdSuperscriptYSize = os2->ySuperscriptYSize;
    ifi->fwdSuperscriptXOffset = os2->ySuperscriptXOffset;
    ifi->fwdSuperscriptYOffset = os2->ySuperscriptYOffset;
    ifi->fwdStrikeoutSize = os2->yStrikeoutSize;
    ifi->fwdStrikeoutPosition = os2->yStrikeoutPosition;
    // Cap height and x-height exist only from version 2 of the table; for older ones both fields
    // stay zero.
    if (os2->version >= 2) {
      ifi->fwdCapHeight = os2->sCapHeight;
      ifi->fwdXHeight = os2->sxHeight;
    }
    std::memcpy(ifi->achVendId, os2->achVendID, 4);
    std::memcpy(&ifi->panose, os2->panose, sizeof(PANOSE));
    ifi->wcFirstChar = os2->usFirstCharIndex;
    ifi->wcLastChar = os2->usLastCharIndex;
    ifi->wcDefaultChar = os2->version >= 2 && os2->usDefaultChar ? os2->usDefaultChar : 0x1F;
    ifi->wcBreakChar = os2->version >= 2 && os2->usBreakChar ? os2->usBreakChar : 0x20;
  } else {
    ifi->fwdWinAscender = static_cast<FWORD>(face->ascender);
    // FreeType's descender is normally negative, below the baseline, while the Win descender is a
    // distance downwards, so the sign is flipped. The Typo descender below keeps its sign.
    ifi->fwdWinDescender = static_cast<FWORD>(-face->descender);
    ifi->fwdTypoAscender = static_cast<FWORD>(face->ascender);
    ifi->fwdTypoDescender = static_cast<FWORD>(face->descender);
    ifi->wcFirstChar = 0x20;
    ifi->wcLastChar = 0xFF;
    ifi->wcDefaultChar = 0x1F;
    ifi->wcBreakChar = 0x20;
  }
  if (hhea) {
    ifi->fwdMacAscender = hhea->Ascender;
    ifi->fwdMacDescender = hhea->Descender;
    ifi->fwdMacLineGap = hhea->Line_Gap;
    ifi->fwdMaxCharInc = static_cast<FWORD>(hhea->advance_Width_Max);
    // The caret is a direction, run across by rise upwards. Without the table the fallback is {0,
    // 1}, an upright caret.
    ifi->ptlCaret = POINTL{hhea->caret_Slope_Run, hhea->caret_Slope_Rise};
  } else {
    ifi->ptlCaret = POINTL{0, 1};
  }
  if (post) {
    ifi->fwdUnderscoreSize = post->underlineThickness;
    ifi->fwdUnderscorePosition = post->underlinePosition;
  }
  ifi->chFirstChar = 0x1E;
  ifi->chLastChar = 0xFF;
  ifi->chDefaultChar = 0x1F;
  ifi->chBreakChar = 0x20;
  ifi->ptlBaseline = POINTL{1, 0};
  ifi->ptlAspect = POINTL{1, 1};
  // Notional space runs y upwards: the box's top is its largest y.
  ifi->rclFontBox = RECTL{static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                          static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
  ifi->ulPanoseCulture = FM_PANOSE_CULTURE_LATIN;
}

bool load_glyph(FontObject& f, HGLYPH hg, bool render) {
  // The transform stays on the face between loads, so it is set again each time; null stands for
  // the identity.
  FT_Set_Transform(f.face, f.rotated ? &f.rotation : nullptr, nullptr);
  // Bitmaps are hinted for one-bit rendering, while outlines are loaded unhinted to keep the shape
  // the font describes. Embedded bitmaps are refused in both cases, since the simulations below
  // need an outline to work on.
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (render ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING);
  if (FT_Load_Glyph(f.face, hg, flags)) return false;
  FT_GlyphSlot slot = f.face->glyph;
  // The simulations change the outline in the slot, so they have to come before rendering. They
  // are read from flFontType, which make_font sets before any glyph is loaded.
  if (f.obj.flFontType & FO_SIM_ITALIC) FT_GlyphSlot_Oblique(slot);
  if (f.obj.flFontType & FO_SIM_BOLD) FT_GlyphSlot_Embolden(slot);
  if (render && slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) return false;
  return true;
}

// The metrics every GLYPHDATA carries, from the loaded glyph.
void fill_metrics(FontObject& f, HGLYPH hg, GLYPHDATA& d) {
  FT_GlyphSlot slot = f.face->glyph;
  d.hg = hg;
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  // A rendered slot is measured from its bitmap in whole pixels, times 16 for FIX; an outline is
  // measured from its box in 26.6 units, divided by 4. A left edge of 2 pixels is 32 either way: 2
  // * 16 or 128 / 4. Tops and bottoms change sign because device y runs down.
  const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
  // The advance along the baseline: for a font turned by its escapement the
  // slot's advance is the turned vector (ptqD below), its length the step.
  d.fxD = static_cast<FIX>(
      std::lround(std::hypot(static_cast<double>(slot->advance.x), static_cast<double>(slot->advance.y)) / 4));
  d.fxA = outline ? static_cast<FIX>(box.xMin / 4) : static_cast<FIX>(slot->bitmap_left * 16);
  d.fxAB = outline ? static_cast<FIX>(box.xMax / 4)
                   : static_cast<FIX>((slot->bitmap_left + static_cast<LONG>(slot->bitmap.width)) * 16);
  d.fxInkTop = outline ? static_cast<FIX>(-box.yMax / 4) : static_cast<FIX>(-slot->bitmap_top * 16);
  d.fxInkBottom = outline ? static_cast<FIX>(-box.yMin / 4)
                          : static_cast<FIX>((static_cast<LONG>(slot->bitmap.rows) - slot->bitmap_top) * 16);
  // Shifting 26.6 left by 26 bits gives 32.32 fixed point: an advance of 10 pixels is 640, and 640
  // << 26 equals 10 << 32. y is negated for the device's downward axis.
  d.ptqD.x.QuadPart = static_cast<LONGLONG>(slot->advance.x) << 26;
  d.ptqD.y.QuadPart = -(static_cast<LONGLONG>(slot->advance.y) << 26);
}

GlyphEntry* glyph_bits(FontObject& f, HGLYPH hg) {
  auto it = f.bitmaps.find(hg);
  if (it != f.bitmaps.end()) return it->second.get();
  // Handles past the last glyph are refused before FreeType sees them. A failure is not cached, so
  // the next request tries again.
  if (hg >= static_cast<HGLYPH>(f.face->num_glyphs) || !load_glyph(f, hg, true)) return nullptr;
  FT_GlyphSlot slot = f.face->glyph;
  auto e = std::make_unique<GlyphEntry>();
  const FT_Bitmap& bm = slot->bitmap;
  // A glyph without ink (a space) is one blank pixel at its origin.
  const bool blank = bm.width == 0 || bm.rows == 0;
  const LONG w = blank ? 1 : static_cast<LONG>(bm.width), h = blank ? 1 : static_cast<LONG>(bm.rows);
  // One bit per pixel with rows padded to whole bytes: a glyph 10 pixels wide takes 2 bytes a row.
  const size_t row = (static_cast<size_t>(w) + 7) / 8;
  const size_t bytes = offsetof(GLYPHBITS, aj) + row * h;
  e->bits.assign((bytes + 7) / 8, 0);
  auto* gb = reinterpret_cast<GLYPHBITS*>(e->bits.data());
  // The origin is the bitmap's top left corner relative to the pen. bitmap_top counts upwards from
  // the baseline, so a glyph rising 12 pixels starts at y = -12.
  gb->ptlOrigin = blank ? POINTL{0, 0} : POINTL{slot->bitmap_left, -slot->bitmap_top};
  gb->sizlBitmap = SIZEL{w, h};
  if (!blank) {
    for (LONG y = 0; y < h; ++y) {
      // FreeType's rows may be wider than the packed ones here, so the source steps by pitch and
      // the copy by row. A negative pitch means the rows are stored bottom up, and the next line
      // then reads them from the far end.
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      if (bm.pitch < 0) src = bm.buffer + static_cast<ptrdiff_t>(h - 1 - y) * -bm.pitch;
      std::memcpy(gb->aj + row * y, src, row);
    }
  }
  // The metrics have to be read before another glyph is loaded, because the next load overwrites
  // the slot.
  fill_metrics(f, hg, e->data);
  e->data.rclInk = RECTL{gb->ptlOrigin.x, gb->ptlOrigin.y, gb->ptlOrigin.x + w, gb->ptlOrigin.y + h};
  e->data.gdf.pgb = gb;
  // The raw pointer is taken first, since e is empty once it has been moved into the map.
  GlyphEntry* out = e.get();
  f.bitmaps.emplace(hg, std::move(e));
  return out;
}

// FreeType's outline (26.6, y up) as figures in FIX 28.4 device units
// (y down) around the glyph's origin.
struct OutlineSink {
  std::vector<PathFigure> figures;
  POINTFIX last{0, 0};
  static POINTFIX fix(const FT_Vector* v) {
    // Going from 64ths to 16ths of a pixel divides by 4, truncating toward zero; y changes sign.
    // The point (640, 320) becomes (160, -80).
    return POINTFIX{static_cast<FIX>(v->x / 4), static_cast<FIX>(-v->y / 4)};
  }
  static int move_to(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    PathFigure fig;
    fig.start = fix(to);
    // Glyph contours are closed shapes, so the figure is marked closed from the start and needs no
    // segment back to its first point.
    fig.closed = true;
    s->figures.push_back(std::move(fig));
    s->last = fix(to);
    return 0;
  }
  static int line_to(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    // A non-zero return makes FT_Outline_Decompose stop with that error, and glyph_outline then
    // returns null. It guards back() against a segment arriving before any move_to.
    if (s->figures.empty()) return 1;
    s->figures.back().segments.push_back(PathSegment{false, {fix(to)}});
    s->last = fix(to);
    return 0;
  }
  static int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    if (s->figures.empty()) return 1;
    // The quadratic curve as the cubic through the same points.
    const POINTFIX p0 = s->last, c = fix(control), p3 = fix(to);
    // Each cubic control point lies two thirds of the way from an end point to the quadratic one.
    // With x values 0, 30 and 60 for start, control and end, c1 is 20 and c2 is 60 + 2 * -30 / 3 =
    // 40. This is why last must be updated by every callback.
    const POINTFIX c1{p0.x + 2 * (c.x - p0.x) / 3, p0.y + 2 * (c.y - p0.y) / 3};
    const POINTFIX c2{p3.x + 2 * (c.x - p3.x) / 3, p3.y + 2 * (c.y - p3.y) / 3};
    s->figures.back().segments.push_back(PathSegment{true, {c1, c2, p3}});
    s->last = p3;
    return 0;
  }
  static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    if (s->figures.empty()) return 1;
    s->figures.back().segments.push_back(PathSegment{true, {fix(c1), fix(c2), fix(to)}});
    s->last = fix(to);
    return 0;
  }
};

GlyphEntry* glyph_outline(FontObject& f, HGLYPH hg) {
  auto it = f.outlines.find(hg);
  if (it != f.outlines.end()) return it->second.get();
  if (hg >= static_cast<HGLYPH>(f.face->num_glyphs) || !load_glyph(f, hg, false)) return nullptr;
  FT_GlyphSlot slot = f.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  OutlineSink sink;
  FT_Outline_Funcs funcs{};
  funcs.move_to = &OutlineSink::move_to;
  funcs.line_to = &OutlineSink::line_to;
  funcs.conic_to = &OutlineSink::conic_to;
  funcs.cubic_to = &OutlineSink::cubic_to;
  if (FT_Outline_Decompose(&slot->outline, &funcs, &sink)) return nullptr;
  auto e = std::make_unique<GlyphEntry>();
  fill_metrics(f, hg, e->data);
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  // The box is widened outwards to whole pixels: left and bottom round down, right and top round
  // up, before y is flipped. A yMax of 650 gives (650 + 63) >> 6 = 11, so the top is -11.
  e->data.rclInk = RECTL{static_cast<LONG>(box.xMin >> 6), static_cast<LONG>(-((box.yMax + 63) >> 6)),
                         static_cast<LONG>((box.xMax + 63) >> 6), static_cast<LONG>(-(box.yMin >> 6))};
  e->path = make_path(std::move(sink.figures));
  // gdf only borrows the path; the entry's PathPtr owns it, and so both live until the font is
  // destroyed.
  e->data.gdf.ppo = get(e->path);
  GlyphEntry* out = e.get();
  f.outlines.emplace(hg, std::move(e));
  return out;
}

void build_glyph_set(FontObject& f) {
  std::vector<std::pair<WCHAR, HGLYPH>> map;
  FT_UInt index = 0;
  // FreeType walks the character map in ascending order and reports index 0 at its end. The run
  // building below relies on that order. Characters above 0xFFFF are left out because a WCRUN
  // holds a single WCHAR.
  for (FT_ULong c = FT_Get_First_Char(f.face, &index); index != 0; c = FT_Get_Next_Char(f.face, c, &index))
    if (c <= 0xFFFF) map.emplace_back(static_cast<WCHAR>(c), index);
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < map.size(); ++i) {
    // A run grows while the codes are consecutive: 0x41, 0x42, 0x43, 0x61 give one run of three
    // and one of one. The cap keeps the length within the USHORT cGlyphs.
    if (!runs.empty() && map[i].first == map[i - 1].first + 1 && runs.back().second < 0xFFFF)
      ++runs.back().second;
    else
      runs.emplace_back(i, 1);
  }
  // Space for at least one run is kept, as awcrun is declared with an element even when the font
  // maps no characters. The handle array starts right after the runs.
  const size_t head = offsetof(FD_GLYPHSET, awcrun) + std::max<size_t>(runs.size(), 1) * sizeof(WCRUN);
  const size_t total = head + map.size() * sizeof(HGLYPH);
  f.glyph_set.assign((total + 7) / 8, 0);
  auto* set = reinterpret_cast<FD_GLYPHSET*>(f.glyph_set.data());
  auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + head);
  set->cjThis = static_cast<ULONG>(total);
  set->flAccel = 0;
  set->cGlyphsSupported = static_cast<ULONG>(map.size());
  set->cRuns = static_cast<ULONG>(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    set->awcrun[r].wcLow = map[runs[r].first].first;
    set->awcrun[r].cGlyphs = static_cast<USHORT>(runs[r].second);
    // The handles lie in the order of the map, so a run's first position there is also its offset
    // in the shared array.
    set->awcrun[r].phg = handles + runs[r].first;
    for (size_t k = 0; k < runs[r].second; ++k) set->awcrun[r].phg[k] = map[runs[r].first + k].second;
  }
}

}  // namespace

void FontDeleter::operator()(FontObject* f) const {
  if (!f) return;
  // The record leaves the register before its memory is freed, so that a lookup cannot return an
  // object being destroyed.
  leave_object(&f->obj);
  delete f;
}

FONTOBJ* get(const FontPtr& f) { return f ? &f->obj : nullptr; }

FontPtr make_font(const FontRequest& r) {
  if (r.em_pixels <= 0 || r.width_pixels < 0 || r.path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  FontPtr f(new FontObject());
  if (FT_Init_FreeType(&f->library)) {
    f->library = nullptr;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Only scalable faces are accepted, because sizing, rotation and the outline calls all depend on
  // outlines.
  if (FT_New_Face(f->library, r.path.c_str(), r.face_index, &f->face) || !FT_IS_SCALABLE(f->face)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // A width of zero means the em height. It is resolved here because the horizontal scale of the
  // transform below needs the actual number too.
  const LONG width = r.width_pixels ? r.width_pixels : r.em_pixels;
  if (FT_Set_Pixel_Sizes(f->face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(r.em_pixels))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  f->path = r.path;
  const double angle = r.escapement / 10.0 * M_PI / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  if (r.escapement != 0) {
    f->rotated = true;
    // The matrix is 16.16 and works in FreeType's upward y, where this form turns
    // counter-clockwise. An escapement of 900, in tenths of a degree, gives roughly {0, -0x10000,
    // 0x10000, 0}, so a rightward advance points straight up.
    f->rotation = FT_Matrix{static_cast<FT_Fixed>(std::lround(c * 65536)), static_cast<FT_Fixed>(std::lround(-s * 65536)),
                            static_cast<FT_Fixed>(std::lround(s * 65536)), static_cast<FT_Fixed>(std::lround(c * 65536))};
  }
  // Notional units (y up) to device pixels (y down), turned by the
  // escapement counter-clockwise as the page shows it.
  const double units = f->face->units_per_EM ? f->face->units_per_EM : 2048;
  const double sx = width / units, sy = r.em_pixels / units;
  // Both y terms of the scale are negative because notional y runs up and device y down. For 2048
  // units at 16 pixels without rotation, sx is 1/128 and the point (0, 1024) lands at y = -8.
  f->xform = make_xform(XFORML{static_cast<FLOATL>(sx * c), static_cast<FLOATL>(-sx * s),
                               static_cast<FLOATL>(-sy * s), static_cast<FLOATL>(-sy * c), 0, 0});
  build_ifimetrics(*f);

  static std::atomic<ULONG> uniq{1};
  FONTOBJ& o = f->obj;
  o.iUniq = uniq++;
  // FreeType counts the faces of a file from zero, while iFace counts from one.
  o.iFace = static_cast<ULONG>(r.face_index + 1);
  // Rounding up keeps a fractional advance within the limit: 700 in 26.6 becomes (700 + 63) >> 6 =
  // 11 pixels.
  o.cxMax = static_cast<ULONG>((f->face->size->metrics.max_advance + 63) >> 6);
  const char* format = FT_Get_Font_Format(f->face);
  const bool cff = format && std::strcmp(format, "CFF") == 0;
  // Only the bold and italic bits are taken from the request, so a caller cannot alter the type
  // bits through it.
  o.flFontType = (cff ? FO_TYPE_OPENTYPE | FO_CFF : FO_TYPE_TRUETYPE) |
                 (r.simulations & (FO_SIM_BOLD | FO_SIM_ITALIC)) | FO_EM_HEIGHT;
  o.iTTUniq = file_id(r.path);
  o.iFile = o.iTTUniq;
  o.sizLogResPpi = r.resolution;
  o.ulStyleSize = r.point_size;
  o.pvProducer = f.get();
  // Registration comes last: until then font_of does not find the record, so no call can see a
  // half-filled font.
  enter_object(&f->obj, ObjectKind::font);
  return f;
}

HGLYPH glyph_set_handle(const FD_GLYPHSET* set, WCHAR c, HGLYPH fallback) {
  if (!set) return fallback;
  for (ULONG r = 0; r < set->cRuns; ++r) {
    const WCRUN& run = set->awcrun[r];
    // Testing the lower bound first keeps c - wcLow from going negative. A run without a handle
    // array uses the character code itself as the handle.
    if (c >= run.wcLow && c - run.wcLow < run.cGlyphs) return run.phg ? run.phg[c - run.wcLow] : c;
  }
  return fallback;
}

FontPtr make_device_font(const DeviceFontRequest& r) {
  // The metrics are later read through an IFIMETRICS pointer, so a shorter block is refused here.
  // Extra bytes after the record are kept, as its offsets may refer to them.
  if (r.em_pixels <= 0 || r.width_pixels < 0 || r.face == 0 || r.ifi.size() < sizeof(IFIMETRICS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  FontPtr f(new FontObject());
  f->device = true;
  f->ifi.assign((r.ifi.size() + 7) / 8, 0);
  std::memcpy(f->ifi.data(), r.ifi.data(), r.ifi.size());
  if (r.glyph_set && r.glyph_set->cRuns) {
    // One block: the runs, then their handle arrays back to back.
    const FD_GLYPHSET* in = r.glyph_set;
    size_t handles = 0;
    for (ULONG i = 0; i < in->cRuns; ++i) handles += in->awcrun[i].cGlyphs;
    const size_t head = offsetof(FD_GLYPHSET, awcrun) + in->cRuns * sizeof(WCRUN);
    const size_t total = head + handles * sizeof(HGLYPH);
    f->glyph_set.assign((total + 7) / 8, 0);
    auto* set = reinterpret_cast<FD_GLYPHSET*>(f->glyph_set.data());
    // This copies the runs with phg still pointing into the driver's arrays. The loop below
    // redirects each one into this block, so the font does not depend on the driver's memory
    // afterwards.
    std::memcpy(set, in, head);
    set->cjThis = static_cast<ULONG>(total);
    auto* array = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + head);
    for (ULONG i = 0; i < in->cRuns; ++i) {
      const WCRUN& run = in->awcrun[i];
      // A run without handles is spelled out as character codes, matching what glyph_set_handle
      // would return. After this copy each run with glyphs has an array to read, which
      // FONTOBJ_cGetAllGlyphHandles counts on.
      for (USHORT k = 0; k < run.cGlyphs; ++k) array[k] = run.phg ? run.phg[k] : run.wcLow + k;
      set->awcrun[i].phg = array;
      array += run.cGlyphs;
    }
  }
  const IFIMETRICS* ifi = reinterpret_cast<const IFIMETRICS*>(f->ifi.data());
  const double angle = r.escapement / 10.0 * M_PI / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  const LONG width = r.width_pixels ? r.width_pixels : r.em_pixels;
  // The scale divides by the em, so a value of zero or less is replaced by 1000.
  const double units = ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000;
  const double sx = width / units, sy = r.em_pixels / units;
  // A device font's notional space runs y down, as the device does: the
  // driver's queries take T(0, -units) as the direction of the ascender.
  f->xform = make_xform(XFORML{static_cast<FLOATL>(sx * c), static_cast<FLOATL>(-sx * s),
                               static_cast<FLOATL>(sy * s), static_cast<FLOATL>(sy * c), 0, 0});
  // Device fonts count from a high start, apart from the counter in make_font, so that the two
  // kinds do not share iUniq values until one has run through 0x40000000 fonts.
  static std::atomic<ULONG> uniq{0x40000000};
  FONTOBJ& o = f->obj;
  o.iUniq = uniq++;
  o.iFace = r.face;
  o.cxMax = static_cast<ULONG>(std::lround(ifi->fwdMaxCharInc * sx));
  o.flFontType = FO_TYPE_DEVICE | (r.simulations & (FO_SIM_BOLD | FO_SIM_ITALIC));
  o.sizLogResPpi = r.resolution;
  o.ulStyleSize = r.point_size;
  o.pvProducer = f.get();
  enter_object(&f->obj, ObjectKind::font);
  return f;
}

HGLYPH font_glyph(const FontPtr& f, char32_t c) {
  if (!f) return 0;
  if (f->device)
    return glyph_set_handle(f->glyph_set.empty() ? nullptr : reinterpret_cast<const FD_GLYPHSET*>(f->glyph_set.data()),
                            static_cast<WCHAR>(c), 0);
  std::lock_guard<std::recursive_mutex> lock(f->lock);
  return FT_Get_Char_Index(f->face, c);
}

FIX font_advance(const FontPtr& f, HGLYPH hg) {
  if (!f || f->device) return 0;
  std::lock_guard<std::recursive_mutex> lock(f->lock);
  // The advance comes from the rendered, hinted glyph, so measuring text also fills the cache
  // drawing uses. The result is in sixteenths of a pixel, and 0 if the glyph cannot be loaded.
  GlyphEntry* e = glyph_bits(*f, hg);
  return e ? e->data.fxD : 0;
}

// ---- strings ----------------------------------------------------------------
struct StrObject {
  STROBJ obj{};
  std::vector<GLYPHPOS> positions;
  std::u16string text;
  ULONG batch = 0;
  size_t next = 0;
};

void StrDeleter::operator()(StrObject* s) const {
  if (!s) return;
  leave_object(&s->obj);
  delete s;
}

STROBJ* get(const StrPtr& s) { return s ? &s->obj : nullptr; }

StrPtr make_str(const StrRequest& r) {
  if (r.positions.size() != r.glyphs.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  StrPtr s(new StrObject());
  s->text = r.text;
  s->batch = r.batch;
  FontObject* font = r.font ? font_of(r.font) : nullptr;
  for (size_t i = 0; i < r.glyphs.size(); ++i) {
    GLYPHPOS gp{};
    gp.hg = r.glyphs[i];
    gp.ptl = r.positions[i];
    if (font && !font->device) {
      std::lock_guard<std::recursive_mutex> lock(font->lock);
      // pgdf points into the font's cache, so the font has to outlive the string. It stays null
      // for device fonts and for glyphs that fail to load.
      if (GlyphEntry* e = glyph_bits(*font, gp.hg)) gp.pgdf = &e->data.gdf;
    }
    s->positions.push_back(gp);
  }
  STROBJ& o = s->obj;
  o.cGlyphs = static_cast<ULONG>(s->positions.size());
  o.flAccel = r.accel;
  o.ulCharInc = r.char_inc;
  o.rclBkGround = r.background;
  // pgp is given only when one batch covers the whole string; otherwise it is null and the driver
  // must enumerate. The pointer is taken after the loop because push_back may move the array.
  o.pgp = r.batch == 0 || r.batch >= o.cGlyphs ? s->positions.data() : nullptr;
  o.pwszOrg = s->text.data();
  enter_object(&s->obj, ObjectKind::str);
  return s;
}

}  // namespace kemaro::platform::ddi

using namespace kemaro::platform::ddi;

ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  FontObject* f = font_of(pfo);
  if (!f || cGlyph == 0 || !phg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(f->lock);
  if (iMode == FO_HGLYPHS) return 1;
  if (f->device) {
    // The printer draws device fonts: there are no images to give.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  GlyphEntry* e = nullptr;
  // One glyph is produced per call, from phg[0], whatever cGlyph says. Any other mode leaves e
  // null and ends as an invalid parameter.
  if (iMode == FO_GLYPHBITS) e = glyph_bits(*f, phg[0]);
  else if (iMode == FO_PATHOBJ) e = glyph_outline(*f, phg[0]);
  if (!e) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The driver receives a pointer into the cache, not a copy, and it stays valid until the font is
  // destroyed.
  if (ppvGlyph) *ppvGlyph = &e->data;
  return 1;
}

IFIMETRICS* APIENTRY FONTOBJ_pifi(FONTOBJ* pfo) {
  FontObject* f = font_of(pfo);
  return f ? reinterpret_cast<IFIMETRICS*>(f->ifi.data()) : nullptr;
}

XFORMOBJ* APIENTRY FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  FontObject* f = font_of(pfo);
  return f ? get(f->xform) : nullptr;
}

PVOID APIENTRY FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile) {
  if (pcjFile) *pcjFile = 0;
  FontObject* f = font_of(pfo);
  if (!f || f->device || !FT_IS_SFNT(f->face)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(f->lock);
  // The file is mapped on the first request and kept until the destructor unmaps it, so repeated
  // calls return the same address.
  if (!f->mapped) {
    const int fd = open(f->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The size is reported through a ULONG, so a file over 0xFFFFFFFF bytes is not mapped. An
    // empty file is skipped because mmap rejects a zero length.
    if (fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= 0xFFFFFFFFu) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        f->mapped = p;
        f->mapped_size = static_cast<size_t>(st.st_size);
      }
    }
    // A mapping outlives its descriptor, so the file can be closed whether or not mmap succeeded.
    close(fd);
    if (!f->mapped) return nullptr;
  }
  if (pcjFile) *pcjFile = static_cast<ULONG>(f->mapped_size);
  return f->mapped;
}

FD_GLYPHSET* APIENTRY FONTOBJ_pfdg(FONTOBJ* pfo) {
  FontObject* f = font_of(pfo);
  if (!f) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(f->lock);
  // The set is built on first use, under the lock. A device font has only the set copied in
  // make_device_font, and without one the call returns null.
  if (f->glyph_set.empty() && !f->device) build_glyph_set(*f);
  if (f->glyph_set.empty()) return nullptr;
  return reinterpret_cast<FD_GLYPHSET*>(f->glyph_set.data());
}

ULONG APIENTRY FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg) {
  FD_GLYPHSET* set = FONTOBJ_pfdg(pfo);
  if (!set) return 0;
  // A null phg asks for the count alone, so a caller can size its array and call again. The
  // handles follow the order of the runs.
  if (phg) {
    ULONG k = 0;
    for (ULONG r = 0; r < set->cRuns; ++r)
      for (USHORT i = 0; i < set->awcrun[r].cGlyphs; ++i) phg[k++] = set->awcrun[r].phg[i];
  }
  return set->cGlyphsSupported;
}

VOID APIENTRY FONTOBJ_vGetInfo(FONTOBJ* pfo, ULONG cjSize, FONTINFO* pfi) {
  FontObject* f = font_of(pfo);
  if (!f || !pfi || cjSize == 0 || f->device) return;
  FONTINFO info{};
  info.cjThis = sizeof(FONTINFO);
  info.flCaps = FO_OUTLINE_CAPABLE;
  info.cGlyphsSupported = static_cast<ULONG>(f->face->num_glyphs);
  // The largest glyph image: the font box at this size, at each depth.
  const FT_Size_Metrics& m = f->face->size->metrics;
  // Pixels per font unit along each axis; the two differ when the font was made with its own
  // width.
  const double sx = m.x_ppem / static_cast<double>(f->face->units_per_EM);
  const double sy = m.y_ppem / static_cast<double>(f->face->units_per_EM);
  // The box is rounded up, with two pixels added for edges that straddle pixel boundaries.
  const ULONG w = static_cast<ULONG>(std::ceil((f->face->bbox.xMax - f->face->bbox.xMin) * sx)) + 2;
  const ULONG h = static_cast<ULONG>(std::ceil((f->face->bbox.yMax - f->face->bbox.yMin) * sy)) + 2;
  const ULONG head = offsetof(GLYPHBITS, aj);
  // Rows are padded to whole bytes at each depth. A width of 20 takes 3 bytes a row at one bit, 10
  // at four, 20 at eight and 80 at thirty-two.
  info.cjMaxGlyph1 = head + (w + 7) / 8 * h;
  info.cjMaxGlyph4 = head + (w + 1) / 2 * h;
  info.cjMaxGlyph8 = head + w * h;
  info.cjMaxGlyph32 = head + 4 * w * h;
  // A caller with a smaller record gets only its first cjSize bytes, though cjThis still states
  // the full size.
  std::memcpy(pfi, &info, std::min<size_t>(cjSize, sizeof(FONTINFO)));
}

VOID APIENTRY STROBJ_vEnumStart(STROBJ* pstro) {
  if (StrObject* s = object_of<StrObject>(pstro, ObjectKind::str)) s->next = 0;
}

BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  StrObject* s = object_of<StrObject>(pstro, ObjectKind::str);
  if (!s || !pc || !ppgpos) {
    if (pc) *pc = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const size_t total = s->positions.size();
  // A batch of zero hands over the whole string at once.
  const size_t batch = s->batch == 0 ? total : s->batch;
  // Seven glyphs in batches of three come out as 3, 3 and 1, with TRUE, TRUE and FALSE. A further
  // call gives a count of zero and a null pointer until STROBJ_vEnumStart rewinds.
  const size_t n = std::min(batch, total - std::min(s->next, total));
  *pc = static_cast<ULONG>(n);
  *ppgpos = n ? s->positions.data() + s->next : nullptr;
  s->next += n;
  return s->next < total ? TRUE : FALSE;
}

DWORD APIENTRY STROBJ_dwGetCodePage(STROBJ*) { return GetACP(); }
