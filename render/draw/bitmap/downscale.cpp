// Area-averaging downscaler of image rows.
#include "bitmap/downscale.h"

#include <win/ddi.h>

#include <cstdlib>
#include <utility>
#include <cstring>

// Shrinks images row by row, each output pixel being the average of the source area it covers,
// with weights in 256ths of a sample. DecideDownscale creates and sets up the scaler and picks the
// target size; PrepareDownscale must then build the weight tables before the first row.
// DownscaleRow takes source rows from top to bottom, narrows each one, and buffers it until an
// output row is complete, which GetDownscaledRow copies out. DestroyDownscaler releases
// everything. The scaler's counters tie these calls together, so rows cannot be skipped or
// repeated.
void BuildAreaWeights(int n, int m, AreaWeight* table) {
  auto firstOf = [&](int i) { return static_cast<int>(static_cast<long long>(i) * n / m); };
  // The part of the first sample that belongs to entry i. For 5 samples to 2, entry 1 starts at
  // 2.5: first is 2 and its weight 256 - 1 * 256 / 2 = 128.
  auto firstWeightOf = [&](int i) {
    return 256 - static_cast<int>((static_cast<long long>(i) * n % m) * 256 / m);
  };
  for (int i = 0; i < m; ++i) {
    table[i].first = static_cast<SHORT>(firstOf(i));
    table[i].firstWeight = static_cast<SHORT>(firstWeightOf(i));
    if (i + 1 == m) {
      table[i].last = static_cast<SHORT>(n - 1);
      table[i].lastWeight = 256;
    } else if (firstWeightOf(i + 1) == 256) {
      // The next entry starts on a whole sample, so nothing is shared: 6 to 3 gives 0..1, 2..3 and
      // 4..5. A fraction below 1/256 is rounded away and counts as whole too.
      table[i].last = static_cast<SHORT>(firstOf(i + 1) - 1);
      table[i].lastWeight = 256;
    } else {
      table[i].last = static_cast<SHORT>(firstOf(i + 1));
      // Both entries use the boundary sample, and their shares add up to 256. For 5 to 2, sample 2
      // gives 128 to each.
      table[i].lastWeight = static_cast<SHORT>(256 - firstWeightOf(i + 1));
    }
  }
}

// Zeroed memory means null buffers and state 0, so DestroyDownscaler works at any stage and the
// other steps refuse the scaler until InitDownscaler has run.
Downscaler* CreateDownscaler() { return static_cast<Downscaler*>(std::calloc(1, sizeof(Downscaler))); }

int InitDownscaler(Downscaler* scaler, int mode, WORD resolutionX, WORD resolutionY, WORD targetResolution) {
  // The resolutions are divisors in TargetSize, so zero is refused here.
  if (!scaler || !resolutionX || !resolutionY || !targetResolution) return -1;
  scaler->resolutionX = resolutionX;
  scaler->resolutionY = resolutionY;
  scaler->targetResolution = targetResolution;
  scaler->bytesPerPixel = mode == 1 ? 3 : 1;
  scaler->state = 1;
  return 0;
}

namespace {

// Converts a size in device pixels to the target resolution: 1200 pixels at 600 with a target of
// 300 give 600.
WORD TargetSize(WORD source, WORD destination, WORD targetResolution, WORD resolution) {
  LONG target = static_cast<LONG>(destination) * targetResolution / resolution;
  if (target < 1) target = 1;
  // Adding 1 brings the integer ratio back within the limit that PrepareDownscale checks.
  if (source / target > kDownscaleMaxRatio) target = source / kDownscaleMaxRatio + 1;
  // An image is never enlarged; at equal size it passes through unreduced.
  if (target > source) target = source;
  return static_cast<WORD>(target);
}

// The weighted average of samples first..last (`stride` bytes apart) of one
// channel.
BYTE Average(const BYTE* samples, size_t stride, const AreaWeight& weight) {
  unsigned long sum = static_cast<unsigned long>(weight.firstWeight) * samples[weight.first * stride];
  unsigned long total = static_cast<unsigned long>(weight.firstWeight);
  for (int k = weight.first + 1; k < weight.last; ++k) {
    sum += 256ul * samples[k * stride];
    total += 256;
  }
  // When the entry covers one sample, its weight is already counted.
  if (weight.last != weight.first) {
    sum += static_cast<unsigned long>(weight.lastWeight) * samples[weight.last * stride];
    total += static_cast<unsigned long>(weight.lastWeight);
  }
  // Half the total is added to round to the nearest value. Samples 10, 20, 30 with weights 256,
  // 256, 128 give 11520 / 640 = 18.
  return static_cast<BYTE>((sum + total / 2) / total);
}

void ReduceRowHorizontally(const Downscaler* scaler, const BYTE* row, BYTE* out) {
  const size_t bpp = scaler->bytesPerPixel;
  // Each channel starts at its own byte and steps by whole pixels, so colours do not mix.
  for (WORD i = 0; i < scaler->targetWidth; ++i)
    for (size_t c = 0; c < bpp; ++c) out[i * bpp + c] = Average(row + c, bpp, scaler->horizontal[i]);
}

void ReduceRowsVertically(Downscaler* scaler, const AreaWeight& weight) {
  // The buffered rows are source rows weight.first .. weight.last.
  const size_t bytes = static_cast<size_t>(scaler->targetWidth) * scaler->bytesPerPixel;
  // Slot 0 must hold row weight.first. The caller compares this count with its buffered rows
  // beforehand.
  const int rows = weight.last - weight.first + 1;
  for (size_t x = 0; x < bytes; ++x) {
    unsigned long sum = static_cast<unsigned long>(weight.firstWeight) * scaler->reducedRows[0][x];
    unsigned long total = static_cast<unsigned long>(weight.firstWeight);
    for (int k = 1; k < rows - 1; ++k) {
      sum += 256ul * scaler->reducedRows[k][x];
      total += 256;
    }
    if (rows > 1) {
      sum += static_cast<unsigned long>(weight.lastWeight) * scaler->reducedRows[rows - 1][x];
      total += static_cast<unsigned long>(weight.lastWeight);
    }
    scaler->outputRow[x] = static_cast<BYTE>((sum + total / 2) / total);
  }
}

}  // namespace

int ComputeDownscaleSize(Downscaler* scaler, WORD sourceWidth, WORD sourceHeight, WORD destinationWidth,
                         WORD destinationHeight, WORD* targetWidth, WORD* targetHeight) {
  if (!scaler || scaler->state != 1 || !targetWidth || !targetHeight || !sourceWidth || !sourceHeight ||
      !destinationWidth || !destinationHeight)
    return -1;
  *targetWidth = TargetSize(sourceWidth, destinationWidth, scaler->targetResolution, scaler->resolutionX);
  *targetHeight = TargetSize(sourceHeight, destinationHeight, scaler->targetResolution, scaler->resolutionY);
  return 0;
}

int PrepareDownscale(Downscaler* scaler, WORD sourceWidth, WORD sourceHeight, WORD targetWidth, WORD targetHeight) {
  if (!scaler || scaler->state != 1 || !sourceWidth || !sourceHeight || !targetWidth || !targetHeight) return -1;
  // Both tables are allocated by source size, so a larger target would overrun them.
  if (targetWidth > sourceWidth || targetHeight > sourceHeight) return -1;
  if (sourceWidth / targetWidth > kDownscaleMaxRatio || sourceHeight / targetHeight > kDownscaleMaxRatio) return -1;
  std::free(scaler->horizontal);
  std::free(scaler->vertical);
  scaler->horizontal = static_cast<AreaWeight*>(std::calloc(sourceWidth, sizeof(AreaWeight)));
  scaler->vertical = static_cast<AreaWeight*>(std::calloc(sourceHeight, sizeof(AreaWeight)));
  // A table that was allocated stays with the scaler and is freed by DestroyDownscaler.
  if (!scaler->horizontal || !scaler->vertical) return -1;
  scaler->sourceWidth = sourceWidth;
  scaler->sourceHeight = sourceHeight;
  scaler->targetWidth = targetWidth;
  scaler->targetHeight = targetHeight;
  BuildAreaWeights(sourceWidth, targetWidth, scaler->horizontal);
  BuildAreaWeights(sourceHeight, targetHeight, scaler->vertical);
  scaler->bufferedRows = 0;
  scaler->inputIndex = 0;
  scaler->outputIndex = 0;
  return 0;
}

// Returns the byte count when an output row is ready, 0 when more source rows are needed, and -1
// on failure.
int DownscaleRow(Downscaler* scaler, const BYTE* row) {
  if (!scaler || scaler->state != 1 || !row || !scaler->horizontal || !scaler->vertical) return -1;
  if (scaler->bufferedRows >= kDownscaleRowBuffers) return -1;
  if (scaler->inputIndex >= scaler->sourceHeight || scaler->outputIndex >= scaler->targetHeight) return -1;
  const size_t bpp = scaler->bytesPerPixel;
  const size_t reducedBytes = static_cast<size_t>(scaler->targetWidth) * bpp;
  // A reference, so that a newly allocated buffer is kept in the scaler and used again for later
  // rows.
  BYTE*& slot = scaler->reducedRows[scaler->bufferedRows];
  if (!slot) {
    slot = static_cast<BYTE*>(std::malloc(reducedBytes));
    if (!slot) return -1;
  }
  if (scaler->targetWidth < scaler->sourceWidth)
    ReduceRowHorizontally(scaler, row, slot);
  else
    std::memcpy(slot, row, reducedBytes);
  ++scaler->bufferedRows;
  const WORD sourceRow = scaler->inputIndex++;

  const AreaWeight& weight = scaler->vertical[scaler->outputIndex];
  // The current output row still lacks source rows.
  if (sourceRow != weight.last) return 0;

  if (!scaler->outputRow) {
    scaler->outputRow = static_cast<BYTE*>(std::malloc(reducedBytes));
    if (!scaler->outputRow) return -1;
  }
  if (scaler->targetHeight < scaler->sourceHeight) {
    // A different count would pair rows with the wrong weights in ReduceRowsVertically.
    if (scaler->bufferedRows != weight.last - weight.first + 1) return -1;
    ReduceRowsVertically(scaler, weight);
    // A last weight below 256 means the row is split. For 5 rows to 2, row 2 ends the first output
    // row and is kept as the first of rows 2 to 4.
    if (weight.lastWeight != 256 && weight.last != weight.first) {
      // The last row also starts the next output row: it stays buffered.
      std::swap(scaler->reducedRows[0], scaler->reducedRows[scaler->bufferedRows - 1]);
      scaler->bufferedRows = 1;
    } else {
      scaler->bufferedRows = 0;
    }
  } else {
    std::memcpy(scaler->outputRow, scaler->reducedRows[0], reducedBytes);
    scaler->bufferedRows = 0;
  }
  ++scaler->outputIndex;
  return static_cast<int>(reducedBytes);
}

// Fails until a first output row exists. The row is overwritten by the next one, so fetch it as
// soon as DownscaleRow returns a positive count. A small buffer gets a shortened row.
int GetDownscaledRow(const Downscaler* scaler, BYTE* out, DWORD maximum) {
  if (!scaler || !scaler->outputRow || !out) return -1;
  DWORD bytes = static_cast<DWORD>(scaler->targetWidth) * scaler->bytesPerPixel;
  if (bytes > maximum) bytes = maximum;
  std::memcpy(out, scaler->outputRow, bytes);
  return static_cast<int>(bytes);
}

void DestroyDownscaler(Downscaler* scaler) {
  if (!scaler) return;
  for (BYTE* row : scaler->reducedRows) std::free(row);
  std::free(scaler->outputRow);
  std::free(scaler->horizontal);
  std::free(scaler->vertical);
  std::free(scaler);
}

int DecideDownscale(const DownscaleSettings& settings, DownscaleRecord* record, ULONG sourceFormat,
                    WORD sourceWidth, WORD sourceHeight, const RECTL* destination, int bltKind, BYTE rop3) {
  if (!record) return 0;
  // These defaults describe the unreduced image, so the record is valid on every return of 0.
  record->active = FALSE;
  record->downscaler = nullptr;
  record->targetWidth = sourceWidth;
  record->targetHeight = sourceHeight;
  if (bltKind != 2 || rop3 != 0xCC || !destination) return 0;
  if (sourceFormat != BMF_16BPP && sourceFormat != BMF_24BPP && sourceFormat != BMF_32BPP) return 0;
  if (!settings.enabled || !settings.targetResolution) return 0;
  Downscaler* scaler = CreateDownscaler();
  if (!scaler) return 0;
  // The record holds the scaler from here on, even if a later step returns 0, so the caller must
  // destroy it in either case.
  record->downscaler = scaler;
  if (InitDownscaler(scaler, 1, settings.resolutionX, settings.resolutionY, settings.targetResolution) != 0) return 0;
  const WORD destinationWidth = static_cast<WORD>(destination->right - destination->left);
  const WORD destinationHeight = static_cast<WORD>(destination->bottom - destination->top);
  WORD targetWidth, targetHeight;
  if (ComputeDownscaleSize(scaler, sourceWidth, sourceHeight, destinationWidth, destinationHeight, &targetWidth,
                           &targetHeight) != 0)
    return 0;
  // Shrinking in one direction is enough; the other is then copied unchanged.
  if (targetWidth < sourceWidth || targetHeight < sourceHeight) {
    record->active = TRUE;
    record->targetWidth = targetWidth;
    record->targetHeight = targetHeight;
    // The weight tables do not exist yet: the caller has to run PrepareDownscale with this size
    // before feeding rows.
    return 1;
  }
  return 0;
}
