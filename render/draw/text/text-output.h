// DrvTextOut's text: each glyph run is printed with a device font of the
// printer, as a TrueType font downloaded in outline form, or as a
// downloaded bitmap font, its glyphs sent once per page (download-cache.h)
// and the run written with the encoder's cached character state.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include "text/soft-font.h"

struct Pdev;

// Kinds of a run.
inline constexpr int kRunDeviceFont = 0, kRunOutline = 1, kRunBitmap = 2;

// Setting ids text output reads.
inline constexpr WORD kSettingTrueTypeOption = 17;     // dmTTOption
inline constexpr WORD kSettingTrueTypeAsBitmap = 1335;  // download TrueType as bitmaps
inline constexpr WORD kSettingXResolution = 20, kSettingYResolution = 21;

// The whole DrvTextOut after its argument checks: clip, opaque rectangle,
// the runs, the extra rectangles. TRUE or FALSE.
BOOL DrawTextRuns(Pdev* pdev, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                  BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix);
// One run of `count` glyphs whose Unicode text is `unicode` (count
// characters). 1, or 0.
int TextOutRun(Pdev* pdev, BRUSHOBJ* foreground, ULONG count, GLYPHPOS* glyphs, FONTOBJ* font, STROBJ* text,
               const WCHAR* unicode, MIX mix, int pass);

// The engine's font transform takes font units with y up; the printer's
// glyph space has y down. The transform as the decomposition takes it.
bool FontTransformYDown(FONTOBJ* font, FLOAT* m11, FLOAT* m12, FLOAT* m21, FLOAT* m22);
// Transform, char size, name and simulations of a run; may turn kind 1
// into kind 2. 0, or -1 (the font's metrics or transform cannot be read).
int SelectTrueTypeFontForRun(Pdev* pdev, FONTOBJ* font, int* kind, TextRunFont* run, TrueTypeTableIndex* index);

// The spacing arrays of a run from its glyph positions (or the fixed pitch
// of the string): which arrays are sent, and their int16 steps, the last 0.
struct RunSpacing {
  bool x = false, y = false;
  std::vector<SHORT> xSteps, ySteps;
};
RunSpacing ComputeRunSpacing(const GLYPHPOS* glyphs, ULONG count, ULONG charInc, FLONG accel);
