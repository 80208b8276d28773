// Texts of the model database as it stores them: the system code page's
// bytes of a text, and stored strings (complemented texts and resource
// string references).
#pragma once

#include "description-node.h"

namespace dddc {

class TextEncoder {
 public:
  explicit TextEncoder(int codePage) : codePage_(codePage) {}
  int codePage() const { return codePage_; }
  // The UTF-8 text in the code page, without a terminator.
  Bytes ansi(const std::string& utf8, const Node& where) const;

 private:
  int codePage_;
};

// A stored string from its description: a text (stored complemented), a map
// {resource: [module, id], text: fallback} (a resource string reference
// whose front bytes hold the complemented fallback), or {hex: "..."} (the
// bytes as given). Not present: no text (no bytes).
Bytes StoredString(const Node& spec, const TextEncoder& encoder);

// Every byte of `text` and its terminator, complemented.
Bytes ComplementedText(const Bytes& text);

// Bytes written as hexadecimal pairs, blanks between them allowed.
Bytes HexBytes(const Node& spec);

}  // namespace dddc
