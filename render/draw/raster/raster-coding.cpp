// Run-length and delta-row coding of image rows.
//
// Both coders walk a row once. The run-length coder turns any two equal
// neighbours into a repeat; the delta-row coder compares the row with its
// seed 64 bytes at a time into bit masks and takes its commands from the
// masks, so that equal stretches (most rows of vector art and screenshots
// repeat the row above them almost everywhere) and rows that differ almost
// everywhere (photographs) both cost little per byte.
#include "raster/raster-coding.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kMaxRun = 127;      // longest repeat of one control byte
constexpr size_t kMaxLiteral = 127;  // literal group, except at the end of the input
constexpr size_t kMaxDeltaBytes = 8;

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Whether any of the eight bytes of v is zero.
bool HasZeroByte(uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; }

// Bytes from `start` up to `limit` equal to `value`.
size_t RunLength(const uint8_t* input, size_t start, size_t limit, uint8_t value) {
  const uint64_t pattern = kOnes * value;
  size_t run = start;
  while (run + 8 <= limit) {
    const uint64_t diff = Load8(input + run) ^ pattern;
    if (diff) return run + static_cast<size_t>(__builtin_ctzll(diff) / 8);
    run += 8;
  }
  while (run < limit && input[run] == value) ++run;
  return run;
}

}  // namespace

size_t RleCompress(uint8_t* output, const uint8_t* input, size_t count) {
  size_t produced = 0;
  size_t i = 0;
  while (i < count) {
    const size_t left = count - i;
    if (left >= 2 && input[i] == input[i + 1]) {
      const uint8_t value = input[i];
      const size_t limit = left < kMaxRun ? left : kMaxRun;
      const size_t run = RunLength(input + i, 2, limit, value);
      if (output) {
        output[produced] = static_cast<uint8_t>(1 - static_cast<int>(run));
        output[produced + 1] = value;
      }
      produced += 2;
      i += run;
      continue;
    }
    // Literal bytes up to the next pair of equal neighbours.
    size_t literal = 1;
    // Eight at a time while no byte equals its right neighbour.
    while (literal + 8 <= kMaxLiteral && i + literal + 9 <= count &&
           !HasZeroByte(Load8(input + i + literal) ^ Load8(input + i + literal + 1)))
      literal += 8;
    while (literal < kMaxLiteral && i + literal < count) {
      if (i + literal + 1 < count && input[i + literal] == input[i + literal + 1]) break;
      ++literal;
    }
    // A group that stops one byte short of the end takes that byte too.
    if (i + literal + 1 == count && literal == kMaxLiteral) ++literal;
    if (output) {
      output[produced] = static_cast<uint8_t>(literal - 1);
      std::memcpy(output + produced + 1, input + i, literal);
    }
    produced += literal + 1;
    i += literal;
  }
  return produced;
}

uint8_t* RleCompressRow(uint8_t* output, const uint8_t* row, size_t rowLength, const uint8_t* codedPad,
                        size_t codedPadLength, size_t* codedTotal) {
  const size_t coded = RleCompress(output, row, rowLength);
  output += coded;
  if (codedPadLength) std::memcpy(output, codedPad, codedPadLength);
  output += codedPadLength;
  if (codedTotal) *codedTotal += coded + codedPadLength;
  return output;
}

size_t DeltaRowCommand(uint8_t* output, const uint8_t* bytes, size_t offset, size_t count) {
  if (count < 1 || count > kMaxDeltaBytes) return 0;
  size_t produced = 0;
  const uint8_t countBits = static_cast<uint8_t>((count - 1) << 5);
  if (offset < 31) {
    output[produced++] = static_cast<uint8_t>(countBits | offset);
  } else {
    output[produced++] = static_cast<uint8_t>(countBits | 31);
    size_t rest = offset - 31;
    while (rest >= 255) {
      output[produced++] = 255;
      rest -= 255;
    }
    output[produced++] = static_cast<uint8_t>(rest);
  }
  std::memcpy(output + produced, bytes, count);
  return produced + count;
}

namespace {

// Bit i: byte base + i of the row differs from the seed (bits past the
// row's end clear). 64 bytes are compared 16 at a time.
uint64_t DifferMask(const uint8_t* row, const uint8_t* seed, size_t base, size_t length) {
  const size_t n = length - base < 64 ? length - base : 64;
#if defined(__SSE2__)
  if (n == 64) {
    uint64_t equal = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + 16 * k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seed + base + 16 * k));
      equal |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))) << (16 * k);
    }
    return ~equal;
  }
#endif
  uint64_t mask = 0;
  for (size_t i = 0; i < n; ++i)
    if (row[base + i] != seed[base + i]) mask |= uint64_t{1} << i;
  return mask;
}

}  // namespace

size_t DeltaRowCompress(uint8_t* output, const uint8_t* row, const uint8_t* seed, size_t length) {
  size_t produced = 2;
  size_t position = 0;    // next byte to look at
  size_t commandEnd = 0;  // end of the previous command
  // The bytes that differ from the seed as bits, for the 128 bytes from
  // `base`: the next command starts at the next set bit and takes the set
  // bits after it, at most 8. Two windows keep at least 64 bits known ahead
  // of the position, so no command is cut at a window's edge.
  size_t base = 0;
  uint64_t low = length ? DifferMask(row, seed, 0, length) : 0;
  uint64_t high = length > 64 ? DifferMask(row, seed, 64, length) : 0;
  auto advance = [&] {
    base += 64;
    low = high;
    high = base + 64 < length ? DifferMask(row, seed, base + 64, length) : 0;
  };
  auto ahead = [&](size_t bit) { return (low >> bit) | (bit ? high << (64 - bit) : 0); };
  while (position < length) {
    while (position - base >= 64) advance();
    uint64_t bits = ahead(position - base);
    if (!bits) {
      position += 64;  // 64 bytes equal to the seed
      continue;
    }
    position += static_cast<size_t>(__builtin_ctzll(bits));
    while (position - base >= 64) advance();
    bits = ahead(position - base);
    // The differing bytes from here, at most 8 (bit 8 stops the count).
    const size_t count = static_cast<size_t>(__builtin_ctzll(~bits | 0x100));
    const size_t offset = position - commandEnd;
    if (position + kMaxDeltaBytes <= length && offset < 31) {
      // The usual command: one byte, then up to eight bytes copied as one
      // word (the output has room for the word's tail).
      output[produced] = static_cast<uint8_t>(((count - 1) << 5) | offset);
      std::memcpy(output + produced + 1, row + position, kMaxDeltaBytes);
      produced += 1 + count;
    } else {
      produced += DeltaRowCommand(output + produced, row + position, offset, count);
    }
    position += count;
    commandEnd = position;
  }
  const size_t codeLength = produced - 2;
  output[0] = static_cast<uint8_t>(codeLength & 0xFF);
  output[1] = static_cast<uint8_t>((codeLength >> 8) & 0xFF);
  return produced;
}

uint8_t* DeltaRowCompressRow(uint8_t* output, const uint8_t* row, uint8_t* seed, size_t length,
                             size_t* codedTotal) {
  const size_t coded = DeltaRowCompress(output, row, seed, length);
  std::memcpy(seed, row, length);
  if (codedTotal) *codedTotal += coded;
  return output + coded;
}

uint8_t* AppendBytes(uint8_t* output, const uint8_t* bytes, size_t length, const uint8_t* pad, size_t padLength) {
  if (length) std::memcpy(output, bytes, length);
  output += length;
  if (padLength) std::memcpy(output, pad, padLength);
  return output + padLength;
}

void RgbSwapRedBlue(uint8_t* rows, size_t pixelsPerRow, size_t rowCount) {
  const size_t pixels = pixelsPerRow * rowCount;
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* pixel = rows + 3 * i;
    const uint8_t first = pixel[0];
    pixel[0] = pixel[2];
    pixel[2] = first;
  }
}

void RgbTakeComponent(uint8_t* output, const uint8_t* rows, size_t pixelsPerRow, size_t rowCount) {
  const size_t pixels = pixelsPerRow * rowCount;
  for (size_t i = 0; i < pixels; ++i) output[i] = rows[3 * i];
}
