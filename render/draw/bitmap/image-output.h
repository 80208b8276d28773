// Images on the page: source bitmap rows of any GDI format become a PCL XL
// palette image (1, 4, 8 bits) or a 24-bit RGB image, written as
// BeginImage, ReadImage blocks of at most 350,000 raw bytes and EndImage,
// uncompressed, run-length, delta-row or JPEG coded.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include <vector>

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
// held blue, green, red.
struct ImageRows {
  LONG width = 0, height = 0;
  int bitsPerPixel = 0;
  DWORD rowBytes = 0;
  std::vector<BYTE> data;
  std::vector<BYTE> palette;  // 3 bytes an entry
  DWORD paletteCount = 0;
};

// Reads `size` pixels from `origin` of the source surface (the origin
// clipped to the surface), translating 16, 24 and 32-bit pixels through the
// XLATEOBJ to 24 bits, mirrored as asked. False for a format or translation
// it cannot read.
bool BuildImageRows(SURFOBJ* source, SIZEL size, POINTL origin, XLATEOBJ* translation, bool mirrorX, bool mirrorY,
                    ImageRows* out);

// What the image output needs of the job.
struct ImageOutputContext {
  LONG compressionMode = kImageCompressionNone;
  ImageWorkFile* workFile = nullptr;  // for JPEG
  ColorUsage* colourUsage = nullptr;
  PageColourJudge* page = nullptr;
};

// Writes the source bitmap into the destination rectangle (mirrored when
// its edges are swapped). `plainCopy`: a source copy (ROP3 0xCC), which
// alone may go out as JPEG. 1, or 0 when the image failed.
int EmitImage(Pdev* pdev, const ImageOutputContext& context, SURFOBJ* source, SIZEL size, POINTL origin,
              const RECTL* destination, XLATEOBJ* translation, bool plainCopy);
