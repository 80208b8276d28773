// UTF-8 as Windows' code page 65001 converts it: an ill-formed sequence
// becomes one U+FFFD per maximal subpart (the Unicode recommendation that
// Windows follows since Vista), an unpaired surrogate is written as U+FFFD.
#include "text/codepage-table.h"

namespace kemaro::platform::text {
namespace {

// The bytes a lead byte may be followed by: the range of the second byte
// (the others are always 0x80-0xBF) and the number of bytes that follow.
struct Utf8Lead {
  unsigned char second_first;
  unsigned char second_last;
  int follow;
};

Utf8Lead lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {0x80, 0xBF, 1};
  if (b == 0xE0) return {0xA0, 0xBF, 2};
  if (b == 0xED) return {0x80, 0x9F, 2};  // no encoded surrogates
  if (b >= 0xE1 && b <= 0xEF) return {0x80, 0xBF, 2};
  if (b == 0xF0) return {0x90, 0xBF, 3};
  if (b >= 0xF1 && b <= 0xF3) return {0x80, 0xBF, 3};
  if (b == 0xF4) return {0x80, 0x8F, 3};  // nothing above U+10FFFF
  return {0, 0, -1};
}

void append_code_point(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

}  // namespace

DecodeResult decode_utf8(std::string_view bytes, bool strict) {
  DecodeResult result;
  result.text.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char b = at(i);
    if (b < 0x80) {
      result.text += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    Utf8Lead lead = lead_of(b);
    size_t consumed = 1;
    bool ok = lead.follow > 0;
    char32_t c = 0;
    if (ok) {
      c = b & (0x3F >> lead.follow);
      for (int k = 1; k <= lead.follow; ++k) {
        if (i + k >= n) {
          ok = false;
          break;
        }
        unsigned char next = at(i + k);
        bool fits = k == 1 ? next >= lead.second_first && next <= lead.second_last : (next & 0xC0) == 0x80;
        if (!fits) {
          ok = false;
          break;
        }
        c = c << 6 | (next & 0x3F);
        consumed = k + 1;
      }
    }
    if (!ok) {
      result.invalid = true;
      if (strict) return result;
      result.text += u'\xFFFD';
      i += consumed;
      continue;
    }
    append_code_point(result.text, c);
    i += consumed;
  }
  return result;
}

EncodeResult encode_utf8(std::u16string_view text, bool strict) {
  EncodeResult result;
  result.bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      result.invalid = true;
      if (strict) return result;
      c = 0xFFFD;
    }
    auto put = [&](unsigned v) { result.bytes += static_cast<char>(v); };
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | c >> 6);
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | c >> 12);
      put(0x80 | (c >> 6 & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | c >> 18);
      put(0x80 | (c >> 12 & 0x3F));
      put(0x80 | (c >> 6 & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  return result;
}

}  // namespace kemaro::platform::text
