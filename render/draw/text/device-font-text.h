// Text in the printer's own fonts (device fonts): the run is printed by the
// font's PCL XL name and symbol set, with the characters' Unicode codes; no
// font or glyph is downloaded.
#pragma once

#include <windows.h>
#include <win/ddi.h>

struct Pdev;

// The index in the full device-font table of the device font an exposed
// font stands for (iFace is the 1-based exposed index GDI hands back in a
// FONTOBJ): the exposed font's font id looked up in the full table. -1 when
// iFace is out of range or no device font has that id.
LONG DeviceFontIndexOfFace(Pdev* pdev, ULONG face);

struct DeviceFontDescriptor;

// The character codes of a run fixed up for the device font's character set
// (SHIFTJIS: U+00A0 -> U+0020, U+00A5 -> U+005C; SYMBOL: U+F000..U+F0FF ->
// 0x00..0xFF), in place.
void FixDeviceFontCodes(const DeviceFontDescriptor* device, WORD* codes, size_t count);

// Whether the FONTOBJ is one of this PDEV's device fonts (FO_TYPE_DEVICE).
bool IsDeviceFontObject(const FONTOBJ* font);

// One run of glyphs in device font `deviceFont` (an index of the full
// device-font table). `text` holds the run's `count` Unicode characters,
// `glyphs` their positions. The codes are fixed up for the font's
// character set (SHIFTJIS: U+00A0 -> U+0020, U+00A5 -> U+005C; SYMBOL:
// U+F000..U+F0FF -> 0x00..0xFF); then, through the encoder's cached
// setters: bold value, shear, scale, sub mode, writing mode, SetFont (PCL XL
// name, char size from the font transform, symbol set), SetCursor at the
// first glyph, char angle, and Text with the codes and the spacing arrays
// (XSpacingData / YSpacingData from the glyph positions or the STROBJ's
// fixed pitch). The caller has put clip, ROP and text colour in force.
// `font` (a device FONTOBJ) gives the transform and simulations
// (FO_SIM_BOLD, FO_SIM_ITALIC).
// 1, or 0 when the run cannot be printed (ERROR_INVALID_PARAMETER for a bad
// index or missing arguments; a failed write).
int DeviceFontTextRun(Pdev* pdev, LONG deviceFont, FONTOBJ* font, STROBJ* str, ULONG count, const GLYPHPOS* glyphs,
                      const WCHAR* text);

// DrvTextOut for a device FONTOBJ, the whole call: the page started, the
// clip, the opaque rectangle, the text colour from the mix and the
// foreground brush, every run of the STROBJ (its GLYPHPOS array, or its
// batches) through DeviceFontTextRun, then the extra rectangles. TRUE or
// FALSE (ERROR_INVALID_PARAMETER for missing arguments, an invalid PDEV or a
// FONTOBJ that is not one of the PDEV's exposed device fonts).
BOOL DeviceFontTextOut(SURFOBJ* surface, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                       BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix);
