// Stored strings: code page conversion through iconv, complemented texts,
// resource string references.
#include "stored-strings.h"

#include <cerrno>
#include <iconv.h>

namespace dddc {

// Converts the whole text in one iconv call and reports failures at `where`, the place in the
// description the text came from.
Bytes TextEncoder::ansi(const std::string& utf8, const Node& where) const {
  std::string target = "CP" + std::to_string(codePage_);
  iconv_t cd = iconv_open(target.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    where.fail("code page " + std::to_string(codePage_) + " is not known");
  }
  Bytes out(utf8.size() * 4 + 8);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = reinterpret_cast<char*>(out.data());
  size_t outLeft = out.size();
  // iconv moves the pointers and lowers the remaining counts as it goes, so `outLeft` tells
  // afterwards how much of the buffer was not used. The descriptor is closed before the result is
  // examined, so the failure path has nothing left to release.
  size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) {
    where.fail("the text \"" + utf8 + "\" cannot be written in code page " + std::to_string(codePage_));
  }
  out.resize(out.size() - outLeft);
  // The stored forms end a text with a NUL, so one inside would cut it short.
  for (uint8_t b : out) {
    if (b == 0) {
      where.fail("a text may not hold a NUL character");
    }
  }
  return out;
}

// \"A\" (0x41) is stored as BE FF. A text from ansi() holds no NUL, so FF appears only at the end.
Bytes ComplementedText(const Bytes& text) {
  Bytes stored;
  for (uint8_t b : text) {
    stored.push_back(static_cast<uint8_t>(b ^ 0xFF));
  }
  stored.push_back(0xFF);  // the terminator, complemented
  return stored;
}

Bytes HexBytes(const Node& spec) {
  std::string text = spec.text();
  Bytes bytes;
  // Holds the first digit of a pair until the second arrives; -1 means none is waiting. A
  // separator is allowed only between pairs: \"AB CD\" gives two bytes, while \"A BCD\" fails at
  // the blank.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == ',') {
      if (high >= 0) {
        spec.fail("hexadecimal bytes come in pairs of digits");
      }
      continue;
    }
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) {
      spec.fail(std::string("\"") + c + "\" is not a hexadecimal digit");
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) {
    spec.fail("hexadecimal bytes come in pairs of digits");
  }
  return bytes;
}

// A plain text is complemented, while \"hex\" bytes are returned untouched and without a
// terminator.
Bytes StoredString(const Node& spec, const TextEncoder& encoder) {
  if (!spec.present()) {
    return {};
  }
  if (spec.isScalar()) {
    return ComplementedText(encoder.ansi(spec.text(), spec));
  }
  spec.allowKeys({"resource", "text", "hex"});
  if (spec.has("hex")) {
    if (spec.has("resource") || spec.has("text")) {
      spec.fail("\"hex\" stands alone");
    }
    return HexBytes(spec.get("hex"));
  }
  Bytes fallback = spec.has("text") ? encoder.ansi(spec.get("text").text(), spec.get("text")) : Bytes{};
  // Without a fallback text this is still one byte, the complemented terminator.
  Bytes stored = ComplementedText(fallback);
  if (!spec.has("resource")) {
    return stored;
  }
  std::vector<Node> reference = spec.get("resource").items();
  if (reference.size() != 2) {
    spec.get("resource").fail("a resource reference is [module, string id]");
  }
  long long module = reference[0].integer(0, 0xFFFF);
  long long id = reference[1].integer(0, 0xFFFF);
  // The reference follows the fallback's terminator: module, string id and a zero byte. With the
  // fallback \"A\" that makes 2 + 2 + 2 + 1 = 7 bytes.
  ByteWriter w;
  w.append(stored);
  w.u16(static_cast<unsigned>(module));
  w.u16(static_cast<unsigned>(id));
  w.u8(0);
  return w.take();
}

}  // namespace dddc
