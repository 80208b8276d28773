// Checked access to the YAML description.
#include "description-node.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace dddc {

Node::Node(YAML::Node node) : node_(node) {
  YAML::Mark mark = node.Mark();
  // yaml-cpp marks a node without a position with -1, which becomes 0, the value for an unknown
  // place.
  line_ = mark.line >= 0 ? mark.line + 1 : 0;
  column_ = mark.column >= 0 ? mark.column + 1 : 0;
}

void Node::fail(const std::string& what) const {
  throw DescriptionError(line_, column_, what);
}

Node Node::get(const std::string& key) const {
  if (!node_.IsMap()) {
    fail("expected a map with the key \"" + key + "\"");
  }
  // In this const method the lookup uses the const operator[], which does not insert a missing key
  // into the document.
  YAML::Node child = node_[key];
  if (!child.IsDefined()) {
    // The node yaml-cpp returns for a missing key throws when its type or mark is asked for. An
    // undefined node can be queried, and the parent's place lets a later fail() point near the
    // gap.
    return Node(YAML::Node(YAML::NodeType::Undefined), line_, column_);
  }
  return Node(child);
}

Node Node::require(const std::string& key) const {
  Node child = get(key);
  // A key written with no value is null and counts as missing too.
  if (!child.present()) {
    fail("missing \"" + key + "\"");
  }
  return child;
}

void Node::allowKeys(std::initializer_list<const char*> allowed) const {
  if (!node_.IsMap()) {
    fail("expected a map");
  }
  for (const auto& entry : node_) {
    std::string key = entry.first.as<std::string>();
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) {
      Node(entry.first).fail("unknown key \"" + key + "\"");
    }
  }
}

std::vector<std::string> Node::keys() const {
  std::vector<std::string> result;
  if (!node_.IsMap()) {
    fail("expected a map");
  }
  for (const auto& entry : node_) {
    result.push_back(entry.first.as<std::string>());
  }
  return result;
}

long long Node::integer(long long minimum, long long maximum) const {
  if (!node_.IsScalar()) {
    fail("expected a number");
  }
  std::string s = node_.Scalar();
  const char* p = s.c_str();
  // The sign is taken off by hand so that the 0x test also sees "-0x10", which gives -16. Without
  // 0x the base stays 10, so "010" is ten, not octal.
  bool negative = *p == '-';
  if (negative) {
    ++p;
  }
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (!*p) {
    fail("expected a number, not \"" + s + "\"");
  }
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(p, &end, base);
  // strtoll accepts a sign of its own, so a second one, as in "--5", is refused here.
  if (*end || errno == ERANGE || *p == '-' || *p == '+') {
    fail("expected a number, not \"" + s + "\"");
  }
  if (negative) {
    value = -value;
  }
  if (value < minimum || value > maximum) {
    fail("the number " + s + " lies outside " + std::to_string(minimum) + ".." + std::to_string(maximum));
  }
  return value;
}

// The fallback is returned as it is; only a given value is checked against the range.
long long Node::integerOr(const std::string& key, long long fallback, long long minimum, long long maximum) const {
  Node child = get(key);
  return child.present() ? child.integer(minimum, maximum) : fallback;
}

double Node::real() const {
  if (!node_.IsScalar()) {
    fail("expected a number");
  }
  std::string s = node_.Scalar();
  char* end = nullptr;
  double value = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) {
    fail("expected a number, not \"" + s + "\"");
  }
  return value;
}

std::string Node::text() const {
  if (!node_.IsScalar()) {
    fail("expected a text");
  }
  return node_.Scalar();
}

std::vector<Node> Node::items() const {
  std::vector<Node> result;
  // An absent list reads as empty, so callers can loop over optional sections without asking
  // first.
  if (!present()) {
    return result;
  }
  if (!node_.IsSequence()) {
    fail("expected a list");
  }
  for (const auto& item : node_) {
    result.emplace_back(item);
  }
  return result;
}

std::vector<Node> Node::itemsOrOne() const {
  // An absent node falls through to items() and gives an empty list, not a list of one.
  if (present() && !node_.IsSequence()) {
    return {*this};
  }
  return items();
}

}  // namespace dddc
