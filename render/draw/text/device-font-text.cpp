// Text in the printer's own fonts.
#include "text/device-font-text.h"

LONG DeviceFontIndexOfFace(Pdev*, ULONG) { return -1; }

bool IsDeviceFontObject(const FONTOBJ* font) { return font && (font->flFontType & FO_TYPE_DEVICE) != 0; }

int DeviceFontTextRun(Pdev*, LONG, FONTOBJ*, STROBJ*, ULONG, const GLYPHPOS*, const WCHAR*) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

BOOL DeviceFontTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
