// Text on the display and memory DCs: the selected font measured and drawn
// with FreeType (GetTextMetrics, GetTextExtentPoint32, ExtTextOut), DrawText
// on top of them (for any DC), and the fonts' creation and description.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "gdi/gdi-draw-objects.h"
#include "gdi/gdi-font-face.h"
#include "gdi/gdi-raster.h"
#include "gdi/printer-dc-draw.h"
#include "gdi/printer-dc-fonts.h"
#include "win/errors.h"
#include "win/gdi.h"
#include "win/text.h"

namespace kemaro::platform::gdi {
namespace {

// The characters of UTF-16 text (pairs of surrogates joined).
std::vector<char32_t> characters(const WCHAR* text, size_t count) {
  std::vector<char32_t> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The DC's font at its size (the area's lock held).
bool dc_font(const DeviceContext& dc, SizedFont& font) {
  LOGFONTW logfont{};
  if (auto f = std::dynamic_pointer_cast<Font>(dc.font)) logfont = f->logfont;
  const Matrix m = device_matrix(dc);
  const double scale = std::hypot(m.m21, m.m22);
  return size_font(logfont, scale > 0 ? scale : 1.0, device_size(dc).dpi_y, font);
}

// Runs `f` on a DC: a printer DC under its own lock and then the area's,
// any other under the area's.
template <typename R, typename F>
R with_dc(HDC hdc, R failure, F&& f) {
  std::shared_ptr<PrinterDc> printer = find_printer_dc(hdc);
  std::unique_lock<std::recursive_mutex> printer_lock;
  if (printer) {
    printer_lock = std::unique_lock(printer->lock);
    if (printer->closed) {
      SetLastError(ERROR_INVALID_HANDLE);
      return failure;
    }
  }
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return failure;
  return f(*dc);
}

// A filled polygon of surface points in one colour.
void fill_polygon(const RasterView& view, const std::vector<std::pair<double, double>>& points, uint32_t colour) {
  const RECT b = view.bounds();
  const int w = b.right - b.left, h = b.bottom - b.top;
  if (w <= 0 || h <= 0 || points.empty()) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(image);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_move_to(cr, points[0].first - b.left, points[0].second - b.top);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].first - b.left, points[i].second - b.top);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_surface_flush(image);
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS)
    paint_mask(view, cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image), b.left, b.top, w, h,
               [&](LONG, LONG) { return std::optional<uint32_t>(colour); }, R2_COPYPEN);
  cairo_destroy(cr);
  cairo_surface_destroy(image);
}

// Glyph bitmaps this large are rendered only where the view shows them.
constexpr int64_t kWholeGlyphPixels = 256 * 256;

// A glyph outside the view is not rendered at all, and a large one the view
// shows only in part is rendered into a bitmap of that part: a font of
// thousands of pixels (a dialog template may ask for one) would otherwise
// cost a bitmap of millions of pixels per character at every paint. True
// when the glyph is done with; false leaves it to the whole-glyph render.
bool draw_visible_part(const RasterView& view, FT_GlyphSlot slot, double fx, double fy, uint32_t colour) {
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  // The pixels the whole-glyph render would cover, in surface pixels.
  const int64_t left = static_cast<int64_t>(fx) + (box.xMin >> 6), right = static_cast<int64_t>(fx) + ((box.xMax + 63) >> 6);
  const int64_t top = static_cast<int64_t>(fy) - ((box.yMax + 63) >> 6), bottom = static_cast<int64_t>(fy) - (box.yMin >> 6);
  const RECT shown = view.bounds();
  const int64_t vl = std::max<int64_t>(left, shown.left), vr = std::min<int64_t>(right, shown.right);
  const int64_t vt = std::max<int64_t>(top, shown.top), vb = std::min<int64_t>(bottom, shown.bottom);
  if (vl >= vr || vt >= vb) return true;  // nothing of it is seen
  const bool whole = vl == left && vr == right && vt == top && vb == bottom;
  if (whole || (right - left) * (bottom - top) <= kWholeGlyphPixels) return false;

  const int width = static_cast<int>(vr - vl), rows = static_cast<int>(vb - vt);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * rows, 0);
  FT_Bitmap target{};
  target.rows = static_cast<unsigned>(rows);
  target.width = static_cast<unsigned>(width);
  target.pitch = width;
  target.buffer = pixels.data();
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  // The part's bottom-left corner becomes the outline's origin: whole
  // pixels, so every pixel gets the coverage the whole render gives it.
  const FT_Pos dx = static_cast<FT_Pos>((static_cast<int64_t>(fx) - vl) * 64);
  const FT_Pos dy = static_cast<FT_Pos>((vb - static_cast<int64_t>(fy)) * 64);
  FT_Outline_Translate(&slot->outline, dx, dy);
  const bool drawn = FT_Outline_Get_Bitmap(slot->library, &slot->outline, &target) == 0;
  FT_Outline_Translate(&slot->outline, -dx, -dy);
  if (drawn) blend_mask(view, pixels.data(), width, static_cast<int>(vl), static_cast<int>(vt), width, rows, colour);
  return true;
}

// Whether a glyph with its origin at (fx, fy) may put ink in the view.
// Every glyph of a scalable face lies inside the face's bounding box; twice
// its farthest corner, and a quarter em for emboldening and a few pixels for
// hinting, bound it however the text is turned or slanted. A glyph that
// cannot reach the view is not even loaded: loading runs the font's hinting
// program, most of a glyph's cost where a large font runs far past its
// control.
bool may_reach_view(const RasterView& view, const SizedFont& font, double fx, double fy) {
  const FT_Face face = font.face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return true;
  const FT_BBox& box = face->bbox;
  const double farthest = std::max({std::abs(double(box.xMin)), std::abs(double(box.xMax)),
                                    std::abs(double(box.yMin)), std::abs(double(box.yMax))});
  const double reach = 2 * farthest * font.em / face->units_per_EM + font.em / 4.0 + 4;
  const RECT shown = view.bounds();
  return fx + reach > shown.left && fx - reach < shown.right && fy + reach > shown.top && fy - reach < shown.bottom;
}

// Draws one glyph with its origin at surface point (x, y).
void draw_glyph(const RasterView& view, const SizedFont& font, char32_t c, double x, double y, double angle,
                uint32_t colour) {
  FT_Face face = font.face;
  const double fx = std::floor(x), fy = std::floor(y);
  if (!may_reach_view(view, font, fx, fy)) return;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font.em));
  FT_Vector delta{static_cast<FT_Pos>(std::lround((x - fx) * 64)), static_cast<FT_Pos>(-std::lround((y - fy) * 64))};
  if (angle != 0) {
    FT_Matrix rotation{static_cast<FT_Fixed>(std::lround(std::cos(angle) * 0x10000)),
                       static_cast<FT_Fixed>(std::lround(-std::sin(angle) * 0x10000)),
                       static_cast<FT_Fixed>(std::lround(std::sin(angle) * 0x10000)),
                       static_cast<FT_Fixed>(std::lround(std::cos(angle) * 0x10000))};
    FT_Set_Transform(face, &rotation, &delta);
  } else {
    FT_Set_Transform(face, nullptr, &delta);
  }
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
    FT_GlyphSlot slot = face->glyph;
    if (font.oblique) FT_GlyphSlot_Oblique(slot);
    if (font.embolden) FT_GlyphSlot_Embolden(slot);
    if (!draw_visible_part(view, slot, fx, fy, colour) && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
        slot->bitmap.buffer && slot->bitmap.pitch > 0) {
      blend_mask(view, slot->bitmap.buffer, slot->bitmap.pitch, static_cast<int>(fx) + slot->bitmap_left,
                 static_cast<int>(fy) - slot->bitmap_top, static_cast<int>(slot->bitmap.width),
                 static_cast<int>(slot->bitmap.rows), colour);
    }
  }
  FT_Set_Transform(face, nullptr, nullptr);
}

}  // namespace

bool raster_text_out(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                     const INT* dx) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return false;
  RasterView view;
  if (!raster_view(*dc, view)) return false;
  SizedFont font;
  if (!dc_font(*dc, font)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  DrawingState& state = dc->drawing;
  if (state.text_align & TA_UPDATECP) {
    x = state.position.x;
    y = state.position.y;
  }
  const Matrix m = device_matrix(*dc);
  const double scale_x = std::hypot(m.m11, m.m12);
  const std::vector<char32_t> chars = characters(text, count);
  std::vector<double> advances;
  size_t unit = 0;
  for (char32_t c : chars) {
    advances.push_back(dx ? dx[(options & ETO_PDY) ? 2 * unit : unit] * scale_x
                          : static_cast<double>(char_advance(font, c)));
    unit += c > 0xFFFF ? 2 : 1;
  }
  double total = 0;
  for (double a : advances) total += a;
  const double ascent = font.metrics.tmAscent, descent = font.metrics.tmDescent;
  const double angle = font.escapement / 10.0 * std::numbers::pi / 180;
  const double ux = std::cos(angle), uy = -std::sin(angle);  // along the baseline
  const double vx = -uy, vy = ux;                              // down the page
  auto [ox, oy] = m.apply(x, y);
  double along = 0, down = ascent;
  const UINT horizontal = state.text_align & TA_CENTER;
  if (horizontal == TA_CENTER)
    along = -total / 2;
  else if (horizontal == TA_RIGHT)
    along = -total;
  const UINT vertical = state.text_align & TA_BASELINE;
  if (vertical == TA_BASELINE)
    down = 0;
  else if (vertical == TA_BOTTOM)
    down = -descent;
  // The baseline's start in device pixels.
  const double bx = std::round(ox + along * ux + down * vx), by = std::round(oy + along * uy + down * vy);
  if (state.text_align & TA_UPDATECP) state.position.x = x + static_cast<LONG>(std::lround(total / scale_x));

  const uint32_t fore = resolve_colour(*dc, dc->text_colour), back = resolve_colour(*dc, dc->bk_colour);
  std::optional<RECT> given;
  if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    const RECTL d = device_rect(*dc, rect->left, rect->top, rect->right, rect->bottom);
    given = view.surface_rect(d.left, d.top, d.right, d.bottom);
  }
  if ((options & ETO_OPAQUE) && given) fill_surface_rect(view, *given, back);
  if ((options & ETO_CLIPPED) && given) view.narrow(*given);
  if (chars.empty()) return true;

  // The text's box on the surface: its four corners.
  auto corner = [&](double a, double d) {
    return std::pair{view.surface_x(bx + a * ux + d * vx), view.surface_y(by + a * uy + d * vy)};
  };
  if (state.bk_mode == OPAQUE && !((options & ETO_OPAQUE) && given)) {
    if (angle == 0) {
      const double x0 = view.surface_x(bx), x1 = view.surface_x(bx + total);
      fill_surface_rect(view,
                        RECT{static_cast<LONG>(std::lround(std::min(x0, x1))),
                             static_cast<LONG>(std::lround(view.surface_y(by - ascent))),
                             static_cast<LONG>(std::lround(std::max(x0, x1))),
                             static_cast<LONG>(std::lround(view.surface_y(by + descent)))},
                        back);
    } else {
      fill_polygon(view, {corner(0, -ascent), corner(total, -ascent), corner(total, descent), corner(0, descent)}, back);
    }
  }
  // On a mirrored DC the run keeps its reading order: it starts at the
  // surface end of its device span.
  double run = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    double sx, sy;
    if (view.mirrored && angle == 0) {
      sx = view.surface_x(bx + total) + run;
      sy = view.surface_y(by);
    } else {
      std::tie(sx, sy) = corner(run, 0);
    }
    draw_glyph(view, font, chars[i], sx, sy, view.mirrored ? -angle : angle, fore);
    run += advances[i];
  }
  // Underline and strike-out run the length of the text.
  auto line = [&](double offset, LONG thickness) {
    if (angle == 0) {
      const double x0 = view.surface_x(bx), x1 = view.surface_x(bx + total);
      const LONG top = static_cast<LONG>(std::lround(view.surface_y(by + offset)));
      fill_surface_rect(view,
                        RECT{static_cast<LONG>(std::lround(std::min(x0, x1))), top,
                             static_cast<LONG>(std::lround(std::max(x0, x1))), top + thickness},
                        fore);
    } else {
      fill_polygon(view, {corner(0, offset), corner(total, offset), corner(total, offset + thickness), corner(0, offset + thickness)},
                   fore);
    }
  };
  if (font.underline) line(font.underline_position, font.underline_thickness);
  if (font.strike_out) line(-font.strike_position, font.underline_thickness);
  return true;
}

}  // namespace kemaro::platform::gdi

using namespace kemaro::platform;
using namespace kemaro::platform::gdi;

namespace {

std::u16string widen(LPCSTR text, int count) {
  if (!text || count == 0) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, count, reinterpret_cast<LPWSTR>(out.data()), n);
  if (count < 0 && !out.empty() && out.back() == u'\0') out.pop_back();
  return out;
}

// The extent of a run in the DC's font, in device pixels.
LONG run_width(const SizedFont& font, const WCHAR* text, size_t count) {
  LONG width = 0;
  for (char32_t c : characters(text, count)) width += char_advance(font, c);
  return width;
}

// Device pixels to logical units along x and y.
double logical_x(const DeviceContext& dc, double pixels) {
  const Matrix m = device_matrix(dc);
  const double s = std::hypot(m.m11, m.m12);
  return s > 0 ? pixels / s : pixels;
}
double logical_y(const DeviceContext& dc, double pixels) {
  const Matrix m = device_matrix(dc);
  const double s = std::hypot(m.m21, m.m22);
  return s > 0 ? pixels / s : pixels;
}

}  // namespace

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW w{};
  static_assert(offsetof(LOGFONTA, lfFaceName) == offsetof(LOGFONTW, lfFaceName));
  std::memcpy(&w, lplf, offsetof(LOGFONTA, lfFaceName));
  const size_t length = strnlen(lplf->lfFaceName, LF_FACESIZE);
  const std::u16string face = widen(lplf->lfFaceName, static_cast<int>(length));
  std::memcpy(w.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1) * sizeof(WCHAR));
  return CreateFontIndirectW(&w);
}

HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  LOGFONTW lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  lf.lfItalic = static_cast<BYTE>(bItalic != 0);
  lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  if (pszFaceName)
    for (size_t i = 0; i + 1 < LF_FACESIZE && pszFaceName[i]; ++i) lf.lfFaceName[i] = pszFaceName[i];
  return CreateFontIndirectW(&lf);
}

int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
  // A font answers its LOGFONTA; everything else is the same as GetObjectW.
  if (GetObjectType(h) != OBJ_FONT) return GetObjectW(h, c, pv);
  LOGFONTW w{};
  if (!GetObjectW(h, sizeof w, &w)) return 0;
  if (!pv) return sizeof(LOGFONTA);
  if (c < static_cast<int>(sizeof(LOGFONTA))) return 0;
  LOGFONTA a{};
  std::memcpy(&a, &w, offsetof(LOGFONTA, lfFaceName));
  const int n = WideCharToMultiByte(CP_ACP, 0, w.lfFaceName, -1, a.lfFaceName, LF_FACESIZE, nullptr, nullptr);
  if (n <= 0) a.lfFaceName[0] = 0;
  a.lfFaceName[LF_FACESIZE - 1] = 0;
  std::memcpy(pv, &a, sizeof a);
  return sizeof(LOGFONTA);
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  if (!lptm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A printer DC's device font is measured by its driver's metrics.
  if (auto printer = find_printer_dc(hdc); printer && device_text_metrics(*printer, lptm)) return TRUE;
  return with_dc(hdc, FALSE, [&](DeviceContext& dc) {
    SizedFont font;
    if (!dc_font(dc, font)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    TEXTMETRICW tm = font.metrics;
    // In logical units (the same as pixels in MM_TEXT).
    auto ly = [&](LONG v) { return static_cast<LONG>(std::lround(logical_y(dc, v))); };
    auto lx = [&](LONG v) { return static_cast<LONG>(std::lround(logical_x(dc, v))); };
    tm.tmHeight = ly(tm.tmHeight);
    tm.tmAscent = ly(tm.tmAscent);
    tm.tmDescent = ly(tm.tmDescent);
    tm.tmInternalLeading = ly(tm.tmInternalLeading);
    tm.tmExternalLeading = ly(tm.tmExternalLeading);
    tm.tmAveCharWidth = lx(tm.tmAveCharWidth);
    tm.tmMaxCharWidth = lx(tm.tmMaxCharWidth);
    *lptm = tm;
    return TRUE;
  });
}

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm) {
  TEXTMETRICW w;
  if (!lptm || !GetTextMetricsW(hdc, &w)) return FALSE;
  std::memcpy(lptm, &w, offsetof(TEXTMETRICW, tmFirstChar));
  auto narrow = [](WCHAR c) { return static_cast<BYTE>(std::min<WCHAR>(c, 0xFF)); };
  lptm->tmFirstChar = narrow(w.tmFirstChar);
  lptm->tmLastChar = narrow(w.tmLastChar);
  lptm->tmDefaultChar = narrow(w.tmDefaultChar);
  lptm->tmBreakChar = narrow(w.tmBreakChar);
  lptm->tmItalic = w.tmItalic;
  lptm->tmUnderlined = w.tmUnderlined;
  lptm->tmStruckOut = w.tmStruckOut;
  lptm->tmPitchAndFamily = w.tmPitchAndFamily;
  lptm->tmCharSet = w.tmCharSet;
  return TRUE;
}

int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
  return with_dc(hdc, 0, [&](DeviceContext& dc) {
    LOGFONTW logfont{};
    if (auto f = std::dynamic_pointer_cast<Font>(dc.font)) logfont = f->logfont;
    const std::u16string name = face_name_of(logfont);
    if (!lpName) return static_cast<int>(name.size() + 1);
    if (c <= 0) return 0;
    const size_t n = std::min(name.size(), static_cast<size_t>(c - 1));
    std::memcpy(lpName, name.data(), n * sizeof(WCHAR));
    lpName[n] = 0;
    return static_cast<int>(n);
  });
}

BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                  LPINT lpnDx, LPSIZE lpSize) {
  if (!lpSize || cchString < 0 || (cchString > 0 && !lpszString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (auto printer = find_printer_dc(hdc);
      printer && device_text_extent(*printer, lpszString, cchString, nMaxExtent, lpnFit, lpnDx, lpSize))
    return TRUE;
  return with_dc(hdc, FALSE, [&](DeviceContext& dc) {
    SizedFont font;
    if (!dc_font(dc, font)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    // Each unit of the string gets the extent up to and including it.
    LONG width = 0;
    int fit = 0;
    for (int i = 0; i < cchString; ++i) {
      const WCHAR unit = lpszString[i];
      const bool high = unit >= 0xD800 && unit < 0xDC00 && i + 1 < cchString;
      const LONG advance = high ? run_width(font, lpszString + i, 2) : (unit >= 0xDC00 && unit < 0xE000 && i > 0 &&
                                                                       lpszString[i - 1] >= 0xD800 &&
                                                                       lpszString[i - 1] < 0xDC00)
                                                                          ? 0
                                                                          : char_advance(font, unit);
      width += advance;
      const LONG logical = static_cast<LONG>(std::lround(logical_x(dc, width)));
      if (lpnFit && nMaxExtent >= 0 && logical <= nMaxExtent && fit == i) fit = i + 1;
      if (lpnDx) lpnDx[i] = logical;
    }
    if (lpnFit) *lpnFit = nMaxExtent >= 0 ? fit : cchString;
    lpSize->cx = static_cast<LONG>(std::lround(logical_x(dc, width)));
    lpSize->cy = static_cast<LONG>(std::lround(logical_y(dc, font.metrics.tmHeight)));
    return TRUE;
  });
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  return GetTextExtentExPointW(hdc, lpString, c, -1, nullptr, nullptr, psizl);
}

BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpsz) {
  return GetTextExtentPoint32W(hdc, lpString, c, lpsz);
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string w = widen(lpString, c);
  return GetTextExtentPoint32W(hdc, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()), psizl);
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string w = widen(lpString, c);
  return TextOutW(hdc, x, y, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()));
}

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString, UINT c,
                        const INT* lpDx) {
  const std::u16string w = widen(lpString, static_cast<int>(c));
  // Spacing is given per byte; a double-byte character takes the first.
  return ExtTextOutW(hdc, x, y, options, lprect, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<UINT>(w.size()),
                     w.size() == c ? lpDx : nullptr);
}

UINT WINAPI GetTextAlign(HDC hdc) {
  return with_dc(hdc, static_cast<UINT>(GDI_ERROR), [](DeviceContext& dc) { return dc.drawing.text_align; });
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
  if (!lppt) return FALSE;
  return with_dc(hdc, FALSE, [&](DeviceContext& dc) {
    *lppt = dc.drawing.position;
    return TRUE;
  });
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint) {
  if (!lppoint) return FALSE;
  return with_dc(hdc, FALSE, [&](DeviceContext& dc) {
    *lppoint = dc.drawing.viewport_org;
    return TRUE;
  });
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  if (!lprect) return ERROR;
  return with_dc(hdc, static_cast<int>(ERROR), [&](DeviceContext& dc) {
    // The box of what may be drawn, in logical units.
    RECTL box = device_extent(dc);
    std::vector<RECTL> area{box};
    if (dc.drawing.clipped) area = region_combine(area, dc.drawing.clip, RGN_AND);
    box = region_bounds(area);
    const Matrix m = device_matrix(dc);
    const double det = m.m11 * m.m22 - m.m12 * m.m21;
    auto back = [&](double x, double y) {
      x -= m.dx;
      y -= m.dy;
      return std::pair{(x * m.m22 - y * m.m21) / det, (y * m.m11 - x * m.m12) / det};
    };
    auto [l, t] = back(box.left, box.top);
    auto [r, b] = back(box.right, box.bottom);
    *lprect = RECT{static_cast<LONG>(std::lround(std::min(l, r))), static_cast<LONG>(std::lround(std::min(t, b))),
                   static_cast<LONG>(std::lround(std::max(l, r))), static_cast<LONG>(std::lround(std::max(t, b)))};
    return area.empty() ? NULLREGION : area.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
  });
}
