// The fonts installed on the machine, as GDI enumerates them: each face
// found by fontconfig, read with FreeType for its metrics, under the legacy
// family and style names that GDI shows (name table ids 1 and 2).
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::platform::gdi {

struct FontFace {
  std::u16string family;    // GDI's family name
  std::u16string style;     // the style within that family ("Regular", "Bold Italic")
  std::u16string fullName;  // the face's full name
  BYTE charSet = 0;         // the first character set the face covers
  LONG weight = 400;        // 100 .. 900
  bool italic = false;
  bool fixedPitch = false;
  bool trueType = false;    // a scalable TrueType or OpenType outline font
  bool postScriptOutlines = false;  // OpenType with CFF outlines
  // Design metrics in font units.
  UINT unitsPerEm = 2048;
  LONG ascent = 0;
  LONG descent = 0;
  LONG lineGap = 0;
  LONG averageWidth = 0;
  LONG maxWidth = 0;
  WCHAR firstChar = 0x20;
  WCHAR lastChar = 0xFF;
};

// The faces, sorted by family and then regular, italic, bold, bold italic
// and the other weights. Read again whenever fontconfig has taken in a
// change of the installed fonts (fonts may be installed while a process
// runs), else the last reading.
std::vector<FontFace> installed_fonts();

}  // namespace kemaro::platform::gdi
