// Dialog base units: from the dialog font, the average width of the 52
// letters "A".."Z" "a".."z" (rounded as Windows rounds it: (width / 26 + 1)
// / 2) and the font's cell height. Dialog units are then x * base_x / 4 and
// y * base_y / 8 pixels. The measuring is one small function so that it
// follows the gdi area's text metrics of the same font.
#include "ui/dialog/dialog-internal.h"
#include "win/gdi.h"

namespace kemaro::platform::ui {

BaseUnits font_base_units(HFONT font) {
  // Measured on a memory DC with the font selected: GetTextMetricsW's cell
  // height, and the extent of the 52 letters.
  static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  BaseUnits units{8, 16};
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return units;
  HGDIOBJ use = font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT);
  HGDIOBJ old = SelectObject(dc, use);
  TEXTMETRICW metrics{};
  SIZE extent{};
  if (GetTextMetricsW(dc, &metrics) && GetTextExtentPoint32W(dc, kLetters, 52, &extent)) {
    units.x = (extent.cx / 26 + 1) / 2;
    units.y = metrics.tmHeight;
  }
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  if (units.x <= 0) units.x = 1;
  if (units.y <= 0) units.y = 1;
  return units;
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
