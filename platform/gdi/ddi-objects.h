// The engine's side of the driver interface, for the code of the layer that
// drives a graphics driver (the printer DC): devices (a driver's function
// table and PDEV), surfaces, palettes and builders of the objects GDI hands a
// driver. Each object is the public record the driver sees, first, followed
// by the engine's own state; the object functions of win/ddi.h
// (CLIPOBJ_bEnum, PATHOBJ_bEnum, ...) find that state behind the record.
// Objects made here belong to the caller (std::unique_ptr); only paths made
// by CLIPOBJ_ppoGetPath belong to the driver, which frees them with
// EngDeletePath.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/ddi.h"

// The library's own code and its tests use these; they leave libplatform.so
// as C++ names.
#pragma GCC visibility push(default)
namespace kemaro::platform::ddi {

// ---- devices ------------------------------------------------------------------
// A device: the DRVFN table a driver gave in DrvEnableDriver and, once
// DrvEnablePDEV returned, its PDEV. The HDEV is what the engine hands the
// driver (DrvEnablePDEV, DrvCompletePDEV, EngAssociateSurface) and what it
// uses to call the driver back (DrvCopyBits when EngBitBlt draws on a device
// surface, DrvRealizeBrush when a brush is realized).
HDEV create_device(const DRVFN* functions, ULONG count);
void set_device_pdev(HDEV hdev, DHPDEV dhpdev);
DHPDEV device_pdev(HDEV hdev);
// The driver's entry point of an INDEX_ number, or null when its table has none.
PFN device_function(HDEV hdev, ULONG index);
// The same, as the entry point's own type (PFN_DrvCopyBits, ...).
template <typename F>
F device_entry(HDEV hdev, ULONG index) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(device_function(hdev, index)));
}
// Forgets the device; its surfaces stay until EngDeleteSurface.
void delete_device(HDEV hdev);

// ---- surfaces -----------------------------------------------------------------
// The hooks EngAssociateSurface gave a surface (0 for none or an unknown
// handle) and the device it was associated with.
FLONG surface_hooks(HSURF hsurf);
HDEV surface_device(HSURF hsurf);

// ---- palettes and colour translation ------------------------------------------
// A palette by value. Indexed entries and the colours handed in and out
// (XLATEOBJ_cGetPalette, EngCreatePalette) are 0x00BBGGRR, red in the low
// byte, as a PALETTEENTRY lies in memory.
struct PaletteDesc {
  ULONG mode = PAL_BGR;          // PAL_INDEXED, PAL_BITFIELDS, PAL_RGB or PAL_BGR
  std::vector<ULONG> entries;    // PAL_INDEXED
  FLONG red = 0, green = 0, blue = 0;  // PAL_BITFIELDS masks
};
// The palette of an engine palette handle (EngCreatePalette); false for an
// unknown handle.
bool palette_of(HPALETTE hpal, PaletteDesc& out);
// The palette a DIB's pixels are read with: its colour table (1, 4, 8 bits),
// its masks (BI_BITFIELDS) or the standard layout of its bit count (16 bits
// 5-5-5, 24 and 32 bits blue in the low byte).
PaletteDesc palette_of_dib(const BITMAPINFO* info);
// The palette of a surface format with the engine's defaults (BMF_1BPP black
// and white, BMF_4BPP the VGA colours, BMF_8BPP the default 256 colours,
// BMF_16BPP 5-5-5, BMF_24BPP and BMF_32BPP PAL_BGR).
PaletteDesc palette_of_format(ULONG bitmap_format);

// Colours as 0x00RRGGBB through a palette: a pixel value to its colour, and a
// colour to the value of the nearest entry (indexed) or its encoding.
uint32_t palette_colour(const PaletteDesc& palette, ULONG value);
ULONG palette_value(const PaletteDesc& palette, uint32_t rgb);

struct XlateObject;
struct XlateDeleter {
  void operator()(XlateObject* x) const;
};
using XlatePtr = std::unique_ptr<XlateObject, XlateDeleter>;
XLATEOBJ* get(const XlatePtr& x);

// Translation from pixels of `source` to pixels of `dest`. Identical
// palettes give XO_TRIVIAL; an indexed source gives XO_TABLE with one
// destination value per source entry (nearest colour for an indexed
// destination).
XlatePtr make_xlate(const PaletteDesc& source, const PaletteDesc& dest, FLONG extra_flags = 0);

// ---- clipping -------------------------------------------------------------------
struct ClipObject;
struct ClipDeleter {
  void operator()(ClipObject* c) const;
};
using ClipPtr = std::unique_ptr<ClipObject, ClipDeleter>;
CLIPOBJ* get(const ClipPtr& c);

// DC_TRIVIAL: nothing is clipped; `bounds` is the surface (enumerated as one
// rectangle when asked).
ClipPtr make_trivial_clip(const RECTL& bounds);
// The union of `rects` (right and bottom edges exclusive; any overlap and
// order): DC_RECT when it is one rectangle, else DC_COMPLEX with its
// rectangles in bands from the top, each band left to right. An empty union
// is DC_RECT with empty bounds.
ClipPtr make_clip(const std::vector<RECTL>& rects);
// The disjoint rectangles of a clip in CD_RIGHTDOWN order.
std::vector<RECTL> clip_rects(const CLIPOBJ* pco);

// ---- paths ------------------------------------------------------------------------
// A figure: a start point followed by lines (each point the end of a line)
// and Bézier curves (three points each: two controls and the end), closed or
// open. Points are FIX 28.4 device coordinates.
struct PathSegment {
  bool bezier = false;
  std::vector<POINTFIX> points;
};
struct PathFigure {
  POINTFIX start{0, 0};
  std::vector<PathSegment> segments;
  bool closed = false;
  bool reset_style = false;  // PD_RESETSTYLE on the figure's first record
};

struct PathObject;
struct PathDeleter {
  void operator()(PathObject* p) const;
};
using PathPtr = std::unique_ptr<PathObject, PathDeleter>;
PATHOBJ* get(const PathPtr& p);

// A PATHOBJ of the figures. PATHOBJ_bEnum gives one record per run of
// segments of one kind (PD_BEZIERS for curves); a figure's first record has
// PD_BEGINSUBPATH and its start point, its last PD_ENDSUBPATH (and
// PD_CLOSEFIGURE when closed). `extra_flags` adds PO_ flags (PO_ELLIPSE for
// an ellipse); PO_BEZIERS and PO_ALL_INTEGERS are set from the points.
PathPtr make_path(std::vector<PathFigure> figures, FLONG extra_flags = 0);
// Helpers for the usual figures: a polygon (or polyline) through points, a
// rectangle through its four corners (device pixels, clockwise from the
// top-left), an ellipse of four Bézier curves inside a FIX box, starting at
// its right end and running counter-clockwise on the screen.
PathFigure polygon_figure(const std::vector<POINTFIX>& points, bool closed);
PathFigure rectangle_figure(const RECTL& rect);
PathFigure ellipse_figure(const RECTFX& box);

// ---- brushes ------------------------------------------------------------------------
struct BrushObject;
struct BrushDeleter {
  void operator()(BrushObject* b) const;
};
using BrushPtr = std::unique_ptr<BrushObject, BrushDeleter>;
BRUSHOBJ* get(const BrushPtr& b);

// A solid brush: `device_colour` is iSolidColor (a value of the target's
// palette), `colour` what BRUSHOBJ_ulGetBrushColor answers.
BrushPtr make_solid_brush(ULONG device_colour, COLORREF colour, FLONG colour_type = 0);
// A pattern or hatch brush (iSolidColor 0xFFFFFFFF). The first
// BRUSHOBJ_pvGetRbrush calls the device's DrvRealizeBrush with the target,
// pattern and mask surfaces, the translation and `hatch` (HS_ value, or
// HS_DDI_MAX and above for a pattern); the realization the driver allocates
// with BRUSHOBJ_pvAllocRbrush lives as long as the brush. Without a
// DrvRealizeBrush in the device's table the engine keeps the pattern for its
// own drawing and pvGetRbrush gives null. The surfaces and the translation
// must outlive the brush.
BrushPtr make_pattern_brush(HDEV hdev, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                            ULONG hatch, COLORREF colour = 0xFFFFFFFF);

// ---- transforms ------------------------------------------------------------------------
struct XformObject;
struct XformDeleter {
  void operator()(XformObject* x) const;
};
using XformPtr = std::unique_ptr<XformObject, XformDeleter>;
XFORMOBJ* get(const XformPtr& x);

// A transform acting on row vectors: x' = x * eM11 + y * eM21 + eDx,
// y' = x * eM12 + y * eM22 + eDy.
XformPtr make_xform(const XFORML& matrix);

// ---- fonts ------------------------------------------------------------------------------
struct FontObject;
struct FontDeleter {
  void operator()(FontObject* f) const;
};
using FontPtr = std::unique_ptr<FontObject, FontDeleter>;
FONTOBJ* get(const FontPtr& f);

// What a font is realized at.
struct FontRequest {
  std::string path;            // the font file
  LONG face_index = 0;         // the face inside a collection
  LONG em_pixels = 0;          // the em height in device pixels (> 0)
  LONG width_pixels = 0;       // the em width in pixels, 0 for the em height
  double escapement = 0;       // tenths of a degree, counter-clockwise
  FLONG simulations = 0;       // FO_SIM_BOLD, FO_SIM_ITALIC
  SIZE resolution{600, 600};   // sizLogResPpi
  ULONG point_size = 0;        // ulStyleSize
};
// Opens the font with FreeType: the FONTOBJ (FO_TYPE_TRUETYPE for TrueType
// outlines), its IFIMETRICS from the font's own tables, the notional-to-
// device transform and glyphs as bitmaps and paths; glyph handles are the
// font's glyph indices. Null when the file is missing or no font.
FontPtr make_font(const FontRequest& request);
// The glyph handle of a character (0, the missing glyph, when it has none).
HGLYPH font_glyph(const FontPtr& f, char32_t c);
// The advance of a glyph in device pixels as FIX 28.4 along the baseline.
FIX font_advance(const FontPtr& f, HGLYPH hg);

// A device font of a driver, realized at a size: the FONTOBJ has
// FO_TYPE_DEVICE and the driver's exposed index as iFace; FONTOBJ_pifi gives
// a copy of the driver's IFIMETRICS (`ifi`, cjThis bytes), FONTOBJ_pfdg a
// copy of its glyph set. The notional-to-device transform maps
// fwdUnitsPerEm to the em with notional y running down, as GDI hands it to
// a driver for its device fonts: (units, 0) lands on (em width, 0) and
// (0, -units) on (0, -em), the ascender's direction up the page; the
// escapement turns both. It has no glyph images.
struct DeviceFontRequest {
  ULONG face = 0;                  // the driver's 1-based index
  std::vector<BYTE> ifi;           // the IFIMETRICS with its names
  const FD_GLYPHSET* glyph_set = nullptr;  // the driver's set, copied (may be null)
  LONG em_pixels = 0;
  LONG width_pixels = 0;
  double escapement = 0;
  FLONG simulations = 0;
  SIZE resolution{600, 600};
  ULONG point_size = 0;
};
FontPtr make_device_font(const DeviceFontRequest& request);
// The handle of a character in a glyph set; `fallback` when it has none.
HGLYPH glyph_set_handle(const FD_GLYPHSET* set, WCHAR c, HGLYPH fallback);

// ---- strings --------------------------------------------------------------------------
struct StrObject;
struct StrDeleter {
  void operator()(StrObject* s) const;
};
using StrPtr = std::unique_ptr<StrObject, StrDeleter>;
STROBJ* get(const StrPtr& s);

struct StrRequest {
  std::vector<HGLYPH> glyphs;
  std::vector<POINTL> positions;   // each glyph's origin in device pixels
  std::u16string text;             // pwszOrg
  FLONG accel = SO_HORIZONTAL;     // flAccel
  ULONG char_inc = 0;              // ulCharInc (fixed pitch), else 0
  RECTL background{0, 0, 0, 0};    // rclBkGround
  // Glyphs handed out by STROBJ_bEnum at a time; 0 hands the whole string
  // at once through STROBJ.pgp as well.
  ULONG batch = 0;
  // When given, each GLYPHPOS carries the glyph's GLYPHBITS of this font.
  FONTOBJ* font = nullptr;
};
StrPtr make_str(const StrRequest& request);

}  // namespace kemaro::platform::ddi
#pragma GCC visibility pop
