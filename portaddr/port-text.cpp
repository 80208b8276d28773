/*
 * Provides the character-wise searches, comparisons and copying that the port rules build on. The
 * walks advance through Units, which gives the byte length of one character, so positions are byte
 * offsets that fall on character starts. The functions hold no state, and apart from IsDottedQuad
 * and IsResolvablePortName they expect non-null text.
 */
#include "port-text.h"

#include <cstring>

namespace portaddr {
namespace {

// A lead byte right before the terminator counts as one byte, which keeps every walk from stepping
// past the end.
size_t Units(const char* text) {
  return IsDBCSLeadByte(static_cast<BYTE>(text[0])) && text[1] != '\0' ? 2 : 1;
}

constexpr const char* kVirtualPorts[] = {"Velmoria Port", "Ruxa Port"};
constexpr const char* kLocalPortPrefixes[] = {"LPT", "COM"};

}  // namespace

bool IsDottedQuad(const char* text) {
  if (!text || !*text) return false;
  int dots = 0, run = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '.') {
      ++dots;
      run = 0;
    } else if (*p >= '0' && *p <= '9') {
      if (++run > 3) return false;
    } else {
      // Any other byte, a lead byte of a double-byte character included.
      return false;
    }
  }
  return dots == 3;
}

// An index equal to the character count gives -1, not the terminator's offset. For one double-byte
// character followed by "AB", index 2 gives offset 3.
int CharOffset(const char* text, int index) {
  int offset = 0;
  for (int i = 0; i < index; ++i) {
    if (!text[offset]) return -1;
    offset += static_cast<int>(Units(text + offset));
  }
  return text[offset] ? offset : -1;
}

int CharCount(const char* text) {
  int count = 0;
  for (const char* p = text; *p; p += Units(p)) ++count;
  return count;
}

// Walks from the beginning even when start is larger, because character boundaries are known only
// from there.
int FindChar(const char* text, char ch, int start) {
  for (int i = 0; text[i]; i += static_cast<int>(Units(text + i)))
    if (i >= start && text[i] == ch) return i;
  return -1;
}

bool HasChar(const char* text, char ch) { return FindChar(text, ch) >= 0; }

bool EqualNoCase(const char* a, const char* b) { return CStringA(a).CompareNoCase(b) == 0; }

bool StartsWithNoCase(const char* text, const char* part) {
  size_t length = std::strlen(part);
  // Cut on a character so the comparison never sees half of one.
  size_t cut = 0;
  while (text[cut] && cut < length) cut += Units(text + cut);
  // cut differs from length when text is too short or a double-byte character straddles the end of
  // the prefix.
  return cut == length && EqualNoCase(CStringA(text, static_cast<int>(length)), part);
}

bool EndsWithNoCase(const char* text, const char* part) {
  int length = static_cast<int>(std::strlen(text)), tail = static_cast<int>(std::strlen(part));
  if (tail > length) return false;
  int start = length - tail;
  for (int i = 0; text[i]; i += static_cast<int>(Units(text + i)))
    if (i == start) return EqualNoCase(text + i, part);
  // Reached with an empty part, which matches, or when the tail would begin inside a character.
  return tail == 0;
}

// out needs room for limit + 1 bytes. With limit 3, two double-byte characters are cut to the
// first one.
void CopyText(char* out, const char* text, size_t limit) {
  size_t used = 0;
  while (text[used]) {
    size_t units = Units(text + used);
    if (used + units > limit) break;
    used += units;
  }
  std::memcpy(out, text, used);
  out[used] = '\0';
}

bool IsResolvablePortName(const char* portName) {
  if (!portName) return false;
  if (!HasChar(portName, '\\')) {
    bool local_prefix = false;
    for (const char* prefix : kLocalPortPrefixes) local_prefix = local_prefix || StartsWithNoCase(portName, prefix);
    // "LPT1:" has its colon at character index 4 and is refused; "LPT10:" has a digit there and
    // passes.
    int fifth = CharOffset(portName, 4);
    if (local_prefix && fifth >= 0 && portName[fifth] == ':') return false;
    if (!local_prefix && StartsWithNoCase(portName, "FILE:")) return false;
  }
  for (const char* port : kVirtualPorts)
    if (EqualNoCase(portName, port)) return false;
  return true;
}

}  // namespace portaddr
