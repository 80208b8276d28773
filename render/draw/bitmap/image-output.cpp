// Image output: rows from the source surface, colour usage, the JPEG trial
// and the raster blocks.
#include "bitmap/image-output.h"

#include <algorithm>
#include <cstring>

#include "colour/colour-correction.h"
#include "paths/path-block.h"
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

bool BuildImageRows(SURFOBJ* source, SIZEL size, POINTL origin, XLATEOBJ* translation, bool mirrorX, bool mirrorY,
                    ImageRows* out) {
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
  const int outBits = palette ? bits : 24;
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
  const BYTE* scan0 = static_cast<const BYTE*>(source->pvScan0);
  for (LONG r = 0; r < height; ++r) {
    const LONG sourceRow = origin.y + (mirrorY ? height - 1 - r : r);
    const BYTE* row = scan0 + static_cast<ptrdiff_t>(sourceRow) * source->lDelta;
    BYTE* target = out->data.data() + static_cast<size_t>(r) * out->rowBytes;
    for (LONG x = 0; x < width; ++x) {
      const LONG sx = origin.x + (mirrorX ? width - 1 - x : x);
      if (palette) {
        SetIndex(target, x, bits, IndexAt(row, sx, bits));
        continue;
      }
      BYTE* pixel = target + 3 * static_cast<size_t>(x);
      if (bits == 16) {
        WORD value;
        std::memcpy(&value, row + 2 * sx, 2);
        const ULONG colour = XLATEOBJ_iXlate(translation, value);
        pixel[0] = static_cast<BYTE>(colour);
        pixel[1] = static_cast<BYTE>(colour >> 8);
        pixel[2] = static_cast<BYTE>(colour >> 16);
        continue;
      }
      const BYTE* in = row + static_cast<size_t>(sx) * (bits / 8);
      switch (kind) {
        case Translation::kCopy:
        case Translation::kFirstThree:
          std::memcpy(pixel, in, 3);
          break;
        case Translation::kSwapRedBlue:
          pixel[0] = in[2];
          pixel[1] = in[1];
          pixel[2] = in[0];
          break;
        case Translation::kEach: {
          ULONG value = 0;
          std::memcpy(&value, in, bits / 8);
          const ULONG colour = XLATEOBJ_iXlate(translation, value);
          pixel[0] = static_cast<BYTE>(colour);
          pixel[1] = static_cast<BYTE>(colour >> 8);
          pixel[2] = static_cast<BYTE>(colour >> 16);
          break;
        }
      }
    }
  }
  return true;
}

// ---- Images ------------------------------------------------------------------------------

namespace {

BYTE DepthOf(int bitsPerPixel) { return bitsPerPixel == 1 ? 0 : bitsPerPixel == 4 ? 1 : 2; }

// Tries the image as one JPEG block. 1 written as JPEG; 2 JPEG not used (the
// caller writes the image itself); 0 a write failed.
int EmitJpegImage(Pdev* pdev, const ImageOutputContext& context, const ImageRows& rows, const RasterBlockRecord& record,
                  const RECTL& destination) {
  if (!context.workFile || rows.bitsPerPixel != 24) return 2;
  CompressionChoiceInput choice;
  choice.sourcePresent = true;
  choice.colourType = kColourTypeRgbDirect;
  choice.rawBytes = rows.data.size();
  int method = 0;
  if (ChooseCompression(choice, rows.data.data(), &method) != 0 || method != kCompressionMethodJpeg) return 2;
  // The coder works on a copy: a JPEG that cannot be read back leaves the
  // rows as they were for the uncompressed image.
  std::vector<BYTE> band(rows.data);
  uint8_t colourType = kColourTypeRgbDirect, marker = kCodingPlain;
  size_t length = band.size();
  if (JpegCompressBand(context.workFile, &colourType, static_cast<uint32_t>(rows.width),
                       static_cast<uint32_t>(rows.height), &marker, &length, band.data()) != kJpegCoded)
    return 2;
  const POINTL cursor{record.x, record.y};
  if (PxlSetCursor(pdev, &cursor) != 0 || PxlSetColorSpace(pdev, record.colourSpace) != 0 ||
      PxlBeginImage(pdev, 0, record.colourDepth, static_cast<WORD>(rows.width), static_cast<WORD>(rows.height),
                    static_cast<WORD>(destination.right - destination.left),
                    static_cast<WORD>(destination.bottom - destination.top)) != 0 ||
      PxlReadImage(pdev, 0, static_cast<WORD>(rows.height), 2, 3, static_cast<DWORD>(length)) != 0 ||
      PxlImageData(pdev, static_cast<DWORD>(length), band.data()) != 0)
    return 0;
  return 1;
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
  if (!BuildImageRows(source, size, origin, translation, mirrorX, mirrorY, &rows)) return 0;
  const bool palette = rows.bitsPerPixel <= 8;

  if (context.colourUsage && context.page) {
    LONG verdict = 0;
    if (ColorUsageAnalyzeImage(&verdict, context.colourUsage, context.page, rows.data.data(),
                               static_cast<uint32_t>(rows.width), static_cast<uint32_t>(rows.height),
                               palette ? rows.palette.data() : nullptr, rows.paletteCount,
                               palette ? kImageTypeRgbPalette : kImageTypeRgbDirect, rows.bitsPerPixel) != 0)
      return 0;
  }
  const int corrected =
      CorrectImageRows(pdev, &rows.data, rows.width, rows.height, rows.bitsPerPixel, &rows.palette, rows.paletteCount);
  if (corrected != kCorrectedRgb && corrected != kCorrectedGrey) return 0;
  const bool grey = corrected == kCorrectedGrey;
  if (grey && !palette) {
    // One grey byte a pixel.
    rows.bitsPerPixel = 8;
    rows.rowBytes = static_cast<DWORD>(rows.width);
  }

  RasterBlockRecord record{};
  record.x = target.left;
  record.y = target.top;
  record.indexed = palette ? 1 : 0;
  record.colourSpace = grey ? pxl::kGray : pxl::kRgb;
  record.colourDepth = DepthOf(rows.bitsPerPixel);
  const WORD destinationWidth = static_cast<WORD>(target.right - target.left);
  const WORD destinationHeight = static_cast<WORD>(target.bottom - target.top);

  if (context.compressionMode == kImageCompressionJpeg && plainCopy && !palette) {
    const int jpeg = EmitJpegImage(pdev, context, rows, record, target);
    if (jpeg == 0) return 0;
    if (jpeg == 1) return PxlEndImage(pdev) == 0 ? 1 : 0;
  }

  const POINTL cursor{record.x, record.y};
  if (PxlSetCursor(pdev, &cursor) != 0) return 0;
  if (palette) {
    std::vector<BYTE> rgb(rows.palette);
    if (!grey) RgbSwapRedBlue(rgb.data(), rows.paletteCount, 1);
    if (PxlSetColorSpacePalette(pdev, record.colourSpace, 2, static_cast<WORD>(rgb.size()), rgb.data()) != 0) return 0;
  } else {
    if (PxlSetColorSpace(pdev, record.colourSpace) != 0) return 0;
    if (!grey) RgbSwapRedBlue(rows.data.data(), static_cast<size_t>(rows.width), static_cast<size_t>(rows.height));
  }
  if (PxlBeginImage(pdev, record.indexed, record.colourDepth, static_cast<WORD>(rows.width),
                    static_cast<WORD>(rows.height), destinationWidth, destinationHeight) != 0)
    return 0;
  record.compression = context.compressionMode == kImageCompressionRows
                           ? (record.colourSpace == pxl::kGray ? kRasterRunLength : kRasterDeltaRow)
                           : kRasterUncompressed;
  if (!EmitRasterBlocks(pdev, rows.rowBytes, static_cast<DWORD>(rows.height), &record, rows.data.data())) return 0;
  return PxlEndImage(pdev) == 0 ? 1 : 0;
}
