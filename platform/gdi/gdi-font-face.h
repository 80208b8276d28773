// Fonts as the display and memory DCs use them: the installed font file
// fontconfig finds for a LOGFONTW, opened once with FreeType, at the pixel
// size the LOGFONTW asks for, with GDI's text metrics and integer advances.
// The functions run under the area's lock (the faces are shared).
#pragma once

#include <optional>
#include <string>

#include "win/gdi-fonts.h"
#include "win/types.h"

typedef struct FT_FaceRec_* FT_Face;

namespace kemaro::platform::gdi {

struct FontFile {
  std::string path;
  int index = 0;
};

// The installed font fontconfig finds for a LOGFONTW: its face name, else
// the generic family its pitch and family ask for; its weight and slant.
// The faces the dialogs and the system fonts are named by ("MS Shell Dlg",
// "MS Shell Dlg 2", "MS Sans Serif", "Tahoma", "System", no name) are
// pinned to DejaVu Sans, so that text measures the same on every machine.
std::optional<FontFile> match_font(const LOGFONTW& logfont);

// A font at one size, ready to measure and draw.
struct SizedFont {
  FT_Face face = nullptr;
  LONG em = 16;            // pixels per em
  bool embolden = false;   // bold asked for, the file is not
  bool oblique = false;    // italic asked for, the file is not
  bool underline = false;
  bool strike_out = false;
  LONG escapement = 0;     // tenths of a degree, counter-clockwise
  TEXTMETRICW metrics{};
  LONG underline_position = 1;   // pixels below the baseline
  LONG underline_thickness = 1;
  LONG strike_position = 4;      // pixels above the baseline
};

// The font of `logfont` where one logical unit is `scale` device pixels on a
// device of `dpi` pixels per inch; false when no font file is found.
bool size_font(const LOGFONTW& logfont, double scale, LONG dpi, SizedFont& out);

// The advance of a character in whole pixels, and the glyph index.
LONG char_advance(const SizedFont& font, char32_t c);
unsigned glyph_index(const SizedFont& font, char32_t c);

// The face name a LOGFONTW shows (its own, or the pinned default's).
std::u16string face_name_of(const LOGFONTW& logfont);

}  // namespace kemaro::platform::gdi
