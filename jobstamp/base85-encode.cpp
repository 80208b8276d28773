// Ascii85 (as in PostScript and btoa) without the "z" abbreviation and
// without delimiters: each group of 4 bytes, read big-endian, gives 5
// base-85 digits from the most significant one, each plus 33; a last group
// of n bytes is padded with zeros and gives its first n + 1 digits.
#include <algorithm>
#include <cstdint>

#include "jobstamp-internal.h"

namespace kemaro::jobstamp {

std::optional<std::string> EncodeBase85(std::string_view text) {
  if (text.empty() || text.size() > kBase85MaximumInput) return std::nullopt;
  std::string encoded;
  for (size_t at = 0; at < text.size(); at += 4) {
    const size_t count = std::min<size_t>(4, text.size() - at);
    uint32_t group = 0;
    for (size_t i = 0; i < 4; ++i)
      group = (group << 8) | (i < count ? static_cast<uint8_t>(text[at + i]) : 0u);
    char digits[5];
    for (int i = 4; i >= 0; --i) {
      digits[i] = static_cast<char>('!' + group % 85);
      group /= 85;
    }
    encoded.append(digits, count + 1);
  }
  return encoded;
}

}  // namespace kemaro::jobstamp
