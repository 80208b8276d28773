// The downscaler: reduces a large colour image to the target resolution by
// area averaging, row by row as the rows are read from the source, so that a
// photograph placed small does not travel at its full resolution.
#pragma once

#include <windows.h>

#include <cstdint>

// One entry per target pixel: the first source pixel and its weight, the
// last and its weight, in 1/256 of a source pixel; the pixels between weigh
// 256.
struct AreaWeight {
  SHORT first;
  SHORT firstWeight;
  SHORT last;
  SHORT lastWeight;
};

inline constexpr int kDownscaleRowBuffers = 16;
// At most 14 source pixels a target pixel, so a group of rows (with one row
// shared with the next group) stays within the 16 buffers.
inline constexpr int kDownscaleMaxRatio = 14;

struct Downscaler {
  SHORT state;  // 1 once initialised
  WORD sourceWidth, sourceHeight, targetWidth, targetHeight;
  WORD resolutionX, resolutionY, targetResolution;
  WORD bytesPerPixel;  // 3 for the 24-bit rows of images, 1 for grey rows
  BYTE* reducedRows[kDownscaleRowBuffers];  // buffered rows, each reduced across
  WORD bufferedRows;
  BYTE* outputRow;
  WORD outputIndex;  // next output row
  WORD inputIndex;   // next source row
  AreaWeight* horizontal;
  AreaWeight* vertical;
};

// What a blt decided: whether its image is reduced, and to what size.
struct DownscaleRecord {
  BOOL active;
  Downscaler* downscaler;
  WORD targetWidth;
  WORD targetHeight;
};

// The settings the decision reads: setting 1302 (downscaling on), setting
// 350 (the target resolution) and settings 20 and 21 (the resolution).
struct DownscaleSettings {
  BYTE enabled;
  WORD targetResolution;
  WORD resolutionX;
  WORD resolutionY;
};

Downscaler* CreateDownscaler();
// Mode 1: 24-bit rows; mode 0: 8-bit grey rows. 0, or -1.
int InitDownscaler(Downscaler* scaler, int mode, WORD resolutionX, WORD resolutionY, WORD targetResolution);
// The target size of a source drawn into a destination of the given size.
int ComputeDownscaleSize(Downscaler* scaler, WORD sourceWidth, WORD sourceHeight, WORD destinationWidth,
                         WORD destinationHeight, WORD* targetWidth, WORD* targetHeight);
// Builds the weight tables; -1 unless every size is non-zero, the target is
// not larger than the source, each ratio is at most 14 and the scaler is
// initialised.
int PrepareDownscale(Downscaler* scaler, WORD sourceWidth, WORD sourceHeight, WORD targetWidth, WORD targetHeight);
// Feeds one source row: -1 refused, 0 no output row yet, else the length of
// the finished output row.
int DownscaleRow(Downscaler* scaler, const BYTE* row);
// Copies at most target width x bytes a pixel of the finished output row.
int GetDownscaledRow(const Downscaler* scaler, BYTE* out, DWORD maximum);
void DestroyDownscaler(Downscaler* scaler);

// The area weights of n source pixels reduced to m (m at most n).
void BuildAreaWeights(int n, int m, AreaWeight* table);

// Decides for one blt: only a plain copy (kind 2, ROP3 0xCC) of a 16, 24 or
// 32-bit source, with downscaling and a target resolution set. The record
// gets the downscaler either way once one was made (the caller destroys it);
// 1 when the image is to be reduced.
int DecideDownscale(const DownscaleSettings& settings, DownscaleRecord* record, ULONG sourceFormat,
                    WORD sourceWidth, WORD sourceHeight, const RECTL* destination, int bltKind, BYTE rop3);
