#include "registry/registry-names.h"

#include <algorithm>

#include "win/errors.h"
#include "win/registry.h"

namespace kemaro::platform::registry {
namespace {

// One row: the lower-case letters first..last (every `step`-th code point)
// map to the code point `delta` away. Pairs of alternating upper/lower
// letters have step 2.
struct FoldRange {
  char16_t first;
  char16_t last;
  int delta;
  int step;
};

constexpr FoldRange kFoldTable[] = {
    {0x0061, 0x007A, -32, 1},   // a-z
    {0x00E0, 0x00F6, -32, 1},   // Latin-1 letters before the division sign
    {0x00F8, 0x00FE, -32, 1},   // and after it
    {0x00FF, 0x00FF, 121, 1},   // y with diaeresis -> U+0178
    {0x0101, 0x012F, -1, 2},    // Latin Extended-A pairs
    {0x0133, 0x0137, -1, 2},
    {0x013A, 0x0148, -1, 2},
    {0x014B, 0x0177, -1, 2},
    {0x017A, 0x017E, -1, 2},
    {0x0180, 0x0180, 195, 1},
    {0x01CE, 0x01DC, -1, 2},
    {0x01DF, 0x01EF, -1, 2},
    {0x01F9, 0x021F, -1, 2},
    {0x03AC, 0x03AC, -38, 1},   // Greek letters with tonos
    {0x03AD, 0x03AF, -37, 1},
    {0x03B1, 0x03C1, -32, 1},   // alpha-rho
    {0x03C2, 0x03C2, -31, 1},   // final sigma -> SIGMA
    {0x03C3, 0x03CB, -32, 1},   // sigma-upsilon with dialytika
    {0x03CC, 0x03CC, -64, 1},
    {0x03CD, 0x03CE, -63, 1},
    {0x03E3, 0x03EF, -1, 2},
    {0x0430, 0x044F, -32, 1},   // Cyrillic a-ya
    {0x0450, 0x045F, -80, 1},   // Cyrillic ie with grave - dzhe
    {0x0461, 0x0481, -1, 2},
    {0x048B, 0x04BF, -1, 2},
    {0x04C2, 0x04CE, -1, 2},
    {0x04D1, 0x052F, -1, 2},
    {0x0561, 0x0586, -48, 1},   // Armenian
    {0x1E01, 0x1E95, -1, 2},    // Latin Extended Additional
    {0x1EA1, 0x1EFF, -1, 2},
    {0x1F00, 0x1F07, 8, 1},     // Greek Extended, the plain rows
    {0x1F10, 0x1F15, 8, 1},
    {0x1F20, 0x1F27, 8, 1},
    {0x1F30, 0x1F37, 8, 1},
    {0x2170, 0x217F, -16, 1},   // small Roman numerals
    {0x24D0, 0x24E9, -26, 1},   // circled small letters
    {0x2C30, 0x2C5E, -48, 1},   // Glagolitic
    {0xFF41, 0xFF5A, -32, 1},   // fullwidth a-z
};

constexpr bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

char16_t fold_char(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  for (const auto& row : kFoldTable) {
    if (c < row.first || c > row.last) continue;
    if ((c - row.first) % row.step != 0) return c;
    return static_cast<char16_t>(c + row.delta);
  }
  return c;
}

std::u16string fold_name(std::u16string_view name) {
  std::u16string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(), fold_char);
  return folded;
}

bool is_valid_name(std::u16string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (is_high_surrogate(name[i])) {
      if (i + 1 >= name.size() || !is_low_surrogate(name[i + 1])) return false;
      ++i;
    } else if (is_low_surrogate(name[i])) {
      return false;
    }
  }
  return true;
}

LONG split_key_path(std::u16string_view path, std::vector<std::u16string>& components) {
  components.clear();
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  if (path.empty()) return ERROR_SUCCESS;
  size_t start = 0;
  while (true) {
    size_t end = path.find(u'\\', start);
    std::u16string_view part = path.substr(start, end == std::u16string_view::npos ? path.npos : end - start);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > REG_MAX_KEY_NAME_LENGTH || !is_valid_name(part)) return ERROR_INVALID_PARAMETER;
    components.emplace_back(part);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

}  // namespace kemaro::platform::registry
