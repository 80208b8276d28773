// Driver-level enable and disable, the driver information query, and the
// implementations behind the drawing, document and font entry points.
#pragma once

#include "pdev.h"

// DRVENABLEDATA as handed to GDI.
#define KEMAROIM_DRIVER_VERSION 0x20000u
#define KEMAROIM_FUNCTION_COUNT 25u

BOOL EnableDriverImpl(ULONG engineVersion, ULONG size, DRVENABLEDATA* data);
void DisableDriverImpl();
BOOL QueryDriverInfoImpl(DWORD mode, PVOID buffer, DWORD size, PDWORD needed);

// The library's instance as the module entry point was given it.
void RememberModuleInstance(HINSTANCE instance);

// The function table handed to GDI, in its order.
const DRVFN* DriverFunctionTable();

// Device fonts: the glyph-set lock (the shared glyph set comes with the
// device fonts).
BOOL InitDeviceFontSupport();
void TermDeviceFontSupport();

// Drawing entry points after their argument checks; each punts to the
// engine until the drawing layer takes over.
BOOL BltCore(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
             RECTL* destinationRect, RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
             POINTL* brushOrigin, ROP4 rop4);
BOOL PathCore(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
              LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG fillOptions,
              int mode);

BOOL CopyBitsImpl(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                  RECTL* destinationRect, POINTL* sourcePoint);
BOOL BitBltImpl(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                RECTL* destinationRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                POINTL* brushOrigin, ROP4 rop4);
BOOL StretchBltImpl(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                    COLORADJUSTMENT* colorAdjustment, POINTL* halftoneOrigin, RECTL* destinationRect,
                    RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
BOOL StrokePathImpl(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                    POINTL* brushOrigin, LINEATTRS* lineAttributes, MIX mix);
BOOL FillPathImpl(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                  FLONG options);
BOOL StrokeAndFillPathImpl(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                           BRUSHOBJ* strokeBrush, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush,
                           POINTL* brushOrigin, MIX mix, FLONG options);
BOOL TextOutImpl(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                 BRUSHOBJ* foreground, BRUSHOBJ* background, POINTL* origin, MIX mix);
BOOL RealizeBrushImpl(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation,
                      ULONG hatch);

// Document and page entry points.
BOOL StartDocImpl(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL StartPageImpl(SURFOBJ* surface);
BOOL SendPageImpl(SURFOBJ* surface);
BOOL EndDocImpl(SURFOBJ* surface, FLONG flags);
ULONG EscapeDispatch(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);

// Device fonts.
PIFIMETRICS QueryFontImpl(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG_PTR* id);
PVOID QueryFontTreeImpl(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id);
LONG QueryFontDataImpl(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer,
                       ULONG size);
BOOL QueryAdvanceWidthsImpl(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count);
