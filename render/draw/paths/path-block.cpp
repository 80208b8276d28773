// Path blocks: one allocation holding a path's records and points.
#include "paths/path-block.h"

#include <cstdlib>
#include <cstring>

// Flattens a path's enumeration into one allocation, records in front and points behind, so that a
// path can be stored, copied and compared as bytes. PathToBlock enumerates twice, first to size
// the block and then to fill it, and hands the block to the caller only when it is complete. The
// records hold absolute addresses into their own block, so CopyPathBlock has to rebase them and
// ComparePathBlocks has to leave them out. The remaining functions convert rectangles and FIX
// coordinates and keep no state.
int PathToBlock(PATHOBJ* path, PathBlockRecord** block, size_t* byteSize, uint32_t* recordCount) {
  if (block) *block = nullptr;
  if (byteSize) *byteSize = 0;
  if (recordCount) *recordCount = 0;
  if (!path || !block || !byteSize || !recordCount) return kPathBlockEmpty;

  // First pass: how many records and points.
  size_t records = 0;
  size_t points = 0;
  PATHDATA data;
  PATHOBJ_vEnumStart(path);
  for (bool more = true; more;) {
    std::memset(&data, 0, sizeof data);
    more = PATHOBJ_bEnum(path, &data) != FALSE;
    // An empty last record is not counted; an empty one with more to follow is. The second pass
    // repeats this test so that both number the records alike.
    if (data.count == 0 && !more) break;
    ++records;
    points += data.count;
  }
  if (records == 0) return kPathBlockEmpty;

  // Two records and five points take (4 + 5) x 8 = 72 bytes, the points starting at byte 32.
  const size_t size = PathBlockSize(records, points);
  auto* out = static_cast<PathBlockRecord*>(std::calloc(1, size));
  if (!out) return kPathBlockNoMemory;
  auto* pointArea = reinterpret_cast<POINTFIX*>(out + records);

  // Second pass: fill the records and copy the points after them. A path
  // that changes between the passes is cut to what the first pass counted.
  size_t record = 0;
  size_t pointsUsed = 0;
  PATHOBJ_vEnumStart(path);
  for (bool more = true; more && record < records;) {
    std::memset(&data, 0, sizeof data);
    more = PATHOBJ_bEnum(path, &data) != FALSE;
    if (data.count == 0 && !more) break;
    size_t count = data.count;
    // With 5 points counted and 4 used, a record that now has 3 points keeps 1, so the copy stays
    // inside the block.
    if (count > points - pointsUsed) count = points - pointsUsed;
    out[record].flags = static_cast<uint32_t>(data.flags);
    out[record].pointCount = static_cast<uint32_t>(count);
    out[record].points = pointArea + pointsUsed;
    if (count) std::memcpy(pointArea + pointsUsed, data.pptfx, count * sizeof(POINTFIX));
    pointsUsed += count;
    ++record;
  }
  *block = out;
  *byteSize = size;
  *recordCount = static_cast<uint32_t>(records);
  return kPathBlockDone;
}

void FreePathBlock(PathBlockRecord* block) { std::free(block); }

void CopyPathBlock(PathBlockRecord* target, const PathBlockRecord* source, size_t byteSize, uint32_t recordCount) {
  std::memcpy(target, source, byteSize);
  const auto* sourceBase = reinterpret_cast<const uint8_t*>(source);
  auto* targetBase = reinterpret_cast<uint8_t*>(target);
  for (uint32_t i = 0; i < recordCount; ++i) {
    // The distance from the block's start is the same in both blocks; only the base changes.
    const ptrdiff_t offset = reinterpret_cast<const uint8_t*>(source[i].points) - sourceBase;
    target[i].points = reinterpret_cast<POINTFIX*>(targetBase + offset);
  }
}

bool ComparePathBlocks(const PathBlockRecord* a, const PathBlockRecord* b, size_t byteSize, uint32_t recordCount) {
  for (uint32_t i = 0; i < recordCount; ++i)
    if (a[i].flags != b[i].flags || a[i].pointCount != b[i].pointCount) return false;
  // Equal paths in two blocks have different point addresses, so the record area is compared by
  // field and only the bytes behind it as a whole.
  const size_t recordBytes = static_cast<size_t>(recordCount) * sizeof(PathBlockRecord);
  if (byteSize < recordBytes) return false;
  return std::memcmp(a + recordCount, b + recordCount, byteSize - recordBytes) == 0;
}

void NormalizeRect(RECTL* out, LONG x1, LONG y1, LONG x2, LONG y2) {
  out->left = x1 < x2 ? x1 : x2;
  out->right = x1 < x2 ? x2 : x1;
  out->top = y1 < y2 ? y1 : y2;
  out->bottom = y1 < y2 ? y2 : y1;
}

void NormalizeRectNonEmpty(RECTL* out, LONG x1, LONG y1, LONG x2, LONG y2) {
  NormalizeRect(out, x1, y1, x2, y2);
  // A horizontal or vertical line has one extent and stays as it is.
  if (out->right == out->left && out->bottom == out->top) {
    out->right += 1;
    out->bottom += 1;
  }
}

void FixPointsToDevice(POINTL* out, const POINTFIX* points, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // 40 (2.5) becomes 2 and -8 (-0.5) becomes -1.
    out[i].x = points[i].x >> 4;
    out[i].y = points[i].y >> 4;
  }
}
