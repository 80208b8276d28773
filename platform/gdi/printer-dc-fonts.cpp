// Device fonts on a printer DC: the driver's fonts (DrvQueryFont for 1 to
// DEVINFO cFonts), their selection by face name, their metrics and widths
// (DrvQueryAdvanceWidths), and EnumFontFamiliesExW, which lists them before
// the installed fonts.
#include "gdi/printer-dc-fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/gdi-draw-objects.h"
#include "gdi/printer-dc-draw.h"
#include "win/base.h"
#include "win/errors.h"
#include "win/text.h"

namespace kemaro::platform::gdi {

namespace {

// Turns the driver's font descriptions into faces that can be matched, sized, measured and
// enumerated. device_faces copies the descriptions into the DC once, device_face_for picks one for
// a LOGFONT, and realize_device_font scales it to device pixels. The text functions then take
// glyphs and advances from that realized font and divide by the DC's scale to answer in logical
// units. They and enum_device_fonts take the DC's lock themselves, while the helpers that read the
// face list expect it to be held. EnumFontFamiliesExW runs the device fonts first and then adapts
// the installed fonts' records to the extended form.
const IFIMETRICS* ifi_of(const DeviceFace& face) { return reinterpret_cast<const IFIMETRICS*>(face.ifi.data()); }

// The offset counts bytes from the start of the record. Reading stops at a null or at the record's
// end, so an unterminated name is cut there, and an offset of zero or less gives an empty name.
// Characters are copied out bytewise because the offset may be odd.
std::u16string name_at(const IFIMETRICS* ifi, size_t size, PTRDIFF offset) {
  std::u16string name;
  if (offset <= 0) return name;
  for (size_t at = static_cast<size_t>(offset); at + 1 < size; at += 2) {
    WCHAR c;
    std::memcpy(&c, reinterpret_cast<const BYTE*>(ifi) + at, sizeof c);
    if (!c) break;
    name.push_back(c);
  }
  return name;
}

bool same_name(const std::u16string& a, const WCHAR* b) { return lstrcmpiW(a.c_str(), b) == 0; }

// The em of a LOGFONT in device pixels: a negative height is the em, a
// positive one the cell (ascender and descender), 0 twelve points.
double em_of(const PrinterDc& dc, const LOGFONTW& logfont, const IFIMETRICS* ifi) {
  const Matrix m = device_matrix(dc);
  // The length of the transformed vertical unit vector, so a rotated or flipped page still gives a
  // positive scale.
  const double scale_y = std::hypot(m.m21, m.m22);
  const LONG dpi = dc.gdi_info.ulLogPixelsY ? static_cast<LONG>(dc.gdi_info.ulLogPixelsY) : 600;
  // Twelve points are a sixth of an inch: 100 pixels at 600 dpi.
  if (logfont.lfHeight == 0) return dpi / 6.0;
  if (logfont.lfHeight < 0) return std::max(1.0, std::round(-logfont.lfHeight * scale_y));
  const double units = ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000;
  const double cell = ifi->fwdWinAscender + ifi->fwdWinDescender;
  // A cell height is reduced to the em by the font's own proportions. With lfHeight 120, scale 1,
  // 1000 units per em, ascender 900 and descender 300, the em is 120 * 1000 / 1200 = 100.
  const double em = cell > 0 ? logfont.lfHeight * scale_y * units / cell : logfont.lfHeight * scale_y;
  return std::max(1.0, std::round(em));
}

TEXTMETRICW metrics_of(const IFIMETRICS* ifi, double em, LONG dpi_x, LONG dpi_y, const LOGFONTW& logfont) {
  const double units = ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000;
  // Design units to device pixels: 900 units at an em of 100 and 1000 units per em make 90.
  auto px = [&](double v) { return static_cast<LONG>(std::lround(v * em / units)); };
  TEXTMETRICW tm{};
  tm.tmAscent = px(ifi->fwdWinAscender);
  tm.tmDescent = px(ifi->fwdWinDescender);
  // Summed from the rounded parts, so height equals ascent plus descent exactly in device pixels.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - static_cast<LONG>(std::lround(em)));
  tm.tmExternalLeading = px(ifi->fwdMacLineGap);
  tm.tmAveCharWidth = px(ifi->fwdAveCharWidth);
  tm.tmMaxCharWidth = px(ifi->fwdMaxCharInc);
  tm.tmWeight = logfont.lfWeight >= FW_BOLD ? FW_BOLD : ifi->usWinWeight;
  tm.tmDigitizedAspectX = dpi_x;
  tm.tmDigitizedAspectY = dpi_y;
  tm.tmFirstChar = ifi->wcFirstChar;
  tm.tmLastChar = ifi->wcLastChar;
  tm.tmDefaultChar = ifi->wcDefaultChar;
  tm.tmBreakChar = ifi->wcBreakChar;
  tm.tmItalic = (logfont.lfItalic || (ifi->fsSelection & FM_SEL_ITALIC)) ? 0xFF : 0;
  tm.tmUnderlined = logfont.lfUnderline ? 0xFF : 0;
  tm.tmStruckOut = logfont.lfStrikeOut ? 0xFF : 0;
  // TMPF_FIXED_PITCH set means a variable pitch.
  const bool fixed = (ifi->jWinPitchAndFamily & 3) == FIXED_PITCH;
  tm.tmPitchAndFamily = static_cast<BYTE>((ifi->jWinPitchAndFamily & 0xF0) | TMPF_DEVICE | (fixed ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = ifi->jWinCharSet;
  return tm;
}

// The DC's LOGFONT.
LOGFONTW dc_logfont(PrinterDc& dc) {
  // If the DC's font object is not a Font, this stays zeroed; its empty face name then makes
  // device_face_for pick no device font.
  LOGFONTW logfont{};
  GdiLock gdi(gdi_mutex());
  if (auto font = std::dynamic_pointer_cast<Font>(dc.font)) logfont = font->logfont;
  return logfont;
}

}  // namespace

const std::vector<DeviceFace>& device_faces(PrinterDc& dc) {
  if (dc.device_faces_loaded) return dc.device_faces;
  // Set before asking, so a driver without fonts is not asked again on each call. reset_printer_dc
  // clears the flag because a new PDEV may offer other fonts.
  dc.device_faces_loaded = true;
  dc.device_faces.clear();
  auto query = dc.ddi<PFN_DrvQueryFont>(INDEX_DrvQueryFont);
  if (!query || !dc.pdev) return dc.device_faces;
  for (ULONG i = 1; i <= dc.dev_info.cFonts && i <= 1024; ++i) {
    ULONG_PTR id = 0;
    IFIMETRICS* ifi = query(dc.pdev, 0, i, &id);
    // The record must hold the whole fixed structure before its fields are read, and the upper
    // bound of 64 KB limits what is copied. A rejected font is skipped, yet the others keep their
    // driver index.
    if (!ifi || ifi->cjThis < sizeof(IFIMETRICS) || ifi->cjThis > 0x10000) continue;
    DeviceFace face;
    face.index = i;
    // The whole record is copied, with the strings behind the structure. Name offsets are relative
    // to its start, so they hold in the copy too.
    face.ifi.assign(reinterpret_cast<const BYTE*>(ifi), reinterpret_cast<const BYTE*>(ifi) + ifi->cjThis);
    const IFIMETRICS* copy = ifi_of(face);
    face.face = name_at(copy, face.ifi.size(), copy->dpwszFaceName);
    face.family = name_at(copy, face.ifi.size(), copy->dpwszFamilyName);
    if (!face.face.empty()) dc.device_faces.push_back(std::move(face));
  }
  return dc.device_faces;
}

// The first match in the driver's order wins. The result points into dc.device_faces, so it is
// good until that list is cleared or reloaded.
const DeviceFace* device_face_for(PrinterDc& dc, const LOGFONTW& logfont) {
  if (!logfont.lfFaceName[0]) return nullptr;
  for (const DeviceFace& face : device_faces(dc)) {
    if (!same_name(face.face, logfont.lfFaceName) && !same_name(face.family, logfont.lfFaceName)) continue;
    if (logfont.lfCharSet != DEFAULT_CHARSET && logfont.lfCharSet != ifi_of(face)->jWinCharSet) continue;
    return &face;
  }
  return nullptr;
}

DeviceFontSize realize_device_font(PrinterDc& dc, const DeviceFace& face, const LOGFONTW& logfont) {
  DeviceFontSize out;
  const IFIMETRICS* ifi = ifi_of(face);
  const Matrix m = device_matrix(dc);
  const double scale_x = std::hypot(m.m11, m.m12);
  const LONG dpi_x = dc.gdi_info.ulLogPixelsX ? static_cast<LONG>(dc.gdi_info.ulLogPixelsX) : 600;
  const LONG dpi_y = dc.gdi_info.ulLogPixelsY ? static_cast<LONG>(dc.gdi_info.ulLogPixelsY) : 600;
  out.em = em_of(dc, logfont, ifi);
  ddi::DeviceFontRequest request;
  request.face = face.index;
  request.ifi = face.ifi;
  auto tree = dc.ddi<PFN_DrvQueryFontTree>(INDEX_DrvQueryFontTree);
  ULONG_PTR id = 0;
  // DrvQueryFontTree is optional; without it the request carries a null glyph set.
  request.glyph_set =
      tree ? static_cast<const FD_GLYPHSET*>(tree(dc.pdev, 0, face.index, QFT_GLYPHSET, &id)) : nullptr;
  request.em_pixels = static_cast<LONG>(out.em);
  // A width of zero or less is passed on as 0 rather than scaled.
  request.width_pixels = logfont.lfWidth > 0 ? static_cast<LONG>(std::lround(logfont.lfWidth * scale_x)) : 0;
  request.escapement = logfont.lfEscapement;
  // Bold and italic are simulated when asked for and the face does not already have them, so a
  // bold face is not emboldened twice.
  if (logfont.lfWeight >= FW_BOLD && ifi->usWinWeight < FW_BOLD) request.simulations |= FO_SIM_BOLD;
  if (logfont.lfItalic && !(ifi->fsSelection & FM_SEL_ITALIC)) request.simulations |= FO_SIM_ITALIC;
  request.resolution = {dpi_x, dpi_y};
  // Pixels back to points, cut to a whole number: 100 pixels at 600 dpi give 12.
  request.point_size = static_cast<ULONG>(out.em * 72 / dpi_y);
  out.font = ddi::make_device_font(request);
  const double units = ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000;
  // Left unrounded, unlike the whole pixel values in metrics.
  out.ascent = ifi->fwdWinAscender * out.em / units;
  out.descent = ifi->fwdWinDescender * out.em / units;
  out.metrics = metrics_of(ifi, out.em, dpi_x, dpi_y, logfont);
  return out;
}

HGLYPH device_glyph(const DeviceFontSize& size, WCHAR c) {
  FD_GLYPHSET* set = FONTOBJ_pfdg(ddi::get(size.font));
  const IFIMETRICS* ifi = FONTOBJ_pifi(ddi::get(size.font));
  const HGLYPH fallback = ifi ? ddi::glyph_set_handle(set, ifi->wcDefaultChar, ifi->chDefaultChar) : 0;
  return ddi::glyph_set_handle(set, c, fallback);
}

// The answer is all or nothing: one advance per glyph, or an empty vector. Callers compare the
// sizes to notice a refusal.
std::vector<double> device_advances(PrinterDc& dc, const DeviceFontSize& size, const std::vector<HGLYPH>& glyphs) {
  std::vector<double> out;
  if (glyphs.empty()) return out;
  auto widths = dc.ddi<PFN_DrvQueryAdvanceWidths>(INDEX_DrvQueryAdvanceWidths);
  if (!widths || !size.font) return out;
  std::vector<HGLYPH> handles = glyphs;
  std::vector<USHORT> fix(glyphs.size());
  if (!widths(dc.pdev, ddi::get(size.font), QAW_GETWIDTHS, handles.data(), fix.data(),
              static_cast<ULONG>(glyphs.size())))
    return out;
  // FIX 28.4 holds sixteenths of a pixel, so 200 becomes 12.5.
  for (USHORT w : fix) out.push_back(w / 16.0);
  return out;
}

bool device_text_metrics(PrinterDc& dc, TEXTMETRICW* metrics) {
  std::lock_guard lock(dc.lock);
  const LOGFONTW logfont = dc_logfont(dc);
  const DeviceFace* face = device_face_for(dc, logfont);
  if (!face) return false;
  DeviceFontSize size = realize_device_font(dc, *face, logfont);
  if (!size.font) return false;
  const Matrix m = device_matrix(dc);
  const double sx = std::hypot(m.m11, m.m12), sy = std::hypot(m.m21, m.m22);
  // Vertical fields are divided by the vertical scale and widths by the horizontal one. A zero
  // scale counts as 1, to avoid dividing by zero.
  auto ly = [&](LONG v) { return static_cast<LONG>(std::lround(v / (sy ? sy : 1))); };
  auto lx = [&](LONG v) { return static_cast<LONG>(std::lround(v / (sx ? sx : 1))); };
  TEXTMETRICW tm = size.metrics;
  tm.tmHeight = ly(tm.tmHeight);
  tm.tmAscent = ly(tm.tmAscent);
  tm.tmDescent = ly(tm.tmDescent);
  tm.tmInternalLeading = ly(tm.tmInternalLeading);
  tm.tmExternalLeading = ly(tm.tmExternalLeading);
  tm.tmAveCharWidth = lx(tm.tmAveCharWidth);
  tm.tmMaxCharWidth = lx(tm.tmMaxCharWidth);
  *metrics = tm;
  return true;
}

bool device_text_extent(PrinterDc& dc, LPCWSTR text, int count, int max_extent, LPINT fit, LPINT dx, LPSIZE size) {
  std::lock_guard lock(dc.lock);
  const LOGFONTW logfont = dc_logfont(dc);
  const DeviceFace* face = device_face_for(dc, logfont);
  if (!face) return false;
  DeviceFontSize font = realize_device_font(dc, *face, logfont);
  if (!font.font) return false;
  std::vector<HGLYPH> glyphs;
  for (int i = 0; i < count; ++i) glyphs.push_back(device_glyph(font, text[i]));
  std::vector<double> advances = device_advances(dc, font, glyphs);
  // An empty text passes here with both sizes zero and measures zero wide; a refusal by the driver
  // for a real text returns false before any output is written.
  if (advances.size() != glyphs.size()) return false;
  const Matrix m = device_matrix(dc);
  const double sx = std::hypot(m.m11, m.m12), sy = std::hypot(m.m21, m.m22);
  double width = 0;
  int fitted = 0;
  for (int i = 0; i < count; ++i) {
    // The sum stays in fractional device pixels and each total is rounded afresh, so rounding
    // errors do not pile up. Two advances of 12.5 at scale 2 end at 6 and 13, not 12.
    width += advances[static_cast<size_t>(i)];
    const LONG logical = static_cast<LONG>(std::lround(width / (sx ? sx : 1)));
    // The test on fitted keeps the count an unbroken run from the start. With ends at 8, 16 and 24
    // and a limit of 20, two characters fit.
    if (fit && max_extent >= 0 && logical <= max_extent && fitted == i) fitted = i + 1;
    if (dx) dx[i] = logical;
  }
  // A negative limit means no limit, so the whole text fits.
  if (fit) *fit = max_extent >= 0 ? fitted : count;
  size->cx = static_cast<LONG>(std::lround(width / (sx ? sx : 1)));
  size->cy = static_cast<LONG>(std::lround(font.metrics.tmHeight / (sy ? sy : 1)));
  return true;
}

int enum_device_fonts(PrinterDc& dc, const LOGFONTW* filter, FONTENUMPROCW proc, LPARAM context) {
  std::vector<DeviceFace> faces;
  {
    std::lock_guard lock(dc.lock);
    // Copied under the lock, which is released before the callbacks run. The procedure can then
    // take its time or use the DC without the list changing under this loop.
    faces = device_faces(dc);
  }
  const LONG dpi_x = dc.gdi_info.ulLogPixelsX ? static_cast<LONG>(dc.gdi_info.ulLogPixelsX) : 600;
  const LONG dpi_y = dc.gdi_info.ulLogPixelsY ? static_cast<LONG>(dc.gdi_info.ulLogPixelsY) : 600;
  int result = 1;
  for (const DeviceFace& face : faces) {
    const IFIMETRICS* ifi = ifi_of(face);
    if (filter && filter->lfFaceName[0] && !same_name(face.face, filter->lfFaceName) &&
        !same_name(face.family, filter->lfFaceName))
      continue;
    if (filter && filter->lfCharSet != DEFAULT_CHARSET && filter->lfCharSet != ifi->jWinCharSet) continue;
    // Described at 12 points, as the installed fonts are.
    LOGFONTW at{};
    // Negative, so it names the em: 100 pixels at 600 dpi. The remaining zero fields ask for no
    // bold or italic, so the metrics show the face's own style.
    at.lfHeight = -MulDiv(12, dpi_y, 72);
    ENUMLOGFONTEXW logical{};
    TEXTMETRICW metrics = metrics_of(ifi, -at.lfHeight, dpi_x, dpi_y, at);
    LOGFONTW& lf = logical.elfLogFont;
    // A positive cell height, which em_of turns back into about the same em when the application
    // selects this record at scale 1.
    lf.lfHeight = metrics.tmHeight;
    lf.lfWidth = metrics.tmAveCharWidth;
    lf.lfWeight = ifi->usWinWeight;
    lf.lfItalic = (ifi->fsSelection & FM_SEL_ITALIC) ? 0xFF : 0;
    lf.lfCharSet = ifi->jWinCharSet;
    lf.lfOutPrecision = OUT_DEVICE_PRECIS;
    lf.lfPitchAndFamily = ifi->jWinPitchAndFamily;
    // Leaves room for the terminator, which the zeroed record already supplies.
    const size_t n = std::min<size_t>(face.face.size(), LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face.face.data(), n * sizeof(WCHAR));
    std::memcpy(logical.elfFullName, face.face.data(), n * sizeof(WCHAR));
    std::memcpy(logical.elfStyle, u"Regular", sizeof u"Regular");
    result = proc(&logical.elfLogFont, &metrics, DEVICE_FONTTYPE, context);
    if (result == 0) break;
  }
  return result;
}

}  // namespace kemaro::platform::gdi

using namespace kemaro::platform::gdi;

namespace {

// Carries the application's procedure and character set through the LPARAM of EnumFontFamiliesW.
// It lives on the caller's stack, which is enough because the enumeration finishes before that
// call returns.
struct ExtendedEnumeration {
  FONTENUMPROCW proc;
  LPARAM context;
  BYTE charSet;
};

// The installed fonts' answers, given the extended records.
int CALLBACK ForwardExtended(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM context) {
  auto* e = reinterpret_cast<ExtendedEnumeration*>(context);
  const auto* logical = reinterpret_cast<const ENUMLOGFONTW*>(font);
  // EnumFontFamiliesW takes no character set, so the filter is applied here. Answering 1 skips
  // this font and lets the enumeration go on.
  if (e->charSet != DEFAULT_CHARSET && font->lfCharSet != e->charSet) return 1;
  ENUMLOGFONTEXW ex{};
  // ENUMLOGFONTEXW begins with the same fields as ENUMLOGFONTW; the script name after them stays
  // empty.
  std::memcpy(&ex, logical, sizeof *logical);
  NEWTEXTMETRICEXW tm{};
  // TrueType fonts come with the longer NEWTEXTMETRICW. Other types supply a plain TEXTMETRICW,
  // and copying the longer size would read past its end.
  if (type & TRUETYPE_FONTTYPE)
    std::memcpy(&tm.ntmTm, metrics, sizeof(NEWTEXTMETRICW));
  else
    std::memcpy(&tm.ntmTm, metrics, sizeof(TEXTMETRICW));
  return e->proc(&ex.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&tm), type, e->context);
}

}  // namespace

int WINAPI EnumFontFamiliesExW(HDC hdc, const LOGFONTW* lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                               DWORD dwFlags) {
  if (!lpLogfont || !lpProc || dwFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int result = 1;
  if (auto printer = find_printer_dc(hdc)) {
    result = enum_device_fonts(*printer, lpLogfont, lpProc, lParam);
    // A zero from the application's procedure ends the whole enumeration, so the installed fonts
    // are not started.
    if (result == 0) return 0;
  }
  ExtendedEnumeration e{lpProc, lParam, lpLogfont->lfCharSet};
  const int installed =
      EnumFontFamiliesW(hdc, lpLogfont->lfFaceName[0] ? lpLogfont->lfFaceName : nullptr, ForwardExtended,
                        reinterpret_cast<LPARAM>(&e));
  return installed;
}
