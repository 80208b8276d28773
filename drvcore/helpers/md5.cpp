// MD5 as RFC 1321 gives it: four rounds of sixteen steps over 64-byte blocks.
#include "kemaro/drvcore/md5.h"

#include <cstring>

namespace {

// Shift amounts per round and step.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// T[i] = floor(2^32 * |sin(i + 1)|).
constexpr DWORD kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The count must lie between 1 and 31, as a shift by 32 is undefined; the amounts in kShift run
// from 4 to 23.
constexpr DWORD RotateLeft(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

DWORD LoadLittleEndian(const BYTE* p) {
  // Building the word byte by byte needs no alignment and no particular host byte order: 78 56 34
  // 12 becomes 0x12345678.
  return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24;
}

void StoreLittleEndian(BYTE* p, DWORD value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

void MD5Init(MD5_CTX* context) {
  context->count[0] = context->count[1] = 0;
  // These start values are needed again before a context is reused, because MD5Final leaves the
  // state all zero.
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  std::memset(context->buffer, 0, sizeof(context->buffer));
}

void MD5Transform(DWORD state[4], const BYTE block[64]) {
  DWORD x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);

  DWORD a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    DWORD f = 0;
    int k = 0;
    // Each round mixes the bits differently and visits all sixteen words in its own order: at i =
    // 17, k is (1 + 85) % 16 = 6.
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (b & d) | (c & ~d); k = (1 + 5 * i) % 16; break;
      case 2: f = b ^ c ^ d; k = (5 + 3 * i) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    // The sums are meant to wrap modulo 2^32, which unsigned DWORD arithmetic does.
    const DWORD next = b + RotateLeft(a + f + x[k] + kSine[i], kShift[round][i % 4]);
    // The order matters: each variable is passed on before it is overwritten, and next was
    // computed from the four old values.
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5Update(MD5_CTX* context, const BYTE* input, DWORD length) {
  if (!context || (!input && length)) return;
  // The count is in bits: after 70 bytes it is 560, and 560 >> 3 = 70 leaves 6 bytes waiting in
  // the buffer.
  DWORD index = (context->count[0] >> 3) & 0x3F;
  const DWORD bitsLow = length << 3;
  context->count[0] += bitsLow;
  // A sum below its addend means the low word wrapped, so one is carried.
  if (context->count[0] < bitsLow) ++context->count[1];
  // Adds the three top bits that the shift by 3 lost: 0x20000000 bytes add 0 to the low word and 1
  // here.
  context->count[1] += length >> 29;

  const DWORD room = 64 - index;
  DWORD i = 0;
  // The waiting block is completed first, then whole blocks are hashed straight from the input.
  // With index 10 and length 200, 54 bytes fill the buffer, blocks start at 54 and 118, and the
  // last 18 bytes are kept.
  if (length >= room) {
    std::memcpy(context->buffer + index, input, room);
    MD5Transform(context->state, context->buffer);
    for (i = room; i + 63 < length; i += 64) MD5Transform(context->state, input + i);
    index = 0;
  }
  if (length > i) std::memcpy(context->buffer + index, input + i, length - i);
}

void MD5Final(MD5_CTX* context, BYTE digest[16]) {
  BYTE bits[8];
  // The length must be saved before padding, because MD5Update counts the padding as well.
  StoreLittleEndian(bits, context->count[0]);
  StoreLittleEndian(bits + 4, context->count[1]);

  // A 1 bit, zeros up to 56 bytes mod 64, then the length in bits.
  static const BYTE kPadding[64] = {0x80};
  const DWORD index = (context->count[0] >> 3) & 0x3F;
  // At least one byte is added, since the 1 bit is required: index 3 gives 53, index 56 gives 64.
  const DWORD padLength = index < 56 ? 56 - index : 120 - index;
  MD5Update(context, kPadding, padLength);
  // These 8 bytes complete the last block, so the state is final after this call.
  MD5Update(context, bits, 8);

  for (int i = 0; i < 4; ++i) StoreLittleEndian(digest + 4 * i, context->state[i]);
  std::memset(context, 0, sizeof(*context));
}
