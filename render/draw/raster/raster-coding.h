// Row coders of the PCL XL image data: run-length (eRLECompression, the
// PackBits form), delta row (eDeltaRowCompression against a seed row), and
// the byte shuffles the image writers need around them.
#pragma once

#include <cstddef>
#include <cstdint>

// Compression selector of a raster block and the CompressMode each is
// written as.
enum RasterCompression : int16_t {
  kRasterUncompressed = 0,  // CompressMode 0
  kRasterDeltaRow = 1,      // CompressMode 3
  kRasterRunLength = 2,     // CompressMode 1
};

// Run-length codes `count` bytes. With an output buffer the code is written
// there (the buffer must hold RleWorstCase(count) bytes); without one only
// the size is worked out. Returns the coded size.
size_t RleCompress(uint8_t* output, const uint8_t* input, size_t count);

// The largest code RleCompress can produce for `count` bytes: a lone
// literal byte before every repeat of two costs 4 bytes for 3, plus a lone
// byte at the end.
constexpr size_t RleWorstCase(size_t count) { return count + (count + 2) / 3 + 1; }

// Codes one row without its pad and appends the pad's code (coded once per
// image by the caller); `codedTotal` grows by both. Returns the output
// position after the row.
uint8_t* RleCompressRow(uint8_t* output, const uint8_t* row, size_t rowLength, const uint8_t* codedPad,
                        size_t codedPadLength, size_t* codedTotal);

// Writes one delta-row command: `count` (1 to 8) replacement bytes at
// `offset` bytes after the end of the previous command. Returns the bytes
// produced; 0 for a count outside 1 to 8.
size_t DeltaRowCommand(uint8_t* output, const uint8_t* bytes, size_t offset, size_t count);

// Codes `row` against `seed`, both `length` bytes, including the two-byte
// row length (low byte first) in front. Returns the bytes produced. The
// output must hold DeltaRowWorstCase(length) bytes.
size_t DeltaRowCompress(uint8_t* output, const uint8_t* row, const uint8_t* seed, size_t length);

// The room a delta-row code needs: the length word, one command byte per 8
// bytes, the bytes themselves, the offset extension after an equal stretch
// (which always saves more bytes than it costs), and 8 bytes of slack that
// the coder may write past the code while copying a command's bytes.
constexpr size_t DeltaRowWorstCase(size_t length) { return 2 + length + (length + 7) / 8 + 2 + 8; }

// Codes `row` against `seed`, then copies the row into the seed; the coded
// total grows by the code's size. Returns the output position after it.
uint8_t* DeltaRowCompressRow(uint8_t* output, const uint8_t* row, uint8_t* seed, size_t length,
                             size_t* codedTotal);

// Appends `length` bytes and then `padLength` pad bytes; returns the
// position after both.
uint8_t* AppendBytes(uint8_t* output, const uint8_t* bytes, size_t length, const uint8_t* pad, size_t padLength);

// Exchanges the first and third byte of every 3-byte pixel in place
// (blue, green, red rows become red, green, blue and back).
void RgbSwapRedBlue(uint8_t* rows, size_t pixelsPerRow, size_t rowCount);

// Keeps the first byte of every 3-byte pixel, one output byte a pixel.
void RgbTakeComponent(uint8_t* output, const uint8_t* rows, size_t pixelsPerRow, size_t rowCount);
