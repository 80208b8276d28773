// The records that travel with an image from the blt to its output: the
// image header (read by the colour engine pass) and the clip saved with a
// queued image.
#pragma once

#include <win/ddi.h>

#include <cstdint>

#include "paths/path-block.h"

struct ImageHeader {
  FLOAT x, y;        // device position
  FLOAT scale[6];    // source pixels per destination unit on the diagonal
  WORD width, height;  // pixel size as sent (after downscaling)
  BYTE sourcePresent;  // 2 with a source bitmap, 1 without
  BYTE colourType;     // 4 RGB direct, 3 grey direct, 11 RGB palette, 10 grey palette, 5 JPEG
  BYTE paletteBits;    // 8
  WORD paletteEntries;
  WORD paletteBytes;
  BYTE* palette;
  BYTE one;            // 1
  BYTE bitsPerComponent;  // 1, 4 or 8
  BYTE codingMarker;      // 1; 4 once written as JPEG
  DWORD dataBytes;        // rows x row bytes
  LONG destinationWidth, destinationHeight;
};

// The clip of a queued image: its destination, a copy of the CLIPOBJ and,
// for a complex clip, the clip path as a path block.
struct StoredClip {
  RECTL destination;
  CLIPOBJ clip;
  PathBlockRecord* pathBlock;
  DWORD pathBytes;
  DWORD pathRecords;
};
static_assert(sizeof(StoredClip) == 56);
