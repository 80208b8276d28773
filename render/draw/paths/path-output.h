// Paths, pens, brushes and clips as PCL XL: GDI paths become NewPath,
// SetCursor, line and Bézier lists and CloseSubPath (or one Rectangle or
// Ellipse operator where that draws the same), clip objects become
// SetClipRectangle or a clip path, and BRUSHOBJs the pen or brush source.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include "bitmap/image-header.h"
#include "drawing-state.h"

// ---- Paint sources -------------------------------------------------------------------

inline constexpr int kSelectPen = 1, kSelectBrush = 2, kSelectBoth = 3;

// A solid colour (3 bytes, blue, green, red) as pen, brush or both. 1, or 0.
int SelectSolidColour(Pdev* pdev, const BYTE colour[3], int selector, int objectKind);
// The pen or brush from a BRUSHOBJ (solid, hatch, monochrome or colour
// pattern) and a ROP pair (background << 8 | foreground), or only the ROP
// without a brush. 1, or 0 when the brush cannot be read or a write failed.
// Selectors 255 and 254 are the pen and the brush of a screened stamp's
// second pass.
int SelectPaintSource(Pdev* pdev, int selector, const POINTL* origin, BRUSHOBJ* brush, const WORD* rop);
// While a screened stamp is drawn a solid colour becomes the 8 x 8 screen:
// the first pass darkens a quarter of the pixels (ROP3 0xA0, black on
// white), the second paints that quarter in `colour` (ROP3 0xFA, the colour
// on black), leaving the others as they were. 1, or 0.
int SelectScreenPattern(Pdev* pdev, int selector, const BYTE colour[3], bool secondPass);
// A one-bit pattern with its two colours; background kind 1 opaque, 2
// transparent. 1, or 0.
int SelectPatternBrush(Pdev* pdev, int selector, int backgroundKind, const BYTE foreground[3],
                       const BYTE background[3], const POINTL* origin, LONG width, LONG height, const BYTE* rows,
                       bool hatch);

// ---- Lines ---------------------------------------------------------------------------

// Join, cap, miter limit, width and dash of a line. A geometric width is
// scaled by the world transform before it is made an integer.
int SelectLineAttributes(Pdev* pdev, const LINEATTRS* line, XFORMOBJ* transform);

// ---- Paths and clips ----------------------------------------------------------------

// Writes the path: 1, or 0 (a Bézier record whose count is not a multiple
// of 3 sets ERROR_INVALID_PARAMETER). `drawn` tells whether more than
// cursor moves was written.
int EmitPath(Pdev* pdev, PATHOBJ* path, const PathBlockRecord* block, uint32_t recordCount, bool* drawn);
// Puts the clip in force for an object with the given device bounds (or
// none): 1, or 0. `clipPath` (may be null) is a path the caller got for the
// clip; it is deleted here, once.
int EmitClip(Pdev* pdev, CLIPOBJ* clip, PATHOBJ* clipPath, const RECTL* bounds);

// Puts a queued image's saved clip in force (its rectangle, or its clip
// path block, which stays the caller's). 1, or 0.
int EmitStoredClip(Pdev* pdev, const StoredClip* stored);

// Strokes (mode 1), fills (2) or both (3) a path. TRUE or FALSE.
BOOL DrawPath(Pdev* pdev, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
              LINEATTRS* line, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG fillOptions, int mode);

// The fills of a blt without a source: ROP4 0x0000 (black), 0xFFFF (white)
// and the pattern group, drawn as one rectangle. The result of the write.
BOOL FillBltRectangle(Pdev* pdev, CLIPOBJ* clip, const RECTL* destination, BRUSHOBJ* brush, POINTL* brushOrigin,
                      ROP4 rop4, bool sameSize);
// Whether the ROP4 is one FillBltRectangle draws.
bool IsFillRop(ROP4 rop4);
