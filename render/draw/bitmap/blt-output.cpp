// Blts on the device surface: fills without a source, images with a
// source, and what only the engine can draw handed back to it.
#include "bitmap/blt-output.h"

#include <algorithm>
#include <cstdlib>

#include "bitmap/downscale.h"
#include "bitmap/image-output.h"
#include "bitmap/image-queue.h"
#include "colour/colour-correction.h"
#include "controller/job-controller.h"
#include "drawing-state.h"
#include "paths/path-output.h"
#include "pxl-encoder.h"
#include "raster/image-work-file.h"
#include "store/work-file.h"

// The image side of a job: its work file (for JPEG), compression mode,
// image queue and (made when a page first turns its images) rotation
// buffer.
struct ImageJob {
  WorkFile file;
  JobImageWorkFile* sink;
  LONG compressionMode;
  ImageQueue* queue;
  RotationBuffer* rotation;
};

namespace {

constexpr WORD kSettingResolution = 20;
constexpr WORD kSettingResolutionY = 21;
constexpr WORD kSettingImageCompression = 330;
constexpr WORD kSettingDownscaleResolution = 350;
constexpr WORD kSettingDownscale = 1302;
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
    QueueCreate(&images->queue);
    state->images = images;
  }
  return state->images;
}

// What the image output needs of the job for one image.
ImageOutputContext ContextOf(Pdev* pdev, ImageJob* images) {
  DrawingState* state = PdevDrawing(pdev);
  ImageOutputContext context;
  context.colourUsage = &state->colourUsage;
  context.verdict = &state->colourVerdict;
  context.page = nullptr;  // set by the caller, which owns the judge
  if (!images) return context;
  context.compressionMode = images->compressionMode;
  context.workFile = images->sink;
  context.queue = images->queue;
  if (PdevJobControl(pdev)->pageRotation) {
    if (!images->rotation) images->rotation = CreateRotationBuffer();
    context.rotatePage = images->rotation != nullptr;
    context.rotation = images->rotation;
  }
  return context;
}

// The page's colour as the job controller keeps it.
class ControllerPageColour : public PageColourJudge {
 public:
  explicit ControllerPageColour(Pdev* pdev) : pdev_(pdev) {}
  bool IsPageColorDecided() override { return ::IsPageColorDecided(pdev_); }
  bool IsPageColorOpenWithoutDetection() override { return ::IsPageColorOpenWithoutDetection(pdev_); }
  int MarkPageColor() override { return ::MarkPageColor(pdev_); }

 private:
  Pdev* pdev_;
};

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

void DestroyImageWorkContext(Pdev* pdev) {
  if (!pdev) return;
  DrawingState* state = PdevDrawing(pdev);
  if (!state->images) return;
  if (WorkFileIsOpen(&state->images->file) == 1 || state->images->file.name[0]) WorkFileDelete(&state->images->file);
  delete state->images->sink;
  QueueDestroy(&state->images->queue);
  DestroyRotationBuffer(state->images->rotation);
  delete state->images;
  state->images = nullptr;
}

void ReleaseDrawingState(Pdev* pdev) {
  if (!pdev) return;
  ResetClipState(pdev);
  DestroyImageWorkContext(pdev);
}

int FlushPendingImages(Pdev* pdev, int pass) {
  if (!pdev) return -1;
  ImageJob* images = PdevDrawing(pdev)->images;
  if (!images || !images->queue || images->queue->count == 0) return 0;
  ControllerPageColour page(pdev);
  ImageOutputContext context = ContextOf(pdev, images);
  context.page = &page;
  // The colour engine converts the series, then the images are written.
  ColorCorrection* correction = PdevColorCorrection(pdev);
  if ((!correction || CorrectQueuedImage(correction, images->queue, pass) == 0) && EmitQueuedImage(pdev, context))
    return 0;
  // What could not be written is dropped: the drawing call that asked for
  // the flush fails.
  QueueClear(images->queue);
  return -1;
}

ColorUsage* PdevColourUsage(Pdev* pdev) { return pdev ? &PdevDrawing(pdev)->colourUsage : nullptr; }

int AnalyzeDrawnColours(Pdev* pdev, const uint8_t* rows, uint32_t width, uint32_t height, const uint8_t* palette,
                        uint32_t paletteCount, int imageType, int bitsPerPixel) {
  if (!pdev) return -1;
  DrawingState* state = PdevDrawing(pdev);
  ControllerPageColour page(pdev);
  return ColorUsageAnalyzeImage(&state->colourVerdict, &state->colourUsage, &page, rows, width, height, palette,
                                paletteCount, imageType, bitsPerPixel);
}

namespace {

// A blt with a source: the source bitmap as an image (or as a mask through
// which the brush is painted), written at once or queued. 1, or 0.
int BltImage(Pdev* pdev, CLIPOBJ* clip, SURFOBJ* source, SIZEL size, POINTL origin, const RECTL* destination,
             XLATEOBJ* translation, BRUSHOBJ* brush, const POINTL* brushOrigin, BYTE rop3) {
  if (!source) return 0;
  if (!translation && source->iBitmapFormat != BMF_24BPP) return 0;
  // The origin is clipped to the surface.
  if (origin.x < 0) {
    size.cx += origin.x;
    origin.x = 0;
  }
  if (origin.y < 0) {
    size.cy += origin.y;
    origin.y = 0;
  }
  size.cx = std::min(size.cx, source->sizlBitmap.cx - origin.x);
  size.cy = std::min(size.cy, source->sizlBitmap.cy - origin.y);
  if (size.cx <= 0 || size.cy <= 0) return 0;

  // The colour correction follows the series of images the colour engine
  // converts together; an image that ends a series flushes the queue.
  ImageJob* images = ImagesOf(pdev);
  if (ColorCorrection* correction = PdevColorCorrection(pdev)) {
    const int bits = source->iBitmapFormat == BMF_16BPP   ? 16
                     : source->iBitmapFormat == BMF_24BPP ? 24
                     : source->iBitmapFormat == BMF_32BPP ? 32
                                                          : 8;
    if (CorrectBltColors(correction, images ? images->queue : nullptr, PdevDevmode(pdev), pdev->printerData, pdev,
                         static_cast<const BYTE*>(source->pvBits), size.cx, size.cy, bits, 2, rop3, 3,
                         FlushPendingImages) != 0)
      return 0;
  }

  const bool mask = IsBlackWhiteSource(source, size, origin, translation, brush, 2, rop3);
  if (PxlSetRop(pdev, rop3) != 0) return 0;
  const POINTL brushAt = brushOrigin ? *brushOrigin : POINTL{0, 0};
  if (brush && RopUsesPattern(rop3)) {
    if (!SelectPaintSource(pdev, kSelectBrush, &brushAt, brush, nullptr)) return 0;
  } else if (!SelectPaintSource(pdev, kSelectBrush, nullptr, nullptr, nullptr)) {
    return 0;
  }
  RECTL bounds;
  NormalizeRect(&bounds, destination->left, destination->top, destination->right, destination->bottom);

  ControllerPageColour page(pdev);
  ImageOutputContext context = ContextOf(pdev, images);
  context.page = &page;
  context.clip = clip;
  // While the colour engine works on a series, its 24-bit images wait in
  // the queue and get their clip when they are written; anything else is
  // written now, after what waits.
  const bool direct = source->iBitmapFormat == BMF_16BPP || source->iBitmapFormat == BMF_24BPP ||
                      source->iBitmapFormat == BMF_32BPP;
  context.queueing = !mask && direct && context.queue && GetColorCorrectionFlags(pdev) == 4;
  if (!context.queueing) {
    if (FlushPendingImages(pdev, 1) != 0) return 0;
    if (!EmitClip(pdev, clip, nullptr, &bounds)) return 0;
  }

  // Large photographs placed small are reduced first (setting 1302).
  DownscaleSettings settings{};
  settings.enabled = static_cast<BYTE>(GetPdevSettingLong(pdev, kSettingDownscale));
  settings.targetResolution = static_cast<WORD>(GetPdevSettingLong(pdev, kSettingDownscaleResolution));
  settings.resolutionX = static_cast<WORD>(GetPdevSettingLong(pdev, kSettingResolution));
  settings.resolutionY = static_cast<WORD>(GetPdevSettingLong(pdev, kSettingResolutionY));
  DownscaleRecord downscale{};
  if (!mask && DecideDownscale(settings, &downscale, source->iBitmapFormat, static_cast<WORD>(size.cx),
                               static_cast<WORD>(size.cy), &bounds, 2, rop3) == 1) {
    if (PrepareDownscale(downscale.downscaler, static_cast<WORD>(size.cx), static_cast<WORD>(size.cy),
                         downscale.targetWidth, downscale.targetHeight) != 0)
      downscale.active = FALSE;
  }
  context.downscale = downscale.active ? &downscale : nullptr;

  const int result = mask ? EmitMaskImage(pdev, context, source, size, origin, destination, translation)
                          : EmitImage(pdev, context, source, size, origin, destination, translation, rop3 == 0xCC);
  DestroyDownscaler(downscale.downscaler);
  return result;
}

}  // namespace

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
  const bool withSource = (rop >> 8) == (rop & 0xFF) && !IsFillRop(rop) && rop != 0xAAAA;
  // Everything but an image of a series goes after the images that wait.
  if (!withSource && FlushPendingImages(pdev, 1) != 0) return FALSE;
  if (rop == 0xAAAA) return TRUE;
  if ((rop == 0xAAA0 || rop == 0xAAF0) && mask)
    return EngBitBlt(target, source, mask, clip, translation, destination, sourcePoint, maskPoint, brush,
                     brushOrigin, rop4);
  if (IsFillRop(rop) || rop == 0xAAA0 || rop == 0xAAF0)
    return FillBltRectangle(pdev, clip, destination, brush, brushOrigin, rop, sameSize);
  if (!withSource)
    return EngBitBlt(target, source, mask, clip, translation, destination, sourcePoint, maskPoint, brush,
                     brushOrigin, rop4);

  // A ROP3 with a source: the source bitmap as an image.
  const POINTL from = sourcePoint ? *sourcePoint : POINTL{0, 0};
  return BltImage(pdev, clip, source, SIZEL{sourceWidth, sourceHeight}, from, destination, translation, brush,
                  brushOrigin, static_cast<BYTE>(rop))
             ? TRUE
             : FALSE;
}
