// The drawing, document, escape and font entry points behind the exports.
//
// The argument checks are the driver's own. What the checks pass on goes to
// BltCore and PathCore: on the device surface the PCL XL drawing layer
// writes it into the page (render/draw); on engine bitmaps the engine draws
// it. Text goes to the text output of the drawing layer (render/draw/text),
// device fonts included; the escapes are in escapes/.
#include "driver-enable.h"

#include "bitmap/blt-output.h"
#include "brushes/brush-tables.h"
#include "controller/job-controller.h"
#include "escapes/escapes.h"
#include "paths/path-output.h"
#include "text/device-font-text.h"
#include "text/text-output.h"
#include "text/device-fonts.h"

namespace {

constexpr ROP4 kSourceCopy = 0xCCCC;

BOOL InvalidParameter() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

Pdev* PdevOf(SURFOBJ* surface) { return surface ? reinterpret_cast<Pdev*>(surface->dhpdev) : nullptr; }

// The page of the job starts with the first drawing on the device surface
// inside a page; a drawing call of a failed document, or one whose page
// cannot start, fails.
BOOL DrawingStartsPage(Pdev* pdev) {
  if (!IsValidPdev(pdev)) return TRUE;
  if (pdev->ddiFlags & DDI_DOCUMENT_FAILED) return FALSE;
  if (!(pdev->ddiFlags & DDI_INSIDE_PAGE)) return TRUE;
  // A JPEG image of the application escapes that is still open ends before
  // anything else is drawn, so that no drawing lands inside its data.
  if (EscapeFinishOpenImage(pdev) != 0) return FALSE;
  return JobEnsurePage(pdev) == 0;
}

}  // namespace

BOOL BltCore(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
             RECTL* destinationRect, RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
             POINTL* brushOrigin, ROP4 rop4) {
  // The device surface holds no pixels: what reaches it becomes page
  // content only through the PCL XL drawing layer, so it is taken and
  // dropped here rather than sent back to the engine (which draws on device
  // surfaces only through this driver's DrvCopyBits).
  if (destination->iType == STYPE_DEVICE) {
    Pdev* pdev = PdevOf(destination);
    if (!DrawingStartsPage(pdev)) return FALSE;
    // Outside a page there is nothing to draw on.
    if (!IsValidPdev(pdev) || !(pdev->ddiFlags & DDI_INSIDE_PAGE)) return TRUE;
    return DrawBlt(pdev, destination, source, mask, clip, translation, destinationRect, sourceRect, sourcePoint,
                   maskPoint, brush, brushOrigin, rop4);
  }
  const bool stretched =
      sourceRect && destinationRect &&
      (sourceRect->right - sourceRect->left != destinationRect->right - destinationRect->left ||
       sourceRect->bottom - sourceRect->top != destinationRect->bottom - destinationRect->top);
  if (stretched)
    return EngStretchBltROP(destination, source, mask, clip, translation, nullptr, brushOrigin, destinationRect,
                            sourceRect, maskPoint, COLORONCOLOR, brush, rop4);
  return EngBitBlt(destination, source, mask, clip, translation, destinationRect, sourcePoint, maskPoint, brush,
                   brushOrigin, rop4);
}

// Paths are drawn by the engine, which hands the result to DrvCopyBits.
BOOL PathCore(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
              LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG fillOptions,
              int mode) {
  if (surface && surface->iType == STYPE_DEVICE) {
    Pdev* pdev = PdevOf(surface);
    if (!DrawingStartsPage(pdev)) return FALSE;
    if (!IsValidPdev(pdev) || !(pdev->ddiFlags & DDI_INSIDE_PAGE)) return TRUE;
    return DrawPath(pdev, path, clip, transform, strokeBrush, lineAttributes, fillBrush, brushOrigin, mix,
                    fillOptions, mode);
  }
  switch (mode) {
    case 1:
      return EngStrokePath(surface, path, clip, transform, strokeBrush, brushOrigin, lineAttributes, mix);
    case 2:
      return EngFillPath(surface, path, clip, fillBrush, brushOrigin, mix, fillOptions);
    case 3:
      return EngStrokeAndFillPath(surface, path, clip, transform, strokeBrush, lineAttributes, fillBrush,
                                  brushOrigin, mix, fillOptions);
    default:
      return FALSE;
  }
}

BOOL CopyBitsImpl(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                  RECTL* destinationRect, POINTL* sourcePoint) {
  if (!destination || !source || !destinationRect) return InvalidParameter();
  // Reading back from the device: the page is not kept as pixels, so the
  // reader gets white.
  if (source->iType != STYPE_BITMAP) return EngEraseSurface(destination, destinationRect, 0xFFFFFFFF);
  if (destination->iType != STYPE_DEVICE) return InvalidParameter();
  RECTL sourceRect = *destinationRect;
  return BltCore(destination, source, nullptr, clip, translation, destinationRect, &sourceRect, sourcePoint, nullptr,
                 nullptr, nullptr, kSourceCopy);
}

BOOL BitBltImpl(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                RECTL* destinationRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                POINTL* brushOrigin, ROP4 rop4) {
  if (!destination || !destinationRect) return InvalidParameter();
  RECTL sourceRect = *destinationRect;
  return BltCore(destination, source, mask, clip, translation, destinationRect, &sourceRect, sourcePoint, maskPoint,
                 brush, brushOrigin, rop4);
}

BOOL StretchBltImpl(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                    COLORADJUSTMENT* colorAdjustment, POINTL* halftoneOrigin, RECTL* destinationRect,
                    RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
  if (!destination || !sourceRect) return InvalidParameter();
  POINTL sourcePoint{sourceRect->left, sourceRect->top};
  return BltCore(destination, source, mask, clip, translation, destinationRect, sourceRect, &sourcePoint, maskPoint,
                 nullptr, nullptr, kSourceCopy);
}

BOOL StrokePathImpl(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                    POINTL* brushOrigin, LINEATTRS* lineAttributes, MIX mix) {
  if (!surface || !path || !lineAttributes) return InvalidParameter();
  if ((lineAttributes->fl & LA_GEOMETRIC) && !transform) return InvalidParameter();
  return PathCore(surface, path, clip, transform, brush, lineAttributes, nullptr, brushOrigin, mix, 0, 1);
}

BOOL FillPathImpl(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                  FLONG options) {
  if (!surface || !path) return InvalidParameter();
  return PathCore(surface, path, clip, nullptr, nullptr, nullptr, brush, brushOrigin, mix, options, 2);
}

BOOL StrokeAndFillPathImpl(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                           BRUSHOBJ* strokeBrush, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush,
                           POINTL* brushOrigin, MIX mix, FLONG options) {
  if (!surface || !path || !lineAttributes) return InvalidParameter();
  if ((lineAttributes->fl & LA_GEOMETRIC) && !transform) return InvalidParameter();
  return PathCore(surface, path, clip, transform, strokeBrush, lineAttributes, fillBrush, brushOrigin, mix, options,
                  3);
}

BOOL TextOutImpl(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                 BRUSHOBJ* foreground, BRUSHOBJ* background, POINTL* origin, MIX mix) {
  Pdev* pdev = PdevOf(surface);
  if (!surface || !text || !font || !foreground || !IsValidPdev(pdev)) return InvalidParameter();
  if (!DrawingStartsPage(pdev)) return FALSE;
  // Outside a page there is nothing to print on.
  if (!(pdev->ddiFlags & DDI_INSIDE_PAGE)) return TRUE;
  // Images waiting in the queue go before the text drawn over them.
  if (FlushPendingImages(pdev, 1) != 0) return FALSE;
  // The printer's own fonts print by name, nothing downloaded.
  if (IsDeviceFontObject(font))
    return DeviceFontTextOut(surface, text, font, clip, extra, opaque, foreground, background, origin, mix);
  return DrawTextRuns(pdev, text, font, clip, extra, opaque, foreground, background, origin, mix);
}

BOOL RealizeBrushImpl(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation,
                      ULONG hatch) {
  if (!brush || !target || !pattern || !IsValidPdev(PdevOf(target))) return InvalidParameter();
  return RealizeBrushPattern(brush, pattern, translation, hatch);
}

// ---- Device fonts ------------------------------------------------------------------------------

PIFIMETRICS QueryFontImpl(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG_PTR* id) {
  auto* p = reinterpret_cast<Pdev*>(pdev);
  if (!IsValidPdev(p)) {
    if (id) *id = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return DeviceFontQueryFont(p, face, id);
}

PVOID QueryFontTreeImpl(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id) {
  auto* p = reinterpret_cast<Pdev*>(pdev);
  if (!IsValidPdev(p)) {
    if (id) *id = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return DeviceFontQueryFontTree(p, face, mode, id);
}

LONG QueryFontDataImpl(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer,
                       ULONG size) {
  auto* p = reinterpret_cast<Pdev*>(pdev);
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!IsValidPdev(p)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<LONG>(FD_ERROR);
  }
  return DeviceFontQueryFontData(p, font, mode, glyph, data, buffer, size);
}

BOOL QueryAdvanceWidthsImpl(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count) {
  auto* p = reinterpret_cast<Pdev*>(pdev);
  if (!IsValidPdev(p)) return InvalidParameter();
  return DeviceFontQueryAdvanceWidths(p, font, mode, glyphs, widths, count);
}
