// Text on a printer DC. The DC's font (its LOGFONTW) picks an installed
// font file through fontconfig; the driver gets DrvTextOut with a FONTOBJ
// of that real TrueType file at the DC's size, and a STROBJ of the glyphs
// with their device positions (the font's advances, or the caller's
// spacing), the reference point placed as the text alignment says. A
// surface that does not hook text has the engine draw it (EngTextOut).
// A LOGFONT naming one of the driver's device fonts gets that font instead:
// a FONTOBJ of FO_TYPE_DEVICE with the driver's iFace, its widths from
// DrvQueryAdvanceWidths, and always DrvTextOut.
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "core/utf.h"
#include "gdi/gdi-font-face.h"
#include "gdi/gdi-raster.h"
#include "gdi/gdi-draw-objects.h"
#include "gdi/printer-dc-draw.h"
#include "gdi/printer-dc-fonts.h"
#include "win/errors.h"

using namespace kemaro::platform::gdi;
namespace ddi = kemaro::platform::ddi;

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                        const INT* lpDx) {
  if (c > 0 && !lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto dc_object = find_printer_dc(hdc);
  // The display and memory DCs draw the text themselves.
  if (!dc_object) return raster_text_out(hdc, x, y, options, lprect, lpString, c, lpDx) ? TRUE : FALSE;
  std::lock_guard lock(dc_object->lock);
  PrinterDc& dc = *dc_object;
  if (dc.closed || dc.information_only || !dc.surface_object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  LOGFONTW logfont{};
  COLORREF text_colour, back_colour;
  {
    GdiLock gdi(gdi_mutex());
    auto font = std::dynamic_pointer_cast<Font>(dc.font);
    if (font) logfont = font->logfont;
    text_colour = dc.text_colour;
    back_colour = dc.bk_colour;
  }
  const Matrix m = device_matrix(dc);
  const double scale_x = std::hypot(m.m11, m.m12), scale_y = std::hypot(m.m21, m.m22);
  const LONG dpi = dc.gdi_info.ulLogPixelsY ? static_cast<LONG>(dc.gdi_info.ulLogPixelsY) : 600;
  if (dc.drawing.text_align & TA_UPDATECP) {
    x = dc.drawing.position.x;
    y = dc.drawing.position.y;
  }

  // A device font of the driver, when the LOGFONT names one; else the
  // installed font at its device size: a negative height is the em, a
  // positive one the cell (ascender and descender), 0 twelve points.
  const DeviceFace* device_face = device_face_for(dc, logfont);
  DeviceFontSize device;
  ddi::FontPtr font;
  IFIMETRICS* ifi = nullptr;
  double em = 0;
  if (device_face) {
    device = realize_device_font(dc, *device_face, logfont);
    if (!device.font) return FALSE;
    ifi = FONTOBJ_pifi(ddi::get(device.font));
    em = device.em;
  } else {
    auto file = match_font(logfont);
    if (!file) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    ddi::FontRequest request;
    request.path = file->path;
    request.face_index = file->index;
    request.escapement = logfont.lfEscapement;
    request.resolution = {static_cast<LONG>(dc.gdi_info.ulLogPixelsX ? dc.gdi_info.ulLogPixelsX : 600), dpi};
    const double em_logical = logfont.lfHeight < 0 ? -logfont.lfHeight : logfont.lfHeight;
    request.em_pixels = logfont.lfHeight == 0 ? dpi / 6 : std::max<LONG>(1, std::lround(em_logical * scale_y));
    request.width_pixels = logfont.lfWidth > 0 ? std::lround(logfont.lfWidth * scale_x) : 0;
    request.point_size = static_cast<ULONG>(request.em_pixels * 72 / dpi);
    font = ddi::make_font(request);
    if (!font) return FALSE;
    ifi = FONTOBJ_pifi(ddi::get(font));
    const double units = ifi && ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 2048;
    if (logfont.lfHeight > 0 && ifi && ifi->fwdWinAscender + ifi->fwdWinDescender > 0) {
      // The cell height asked for: the em is the part of it the font's em is.
      request.em_pixels = std::max<LONG>(
          1, std::lround(em_logical * scale_y * units / (ifi->fwdWinAscender + ifi->fwdWinDescender)));
      font = ddi::make_font(request);
      if (!font) return FALSE;
      ifi = FONTOBJ_pifi(ddi::get(font));
    }
    em = request.em_pixels;
  }
  const double units = ifi && ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 2048;
  const double ascent = ifi ? ifi->fwdWinAscender * em / units : em * 0.8;
  const double descent = ifi ? ifi->fwdWinDescender * em / units : em * 0.2;

  // Glyphs and their advances along the baseline, in device pixels.
  std::vector<HGLYPH> glyphs;
  std::vector<double> advances;
  for (UINT i = 0; i < c; ++i) {
    const HGLYPH glyph = (options & ETO_GLYPH_INDEX) ? lpString[i]
                         : device_face              ? device_glyph(device, lpString[i])
                                                    : ddi::font_glyph(font, lpString[i]);
    glyphs.push_back(glyph);
    advances.push_back(lpDx ? lpDx[(options & ETO_PDY) ? 2 * i : i] * scale_x
                       : device_face ? 0.0
                                     : ddi::font_advance(font, glyph) / 16.0);
  }
  if (device_face && !lpDx) {
    // The printer's own widths, as the driver gives them.
    advances = device_advances(dc, device, glyphs);
    if (advances.size() != glyphs.size()) return FALSE;
  }
  FONTOBJ* fontobj = device_face ? ddi::get(device.font) : ddi::get(font);
  double total = 0;
  for (double a : advances) total += a;
  const double angle = logfont.lfEscapement / 10.0 * std::numbers::pi / 180;
  const double ux = std::cos(angle), uy = -std::sin(angle);  // along the baseline
  const double vx = -uy, vy = ux;                              // down the page
  auto [ox, oy] = m.apply(x, y);
  // The reference point: left, centre or right; top, baseline or bottom.
  double along = 0, down = ascent;
  const UINT horizontal = dc.drawing.text_align & TA_CENTER;
  if (horizontal == TA_CENTER)
    along = -total / 2;
  else if (horizontal == TA_RIGHT)
    along = -total;
  const UINT vertical = dc.drawing.text_align & TA_BASELINE;
  if (vertical == TA_BASELINE)
    down = 0;
  else if (vertical == TA_BOTTOM)
    down = -descent;
  const double bx = ox + along * ux + down * vx, by = oy + along * uy + down * vy;
  std::vector<POINTL> positions;
  double run = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    positions.push_back({static_cast<LONG>(std::lround(bx + run * ux)), static_cast<LONG>(std::lround(by + run * uy))});
    run += advances[i];
  }
  if (dc.drawing.text_align & TA_UPDATECP) dc.drawing.position.x = x + static_cast<LONG>(std::lround(total / scale_x));

  // The box behind the text, and the caller's rectangle.
  const RECTL box{static_cast<LONG>(std::floor(std::min(bx, bx + total * ux) - std::fabs(ascent * vx))),
                  static_cast<LONG>(std::floor(std::min(by - ascent * vy, by + total * uy - ascent * vy))),
                  static_cast<LONG>(std::ceil(std::max(bx, bx + total * ux) + std::fabs(descent * vx))),
                  static_cast<LONG>(std::ceil(std::max(by + descent * vy, by + total * uy + descent * vy)))};
  std::optional<RECTL> given;
  if (lprect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
    given = device_rect(dc, lprect->left, lprect->top, lprect->right, lprect->bottom);
  if (glyphs.empty() && !((options & ETO_OPAQUE) && given)) return TRUE;

  std::u16string text(lpString ? std::u16string_view(lpString, c) : std::u16string_view());
  ddi::StrRequest str;
  str.glyphs = glyphs;
  str.positions = positions;
  str.text = text;
  str.accel = angle == 0 ? SO_HORIZONTAL : 0;
  if (!lpDx) str.accel |= SO_FLAG_DEFAULT_PLACEMENT;
  str.background = box;
  str.font = device_face ? nullptr : fontobj;  // device fonts have no glyph images
  auto strobj = ddi::make_str(str);
  std::vector<RECTL> clip_rect;
  if ((options & ETO_CLIPPED) && given) clip_rect.push_back(*given);
  RECTL bounds = box;
  if (given) bounds = *given;
  if (clipped_away(dc, bounds)) return TRUE;
  auto clip = clip_for(dc, bounds, clip_rect.empty() ? nullptr : &clip_rect);
  const ddi::PaletteDesc target = surface_palette(dc);
  auto fore = ddi::make_solid_brush(ddi::palette_value(target, rgb_of(text_colour)), text_colour);
  auto back = ddi::make_solid_brush(ddi::palette_value(target, rgb_of(back_colour)), back_colour);
  RECTL opaque{};
  RECTL* prcl_opaque = nullptr;
  if ((options & ETO_OPAQUE) && given) {
    opaque = *given;
    prcl_opaque = &opaque;
  } else if (dc.drawing.bk_mode == OPAQUE && !glyphs.empty()) {
    opaque = box;
    prcl_opaque = &opaque;
  }
  POINTL origin{0, 0};
  const MIX mix = static_cast<MIX>(R2_COPYPEN | (R2_COPYPEN << 8));
  auto text_out = dc.ddi<PFN_DrvTextOut>(INDEX_DrvTextOut);
  // Only the driver can print its own fonts.
  if (((ddi::surface_hooks(dc.surface) & HOOK_TEXTOUT) || device_face) && text_out)
    return text_out(dc.surface_object, ddi::get(strobj), fontobj, ddi::get(clip), nullptr, prcl_opaque,
                    ddi::get(fore), ddi::get(back), &origin, mix);
  if (device_face) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return EngTextOut(dc.surface_object, ddi::get(strobj), fontobj, ddi::get(clip), nullptr, prcl_opaque,
                    ddi::get(fore), ddi::get(back), &origin, mix);
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}
