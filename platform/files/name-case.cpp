/*
 * Folds UTF-16 units to upper case and builds the name comparisons on that fold. fold_case looks a
 * unit up in a small range table, and equality, ordering and upper-casing go through it, so they
 * agree on which letters are the same. One unit folds to exactly one unit, which lets equality
 * reject on length before it looks at a character.
 */
#include "files/name-case.h"

#include <algorithm>

#include "core/utf.h"

namespace kemaro::platform {
namespace {

// Lower-case ranges and the distance to their upper-case partners. Ranges
// that alternate upper/lower in pairs (Latin Extended-A) have delta 0 and
// name the parity of their upper-case letters instead.
struct FoldRange {
  char16_t first;
  char16_t last;
  int delta;
  // Read only when delta is 0: the low bit of the upper-case letters.
  int upper_parity;
};

// U+00F7 and U+03C2 fall in the gaps between ranges, so they compare as themselves.
constexpr FoldRange kFoldRanges[] = {
    {0x00E0, 0x00F6, -32, 0},   {0x00F8, 0x00FE, -32, 0},  {0x00FF, 0x00FF, 0x0178 - 0x00FF, 0},
    {0x0100, 0x0137, 0, 0},     {0x0139, 0x0148, 0, 1},    {0x014A, 0x0177, 0, 0},
    {0x0179, 0x017E, 0, 1},     {0x03B1, 0x03C1, -32, 0},  {0x03C3, 0x03CB, -32, 0},
    {0x0430, 0x044F, -32, 0},   {0x0450, 0x045F, -80, 0},  {0xFF41, 0xFF5A, -32, 0},
};

}  // namespace

char16_t fold_case(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  for (const auto& range : kFoldRanges) {
    if (c < range.first || c > range.last) continue;
    if (range.delta) return static_cast<char16_t>(c + range.delta);
    // With parity 0, U+0101 is odd and folds to U+0100; with parity 1, U+013A folds to U+0139.
    return (c & 1) == range.upper_parity ? c : static_cast<char16_t>(c - 1);
  }
  return c;
}

bool equal_nocase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold_case(a[i]) != fold_case(b[i])) return false;
  }
  return true;
}

bool equal_nocase_utf8(std::string_view utf8_name, std::u16string_view name) {
  bool ascii = true;
  for (char c : utf8_name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // UTF-8 byte counts differ from UTF-16 lengths beyond ASCII, so the size test needs the
  // converted name.
  if (!ascii) return equal_nocase(to_utf16(utf8_name), name);
  if (utf8_name.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (fold_case(static_cast<char16_t>(utf8_name[i])) != fold_case(name[i])) return false;
  }
  return true;
}

// Folding upwards decides where punctuation sorts: "a_" comes after "ab", since '_' is 0x5F and
// 'B' is 0x42.
int compare_nocase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = fold_case(a[i]), y = fold_case(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::u16string upper_case(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = fold_case(c);
  return out;
}

}  // namespace kemaro::platform
