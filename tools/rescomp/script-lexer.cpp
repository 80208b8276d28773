/*
 * Splits script text into a flat list of tokens in a single pass, looking at most one character
 * ahead. Spaces and comments are dropped between tokens, and the first character of what remains
 * decides which kind of token is read. Escapes and numbers are decoded here, so the parser sees
 * finished values. The first fault throws ScriptError and no tokens are returned. A successful
 * list ends with an End token, which the parser relies on to stop.
 */
#include "script-lexer.h"

#include <cctype>

namespace rescomp {
namespace {

class Lexer {
 public:
  explicit Lexer(const std::string& source) : s_(source) {}

  std::vector<Token> run() {
    std::vector<Token> tokens;
    for (;;) {
      skip_space();
      Token token;
      token.line = line_;
      token.column = column_;
      // The End token carries the final position, so errors about missing text point at the end of
      // the script.
      if (at_ >= s_.size()) {
        tokens.push_back(token);
        return tokens;
      }
      char c = s_[at_];
      // This has to come before the test for names, or L"text" would be read as a name L and a
      // plain string. The prefix is consumed so that string_literal() starts on the quote.
      if ((c == 'L' || c == 'l') && peek(1) == '"') {
        next();
        token.kind = TokenKind::WideString;
        token.text = string_literal();
      } else if (c == '"') {
        token.kind = TokenKind::String;
        token.text = string_literal();
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '-' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
        token.kind = TokenKind::Number;
        token.number = number_literal();
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        token.kind = TokenKind::Name;
        while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_' ||
                                   false))
          token.text += next();
      } else if (c == '{' || c == '}' || c == ',' || c == '|' || c == '(' || c == ')') {
        token.kind = TokenKind::Punct;
        token.text = std::string(1, next());
      } else {
        throw ScriptError(line_, column_, std::string("unexpected character '") + c + "'");
      }
      tokens.push_back(std::move(token));
    }
  }

 private:
  // Gives '\0' past the end, so callers can look ahead without checking the length.
  char peek(size_t ahead) const { return at_ + ahead < s_.size() ? s_[at_ + ahead] : '\0'; }

  // Does not check for the end; callers must know that a character is left. Columns count bytes,
  // so a two-byte UTF-8 character moves the column by 2.
  char next() {
    char c = s_[at_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }

  void skip_space() {
    for (;;) {
      while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) next();
      if (peek(0) == '/' && peek(1) == '/') {
        while (at_ < s_.size() && s_[at_] != '\n') next();
      } else if (peek(0) == '/' && peek(1) == '*') {
        // An unclosed comment is reported where it opened, since the end of the script would say
        // little.
        int line = line_, column = column_;
        next();
        next();
        while (at_ < s_.size() && !(peek(0) == '*' && peek(1) == '/')) next();
        if (at_ >= s_.size()) throw ScriptError(line, column, "unterminated comment");
        next();
        next();
      } else {
        return;
      }
    }
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // For example, 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
  static void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // "..." with the C escapes \n \r \t \\ \" \0 \xHH and \uHHHH; "" inside a
  // string is one quote, as resource compilers read it.
  std::string string_literal() {
    int line = line_, column = column_;
    next();
    std::string out;
    for (;;) {
      // A string cannot run over a line end, which keeps a forgotten quote from swallowing the
      // rest of the script.
      if (at_ >= s_.size() || s_[at_] == '\n') throw ScriptError(line, column, "unterminated string");
      char c = next();
      if (c == '"') {
        // "a""b" is one token with the value a"b, so two separate strings need a space or comma
        // between them.
        if (peek(0) == '"') {
          out += next();
          continue;
        }
        return out;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) throw ScriptError(line, column, "unterminated string");
      char e = next();
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        // Only the single digit is taken: \012 is a zero byte followed by the characters 12.
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x':
        case 'u': {
          int digits = e == 'x' ? 2 : 4;
          uint32_t code = 0;
          for (int i = 0; i < digits; ++i) {
            int v = hex_value(peek(0));
            if (v < 0) throw ScriptError(line_, column_, std::string("\\") + e + " needs " +
                                                             std::to_string(digits) + " hexadecimal digits");
            next();
            code = code * 16 + static_cast<uint32_t>(v);
          }
          if (e == 'x')
            out += static_cast<char>(code);  // a raw byte
          else
            append_utf8(out, code);
          break;
        }
        default:
          throw ScriptError(line_, column_ - 1, std::string("unknown escape \\") + e);
      }
    }
  }

  // Reads decimal or 0x numbers with an optional minus. A leading zero does not mean octal, so 010
  // is ten.
  int64_t number_literal() {
    int line = line_, column = column_;
    bool negative = false;
    if (peek(0) == '-') {
      negative = true;
      next();
    }
    int64_t value = 0;
    if (peek(0) == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
      next();
      next();
      if (hex_value(peek(0)) < 0) throw ScriptError(line, column, "bad hexadecimal number");
      while (hex_value(peek(0)) >= 0) {
        value = value * 16 + hex_value(next());
        // Checked after every digit, so the value is at most 48 bits before the next
        // multiplication and cannot overflow 64 bits.
        if (value > 0xFFFFFFFFFFFFLL) throw ScriptError(line, column, "number too large");
      }
    } else {
      while (std::isdigit(static_cast<unsigned char>(peek(0)))) {
        value = value * 10 + (next() - '0');
        if (value > 0xFFFFFFFFFFFFLL) throw ScriptError(line, column, "number too large");
      }
    }
    // One L or U suffix is accepted and has no effect on the value.
    if (peek(0) == 'L' || peek(0) == 'l' || peek(0) == 'U' || peek(0) == 'u') next();
    // Rejects 12abc as a whole instead of splitting it into a number and a name.
    if (std::isalnum(static_cast<unsigned char>(peek(0))) || peek(0) == '_')
      throw ScriptError(line, column, "bad number");
    return negative ? -value : value;
  }

  // Only a reference, so the source must outlive the lexer. The tokens hold their own copies of
  // the text.
  const std::string& s_;
  size_t at_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace

std::vector<Token> tokenize(const std::string& source) { return Lexer(source).run(); }

}  // namespace rescomp
