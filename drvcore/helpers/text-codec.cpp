// The text codec: fixed-key scramble and Base64.
#include "kemaro/drvcore/text-codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include <kemaro/devdata.h>

#include "secret-buffer.h"

namespace {

// Turns bytes into printable text and back. Encoding XORs the input with a fixed key into a
// temporary buffer and writes that buffer as Base64; decoding runs the same two steps in reverse
// order. The XOR step is its own inverse, so both directions share TextCodecScramble. The steps
// report through TEXT_CODEC_ status codes and an output length, and none of them writes a
// terminating zero. The temporary buffers are SecretBuffers, which wipe themselves on every return
// path.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6 bits of a Base64 character; characters outside the alphabet give 0.
constexpr auto BuildDecodeTable() {
  std::array<uint8_t, 256> table{};
  // Entries not set here stay 0, which is also the value of 'A', so a lookup cannot tell an
  // invalid character from an 'A'.
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecodeTable = BuildDecodeTable();

// Reads `input` as far as `length`, with the end and a zero both giving 0.
class Base64Reader {
 public:
  Base64Reader(const char* input, int length) : input_(input), length_(length) {}
  char Peek() const { return pos_ < length_ ? input_[pos_] : 0; }
  // Does not move at the end or at a zero, so further calls there keep returning 0 and cannot run
  // past the input.
  char Take() {
    const char c = Peek();
    if (c != 0) ++pos_;
    return c;
  }
  void SkipSpace() {
    while (Peek() != 0 && IsBase64Space(static_cast<unsigned char>(Peek()))) ++pos_;
  }

 private:
  const char* input_;
  int length_;
  int pos_ = 0;
};

uint8_t Bits(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

}  // namespace

// The key position restarts with each group of four, so only key[0] to key[3] are used. The output
// length grows group by group: 6 bytes into room for 5 write the first 4, then return
// TEXT_CODEC_NO_ROOM with a length of 4.
int TextCodecScramble(const BYTE* input, int length, BYTE* output, int* outputLength, int outputSize) {
  if (!input || !output || !outputLength) return TEXT_CODEC_NULL;
  if (length <= 0 || outputSize <= 0) return TEXT_CODEC_BAD_SIZE;
  const auto& key = kemaro::devdata::kTextCodecKey;
  *outputLength = 0;
  for (int i = 0; i < length; i += 4) {
    const int group = std::min(4, length - i);
    if (i + group > outputSize) return TEXT_CODEC_NO_ROOM;
    for (int k = 0; k < group; ++k) output[i + k] = input[i + k] ^ key[k];
    *outputLength = i + group;
  }
  return TEXT_CODEC_OK;
}

// Size to allocate, with one place for a terminator: 5 bytes give (5 + 2) / 3 * 4 + 1 = 9.
int Base64Length(int length) {
  if (length < 0) return TEXT_CODEC_NO_MEMORY;
  return (length + 2) / 3 * 4 + 1;
}

int Base64Encode(const BYTE* input, int length, char* output, int* outputLength, int outputSize) {
  if (!input || !output || !outputLength) return TEXT_CODEC_NULL;
  if (length <= 0 || outputSize <= 0) return TEXT_CODEC_BAD_SIZE;
  // The terminator is not counted here, so 5 bytes need room for 8 characters. The 64-bit sum
  // keeps a length near the int limit from overflowing.
  if (static_cast<int64_t>(outputSize) < (int64_t{length} + 2) / 3 * 4) return TEXT_CODEC_NO_ROOM;
  int out = 0;
  for (int i = 0; i < length; i += 3) {
    const int left = length - i;
    // Missing bytes count as zero bits and their characters become '='. The single byte 0x4D gives
    // the indexes 19 and 16, so the output is "TQ==".
    const uint32_t group = (uint32_t{input[i]} << 16) | (left > 1 ? uint32_t{input[i + 1]} << 8 : 0u) |
                           (left > 2 ? uint32_t{input[i + 2]} : 0u);
    output[out++] = kAlphabet[(group >> 18) & 0x3F];
    output[out++] = kAlphabet[(group >> 12) & 0x3F];
    output[out++] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    output[out++] = left > 2 ? kAlphabet[group & 0x3F] : '=';
  }
  *outputLength = out;
  return TEXT_CODEC_OK;
}

int Base64Decode(const char* input, int length, BYTE* output, int* outputLength, int outputSize) {
  if (!input || !output || !outputLength) return TEXT_CODEC_NULL;
  if (length <= 0 || outputSize <= 0) return TEXT_CODEC_BAD_SIZE;
  const int64_t groups = (int64_t{length} + 3) / 4;
  // The room is judged by the raw length, with spaces and padding counted: 9 characters need 9
  // bytes, even if fewer come out.
  if (outputSize < 3 * groups) return TEXT_CODEC_NO_ROOM;

  Base64Reader in(input, length);
  int out = 0;
  auto put = [&](uint32_t byte) {
    if (out < outputSize) output[out++] = static_cast<BYTE>(byte);
  };
  in.SkipSpace();
  while (in.Peek() != 0) {
    const char first = in.Take();
    in.SkipSpace();
    const char second = in.Take();
    if (second == 0) break;
    in.SkipSpace();
    if (in.Peek() == 0) break;  // no third position: nothing of this group
    // For "TQ==" this puts 19 << 2 | 16 >> 4 = 0x4D; the '=' taken as third then ends the loop.
    put((uint32_t{Bits(first)} << 2) | (Bits(second) >> 4));

    const char third = in.Take();
    in.SkipSpace();
    if (in.Peek() == 0 || third == '=') break;
    put(((uint32_t{Bits(second)} & 0x0F) << 4) | (Bits(third) >> 2));

    const char fourth = in.Take();
    in.SkipSpace();
    if (fourth == '=') break;
    put(((uint32_t{Bits(third)} & 0x03) << 6) | Bits(fourth));
  }
  *outputLength = out;
  return TEXT_CODEC_OK;
}

BOOL IsBase64Space(int c) { return (c >= 9 && c <= 13) || c == 32; }

int TextCodecEncode(const BYTE* input, int length, char* output, int* outputLength, int outputSize) {
  if (!input || !output || !outputLength) return TEXT_CODEC_NULL;
  if (length <= 0 || outputSize <= 0) return TEXT_CODEC_BAD_SIZE;
  drvcore::SecretBuffer<BYTE> scrambled;
  // One byte more than the input, so the scramble step cannot run out of room.
  if (!scrambled.Allocate(static_cast<size_t>(length) + 1)) return TEXT_CODEC_NO_MEMORY;
  int scrambledLength = 0;
  if (int status = TextCodecScramble(input, length, scrambled.data(), &scrambledLength, length + 1);
      status != TEXT_CODEC_OK)
    return status;
  return Base64Encode(scrambled.data(), scrambledLength, output, outputLength, outputSize);
}

int TextCodecDecode(const char* input, int length, BYTE* output, int* outputLength, int outputSize) {
  if (!input || !output || !outputLength) return TEXT_CODEC_NULL;
  if (length <= 0 || outputSize <= 0) return TEXT_CODEC_BAD_SIZE;
  drvcore::SecretBuffer<BYTE> decoded;
  if (!decoded.Allocate(static_cast<size_t>(length) + 1)) return TEXT_CODEC_NO_MEMORY;
  int decodedLength = 0;
  // Base64Decode wants 3 bytes per started group of 4: 5 characters need 6 and get exactly 6,
  // while a single character needs 3, gets 2 and fails with TEXT_CODEC_NO_ROOM.
  if (int status = Base64Decode(input, length, decoded.data(), &decodedLength, length + 1); status != TEXT_CODEC_OK)
    return status;
  // Input that decodes to nothing, such as only spaces, ends here with TEXT_CODEC_BAD_SIZE,
  // because the scramble step refuses a length of 0.
  return TextCodecScramble(decoded.data(), decodedLength, output, outputLength, outputSize);
}
