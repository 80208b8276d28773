// libFuzzer target: a bitmap described by the input (format, size, stride,
// origin, mirroring, palette, then its pixels) read into image rows or into
// the one-bit mask of a black-and-white source, classified for colour usage
// and coded by run-length and delta row. The reads must stay inside the
// surface, and each code must decode to its row.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/image-output.h"
#include "colour-usage/colour-usage.h"
#include "raster/raster-coding.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "image rows fuzzer: %s\n", what);
  std::abort();
}

std::vector<uint8_t> RleDecode(const uint8_t* code, size_t size) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < size;) {
    const int control = static_cast<int8_t>(code[i++]);
    if (control >= 0) {
      if (i + control + 1 > size) Fail("literal group past the code");
      out.insert(out.end(), code + i, code + i + control + 1);
      i += control + 1;
    } else {
      if (i >= size) Fail("repeat past the code");
      out.insert(out.end(), static_cast<size_t>(1 - control), code[i++]);
    }
  }
  return out;
}

void DeltaDecode(const uint8_t* code, size_t size, std::vector<uint8_t>& seed) {
  if (size < 2 || (code[0] | (code[1] << 8)) != size - 2) Fail("delta row length");
  size_t position = 0;
  for (size_t i = 2; i < size;) {
    const uint8_t command = code[i++];
    size_t count = (command >> 5) + 1, offset = command & 31;
    if (offset == 31) {
      uint8_t more;
      do {
        if (i >= size) Fail("offset past the code");
        offset += (more = code[i++]);
      } while (more == 255);
    }
    position += offset;
    if (position + count > seed.size() || i + count > size) Fail("command past the row");
    std::memcpy(&seed[position], code + i, count);
    position += count;
    i += count;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 || size > 65536) return 0;
  static const ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  static const int kBits[] = {1, 4, 8, 16, 24, 32};
  const int format = data[0] % 6;
  const LONG width = 1 + data[1] % 64, height = 1 + data[2] % 32;
  const POINTL origin{static_cast<int8_t>(data[3]) % 8, static_cast<int8_t>(data[4]) % 8};
  const SIZEL want{1 + data[5] % 64, 1 + data[6] % 32};
  const bool mirrorX = data[7] & 1, mirrorY = data[7] & 2;
  const ULONG entries = data[8] % 20;
  const bool swapTranslation = data[9] & 1;
  const int usageMode = data[10] & 1;  // read before the header is left behind
  const bool maskMode = (data[10] & 2) != 0;
  const LONG stride = ((width * kBits[format] + 31) / 32) * 4;
  data += 12;
  size -= 12;
  // The surface's bits: an exact-size copy, so that a read past it is caught.
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height, 0);
  std::memcpy(bits.data(), data, std::min(bits.size(), size));
  std::vector<ULONG> table(entries ? entries : 1);
  for (ULONG i = 0; i < entries; ++i) table[i] = 0x010203u * (i + 1) + (i * 37 % 5);
  XLATEOBJ xlate{};
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = entries;
  xlate.pulXlate = table.data();
  if (kBits[format] > 8) xlate.flXlate = swapTranslation ? 0 : XO_TRIVIAL;
  SURFOBJ so{};
  so.sizlBitmap = SIZEL{width, height};
  so.iBitmapFormat = kFormats[format];
  so.pvBits = so.pvScan0 = bits.data();
  so.lDelta = stride;
  so.iType = STYPE_BITMAP;

  // 16-bit and translated 32-bit pixels go through XLATEOBJ_iXlate, which
  // needs an engine translation; those take the trivial path here.
  if (kBits[format] == 16) return 0;
  if (kBits[format] == 32) xlate.flXlate = XO_TRIVIAL;
  if (maskMode) {
    // Whether the source is black and white reads every pixel once more.
    BRUSHOBJ brush{};
    brush.iSolidColor = 0;
    IsBlackWhiteSource(&so, want, origin, &xlate, &brush, 2, 0xB8);
  }
  ImageRows rows;
  if (!BuildImageRows(&so, want, origin, &xlate, mirrorX, mirrorY, &rows,
                      maskMode ? ImageRowsMode::kMask : ImageRowsMode::kColour))
    return 0;
  if (rows.data.size() != static_cast<size_t>(rows.rowBytes) * rows.height) Fail("row block size");
  if (maskMode && (rows.bitsPerPixel != 1 || rows.rowBytes != (static_cast<DWORD>(rows.width) + 7) / 8))
    Fail("mask rows of one bit a pixel");

  ColorUsage usage;
  ColorUsageReset(&usage, 1, 15, usageMode);
  const bool palette = rows.bitsPerPixel <= 8;
  ColorUsageScanRows(&usage, rows.data.data(), rows.width, rows.height, rows.bitsPerPixel, true,
                     palette ? rows.palette.data() : nullptr, rows.paletteCount);
  if (usage.count > 16) Fail("colour count beyond the table");
  if (palette)
    ClassifyPaletteRows(rows.data.data(), rows.width, rows.height, rows.palette.data(), rows.paletteCount,
                        rows.bitsPerPixel, 1 + usageMode);
  else
    ClassifyRgbRows(rows.data.data(), rows.width, rows.height, 1 + usageMode);

  std::vector<uint8_t> seed(rows.rowBytes, 0), printerSeed(rows.rowBytes, 0);
  std::vector<uint8_t> rle(RleWorstCase(rows.rowBytes)), delta(DeltaRowWorstCase(rows.rowBytes));
  for (LONG y = 0; y < rows.height; ++y) {
    const uint8_t* row = rows.data.data() + static_cast<size_t>(y) * rows.rowBytes;
    const size_t rleSize = RleCompress(rle.data(), row, rows.rowBytes);
    if (rleSize > rle.size()) Fail("run-length code beyond its worst case");
    if (RleDecode(rle.data(), rleSize) != std::vector<uint8_t>(row, row + rows.rowBytes)) Fail("run-length row");
    size_t total = 0;
    const uint8_t* end = DeltaRowCompressRow(delta.data(), row, seed.data(), rows.rowBytes, &total);
    DeltaDecode(delta.data(), static_cast<size_t>(end - delta.data()), printerSeed);
    if (printerSeed != seed) Fail("delta row");
  }
  return 0;
}
