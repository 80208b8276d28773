/*
 * Matches file names against patterns under the DOS wildcard rules, ignoring case. The pattern is
 * first compiled into tokens, since the meaning of a star or dot depends on the character after
 * it. A recursive matcher then tries the tokens against the name and remembers the outcome for
 * each pair of positions.
 */
#include "files/file-wildcard.h"

#include <vector>

#include "files/name-case.h"

namespace kemaro::platform {
namespace {

// The pattern as the DOS matching rules read it.
enum class Token { literal, star, dos_star, dos_question, dos_dot };

struct Element {
  Token token;
  char16_t c;
};

std::vector<Element> compile(std::u16string_view pattern) {
  std::vector<Element> out;
  // A lone star also matches names without a dot, which the separate tokens are not needed for.
  if (pattern == u"*.*") return {{Token::star, 0}};
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
    if (c == u'?') {
      out.push_back({Token::dos_question, 0});
    } else if (c == u'*') {
      out.push_back({next == u'.' ? Token::dos_star : Token::star, 0});
    } else if (c == u'.' && (next == u'?' || next == u'*' || next == 0)) {
      out.push_back({Token::dos_dot, 0});
    } else {
      out.push_back({Token::literal, fold_case(c)});
    }
  }
  return out;
}

class Matcher {
 public:
  // The name is only viewed, so its storage must outlive the matcher. `pattern_` must stay
  // declared before `memo_`, whose size is computed from it.
  Matcher(std::vector<Element> pattern, std::u16string_view name)
      : pattern_(std::move(pattern)), name_(name), last_dot_(name.rfind(u'.')),
        memo_((pattern_.size() + 1) * (name.size() + 1), -1) {}

  bool match(size_t p, size_t n) {
    int8_t& seen = memo_[p * (name_.size() + 1) + n];
    // -1 means not yet tried. Each pair is computed once, which keeps patterns with many stars
    // from backtracking exponentially.
    if (seen < 0) seen = compute(p, n) ? 1 : 0;
    return seen == 1;
  }

 private:
  bool compute(size_t p, size_t n) {
    size_t end = name_.size();
    if (p == pattern_.size()) return n == end;
    const Element& e = pattern_[p];
    switch (e.token) {
      case Token::literal:
        return n < end && fold_case(name_[n]) == e.c && match(p + 1, n + 1);
      case Token::star:
        for (size_t k = n; k <= end; ++k) {
          if (match(p + 1, k)) return true;
        }
        return false;
      case Token::dos_star: {
        // Up to (not past) the name's last dot.
        size_t limit = (last_dot_ != std::u16string_view::npos && last_dot_ >= n) ? last_dot_ : end;
        for (size_t k = n; k <= limit; ++k) {
          if (match(p + 1, k)) return true;
        }
        return false;
      }
      case Token::dos_question:
        if (n == end || name_[n] == u'.') {
          size_t q = p;
          while (q < pattern_.size() && pattern_[q].token == Token::dos_question) ++q;
          return match(q, n);
        }
        return match(p + 1, n + 1);
      case Token::dos_dot:
        if (n == end) return match(p + 1, n);
        return name_[n] == u'.' && match(p + 1, n + 1);
    }
    return false;
  }

  std::vector<Element> pattern_;
  std::u16string_view name_;
  size_t last_dot_;
  std::vector<int8_t> memo_;
};

}  // namespace

bool match_file_pattern(std::u16string_view pattern, std::u16string_view name) {
  return Matcher(compile(pattern), name).match(0, 0);
}

bool has_wildcards(std::u16string_view pattern) { return pattern.find_first_of(u"*?") != std::u16string_view::npos; }

}  // namespace kemaro::platform
