// The device fonts of a printer DC: the fonts the driver offers (DEVINFO
// cFonts, described by DrvQueryFont) are enumerated beside the installed
// ones, a LOGFONT naming one selects it, and its metrics, widths and glyph
// set come from the driver.
#pragma once

#include <memory>

#include "gdi/printer-dc.h"
#include "win/gdi-fonts.h"

namespace kemaro::platform::gdi {

// The driver's device fonts (asked for once per PDEV). The DC's lock held.
const std::vector<DeviceFace>& device_faces(PrinterDc& dc);

// The device font a LOGFONT names (its face name equal, ignoring case, to
// a device font's face or family name, and its character set DEFAULT_CHARSET
// or the font's), or null. An empty face name picks none: the installed
// fonts answer then.
const DeviceFace* device_face_for(PrinterDc& dc, const LOGFONTW& logfont);

// A device font realized at the DC's size, with what the layout needs.
struct DeviceFontSize {
  ddi::FontPtr font;
  double em = 0;                 // device pixels
  double ascent = 0, descent = 0;  // device pixels
  TEXTMETRICW metrics{};         // in device pixels
};
// Null font when the size cannot be made.
DeviceFontSize realize_device_font(PrinterDc& dc, const DeviceFace& face, const LOGFONTW& logfont);

// The advances of glyph handles in device pixels, from the driver's
// DrvQueryAdvanceWidths (FIX 28.4). Empty when the driver refuses.
std::vector<double> device_advances(PrinterDc& dc, const DeviceFontSize& size, const std::vector<HGLYPH>& glyphs);

// The glyph handle of a character in the device font: its glyph set's
// handle, else the handle of the font's default character.
HGLYPH device_glyph(const DeviceFontSize& size, WCHAR c);

// GetTextMetricsW / GetTextExtentExPointW of a printer DC whose font is a
// device font, in logical units: false (nothing written) when the DC's font
// is no device font.
bool device_text_metrics(PrinterDc& dc, TEXTMETRICW* metrics);
bool device_text_extent(PrinterDc& dc, LPCWSTR text, int count, int max_extent, LPINT fit, LPINT dx, LPSIZE size);

// Calls `proc` for each device font the filter allows (face name, when
// not empty, and character set, unless DEFAULT_CHARSET), with
// DEVICE_FONTTYPE. The procedure's last answer; 1 when none was called.
int enum_device_fonts(PrinterDc& dc, const LOGFONTW* filter, FONTENUMPROCW proc, LPARAM context);

}  // namespace kemaro::platform::gdi
