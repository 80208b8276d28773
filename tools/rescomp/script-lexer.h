// Tokens of a resource script: numbers, names, strings and punctuation,
// with // and /* */ comments skipped. Every token knows its line and column
// for error messages.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rescomp {

enum class TokenKind { Number, Name, String, WideString, Punct, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;      // a name as written, a string's UTF-8 value, a punctuation mark
  int64_t number = 0;    // Number
  int line = 0;
  int column = 0;
};

// A fault in the script, with the place it was found.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, int column, const std::string& message)
      : std::runtime_error(message), line(line), column(column) {}
  int line;
  int column;
};

std::vector<Token> tokenize(const std::string& source);

}  // namespace rescomp
