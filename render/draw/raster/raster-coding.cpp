// Run-length and delta-row coding of image rows.
//
// Both coders walk a row once. The run-length coder turns any two equal
// neighbours into a repeat; the delta-row coder skips the bytes equal to
// the seed row a word at a time, since most rows of vector art and
// screenshots repeat the row above them almost everywhere.
#include "raster/raster-coding.h"

#include <cstring>

namespace {

constexpr size_t kMaxRun = 127;      // longest repeat of one control byte
constexpr size_t kMaxLiteral = 127;  // literal group, except at the end of the input
constexpr size_t kMaxDeltaBytes = 8;

// Length of the stretch of bytes equal in `a` and `b` from the start,
// compared eight bytes at a time.
size_t EqualPrefix(const uint8_t* a, const uint8_t* b, size_t length) {
  size_t i = 0;
  while (i + 8 <= length) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    const uint64_t diff = x ^ y;
    if (diff) return i + static_cast<size_t>(__builtin_ctzll(diff) / 8);
    i += 8;
  }
  while (i < length && a[i] == b[i]) ++i;
  return i;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Whether any of the eight bytes of v is zero.
bool HasZeroByte(uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; }

// How many of the first bytes of v (in memory order) are not zero.
size_t LeadingNonZeroBytes(uint64_t v) {
  constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t nonZero = (((v & kLows) + kLows) | v) & kHighs;
  const uint64_t zero = ~nonZero & kHighs;
  return zero ? static_cast<size_t>(__builtin_ctzll(zero) / 8) : 8;
}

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

size_t DeltaRowCompress(uint8_t* output, const uint8_t* row, const uint8_t* seed, size_t length) {
  size_t produced = 2;
  size_t position = 0;    // next byte to look at
  size_t commandEnd = 0;  // end of the previous command
  while (position < length) {
    position += EqualPrefix(row + position, seed + position, length - position);
    if (position >= length) break;
    const size_t offset = position - commandEnd;
    if (offset == 0) {
      // Straight after a command, bytes that all differ from the seed (a
      // photograph differs almost everywhere) go as full eight-byte
      // commands, one after the other.
      size_t end = position;
      uint8_t* out = output + produced;
      while (end + kMaxDeltaBytes <= length &&
             !HasZeroByte(Load8(row + end) ^ Load8(seed + end))) {
        out[0] = static_cast<uint8_t>((kMaxDeltaBytes - 1) << 5);
        std::memcpy(out + 1, row + end, kMaxDeltaBytes);
        out += 1 + kMaxDeltaBytes;
        end += kMaxDeltaBytes;
      }
      if (end != position) {
        produced = static_cast<size_t>(out - output);
        position = commandEnd = end;
        continue;
      }
    }
    if (position + kMaxDeltaBytes <= length && offset < 31) {
      // The usual command: one byte, then up to eight bytes copied as one
      // word (the output has room for the word's tail).
      const size_t count = LeadingNonZeroBytes(Load8(row + position) ^ Load8(seed + position));
      output[produced] = static_cast<uint8_t>(((count - 1) << 5) | offset);
      std::memcpy(output + produced + 1, row + position, kMaxDeltaBytes);
      produced += 1 + count;
      position += count;
    } else {
      size_t count = 1;
      while (count < kMaxDeltaBytes && position + count < length && row[position + count] != seed[position + count])
        ++count;
      produced += DeltaRowCommand(output + produced, row + position, offset, count);
      position += count;
    }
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
