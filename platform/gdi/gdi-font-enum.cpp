// EnumFontFamiliesW over the installed fonts.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/utf.h"
#include "gdi/gdi-font-catalog.h"
#include "win/base.h"
#include "win/gdi-fonts.h"
#include "win/gdi.h"
#include "win/text.h"

namespace {

using kemaro::platform::gdi::FontFace;

// The logical fonts of an enumeration describe each face at 12 points on
// the device context.
constexpr int kEnumerationPoints = 12;

// Goes from font units to whole pixels, rounding to the nearest: 1900 units of a 2048-unit em at
// 16 pixels are 14.84, so 15.
LONG Scale(LONG designUnits, int emPixels, UINT unitsPerEm) {
  return static_cast<LONG>(std::lround(static_cast<double>(designUnits) * emPixels / unitsPerEm));
}

// `units` counts the whole field with its terminator and must be at least 1. A longer name is cut:
// a 32-unit field keeps 31 units and a zero.
void CopyName(const std::u16string& name, WCHAR* field, size_t units) {
  const size_t n = std::min(name.size(), units - 1);
  std::memcpy(field, name.data(), n * sizeof(WCHAR));
  field[n] = 0;
}

BYTE PitchAndFamily(const FontFace& face) {
  return static_cast<BYTE>(face.fixedPitch ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_DONTCARE));
}

void Describe(const FontFace& face, int dpi, ENUMLOGFONTW& logical, NEWTEXTMETRICW& metric) {
  // At 96 dpi this is 12 * 96 / 72 = 16 pixels.
  const int em = MulDiv(kEnumerationPoints, dpi, 72);
  // The clearing matters: ntmFlags is only ORed into below, and fields not set here must reach the
  // callback as 0.
  std::memset(&logical, 0, sizeof(logical));
  std::memset(&metric, 0, sizeof(metric));

  metric.tmAscent = Scale(face.ascent, em, face.unitsPerEm);
  metric.tmDescent = Scale(face.descent, em, face.unitsPerEm);
  // Summed from the rounded parts, so ascent and descent add up to the height exactly; rounding
  // the sum by itself could differ by a pixel.
  metric.tmHeight = metric.tmAscent + metric.tmDescent;
  metric.tmInternalLeading = std::max<LONG>(0, metric.tmHeight - em);
  metric.tmExternalLeading = Scale(face.lineGap, em, face.unitsPerEm);
  metric.tmAveCharWidth = Scale(face.averageWidth, em, face.unitsPerEm);
  metric.tmMaxCharWidth = Scale(face.maxWidth, em, face.unitsPerEm);
  metric.tmWeight = face.weight;
  metric.tmDigitizedAspectX = dpi;
  metric.tmDigitizedAspectY = dpi;
  metric.tmFirstChar = face.firstChar;
  metric.tmLastChar = face.lastChar;
  metric.tmDefaultChar = 0x1F;
  metric.tmBreakChar = 0x20;
  metric.tmItalic = face.italic ? 0xFF : 0;
  // TMPF_FIXED_PITCH set means a variable pitch.
  metric.tmPitchAndFamily = static_cast<BYTE>((face.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                                              (face.trueType ? TMPF_VECTOR | TMPF_TRUETYPE : 0) |
                                              (PitchAndFamily(face) & 0xF0));
  metric.tmCharSet = face.charSet;
  // Italic and bold can both be set, regular only when neither is: an upright face of weight 600
  // counts as regular, since bold starts at FW_BOLD (700).
  if (face.italic) metric.ntmFlags |= NTM_ITALIC;
  if (face.weight >= FW_BOLD) metric.ntmFlags |= NTM_BOLD;
  if (!face.italic && face.weight < FW_BOLD) metric.ntmFlags |= NTM_REGULAR;
  if (face.trueType) metric.ntmFlags |= face.postScriptOutlines ? NTM_PS_OPENTYPE : NTM_TT_OPENTYPE;
  // The ntm sizes stay in font units, unlike the tm fields above, which are pixels.
  metric.ntmSizeEM = face.unitsPerEm;
  metric.ntmCellHeight = static_cast<UINT>(face.ascent + face.descent);
  metric.ntmAvgWidth = static_cast<UINT>(face.averageWidth);

  LOGFONTW& font = logical.elfLogFont;
  // A positive lfHeight means the cell height, so it takes tmHeight and not the em.
  font.lfHeight = metric.tmHeight;
  font.lfWidth = metric.tmAveCharWidth;
  font.lfWeight = face.weight;
  font.lfItalic = face.italic ? 0xFF : 0;
  font.lfCharSet = face.charSet;
  font.lfOutPrecision = face.trueType ? OUT_STROKE_PRECIS : OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_STROKE_PRECIS;
  font.lfQuality = DRAFT_QUALITY;
  font.lfPitchAndFamily = PitchAndFamily(face);
  CopyName(face.family, font.lfFaceName, LF_FACESIZE);
  CopyName(face.fullName, logical.elfFullName, LF_FULLFACESIZE);
  CopyName(face.style, logical.elfStyle, LF_FACESIZE);
}

bool SameFamily(const std::u16string& family, LPCWSTR wanted) {
  return lstrcmpiW(family.c_str(), wanted) == 0;
}

}  // namespace

int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam) {
  const DWORD type = GetObjectType(hdc);
  if (!lpProc || (type != OBJ_DC && type != OBJ_MEMDC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const int dpi = GetDeviceCaps(hdc, LOGPIXELSY) > 0 ? GetDeviceCaps(hdc, LOGPIXELSY) : 96;
  // This vector is the call's own, so `face` and `lastFamily` stay valid while callbacks run, even
  // if one of them enumerates fonts again.
  const std::vector<FontFace> faces = kemaro::platform::gdi::installed_fonts();
  int result = 1;
  const std::u16string* lastFamily = nullptr;
  for (const FontFace& face : faces) {
    if (lpszFamily) {
      if (!SameFamily(face.family, lpszFamily)) continue;
    } else {
      // One font of each family: the first, its regular face when it has one.
      if (lastFamily && *lastFamily == face.family) continue;
      // Only neighbours are compared, which relies on the catalogue being sorted by family.
      lastFamily = &face.family;
    }
    // Both structures live for one callback only; a callback that keeps a font must copy it.
    ENUMLOGFONTW logical;
    NEWTEXTMETRICW metric;
    Describe(face, dpi, logical, metric);
    const DWORD fontType = face.trueType ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
    // The callback's value is passed on: 0 ends the enumeration and becomes the result, and with
    // no matching face the result stays 1.
    result = lpProc(&logical.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&metric), fontType, lParam);
    if (result == 0) break;
  }
  return result;
}
