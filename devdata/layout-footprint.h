// The bytes one setting occupies in its place, as the access rules read and
// write them: setting 14 is the two 16-bit fields of 20 and 21, a byte lane
// is its one byte of the word, every other setting [offset, offset + size).
// The layout test and the layout document use it to find shared bytes.
#pragma once

#include <array>
#include <cstdint>

#include "dma.h"

namespace kemaro::devdata {

struct ByteSpan {
  uint64_t begin = 0;
  uint64_t end = 0;  // one past the last byte
};

struct Footprint {
  std::array<ByteSpan, 2> spans{};
  int count = 0;
};

// Bytes of the field as a whole: the text or record length, else the size
// of the stored type.
constexpr uint64_t FieldBytes(const SettingRow& row) {
  if (row.stored == kTypeText || row.stored == kTypeLogFont) return row.length;
  return dma_TypeSize(row.stored);
}

constexpr Footprint FootprintOf(const SettingRow& row) {
  Footprint f;
  if (row.id == kQualityAndResolution) {
    f.spans[0] = {kPrintQualityOffset, kPrintQualityOffset + 2};
    f.spans[1] = {kYResolutionOffset, kYResolutionOffset + 2};
    f.count = 2;
  } else if (const ByteLane* lane = FindByteLane(row.id)) {
    const uint64_t byte = row.offset + lane->shift / 8;
    f.spans[0] = {byte, byte + 1};
    f.count = 1;
  } else {
    f.spans[0] = {row.offset, row.offset + FieldBytes(row)};
    f.count = 1;
  }
  return f;
}

constexpr bool Overlap(const Footprint& a, const Footprint& b) {
  for (int i = 0; i < a.count; ++i)
    for (int j = 0; j < b.count; ++j)
      if (a.spans[i].begin < b.spans[j].end && b.spans[j].begin < a.spans[i].end) return true;
  return false;
}

}  // namespace kemaro::devdata
