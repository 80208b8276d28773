// Blts on the device surface: fills without a source, images with a
// source, and what only the engine can draw handed back to it.
#include "bitmap/blt-output.h"

#include <cstdlib>

#include "bitmap/image-output.h"
#include "colour/colour-correction.h"
#include "drawing-state.h"
#include "paths/path-output.h"
#include "pxl-encoder.h"
#include "raster/image-work-file.h"
#include "store/work-file.h"

// The image side of a job: its work file (for JPEG) and compression mode.
struct ImageJob {
  WorkFile file;
  JobImageWorkFile* sink;
  LONG compressionMode;
};

namespace {

constexpr WORD kSettingResolution = 20;
constexpr WORD kSettingImageCompression = 330;
constexpr WORD kSettingPatternResolution = 348;
constexpr WORD kSettingPatternDevicePixels = 386;

ImageJob* ImagesOf(Pdev* pdev) {
  DrawingState* state = PdevDrawing(pdev);
  if (!state->images) {
    auto* images = new (std::nothrow) ImageJob{};
    if (!images) return nullptr;
    WorkFileInit(&images->file, 0, nullptr);
    images->sink = new (std::nothrow) JobImageWorkFile(&images->file);
    images->compressionMode = ImageCompressionModeOf(GetPdevSettingLong(pdev, kSettingImageCompression));
    state->images = images;
  }
  return state->images;
}

// Every ROP3 uses the pattern except those of source and destination alone.
bool RopUsesPattern(BYTE rop3) {
  switch (rop3) {
    case 0x11: case 0x22: case 0x33: case 0x44: case 0x66: case 0x77:
    case 0x88: case 0x99: case 0xBB: case 0xCC: case 0xDD: case 0xEE:
      return false;
    default:
      return true;
  }
}

}  // namespace

void PrepareDrawingState(Pdev* pdev) {
  DrawingState* state = PdevDrawing(pdev);
  if (state->prepared) return;
  state->resolution = GetPdevSettingLong(pdev, kSettingResolution);
  state->patternResolution = GetPdevSettingLong(pdev, kSettingPatternResolution);
  state->patternDevicePixels = GetPdevSettingLong(pdev, kSettingPatternDevicePixels) == 1;
  if (state->resolution <= 0) state->resolution = 600;
  state->prepared = TRUE;
}

void ReleaseDrawingState(Pdev* pdev) {
  if (!pdev) return;
  ResetClipState(pdev);
  DrawingState* state = PdevDrawing(pdev);
  if (state->images) {
    if (WorkFileIsOpen(&state->images->file) == 1 || state->images->file.name[0]) WorkFileDelete(&state->images->file);
    delete state->images->sink;
    delete state->images;
    state->images = nullptr;
  }
}

BOOL DrawBlt(Pdev* pdev, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
             RECTL* destination, RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
             POINTL* brushOrigin, ROP4 rop4) {
  if (!destination) return FALSE;
  PrepareDrawingState(pdev);
  const WORD rop = static_cast<WORD>(rop4 & 0xFFFF);
  const LONG sourceWidth = sourceRect ? std::labs(sourceRect->right - sourceRect->left) : 0;
  const LONG sourceHeight = sourceRect ? std::labs(sourceRect->bottom - sourceRect->top) : 0;
  const bool sameSize = sourceWidth == std::labs(destination->right - destination->left) &&
                        sourceHeight == std::labs(destination->bottom - destination->top);
  if (rop == 0xAAAA) return TRUE;
  if ((rop == 0xAAA0 || rop == 0xAAF0) && mask)
    return EngBitBlt(target, source, mask, clip, translation, destination, sourcePoint, maskPoint, brush,
                     brushOrigin, rop4);
  if (IsFillRop(rop) || rop == 0xAAA0 || rop == 0xAAF0)
    return FillBltRectangle(pdev, clip, destination, brush, brushOrigin, rop, sameSize);
  if ((rop >> 8) != (rop & 0xFF))
    return EngBitBlt(target, source, mask, clip, translation, destination, sourcePoint, maskPoint, brush,
                     brushOrigin, rop4);

  // A ROP3 with a source: the source bitmap as an image.
  const BYTE rop3 = static_cast<BYTE>(rop);
  if (!source) return FALSE;
  if (!translation && source->iBitmapFormat != BMF_24BPP) return FALSE;
  if (PxlSetRop(pdev, rop3) != 0) return FALSE;
  const POINTL origin = brushOrigin ? *brushOrigin : POINTL{0, 0};
  if (brush && RopUsesPattern(rop3)) {
    if (!SelectPaintSource(pdev, kSelectBrush, &origin, brush, nullptr)) return FALSE;
  } else if (!SelectPaintSource(pdev, kSelectBrush, nullptr, nullptr, nullptr)) {
    return FALSE;
  }
  RECTL bounds;
  NormalizeRect(&bounds, destination->left, destination->top, destination->right, destination->bottom);
  if (!EmitClip(pdev, clip, nullptr, &bounds)) return FALSE;
  ImageJob* images = ImagesOf(pdev);
  ImageOutputContext context;
  context.compressionMode = images ? images->compressionMode : kImageCompressionNone;
  context.workFile = images ? images->sink : nullptr;
  const POINTL from = sourcePoint ? *sourcePoint : POINTL{0, 0};
  if (ColorCorrection* correction = PdevColorCorrection(pdev)) {
    const int bits = source->iBitmapFormat == BMF_16BPP ? 16 : source->iBitmapFormat == BMF_24BPP ? 24
                     : source->iBitmapFormat == BMF_32BPP                                         ? 32
                                                                                                  : 8;
    if (CorrectBltColors(correction, nullptr, PdevDevmode(pdev), pdev->printerData, pdev,
                         static_cast<const BYTE*>(source->pvBits), sourceWidth, sourceHeight, bits, 2, rop3, 3,
                         nullptr) != 0)
      return FALSE;
  }
  return EmitImage(pdev, context, source, SIZEL{sourceWidth, sourceHeight}, from, destination, translation,
                   rop3 == 0xCC)
             ? TRUE
             : FALSE;
}
