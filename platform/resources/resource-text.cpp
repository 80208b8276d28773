/*
 * Converts between UTF-16 and the ANSI code page by asking the Windows function for the size first
 * and then filling a string of exactly that size. Empty input and a failed size query both give an
 * empty string. The prefix form converts one character at a time and stops at the first one that
 * would pass the limit.
 */
#include "resources/resource-text.h"

#include <cstring>

#include "win/base.h"
#include "win/text.h"

namespace kemaro::platform {

std::u16string ansi_to_wide(const char* text) {
  if (!text || !*text) return {};
  int length = static_cast<int>(std::strlen(text));
  int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), needed);
  return wide;
}

std::string wide_to_ansi(std::u16string_view text) {
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string ansi(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), length, ansi.data(), needed, nullptr, nullptr);
  return ansi;
}

WORD user_default_language() { return GetUserDefaultLangID(); }

std::string wide_to_ansi_prefix(std::u16string_view text, size_t limit) {
  std::string ansi;
  for (size_t i = 0; i < text.size();) {
    // A high surrogate goes to the conversion together with the unit after it, as one character.
    bool pair = i + 1 < text.size() && text[i] >= 0xD800 && text[i] < 0xDC00;
    size_t units = pair ? 2 : 1;
    std::string piece = wide_to_ansi(text.substr(i, units));
    if (ansi.size() + piece.size() > limit) break;
    ansi += piece;
    i += units;
  }
  return ansi;
}

}  // namespace kemaro::platform
