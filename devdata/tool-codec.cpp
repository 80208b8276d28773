// The encoding direction of the text codec: the bytes of a text combined with
// the fixed key, then Base64 (standard alphabet, "=" padding, no line breaks).
#include <algorithm>
#include <vector>

#include "tool.h"

namespace kemaro::devdata {

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

int TextCodecScramble(const BYTE* input, int length, BYTE* output, int* output_length, int output_size) {
  if (!input || !output || !output_length) return -1;
  if (length <= 0 || output_size <= 0) return -2;
  *output_length = 0;
  // Group by group of four bytes (the last one may be shorter); a group that
  // does not fit stops with the groups before it written.
  for (int i = 0; i < length; i += 4) {
    const int group = std::min(4, length - i);
    if (i + group > output_size) return -3;
    for (int k = 0; k < group; ++k) output[i + k] = input[i + k] ^ kTextCodecKey[k];
    *output_length = i + group;
  }
  return 0;
}

int Base64Length(int length) {
  if (length < 0) return -10;
  return (length + 2) / 3 * 4 + 1;
}

int Base64Encode(const BYTE* input, int length, char* output, int* output_length, int output_size) {
  if (!input || !output || !output_length) return -1;
  if (length <= 0 || output_size <= 0) return -2;
  const int needed = (length + 2) / 3 * 4;
  if (output_size < needed) return -3;
  int out = 0;
  for (int i = 0; i < length; i += 3) {
    const int left = length - i;
    const uint32_t group = (uint32_t{input[i]} << 16) | (left > 1 ? uint32_t{input[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{input[i + 2]} : 0);
    output[out++] = kBase64Alphabet[(group >> 18) & 0x3F];
    output[out++] = kBase64Alphabet[(group >> 12) & 0x3F];
    output[out++] = left > 1 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    output[out++] = left > 2 ? kBase64Alphabet[group & 0x3F] : '=';
  }
  *output_length = out;
  return 0;
}

int TextCodecEncode(const BYTE* input, int length, char* output, int* output_length, int output_size) {
  if (!input || !output || !output_length) return -1;
  if (length <= 0 || output_size <= 0) return -2;
  std::vector<BYTE> scrambled(static_cast<std::size_t>(length) + 1);
  int scrambled_length = 0;
  if (int status = TextCodecScramble(input, length, scrambled.data(), &scrambled_length, length + 1); status != 0)
    return status;
  return Base64Encode(scrambled.data(), scrambled_length, output, output_length, output_size);
}

}  // namespace kemaro::devdata
