// Drawing with GDI: pens, pattern and hatch brushes, clip regions, the
// coordinate spaces (map modes, world transforms), lines, curves, shapes,
// paths, bit block transfers of DIBs, and text. On a printer DC every call
// becomes the DDI calls GDI makes of the printer's rendering library
// (docs/ddi.md); the display, window and memory DCs rasterise them onto
// their surface (docs/ddi.md, "Drawing in windows and memory DCs").
#pragma once

#include "win/gdi-fonts.h"
#include "win/types.h"

// ---- pens -----------------------------------------------------------------------
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// A pen style packs four fields, each with its own mask. PS_GEOMETRIC | PS_JOIN_MITER |
// PS_ENDCAP_FLAT | PS_DASH is 0x12201, and this mask takes out the final 1. PS_SOLID, PS_COSMETIC
// and the ROUND values are zero, so they can be recognised just by masking and comparing, not by
// testing a bit.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14

typedef struct tagLOGPEN {
  UINT lopnStyle;
  // The width is in x; y is unused, but it keeps the structure at 16 bytes.
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagEXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  // Pointer-sized because, depending on elpBrushStyle, it holds a hatch index, a bitmap handle or
  // a pointer to a DIB.
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  // First element of a variable-length tail of elpNumEntries values. It starts at offset 28, so
  // four entries need 28 + 16 = 44 bytes, more than sizeof reports.
  DWORD elpStyleEntry[1];
} EXTLOGPEN, *PEXTLOGPEN;

// ---- brushes ----------------------------------------------------------------------
#define BS_HATCHED 2
// Brush styles are numbered apart from the button styles that share the BS_ prefix: 3 is
// BS_PATTERN here and BS_AUTOCHECKBOX for a button.
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// ---- regions ------------------------------------------------------------------------
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define ERROR 0
// An empty region is a successful result and nonzero; failure is ERROR, zero.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// ---- modes --------------------------------------------------------------------------
#define R2_BLACK 1
// Each value minus one is a truth table whose bit number is 2 * pen + destination. R2_XORPEN is 7,
// giving 6 = 0110, set where the two differ; R2_COPYPEN is 13, giving 12 = 1100, which follows the
// pen alone.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define TRANSPARENT 1
#define OPAQUE 2

#define ALTERNATE 1
#define WINDING 2

#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// This mode and the next take their scale from the window and viewport extents; under the earlier
// modes SetWindowExtEx and SetViewportExtEx have no effect.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

#define GM_COMPATIBLE 1
#define GM_ADVANCED 2

#define MWT_IDENTITY 1
// Points are row vectors, so the left factor applies first: LEFTMULTIPLY puts the new transform
// before the current one, RIGHTMULTIPLY after it.
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// TA_CENTER (6) contains the bit of TA_RIGHT (2), and TA_BASELINE (24) contains that of TA_BOTTOM
// (8). Mask with 6 or 24 and compare; testing TA_RIGHT's bit alone also matches centred text.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
// Makes lpDx hold an x and y advance for each character, so three characters need six integers.
#define ETO_PDY 0x2000

// x' = x * eM11 + y * eM21 + eDx and y' = x * eM12 + y * eM22 + eDy. With eM11 = 2, eM21 = 0 and
// eDx = 10, x = 3 becomes 16.
typedef struct tagXFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *PXFORM, *LPXFORM;

#ifdef __cplusplus
static_assert(sizeof(LOGPEN) == 16);
// 32 bytes assume a 64-bit build: four 4-byte fields, the 8-byte elpHatch, then the count and one
// entry.
static_assert(sizeof(EXTLOGPEN) == 32);
static_assert(sizeof(XFORM) == 24);
#endif

// ---- objects ---------------------------------------------------------------------------
WINBASEAPI HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
WINBASEAPI HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);
WINBASEAPI HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                                    const DWORD* pstyle);
WINBASEAPI HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
WINBASEAPI HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
WINBASEAPI HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID* lpPackedDIB, UINT iUsage);
WINBASEAPI HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
WINBASEAPI HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
WINBASEAPI HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect);
// hrgnDst must already be a valid region, since its content is replaced and no handle is created.
// RGN_COPY ignores hrgnSrc2.
WINBASEAPI int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
WINBASEAPI int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
WINBASEAPI HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);

// ---- the DC's state ----------------------------------------------------------------------
WINBASEAPI int WINAPI SaveDC(HDC hdc);
// A positive value names a level that SaveDC returned, a negative one counts back from the
// present, -1 being the latest. States saved after the restored one are discarded.
WINBASEAPI BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
WINBASEAPI int WINAPI SetROP2(HDC hdc, int rop2);
WINBASEAPI int WINAPI GetROP2(HDC hdc);
WINBASEAPI int WINAPI SetBkMode(HDC hdc, int mode);
WINBASEAPI int WINAPI GetBkMode(HDC hdc);
WINBASEAPI int WINAPI SetPolyFillMode(HDC hdc, int mode);
WINBASEAPI UINT WINAPI SetTextAlign(HDC hdc, UINT align);
WINBASEAPI int WINAPI SetArcDirection(HDC hdc, int dir);
WINBASEAPI int WINAPI SetMapMode(HDC hdc, int iMode);
WINBASEAPI int WINAPI GetMapMode(HDC hdc);
WINBASEAPI BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
WINBASEAPI BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
WINBASEAPI BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
WINBASEAPI BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
WINBASEAPI int WINAPI SetGraphicsMode(HDC hdc, int iMode);
// Needs GM_ADVANCED set through SetGraphicsMode first; in GM_COMPATIBLE the call fails.
WINBASEAPI BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf);
WINBASEAPI BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
WINBASEAPI BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf);
WINBASEAPI BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
// A null region removes the clip region. Otherwise a copy is selected, so the caller still owns
// hrgn and must delete it.
WINBASEAPI int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
WINBASEAPI int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
WINBASEAPI int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);

// ---- lines, curves and shapes ---------------------------------------------------------------
WINBASEAPI BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
// Draws from the current position up to, but not including, the end point, and then moves the
// position there.
WINBASEAPI BOOL WINAPI LineTo(HDC hdc, int x, int y);
WINBASEAPI BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
WINBASEAPI BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
// Takes a start point plus three per curve, so two curves need 7 points. PolyBezierTo starts at
// the current position and needs 6.
WINBASEAPI BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
WINBASEAPI BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
WINBASEAPI BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
WINBASEAPI BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
WINBASEAPI BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
WINBASEAPI BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
WINBASEAPI BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
WINBASEAPI BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
WINBASEAPI BOOL WINAPI Pie(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
WINBASEAPI BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
WINBASEAPI BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);

// ---- paths ---------------------------------------------------------------------------------
WINBASEAPI BOOL WINAPI BeginPath(HDC hdc);
WINBASEAPI BOOL WINAPI EndPath(HDC hdc);
WINBASEAPI BOOL WINAPI AbortPath(HDC hdc);
WINBASEAPI BOOL WINAPI CloseFigure(HDC hdc);
WINBASEAPI BOOL WINAPI StrokePath(HDC hdc);
WINBASEAPI BOOL WINAPI FillPath(HDC hdc);
// Not the same as StrokePath followed by FillPath: each of those consumes the path, so the second
// would find none. The path must first be closed off with EndPath.
WINBASEAPI BOOL WINAPI StrokeAndFillPath(HDC hdc);

// ---- bit block transfers of DIBs --------------------------------------------------------------
WINBASEAPI int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                                    int ySrc, int SrcWidth, int SrcHeight, const VOID* lpBits,
                                    const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop);
WINBASEAPI int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                        UINT StartScan, UINT cLines, const VOID* lpvBits, const BITMAPINFO* lpbmi,
                                        UINT ColorUse);

// ---- text ---------------------------------------------------------------------------------------
WINBASEAPI BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                   UINT c, const INT* lpDx);
// c counts UTF-16 units, not bytes. If TA_UPDATECP is set, x and y are ignored and the current
// position is used.
WINBASEAPI BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);

// These macros replace the bare names everywhere after the include, including class members called
// TextOut.
#define CreateFontIndirect CreateFontIndirectW
#define ExtTextOut ExtTextOutW
#define TextOut TextOutW
