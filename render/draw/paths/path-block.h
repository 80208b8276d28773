// A PATHOBJ's enumeration kept in one block: the records first, then every
// point of every record in order (FIX 28.4). Clip paths are kept this way to
// compare a new clip with the one in force, and queued images keep theirs
// until they are written.
#pragma once

#include <cstddef>
#include <cstdint>

#include <win/ddi.h>

struct PathBlockRecord {
  uint32_t flags;       // PD_BEGINSUBPATH, PD_ENDSUBPATH, PD_CLOSEFIGURE, PD_BEZIERS
  uint32_t pointCount;
  POINTFIX* points;     // inside the same block
};
static_assert(sizeof(PathBlockRecord) == 16);
static_assert(sizeof(POINTFIX) == 8);

// Results of PathToBlock.
constexpr int kPathBlockDone = 4;
constexpr int kPathBlockEmpty = 0;
constexpr int kPathBlockNoMemory = 3;

// (2 x records + points) x 8 bytes.
constexpr size_t PathBlockSize(size_t records, size_t points) { return (2 * records + points) * 8; }

// Enumerates the path into a new block (freed with FreePathBlock). An empty
// path gives no block, size and count 0.
int PathToBlock(PATHOBJ* path, PathBlockRecord** block, size_t* byteSize, uint32_t* recordCount);
void FreePathBlock(PathBlockRecord* block);

// Copies a block of `byteSize` bytes into `target` (as large) and moves each
// record's point pointer into the copy.
void CopyPathBlock(PathBlockRecord* target, const PathBlockRecord* source, size_t byteSize, uint32_t recordCount);

// Two blocks of the same size and count are equal when every record's flags
// and point count match and the point bytes are identical.
bool ComparePathBlocks(const PathBlockRecord* a, const PathBlockRecord* b, size_t byteSize, uint32_t recordCount);

// left = min(x1, x2), right = max, top = min(y1, y2), bottom = max.
void NormalizeRect(RECTL* out, LONG x1, LONG y1, LONG x2, LONG y2);
// As NormalizeRect; a rectangle with neither width nor height grows by one
// to the right and down.
void NormalizeRectNonEmpty(RECTL* out, LONG x1, LONG y1, LONG x2, LONG y2);

// FIX 28.4 to device units: each coordinate shifted right arithmetically
// by 4 (rounding towards minus infinity).
void FixPointsToDevice(POINTL* out, const POINTFIX* points, size_t count);
