// The metrics of the layer's plain classic look (GetSystemMetrics,
// SystemParametersInfo) and DrawFocusRect. The frame sizes are the ones the
// window system draws its frames with; the fonts name the faces that stand
// for the pinned default face.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "gdi/gdi-device-caps.h"
#include "gdi/gdi-raster.h"
#include "gdi/printer-dc-draw.h"
#include "win/errors.h"
#include "win/gdi.h"
#include "win/text.h"

using namespace kemaro::platform::gdi;

namespace {

// Queries about sizes and fonts are answered from fixed values and from display_caps, and three
// calls draw simple rectangles. The A form of SystemParametersInfo takes its data from
// nonclient_metrics or the W form and converts the font names, so both report the same look.
// DrawFocusRect holds the GDI lock and changes pixels itself, while FrameRect and InvertRect go
// through FillRect and PatBlt.
struct MetricRow {
  int index;
  int value;
};

// The classic look at 96 pixels per inch (SM_CXSCREEN and the work area
// come from the display).
constexpr MetricRow kMetrics[] = {
    {SM_CXVSCROLL, 17},     {SM_CYHSCROLL, 17},     {SM_CYCAPTION, 19},    {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},       {SM_CXDLGFRAME, 3},     {SM_CYDLGFRAME, 3},    {SM_CYVTHUMB, 17},
    {SM_CXHTHUMB, 17},      {SM_CXICON, 32},        {SM_CYICON, 32},       {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},      {SM_CYMENU, 19},        {SM_CYVSCROLL, 17},    {SM_CXHSCROLL, 17},
    {SM_CXMIN, 112},        {SM_CYMIN, 27},         {SM_CXSIZE, 18},       {SM_CYSIZE, 18},
    {SM_CXFRAME, 4},        {SM_CYFRAME, 4},        {SM_CXMINTRACK, 112},  {SM_CYMINTRACK, 27},
    {SM_CXDOUBLECLK, 4},    {SM_CYDOUBLECLK, 4},    {SM_CXICONSPACING, 75}, {SM_CYICONSPACING, 75},
    {SM_CXEDGE, 2},         {SM_CYEDGE, 2},         {SM_CXSMICON, 16},     {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 15},   {SM_CXMENUCHECK, 13},   {SM_CYMENUCHECK, 13},  {SM_CXFOCUSBORDER, 1},
    {SM_CYFOCUSBORDER, 1},  {SM_CMONITORS, 1},
};

// A negative height asks for the character height without internal leading. The -11 used by the
// callers is about 8 points at 96 pixels per inch, as 8 * 96 / 72 = 10.67.
LOGFONTW ui_font(LONG height, LONG weight) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  constexpr std::u16string_view face = u"Tahoma";
  // The view leaves out the terminator; the zeroed structure supplies it.
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return lf;
}

// The caption and menu heights of 18 are one less than SM_CYCAPTION and SM_CYMENU in kMetrics, so
// a change to one belongs in the other as well.
NONCLIENTMETRICSW nonclient_metrics() {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  m.iBorderWidth = 1;
  m.iScrollWidth = 17;
  m.iScrollHeight = 17;
  m.iCaptionWidth = 18;
  m.iCaptionHeight = 18;
  m.lfCaptionFont = ui_font(-11, FW_BOLD);
  m.iSmCaptionWidth = 12;
  m.iSmCaptionHeight = 15;
  m.lfSmCaptionFont = ui_font(-11, FW_BOLD);
  m.iMenuWidth = 18;
  m.iMenuHeight = 18;
  m.lfMenuFont = ui_font(-11, FW_NORMAL);
  m.lfStatusFont = ui_font(-11, FW_NORMAL);
  m.lfMessageFont = ui_font(-11, FW_NORMAL);
  m.iPaddedBorderWidth = 0;
  return m;
}

void narrow_font(const LOGFONTW& w, LOGFONTA& a) {
  // The two structures have the same layout up to the face name, so everything before it is copied
  // as bytes.
  std::memcpy(&a, &w, offsetof(LOGFONTA, lfFaceName));
  std::memset(a.lfFaceName, 0, sizeof a.lfFaceName);
  // The name is cleared first and the last byte is held back from the conversion, so it ends in a
  // zero even when it does not fit.
  WideCharToMultiByte(CP_ACP, 0, w.lfFaceName, -1, a.lfFaceName, LF_FACESIZE - 1, nullptr, nullptr);
}

}  // namespace

int WINAPI GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return display_caps(HORZRES);
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return display_caps(VERTRES);
    // The height without a caption, whose 19 matches SM_CYCAPTION: a 1080-line screen gives 1061.
    case SM_CYFULLSCREEN: return display_caps(VERTRES) - 19;
    default: break;
  }
  for (const MetricRow& row : kMetrics)
    if (row.index == nIndex) return row.value;
  // An index found nowhere gives 0, and no error is set.
  return 0;
}

BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT) {
  // The actions handled here all write through pvParam, so null is refused before the action is
  // looked at.
  if (!pvParam) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (uiAction) {
    case SPI_GETNONCLIENTMETRICS: {
      // The caller says which structure it has: XP's (without the padded
      // border) or Vista's; only that many bytes are written.
      auto* out = static_cast<NONCLIENTMETRICSW*>(pvParam);
      const UINT size = out->cbSize;
      if ((size != sizeof(NONCLIENTMETRICSW) && size != NONCLIENTMETRICSW_XP_SIZE) || (uiParam != 0 && uiParam != size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      NONCLIENTMETRICSW m = nonclient_metrics();
      // The caller's size is put back into the copy, so the memcpy leaves cbSize as it was. With
      // the shorter size the copy stops before the padded border, the last field.
      m.cbSize = size;
      std::memcpy(out, &m, size);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT: {
      if (uiParam != 0 && uiParam != sizeof(LOGFONTW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      *static_cast<LOGFONTW*>(pvParam) = ui_font(-11, FW_NORMAL);
      return TRUE;
    }
    case SPI_GETWORKAREA:
      *static_cast<RECT*>(pvParam) = RECT{0, 0, display_caps(HORZRES), display_caps(VERTRES)};
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
  if (!pvParam) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (uiAction) {
    case SPI_GETNONCLIENTMETRICS: {
      auto* out = static_cast<NONCLIENTMETRICSA*>(pvParam);
      const UINT size = out->cbSize;
      if ((size != sizeof(NONCLIENTMETRICSA) && size != NONCLIENTMETRICSA_XP_SIZE) || (uiParam != 0 && uiParam != size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      const NONCLIENTMETRICSW w = nonclient_metrics();
      NONCLIENTMETRICSA a{};
      a.cbSize = size;
      a.iBorderWidth = w.iBorderWidth;
      a.iScrollWidth = w.iScrollWidth;
      a.iScrollHeight = w.iScrollHeight;
      a.iCaptionWidth = w.iCaptionWidth;
      a.iCaptionHeight = w.iCaptionHeight;
      narrow_font(w.lfCaptionFont, a.lfCaptionFont);
      a.iSmCaptionWidth = w.iSmCaptionWidth;
      a.iSmCaptionHeight = w.iSmCaptionHeight;
      narrow_font(w.lfSmCaptionFont, a.lfSmCaptionFont);
      a.iMenuWidth = w.iMenuWidth;
      a.iMenuHeight = w.iMenuHeight;
      narrow_font(w.lfMenuFont, a.lfMenuFont);
      narrow_font(w.lfStatusFont, a.lfStatusFont);
      narrow_font(w.lfMessageFont, a.lfMessageFont);
      a.iPaddedBorderWidth = w.iPaddedBorderWidth;
      std::memcpy(out, &a, size);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT: {
      LOGFONTW w;
      // The size is passed as 0 because the W form accepts just 0 or the size of a LOGFONTW, which
      // differs from the caller's LOGFONTA.
      if (!SystemParametersInfoW(uiAction, 0, &w, fWinIni)) return FALSE;
      narrow_font(w, *static_cast<LOGFONTA*>(pvParam));
      return TRUE;
    }
    // The other actions carry no text, so the W form can serve them directly.
    default: return SystemParametersInfoW(uiAction, uiParam, pvParam, fWinIni);
  }
}

BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc) {
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hDC);
  if (!dc) return FALSE;
  RasterView view;
  if (!raster_view(*dc, view)) return FALSE;
  // Every other pixel of the outline inverted, so a second call takes it
  // away again.
  const RECTL d = device_rect(*dc, lprc->left, lprc->top, lprc->right, lprc->bottom);
  if (d.right <= d.left || d.bottom <= d.top) return TRUE;
  Bitmap& s = *view.surface;
  // At 32 bits the top byte is left out, so inverting changes the colour bits alone.
  const uint32_t mask = s.format.bpp >= 32 ? 0x00FFFFFFu : ((1u << s.format.bpp) - 1);
  auto invert = [&](LONG x, LONG y) {
    // The 1 is subtracted because this maps a pixel, not an edge: with origin 0 and a mirror_width
    // of 100, pixel 0 lands on 99.
    const LONG px = view.mirrored ? view.origin.x + view.mirror_width - 1 - x : view.origin.x + x;
    const LONG sy = view.origin.y + y;
    if (view.visible(px, sy)) s.set_native(px, sy, s.native(px, sy) ^ mask);
  };
  // Only the dots the view can show are walked (a rectangle may be far
  // larger than its window), each run starting on a dot of the pattern.
  const RECT shown = view.bounds();
  // The visible bounds go back to device pixels, where mirroring makes the right edge the left
  // one. The sums are 64-bit so that extreme coordinates do not overflow.
  const int64_t shown_left = view.mirrored ? int64_t{view.origin.x} + view.mirror_width - shown.right
                                           : int64_t{shown.left} - view.origin.x;
  const int64_t shown_right = shown_left + (shown.right - shown.left);
  const int64_t shown_top = int64_t{shown.top} - view.origin.y, shown_bottom = int64_t{shown.bottom} - view.origin.y;
  // Gives the first dot at or after from that keeps the step of 2 from start: with start 10, both
  // 15 and 16 give 16. Scrolling or partial repaints therefore do not shift the dots.
  auto first_dot = [](int64_t start, int64_t from) { return from <= start ? start : start + (from - start + 1) / 2 * 2; };
  const int64_t x_end = std::min<int64_t>(d.right, shown_right);
  for (int64_t x = first_dot(d.left, shown_left); x < x_end; x += 2) {
    invert(static_cast<LONG>(x), d.top);
    // A rectangle one pixel high has the same top and bottom row; inverting it twice would erase
    // the dots.
    if (d.bottom - 1 > d.top) invert(static_cast<LONG>(x), d.bottom - 1);
  }
  const int64_t y_end = std::min<int64_t>(int64_t{d.bottom} - 1, shown_bottom);
  // The sides begin two below the top and stop before the bottom row, because the horizontal runs
  // have already inverted the corners.
  for (int64_t y = first_dot(int64_t{d.top} + 2, shown_top); y < y_end; y += 2) {
    invert(d.left, static_cast<LONG>(y));
    if (d.right - 1 > d.left) invert(d.right - 1, static_cast<LONG>(y));
  }
  return TRUE;
}

int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A one-pixel border inside the rectangle, in the brush.
  if (lprc->right <= lprc->left || lprc->bottom <= lprc->top) return 1;
  // For a rectangle from (0, 0) to (10, 5) the strips are row 0, row 4, column 0 and column 9,
  // since right and bottom are exclusive.
  const RECT sides[] = {{lprc->left, lprc->top, lprc->right, lprc->top + 1},
                        {lprc->left, lprc->bottom - 1, lprc->right, lprc->bottom},
                        {lprc->left, lprc->top, lprc->left + 1, lprc->bottom},
                        {lprc->right - 1, lprc->top, lprc->right, lprc->bottom}};
  // The first strip that fails ends the call, and strips painted before it stay.
  for (const RECT& side : sides)
    if (!FillRect(hDC, &side, hbr)) return 0;
  return 1;
}

BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc) {
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // DSTINVERT uses no brush, and a second call with the same rectangle restores the pixels.
  return PatBlt(hDC, lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top, DSTINVERT);
}
