/*
 * Converts between UTF-8 and UTF-16 without ever failing: whatever cannot be decoded becomes
 * U+FFFD and reading goes on behind it.
 */
#include "core/utf.h"

namespace kemaro::platform {

std::string to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DDA8 gives 0x10000 + (0x3D << 10) + 0x1A8 = 0x1F5A8.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    unsigned char b = byte(i);
    char32_t c = 0xFFFD;
    size_t extra = 0;
    // The smallest value that needs this many bytes. It catches overlong forms: C0 80 decodes to
    // 0, below 0x80, and is replaced.
    char32_t min = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, extra = 1, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, extra = 2, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, extra = 3, min = 0x10000;
    } else {
      extra = 0, c = 0xFFFD;
    }
    size_t k = 1;
    bool ok = true;
    for (; k <= extra; ++k) {
      if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (!ok || (extra && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))) {
      c = 0xFFFD;
      // After a missing continuation byte, k counts only the bytes that fitted, so the byte that
      // broke the sequence is read again as a new start: E6 97 followed by "b" gives U+FFFD and
      // then "b". A complete but forbidden sequence is skipped whole.
      k = ok ? extra + 1 : k;
    }
    i += extra ? k : 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::u16string_view wide_view(const WCHAR* text) {
  // The view copies nothing, so it is valid only as long as the text.
  return text ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace kemaro::platform
