// Image output: rows from the source surface, colour usage, the JPEG trial
// and the raster blocks.
#include "bitmap/image-output.h"

#include <algorithm>
#include <cstring>

#include "colour/colour-correction.h"
#include "paths/path-block.h"
#include "paths/path-output.h"
#include "pxl-encoder.h"

LONG ImageCompressionModeOf(LONG setting330) {
  if (setting330 == 0) return kImageCompressionNone;
  if (setting330 == 2) return kImageCompressionJpeg;
  return kImageCompressionRows;
}

// ---- Raster blocks ---------------------------------------------------------------------

namespace {

BYTE CompressModeOf(SHORT selector) {
  switch (selector) {
    case kRasterDeltaRow: return 3;
    case kRasterRunLength: return 1;
    default: return 0;
  }
}

}  // namespace

int EmitRasterBlocks(Pdev* pdev, DWORD rowBytes, DWORD rows, RasterBlockRecord* record, const BYTE* data) {
  if (!pdev || !record || !data || rowBytes == 0 || rows == 0) return 0;
  const DWORD pad = (4 - rowBytes % 4) % 4;
  const DWORD padded = rowBytes + pad;
  DWORD rowsPerBlock = rows;
  if (static_cast<unsigned long long>(rows) * padded > kRasterBlockBytes) rowsPerBlock = std::max<DWORD>(1, kRasterBlockBytes / padded);
  record->padBytes = static_cast<WORD>(pad);
  record->paddedRowBytes = static_cast<LONG>(padded);

  const BYTE zeros[3] = {0, 0, 0};
  BYTE codedPad[4] = {};
  const size_t codedPadLength = pad ? RleCompress(codedPad, zeros, pad) : 0;
  record->codedPadBytes = static_cast<SHORT>(codedPadLength);

  std::vector<BYTE> raw(static_cast<size_t>(rowsPerBlock) * padded, 0);
  std::vector<BYTE> coded;
  std::vector<BYTE> seed;
  SHORT compression = record->compression;
  if (compression == kRasterDeltaRow) {
    coded.resize(static_cast<size_t>(rowsPerBlock) * DeltaRowWorstCase(rowBytes));
    seed.assign(rowBytes, 0);  // zeros at the start of the image, kept from block to block
  } else if (compression == kRasterRunLength) {
    coded.resize(static_cast<size_t>(rowsPerBlock) * (RleWorstCase(rowBytes) + codedPadLength));
  }

  bool firstBlock = true;
  for (DWORD start = 0; start < rows; start += rowsPerBlock) {
    const DWORD blockRows = std::min(rowsPerBlock, rows - start);
    record->startLine = static_cast<LONG>(start);
    record->blockRows = static_cast<LONG>(blockRows);
    size_t codedTotal = 0;
    uint8_t* out = coded.data();
    for (DWORD r = 0; r < blockRows; ++r) {
      const BYTE* row = data + static_cast<size_t>(start + r) * rowBytes;
      AppendBytes(raw.data() + static_cast<size_t>(r) * padded, row, rowBytes, zeros, pad);
      if (compression == kRasterDeltaRow)
        out = DeltaRowCompressRow(out, row, seed.data(), rowBytes, &codedTotal);
      else if (compression == kRasterRunLength)
        out = RleCompressRow(out, row, rowBytes, codedPad, codedPadLength, &codedTotal);
    }
    const DWORD rawBytes = blockRows * padded;
    record->rawBytes = static_cast<LONG>(rawBytes);
    record->codedBytes = static_cast<LONG>(codedTotal);
    // Coding that does not pay on the first block is given up for the image.
    if (firstBlock && compression != kRasterUncompressed && codedTotal >= rawBytes) compression = kRasterUncompressed;
    firstBlock = false;
    const bool sendCoded = compression != kRasterUncompressed;
    const DWORD length = sendCoded ? static_cast<DWORD>(codedTotal) : rawBytes;
    if (PxlReadImage(pdev, static_cast<WORD>(start), static_cast<WORD>(blockRows), CompressModeOf(compression), 4,
                     length) != 0)
      return 0;
    if (PxlImageData(pdev, length, sendCoded ? coded.data() : raw.data()) != 0) return 0;
  }
  record->compression = compression;
  return 1;
}

// ---- Source rows -------------------------------------------------------------------------

namespace {

enum class Translation { kCopy, kFirstThree, kSwapRedBlue, kEach };

bool IsIdentity(XLATEOBJ* translation) {
  return !translation || (translation->flXlate & XO_TRIVIAL);
}

Translation ClassifyTranslation(XLATEOBJ* translation, int sourceBits) {
  if (sourceBits == 16) return Translation::kEach;
  if (IsIdentity(translation)) return sourceBits == 24 ? Translation::kCopy : Translation::kFirstThree;
  const ULONG r = XLATEOBJ_iXlate(translation, 0x0000FF);
  const ULONG g = XLATEOBJ_iXlate(translation, 0x00FF00);
  const ULONG b = XLATEOBJ_iXlate(translation, 0xFF0000);
  const ULONG a = XLATEOBJ_iXlate(translation, 0xFF000000u);
  if (r == 0x0000FF && g == 0x00FF00 && b == 0xFF0000) {
    if (a == 0xFF000000u && sourceBits == 24) return Translation::kCopy;
    if (a == 0) return sourceBits == 24 ? Translation::kEach : Translation::kFirstThree;
  }
  if (r == 0xFF0000 && g == 0x00FF00 && b == 0x0000FF && a == 0) return Translation::kSwapRedBlue;
  return Translation::kEach;
}

int BitsOf(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// Pixel x of a packed row of 1, 4 or 8 bits.
BYTE IndexAt(const BYTE* row, LONG x, int bits) {
  if (bits == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
  if (bits == 4) return (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F);
  return row[x];
}

void SetIndex(BYTE* row, LONG x, int bits, BYTE value) {
  if (bits == 1) {
    if (value) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  } else if (bits == 4) {
    row[x / 2] |= (x % 2 == 0) ? static_cast<BYTE>(value << 4) : static_cast<BYTE>(value & 0x0F);
  } else {
    row[x] = value;
  }
}

}  // namespace

namespace {

// The 24-bit colour (0x00RRGGBB, read from blue, green, red bytes) of pixel
// x of a source row.
ULONG SourceColour(const BYTE* row, LONG x, int bits, Translation kind, XLATEOBJ* translation,
                   const std::vector<BYTE>& palette, DWORD paletteCount) {
  auto rgbOf = [](const BYTE* p) { return static_cast<ULONG>(p[0]) | p[1] << 8 | static_cast<ULONG>(p[2]) << 16; };
  if (bits <= 8) {
    const BYTE index = IndexAt(row, x, bits);
    return index < paletteCount ? rgbOf(&palette[3 * static_cast<size_t>(index)]) : 0;
  }
  if (bits == 16) {
    WORD value;
    std::memcpy(&value, row + 2 * x, 2);
    return XLATEOBJ_iXlate(translation, value) & 0xFFFFFF;
  }
  const BYTE* in = row + static_cast<size_t>(x) * (bits / 8);
  switch (kind) {
    case Translation::kCopy:
    case Translation::kFirstThree:
      return rgbOf(in);
    case Translation::kSwapRedBlue:
      return static_cast<ULONG>(in[2]) | in[1] << 8 | static_cast<ULONG>(in[0]) << 16;
    case Translation::kEach:
    default: {
      ULONG value = 0;
      std::memcpy(&value, in, bits / 8);
      return XLATEOBJ_iXlate(translation, value) & 0xFFFFFF;
    }
  }
}

// Reverses a row of 24-bit pixels in place.
void MirrorPixels(BYTE* row, LONG width) {
  for (LONG a = 0, b = width - 1; a < b; ++a, --b)
    for (int c = 0; c < 3; ++c) std::swap(row[3 * a + c], row[3 * b + c]);
}

// Reduces the 24-bit rows through the prepared downscaler; false (the rows
// untouched) when it refuses a row or gives other than its target rows.
bool DownscaleRows(const DownscaleRecord& record, ImageRows* rows, bool mirrorX) {
  Downscaler* scaler = record.downscaler;
  if (!scaler || rows->bitsPerPixel != 24 || scaler->sourceWidth != rows->width ||
      scaler->sourceHeight != rows->height || record.targetWidth == 0 || record.targetHeight == 0)
    return false;
  const DWORD rowBytes = 3u * record.targetWidth;
  std::vector<BYTE> reduced(static_cast<size_t>(rowBytes) * record.targetHeight);
  DWORD produced = 0;
  for (LONG r = 0; r < rows->height; ++r) {
    const int length = DownscaleRow(scaler, rows->data.data() + static_cast<size_t>(r) * rows->rowBytes);
    if (length < 0) return false;
    if (length == 0) continue;
    if (produced >= record.targetHeight) return false;
    BYTE* target = reduced.data() + static_cast<size_t>(produced) * rowBytes;
    GetDownscaledRow(scaler, target, rowBytes);
    if (mirrorX) MirrorPixels(target, record.targetWidth);
    ++produced;
  }
  if (produced != record.targetHeight) return false;
  rows->data.swap(reduced);
  rows->width = record.targetWidth;
  rows->height = record.targetHeight;
  rows->rowBytes = rowBytes;
  return true;
}

}  // namespace

bool BuildImageRows(SURFOBJ* source, SIZEL size, POINTL origin, XLATEOBJ* translation, bool mirrorX, bool mirrorY,
                    ImageRows* out, ImageRowsMode mode, const DownscaleRecord* downscale) {
  if (!source || !out || !source->pvScan0) return false;
  const int bits = BitsOf(source->iBitmapFormat);
  if (!bits) return false;
  // The origin is clipped to the surface.
  LONG width = size.cx, height = size.cy;
  if (origin.x < 0) {
    width += origin.x;
    origin.x = 0;
  }
  if (origin.y < 0) {
    height += origin.y;
    origin.y = 0;
  }
  width = std::min(width, source->sizlBitmap.cx - origin.x);
  height = std::min(height, source->sizlBitmap.cy - origin.y);
  if (width <= 0 || height <= 0) return false;

  const bool palette = bits <= 8;
  if (palette || bits == 16 || bits == 32) {
    if (!translation && bits != 32) return false;
  }
  const bool mask = mode == ImageRowsMode::kMask;
  const int outBits = mask ? 1 : palette ? bits : 24;
  out->width = width;
  out->height = height;
  out->bitsPerPixel = outBits;
  out->rowBytes = static_cast<DWORD>((static_cast<size_t>(outBits) * width + 7) / 8);
  out->data.assign(static_cast<size_t>(out->rowBytes) * height, 0);
  out->palette.clear();
  out->paletteCount = 0;
  if (palette) {
    if (!(translation->flXlate & XO_TABLE) || !translation->pulXlate || translation->cEntries == 0) return false;
    out->paletteCount = std::min<ULONG>(translation->cEntries, 256);
    out->palette.resize(3 * static_cast<size_t>(out->paletteCount));
    for (DWORD i = 0; i < out->paletteCount; ++i) {
      const ULONG entry = translation->pulXlate[i];
      out->palette[3 * i] = static_cast<BYTE>(entry);
      out->palette[3 * i + 1] = static_cast<BYTE>(entry >> 8);
      out->palette[3 * i + 2] = static_cast<BYTE>(entry >> 16);
    }
  }
  const Translation kind = palette ? Translation::kCopy : ClassifyTranslation(translation, bits);
  // A reduced image is read unmirrored across and mirrored row by row after
  // its reduction.
  const bool reduce = !mask && downscale && downscale->active && outBits == 24;
  const bool mirrorAcross = mirrorX && !reduce;
  const BYTE* scan0 = static_cast<const BYTE*>(source->pvScan0);
  for (LONG r = 0; r < height; ++r) {
    const LONG sourceRow = origin.y + (mirrorY ? height - 1 - r : r);
    const BYTE* row = scan0 + static_cast<ptrdiff_t>(sourceRow) * source->lDelta;
    BYTE* target = out->data.data() + static_cast<size_t>(r) * out->rowBytes;
    for (LONG x = 0; x < width; ++x) {
      const LONG sx = origin.x + (mirrorAcross ? width - 1 - x : x);
      if (mask) {
        // 1-bit sources are their own mask; other pixels are white or not.
        const bool white = bits == 1 ? IndexAt(row, sx, 1) != 0
                                     : SourceColour(row, sx, bits, kind, translation, out->palette,
                                                    out->paletteCount) == 0xFFFFFF;
        SetIndex(target, x, 1, white ? 1 : 0);
        continue;
      }
      if (palette) {
        SetIndex(target, x, bits, IndexAt(row, sx, bits));
        continue;
      }
      BYTE* pixel = target + 3 * static_cast<size_t>(x);
      if (kind == Translation::kCopy || kind == Translation::kFirstThree) {
        if (bits != 16) {
          std::memcpy(pixel, row + static_cast<size_t>(sx) * (bits / 8), 3);
          continue;
        }
      }
      const ULONG colour = SourceColour(row, sx, bits, kind, translation, out->palette, out->paletteCount);
      pixel[0] = static_cast<BYTE>(colour);
      pixel[1] = static_cast<BYTE>(colour >> 8);
      pixel[2] = static_cast<BYTE>(colour >> 16);
    }
  }
  if (reduce && !DownscaleRows(*downscale, out, mirrorX) && mirrorX) {
    // Not reduced after all: the rows still need their mirroring across.
    for (LONG r = 0; r < out->height; ++r) MirrorPixels(out->data.data() + static_cast<size_t>(r) * out->rowBytes, out->width);
  }
  if (mask) {
    out->palette.clear();
    out->paletteCount = 0;
  }
  return true;
}

bool IsBlackWhiteSource(SURFOBJ* source, SIZEL size, POINTL origin, XLATEOBJ* translation, BRUSHOBJ* brush,
                        int bltKind, BYTE rop3) {
  if (bltKind != 2 || (rop3 != 0xB8 && rop3 != 0xE2) || !brush || brush->iSolidColor == 0xFFFFFFFF || !source)
    return false;
  const int bits = BitsOf(source->iBitmapFormat);
  if (!bits || !source->pvScan0) return false;
  auto blackOrWhite = [](ULONG colour) { colour &= 0xFFFFFF; return colour == 0 || colour == 0xFFFFFF; };
  if (bits == 1) {
    if (!translation || !(translation->flXlate & XO_TABLE) || !translation->pulXlate || translation->cEntries < 2)
      return false;
    return blackOrWhite(translation->pulXlate[0]) && blackOrWhite(translation->pulXlate[1]);
  }
  // Every pixel is looked at: the rows as the image would carry them.
  ImageRows rows;
  if (!BuildImageRows(source, size, origin, translation, false, false, &rows)) return false;
  for (LONG y = 0; y < rows.height; ++y) {
    const BYTE* row = rows.data.data() + static_cast<size_t>(y) * rows.rowBytes;
    for (LONG x = 0; x < rows.width; ++x) {
      ULONG colour;
      if (rows.bitsPerPixel <= 8) {
        const BYTE index = IndexAt(row, x, rows.bitsPerPixel);
        if (index >= rows.paletteCount) return false;
        const BYTE* entry = &rows.palette[3 * static_cast<size_t>(index)];
        colour = entry[0] | entry[1] << 8 | static_cast<ULONG>(entry[2]) << 16;
      } else {
        const BYTE* p = row + 3 * static_cast<size_t>(x);
        colour = p[0] | p[1] << 8 | static_cast<ULONG>(p[2]) << 16;
      }
      if (!blackOrWhite(colour)) return false;
    }
  }
  return true;
}

// ---- Images ------------------------------------------------------------------------------

namespace {

BYTE DepthOf(int bitsPerPixel) { return bitsPerPixel == 1 ? 0 : bitsPerPixel == 4 ? 1 : 2; }

// Where and how large an image lands, and whether it goes out turned.
struct Placement {
  POINTL cursor;
  WORD width, height;                        // pixels as sent
  WORD destinationWidth, destinationHeight;  // as sent
  bool rotated = false;
};

// Tries the image as one JPEG block. 1 written as JPEG (EndImage still to
// come); 2 JPEG not used (the caller writes the image itself); 0 a write
// failed.
int EmitJpegImage(Pdev* pdev, const ImageOutputContext& context, const BYTE* rows, DWORD rowBytes,
                  const Placement& place, BYTE colourSpace) {
  if (!context.workFile || colourSpace != pxl::kRgb || rowBytes != 3u * place.width) return 2;
  const size_t bytes = static_cast<size_t>(rowBytes) * place.height;
  CompressionChoiceInput choice;
  choice.sourcePresent = true;
  choice.colourType = kColourTypeRgbDirect;
  choice.rawBytes = bytes;
  int method = 0;
  if (ChooseCompression(choice, rows, &method) != 0 || method != kCompressionMethodJpeg) return 2;
  // The coder works on a copy: a JPEG that cannot be read back leaves the
  // rows as they were for the uncompressed image.
  std::vector<BYTE> band(rows, rows + bytes);
  uint8_t colourType = kColourTypeRgbDirect, marker = kCodingPlain;
  size_t length = band.size();
  if (JpegCompressBand(context.workFile, &colourType, place.width, place.height, &marker, &length, band.data()) !=
      kJpegCoded)
    return 2;
  if (PxlSetCursor(pdev, &place.cursor) != 0 || PxlSetColorSpace(pdev, colourSpace) != 0 ||
      PxlBeginImage(pdev, 0, 2, place.width, place.height, place.destinationWidth, place.destinationHeight) != 0 ||
      PxlReadImage(pdev, 0, place.height, 2, 3, static_cast<DWORD>(length)) != 0 ||
      PxlImageData(pdev, static_cast<DWORD>(length), band.data()) != 0)
    return 0;
  return 1;
}

// Turns the rows a quarter when the page asks for it and the image is
// larger than 64 pixels both ways: the rows are replaced by the turned
// ones, the sizes exchanged, and the cursor placed for the turned page
// (PageRotation 90 is written by the caller). Depths the rotation does not
// take stay as they are.
void RotateIfAsked(const ImageOutputContext& context, std::vector<BYTE>* rows, DWORD* rowBytes, int bitsPerPixel,
                   Placement* place) {
  if (!context.rotatePage || !context.rotation || place->width <= 64 || place->height <= 64) return;
  BYTE* turned = nullptr;
  if (RotateImageBlock(context.rotation, place->width, place->height, static_cast<LONG>(*rowBytes), bitsPerPixel,
                       rows->data(), 1, &turned) != 0)
    return;
  const DWORD turnedRowBytes = static_cast<DWORD>(place->height) * static_cast<DWORD>(bitsPerPixel / 8);
  rows->assign(turned, turned + static_cast<size_t>(turnedRowBytes) * place->width);
  *rowBytes = turnedRowBytes;
  // In the turned page the image's bottom left corner is its origin.
  place->cursor = POINTL{-(place->cursor.y + place->destinationHeight), place->cursor.x};
  std::swap(place->width, place->height);
  std::swap(place->destinationWidth, place->destinationHeight);
  place->rotated = true;
}

// The raster part of an image: BeginImage, the blocks, EndImage, inside
// PageRotation 90 / 270 when turned. The cursor and colour space are
// written by the caller. 1, or 0.
int EmitImageBody(Pdev* pdev, BYTE indexed, BYTE depth, const Placement& place, SHORT compression, DWORD rowBytes,
                  const BYTE* rows) {
  if (PxlBeginImage(pdev, indexed, depth, place.width, place.height, place.destinationWidth,
                    place.destinationHeight) != 0)
    return 0;
  RasterBlockRecord record{};
  record.x = place.cursor.x;
  record.y = place.cursor.y;
  record.indexed = indexed;
  record.colourDepth = depth;
  record.compression = compression;
  if (!EmitRasterBlocks(pdev, rowBytes, place.height, &record, rows)) return 0;
  return PxlEndImage(pdev) == 0 ? 1 : 0;
}

// Writes one image of direct 24-bit (or 8-bit grey) rows, or of palette
// rows with their palette, at its placement: turned when asked, as JPEG
// when asked and it pays, else in raster blocks. The rows are consumed
// (their red and blue exchanged). 1, or 0.
int WriteImage(Pdev* pdev, const ImageOutputContext& context, std::vector<BYTE>* rows, DWORD rowBytes,
               int bitsPerPixel, BYTE colourSpace, const std::vector<BYTE>* palette, DWORD paletteCount,
               Placement place, bool jpegAllowed, SHORT compression) {
  const bool indexed = palette != nullptr;
  RotateIfAsked(context, rows, &rowBytes, bitsPerPixel, &place);
  if (place.rotated && PxlSetPageRotation(pdev, 90) != 0) return 0;
  int result = 2;
  if (jpegAllowed && !indexed && context.compressionMode == kImageCompressionJpeg) {
    result = EmitJpegImage(pdev, context, rows->data(), rowBytes, place, colourSpace);
    if (result == 1) result = PxlEndImage(pdev) == 0 ? 1 : 0;
  }
  if (result == 2) {
    result = 0;
    if (PxlSetCursor(pdev, &place.cursor) != 0) return 0;
    if (indexed) {
      std::vector<BYTE> sent(*palette);
      if (colourSpace == pxl::kRgb) RgbSwapRedBlue(sent.data(), paletteCount, 1);
      if (PxlSetColorSpacePalette(pdev, colourSpace, 2, static_cast<WORD>(sent.size()), sent.data()) != 0) return 0;
    } else {
      if (PxlSetColorSpace(pdev, colourSpace) != 0) return 0;
      if (colourSpace == pxl::kRgb) RgbSwapRedBlue(rows->data(), place.width, place.height);
    }
    result = EmitImageBody(pdev, indexed ? 1 : 0, DepthOf(bitsPerPixel), place, compression, rowBytes, rows->data());
  }
  if (result == 1 && place.rotated && PxlSetPageRotation(pdev, 270) != 0) return 0;
  return result;
}

Placement PlacementOf(const RECTL& target, LONG width, LONG height) {
  Placement place{};
  place.cursor = POINTL{target.left, target.top};
  place.width = static_cast<WORD>(width);
  place.height = static_cast<WORD>(height);
  place.destinationWidth = static_cast<WORD>(target.right - target.left);
  place.destinationHeight = static_cast<WORD>(target.bottom - target.top);
  return place;
}

ImageHeader HeaderOf(const ImageRows& rows, const RECTL& target) {
  ImageHeader header{};
  header.x = static_cast<FLOAT>(target.left);
  header.y = static_cast<FLOAT>(target.top);
  const LONG destinationWidth = target.right - target.left, destinationHeight = target.bottom - target.top;
  header.scale[0] = destinationWidth ? static_cast<FLOAT>(rows.width) / destinationWidth : 0;
  header.scale[3] = destinationHeight ? static_cast<FLOAT>(rows.height) / destinationHeight : 0;
  header.width = static_cast<WORD>(rows.width);
  header.height = static_cast<WORD>(rows.height);
  header.sourcePresent = 2;
  header.colourType = kColourTypeRgbDirect;
  header.paletteBits = 8;
  header.one = 1;
  header.bitsPerComponent = 8;
  header.codingMarker = kCodingPlain;
  header.dataBytes = rows.rowBytes * static_cast<DWORD>(rows.height);
  header.destinationWidth = destinationWidth;
  header.destinationHeight = destinationHeight;
  return header;
}

}  // namespace

int EmitImage(Pdev* pdev, const ImageOutputContext& context, SURFOBJ* source, SIZEL size, POINTL origin,
              const RECTL* destination, XLATEOBJ* translation, bool plainCopy) {
  if (!pdev || !destination) return 0;
  RECTL target;
  NormalizeRect(&target, destination->left, destination->top, destination->right, destination->bottom);
  const bool mirrorX = destination->right < destination->left;
  const bool mirrorY = destination->bottom < destination->top;
  if (!source) return 1;
  ImageRows rows;
  if (!BuildImageRows(source, size, origin, translation, mirrorX, mirrorY, &rows, ImageRowsMode::kColour,
                      context.downscale))
    return 0;
  const bool palette = rows.bitsPerPixel <= 8;

  if (context.colourUsage && context.page) {
    LONG verdict = 0;
    if (ColorUsageAnalyzeImage(context.verdict ? context.verdict : &verdict, context.colourUsage, context.page, rows.data.data(),
                               static_cast<uint32_t>(rows.width), static_cast<uint32_t>(rows.height),
                               palette ? rows.palette.data() : nullptr, rows.paletteCount,
                               palette ? kImageTypeRgbPalette : kImageTypeRgbDirect, rows.bitsPerPixel) != 0)
      return 0;
  }

  if (context.queueing && context.queue) {
    if (!palette) {
      const ImageHeader header = HeaderOf(rows, target);
      const int queued = QueueImage(context.queue, context.clip, &target, &header, rows.data.data(), rows.rowBytes);
      if (queued == 0) return 1;
      if (queued != -2) return 0;
    }
    // No room for the item, or a palette image (the queue holds 24-bit
    // images only): what waits goes first, so that the page keeps its
    // order, then this image at once.
    if (!EmitQueuedImage(pdev, context) || !EmitClip(pdev, context.clip, nullptr, &target)) return 0;
  }

  const int corrected = CorrectImageRows(pdev, &rows.data, rows.width, rows.height, rows.bitsPerPixel, &rows.palette,
                                         rows.paletteCount);
  BYTE colourSpace;
  if (corrected == kCorrectedRgb) {
    colourSpace = pxl::kRgb;
  } else if (corrected == kCorrectedGrey) {
    // One grey byte a pixel, or a palette of one grey byte an entry.
    colourSpace = pxl::kGray;
    if (!palette) {
      rows.bitsPerPixel = 8;
      rows.rowBytes = static_cast<DWORD>(rows.width);
    }
  } else {
    return 0;
  }
  if (!palette && rows.data.size() != static_cast<size_t>(rows.rowBytes) * rows.height) return 0;

  const SHORT compression = context.compressionMode == kImageCompressionRows
                                ? (colourSpace == pxl::kGray ? kRasterRunLength : kRasterDeltaRow)
                                : kRasterUncompressed;
  return WriteImage(pdev, context, &rows.data, rows.rowBytes, rows.bitsPerPixel, colourSpace,
                    palette ? &rows.palette : nullptr, rows.paletteCount, PlacementOf(target, rows.width, rows.height),
                    plainCopy, compression);
}

int EmitMaskImage(Pdev* pdev, const ImageOutputContext& context, SURFOBJ* source, SIZEL size, POINTL origin,
                  const RECTL* destination, XLATEOBJ* translation) {
  if (!pdev || !destination || !source) return 0;
  RECTL target;
  NormalizeRect(&target, destination->left, destination->top, destination->right, destination->bottom);
  const bool mirrorX = destination->right < destination->left;
  const bool mirrorY = destination->bottom < destination->top;
  // Entry k of a 1-bit source is white when the source's entry k is; the
  // mask rows of other sources set their bits for white pixels.
  BYTE palette[6] = {0, 0, 0, 255, 255, 255};
  if (source->iBitmapFormat == BMF_1BPP) {
    if (!translation || !(translation->flXlate & XO_TABLE) || !translation->pulXlate || translation->cEntries < 2)
      return 0;
    for (int k = 0; k < 2; ++k)
      std::memset(palette + 3 * k, (translation->pulXlate[k] & 0xFFFFFF) == 0xFFFFFF ? 255 : 0, 3);
  }
  ImageRows rows;
  if (!BuildImageRows(source, size, origin, translation, mirrorX, mirrorY, &rows, ImageRowsMode::kMask)) return 0;
  const Placement place = PlacementOf(target, rows.width, rows.height);
  if (PxlSetColorSpacePalette(pdev, pxl::kRgb, 2, sizeof palette, palette) != 0 ||
      PxlSetCursor(pdev, &place.cursor) != 0)
    return 0;
  const SHORT compression = context.compressionMode == kImageCompressionRows ? kRasterRunLength : kRasterUncompressed;
  return EmitImageBody(pdev, 1, 0, place, compression, rows.rowBytes, rows.data.data());
}

// ---- The queue -----------------------------------------------------------------------------

namespace {

// The clip of a queued image: the destination, a copy of the CLIPOBJ and,
// for a complex clip, its path as a block (the CLIPOBJ does not outlive the
// blt). No CLIPOBJ counts as the page. False for a clip it cannot keep.
bool SaveImageClip(StoredClip* stored, CLIPOBJ* clip, const RECTL* destination) {
  std::memset(stored, 0, sizeof *stored);
  stored->destination = *destination;
  if (!clip) {
    stored->clip.iDComplexity = DC_TRIVIAL;
    return true;
  }
  stored->clip = *clip;
  if (clip->iDComplexity == DC_TRIVIAL || clip->iDComplexity == DC_RECT) return true;
  if (clip->iDComplexity != DC_COMPLEX) return false;
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  if (!path) return false;
  PathBlockRecord* block = nullptr;
  size_t bytes = 0;
  uint32_t records = 0;
  const int made = PathToBlock(path, &block, &bytes, &records);
  EngDeletePath(path);
  if (made != kPathBlockDone) return false;
  stored->pathBlock = block;
  stored->pathBytes = static_cast<DWORD>(bytes);
  stored->pathRecords = records;
  return true;
}

}  // namespace

int QueueImage(ImageQueue* queue, CLIPOBJ* clip, const RECTL* destination, const ImageHeader* header,
               const BYTE* rows, size_t rowBytes) {
  if (!queue || !destination || !header || !rows || header->dataBytes != rowBytes * header->height) return -1;
  StoredClip stored;
  if (!SaveImageClip(&stored, clip, destination)) return -1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, header->dataBytes ? header->dataBytes : 1);
  BYTE* locked = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  ImageQueueItem* item = locked ? QueueAppend(queue) : nullptr;
  if (!item) {
    if (locked) GlobalUnlock(block);
    if (block) GlobalFree(block);
    FreePathBlock(stored.pathBlock);
    return -2;
  }
  std::memcpy(locked, rows, header->dataBytes);
  if (ItemSetClip(item, &stored) != 0 || ItemSetHeader(item, header) != 0 || ItemSetRows(item, locked, block) != 0) {
    // The item goes again with its clip path; the rows are freed here.
    QueueRemove(queue, item, 0, 1);
    GlobalFree(block);
    return -1;
  }
  return 0;
}

int EmitQueuedImage(Pdev* pdev, const ImageOutputContext& context) {
  if (!pdev) return 0;
  ImageQueue* queue = context.queue;
  if (!queue) return 1;
  ImageQueueItem* item = nullptr;
  while (QueuePeek(queue, 1, &item) == 0) {
    StoredClip clip;
    ImageHeader header;
    BYTE* locked = nullptr;
    HGLOBAL handle = nullptr;
    if (ItemGetClip(item, &clip) != 0 || ItemGetHeader(item, &header) != 0 ||
        ItemLockRows(item, &locked, &handle) != 0 || header.height == 0)
      return 0;
    if (PxlSetRop(pdev, 0xCC) != 0 || !EmitStoredClip(pdev, &clip)) return 0;
    const DWORD rowBytes = header.dataBytes / header.height;
    std::vector<BYTE> rows(locked, locked + header.dataBytes);
    Placement place{};
    place.cursor = POINTL{static_cast<LONG>(header.x), static_cast<LONG>(header.y)};
    place.width = header.width;
    place.height = header.height;
    place.destinationWidth = static_cast<WORD>(header.destinationWidth);
    place.destinationHeight = static_cast<WORD>(header.destinationHeight);
    // Queued images are 24-bit RGB; they go out uncoded unless as JPEG.
    if (!WriteImage(pdev, context, &rows, rowBytes, 24, pxl::kRgb, nullptr, 0, place, true, kRasterUncompressed))
      return 0;
    QueueRemove(queue, item, 1, 1);
  }
  return 1;
}
