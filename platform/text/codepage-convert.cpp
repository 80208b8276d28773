// Decoding and encoding over a code page's tables, as Windows does it:
// - a lead byte followed by a trail byte is one character; an undefined pair
//   becomes the Unicode default character (U+30FB in the double-byte pages);
// - a lead byte not followed by a trail byte (at the end of the text, before
//   the terminator, before an ASCII character) is an invalid character on
//   its own and the byte after it is read normally, so a broken character
//   never swallows the terminator or the next character;
// - a character without bytes becomes the default character, or its
//   best-fit substitute when allowed.
#include "text/codepage-table.h"

namespace kemaro::platform::text {
namespace {

bool is_nonspacing(char16_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x3099 || c == 0x309A;
}

void append_bytes(std::string& out, uint16_t bytes) {
  if (bytes >= 0x100) out += static_cast<char>(bytes >> 8);
  out += static_cast<char>(bytes & 0xFF);
}

}  // namespace

DecodeResult decode(const CodePage& cp, std::string_view bytes, bool strict) {
  if (cp.kind() == CodePageKind::utf8) return decode_utf8(bytes, strict);
  DecodeResult result;
  result.text.reserve(bytes.size());
  const char16_t fallback = cp.row().unicode_default;
  auto invalid = [&] {
    result.invalid = true;
    result.text += fallback;
    return !strict;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (cp.kind() == CodePageKind::symbol) {
      result.text += static_cast<char16_t>(b < 0x20 ? b : 0xF000 + b);
      continue;
    }
    if (cp.is_lead(b)) {
      bool paired = i + 1 < bytes.size() && cp.is_trail(static_cast<unsigned char>(bytes[i + 1]));
      char16_t c = paired ? cp.decode_pair(b, static_cast<unsigned char>(bytes[i + 1])) : kUnmapped;
      if (paired) ++i;
      if (c == kUnmapped) {
        if (!invalid()) break;
        continue;
      }
      result.text += c;
      continue;
    }
    char16_t c = cp.decode_single(b);
    if (c == kUnmapped) {
      if (!invalid()) break;
      continue;
    }
    result.text += c;
  }
  if (strict && result.invalid) result.text.pop_back();
  return result;
}

EncodeResult encode(const CodePage& cp, std::u16string_view text, const EncodeOptions& options) {
  if (cp.kind() == CodePageKind::utf8) return encode_utf8(text, options.strict);
  EncodeResult result;
  result.bytes.reserve(text.size() * cp.max_char_size());
  // The caller's default character: a double-byte one when it starts with a
  // lead byte and has its trail byte.
  std::string fallback = "?";
  if (!options.default_char.empty()) {
    auto first = static_cast<unsigned char>(options.default_char[0]);
    bool two = cp.kind() == CodePageKind::double_byte && cp.is_lead(first) && options.default_char.size() > 1 &&
               options.default_char[1] != '\0';
    fallback = std::string(options.default_char.substr(0, two ? 2 : 1));
  }
  for (char16_t c : text) {
    uint16_t bytes = kNoBytes;
    if (cp.kind() == CodePageKind::symbol) {
      if (c < 0x20)
        bytes = c;
      else if (c >= 0xF020 && c <= 0xF0FF)
        bytes = c & 0xFF;
    } else {
      bytes = cp.encode_exact(c);
      if (bytes == kNoBytes && options.best_fit) bytes = cp.best_fit(c);
    }
    if (bytes != kNoBytes) {
      append_bytes(result.bytes, bytes);
      continue;
    }
    if (options.discard_nonspacing && is_nonspacing(c)) continue;
    result.used_default = true;
    result.bytes += fallback;
  }
  return result;
}

}  // namespace kemaro::platform::text
