// Images on the page: source bitmap rows of any GDI format become a PCL XL
// palette image (1, 4, 8 bits) or a 24-bit RGB image, written as
// BeginImage, ReadImage blocks of at most 350,000 raw bytes and EndImage,
// uncompressed, run-length, delta-row or JPEG coded. While the colour
// engine works on a series of images they wait in the image queue instead
// and go out when it is flushed.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include <vector>

#include "bitmap/downscale.h"
#include "bitmap/image-header.h"
#include "bitmap/image-queue.h"
#include "colour-usage/colour-usage.h"
#include "pdev.h"
#include "raster/jpeg-band.h"
#include "raster/raster-coding.h"

inline constexpr DWORD kRasterBlockBytes = 350000;

// Image compression modes of the image work context (from setting 330).
enum ImageCompressionMode : LONG {
  kImageCompressionNone = 1,
  kImageCompressionJpeg = 4,
  kImageCompressionRows = 7,  // run-length for grey, delta row for RGB
};
LONG ImageCompressionModeOf(LONG setting330);

// One image being written.
struct RasterBlockRecord {
  LONG x, y;
  BYTE indexed;      // 1 palette image
  BYTE colourSpace;  // 1 grey, 2 RGB
  BYTE colourDepth;  // 0 1-bit, 1 4-bit, 2 8-bit
  SHORT compression;  // RasterCompression
  LONG startLine;
  LONG blockRows;
  LONG paddedRowBytes;
  LONG rawBytes;
  LONG codedBytes;
  WORD padBytes;
  SHORT codedPadBytes;
};

// Sends `rows` rows of `rowBytes` bytes (packed, no padding) as ReadImage
// blocks, coded by the record's compression selector; coding that does not
// shrink the first block is given up for the whole image. 1, or 0 when a
// write failed.
int EmitRasterBlocks(Pdev* pdev, DWORD rowBytes, DWORD rows, RasterBlockRecord* record, const BYTE* data);

// Rows taken from a source surface, top-down and packed: 1, 4 or 8 bits
// with the translation's palette (blue, green, red entries), or 24 bits
// held blue, green, red; after a grey correction 8-bit grey bytes (and a
// palette of one grey byte an entry).
struct ImageRows {
  LONG width = 0, height = 0;
  int bitsPerPixel = 0;
  DWORD rowBytes = 0;
  std::vector<BYTE> data;
  std::vector<BYTE> palette;  // 3 bytes an entry (1 when grey)
  DWORD paletteCount = 0;
};

// What the rows are built for: the image itself, or a one-bit mask whose
// set bits mark the white pixels of the source.
enum class ImageRowsMode { kColour, kMask };

// Reads `size` pixels from `origin` of the source surface (the origin
// clipped to the surface), translating 16, 24 and 32-bit pixels through the
// XLATEOBJ to 24 bits, mirrored as asked. With an active downscale record
// (whose downscaler was prepared for exactly this size) 24-bit rows are
// reduced to its target size, each reduced row mirrored over its own
// length; a reduction that fails leaves the rows at full size. False for a
// format or translation it cannot read.
bool BuildImageRows(SURFOBJ* source, SIZEL size, POINTL origin, XLATEOBJ* translation, bool mirrorX, bool mirrorY,
                    ImageRows* out, ImageRowsMode mode = ImageRowsMode::kColour,
                    const DownscaleRecord* downscale = nullptr);

// Whether a blt paints its brush through a black-and-white source: blt kind
// 2, ROP3 0xB8 or 0xE2, a solid brush, and every source pixel (or, for a
// 1-bit source, both palette entries) black or white.
bool IsBlackWhiteSource(SURFOBJ* source, SIZEL size, POINTL origin, XLATEOBJ* translation, BRUSHOBJ* brush,
                        int bltKind, BYTE rop3);

// What the image output needs of the job.
struct ImageOutputContext {
  LONG compressionMode = kImageCompressionNone;
  ImageWorkFile* workFile = nullptr;  // for JPEG
  ColorUsage* colourUsage = nullptr;
  PageColourJudge* page = nullptr;
  LONG* verdict = nullptr;  // where the verdict of the colour analysis is kept
  // The image queue: while `queueing` (the colour engine pass is on) 24-bit
  // images wait there with `clip` until the queue is flushed.
  ImageQueue* queue = nullptr;
  bool queueing = false;
  CLIPOBJ* clip = nullptr;
  // The page's images go out turned a quarter (the page's image-rotation
  // flag), through the job's rotation buffer.
  bool rotatePage = false;
  RotationBuffer* rotation = nullptr;
  // The blt's downscaling decision, or none.
  const DownscaleRecord* downscale = nullptr;
};

// Writes the source bitmap into the destination rectangle (mirrored when
// its edges are swapped), or queues it. `plainCopy`: a source copy (ROP3
// 0xCC), which alone may go out as JPEG. 1 written or queued, or 0 when the
// image failed.
int EmitImage(Pdev* pdev, const ImageOutputContext& context, SURFOBJ* source, SIZEL size, POINTL origin,
              const RECTL* destination, XLATEOBJ* translation, bool plainCopy);

// Writes a black-and-white source as a one-bit mask image with a two-entry
// palette (black, white) through which the printer paints the brush the
// blt selected with its ROP. 1, or 0.
int EmitMaskImage(Pdev* pdev, const ImageOutputContext& context, SURFOBJ* source, SIZEL size, POINTL origin,
                  const RECTL* destination, XLATEOBJ* translation);

// Queues an image: its clip is saved (a complex clip as a path block), a
// queue item takes the header and a movable copy of the rows. 0 queued, -1
// failed (a clip it cannot save), -2 no memory for the item.
int QueueImage(ImageQueue* queue, CLIPOBJ* clip, const RECTL* destination, const ImageHeader* header,
               const BYTE* rows, size_t rowBytes);

// Writes every queued image in order, each with its saved clip, and removes
// it. 1 when the queue is empty, 0 on a failure (the items not yet written
// stay queued).
int EmitQueuedImage(Pdev* pdev, const ImageOutputContext& context);
