/*
 * Carries text between UTF-16 and the ANSI code page for callers that work in bytes.
 */
#include "files/ansi-text.h"

#include <algorithm>

#include "text/codepage.h"

namespace kemaro::platform {

std::optional<std::u16string> ansi_in(const CHAR* text) {
  if (!text) return std::nullopt;
  return multibyte_to_wide(text, CP_ACP);
}

std::string ansi_out(std::u16string_view text) { return wide_to_multibyte(text, CP_ACP); }

size_t ansi_cut(const std::string& text, size_t limit) {
  size_t at = 0;
  while (at < text.size()) {
    // A lead byte at the very end has no partner and counts as one byte.
    size_t step = (is_lead_byte(CP_ACP, static_cast<unsigned char>(text[at])) && at + 1 < text.size()) ? 2 : 1;
    if (at + step > limit) break;
    at += step;
  }
  return at;
}

DWORD copy_ansi_path_out(std::u16string_view text, LPSTR buffer, DWORD size) {
  std::string bytes = ansi_out(text);
  // Too small a buffer gets the size needed with the terminator, success the length without it:
  // "abc" gives 4 for size 3, but 3 for size 4.
  if (!buffer || size <= bytes.size()) return static_cast<DWORD>(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), buffer);
  buffer[bytes.size()] = 0;
  return static_cast<DWORD>(bytes.size());
}

}  // namespace kemaro::platform
