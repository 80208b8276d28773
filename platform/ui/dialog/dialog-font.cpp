// Dialog base units: from the dialog font, the average width of the 52
// letters "A".."Z" "a".."z" (rounded as Windows rounds it: (width / 26 + 1)
// / 2) and the font's cell height. Dialog units are then x * base_x / 4 and
// y * base_y / 8 pixels. The measuring is one small function so that it
// follows the gdi area's text metrics of the same font.
#include <cairo.h>

#include <cmath>
#include <string>

#include "core/utf.h"
#include "ui/dialog/dialog-internal.h"
#include "win/gdi.h"

namespace kemaro::platform::ui {

namespace {

// The letters of the average, and the pinned face of the dialog fonts
// (every face, "MS Shell Dlg" included, is drawn in DejaVu Sans).
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kFace[] = "DejaVu Sans";

BaseUnits measure(const LOGFONTW& font) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, kFace, font.lfItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // A negative height is the em size in pixels; a positive one the cell
  // height (ascent + descent), as LOGFONT means them.
  cairo_set_font_size(cr, 1.0);
  cairo_font_extents_t unit;
  cairo_font_extents(cr, &unit);
  const double cell_per_em = unit.ascent + unit.descent > 0 ? unit.ascent + unit.descent : 1.0;
  double em = 0;
  if (font.lfHeight < 0) {
    em = -static_cast<double>(font.lfHeight);
  } else if (font.lfHeight > 0) {
    em = font.lfHeight / cell_per_em;
  } else {
    em = 12.0;
  }
  cairo_set_font_size(cr, em);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  cairo_text_extents_t text;
  cairo_text_extents(cr, kLetters, &text);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  const int width = static_cast<int>(std::lround(text.x_advance));
  BaseUnits units;
  units.x = (width / 26 + 1) / 2;
  units.y = static_cast<int>(std::lround(extents.ascent + extents.descent));
  if (units.x <= 0) units.x = 1;
  if (units.y <= 0) units.y = 1;
  return units;
}

}  // namespace

BaseUnits font_base_units(HFONT font) {
  LOGFONTW logfont{};
  if (!font || GetObjectW(font, sizeof logfont, &logfont) != sizeof logfont) {
    HGDIOBJ system = GetStockObject(SYSTEM_FONT);
    if (!system || GetObjectW(system, sizeof logfont, &logfont) != sizeof logfont) {
      logfont = LOGFONTW{};
      logfont.lfHeight = 16;
      logfont.lfWeight = 700;
    }
  }
  return measure(logfont);
}

BaseUnits system_base_units() {
  static const BaseUnits units = font_base_units(nullptr);
  return units;
}

}  // namespace kemaro::platform::ui

LONG WINAPI GetDialogBaseUnits(void) {
  const auto units = kemaro::platform::ui::system_base_units();
  return static_cast<LONG>(MAKELONG(units.x, units.y));
}
