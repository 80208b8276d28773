// A checked view of one node of the YAML description: every accessor
// reports a fault with the node's line and column.
#pragma once

#include "dddc.h"

#include <yaml-cpp/yaml.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace dddc {

class Node {
 public:
  Node() = default;
  Node(YAML::Node node, int line, int column) : node_(node), line_(line), column_(column) {}
  explicit Node(YAML::Node node);

  [[noreturn]] void fail(const std::string& what) const;

  bool present() const { return node_.IsDefined() && !node_.IsNull(); }
  bool isMap() const { return node_.IsMap(); }
  bool isSequence() const { return node_.IsSequence(); }
  bool isScalar() const { return node_.IsScalar(); }

  // A key of a map: absent keys give a node that is not present (carrying
  // this node's place for errors).
  Node get(const std::string& key) const;
  Node require(const std::string& key) const;
  bool has(const std::string& key) const { return get(key).present(); }
  // Refuses keys outside `allowed` (typing mistakes show at once).
  void allowKeys(std::initializer_list<const char*> allowed) const;
  // The keys of a map in their order.
  std::vector<std::string> keys() const;

  // An integer (decimal, or hexadecimal after 0x; may be negative) within
  // [minimum, maximum].
  long long integer(long long minimum, long long maximum) const;
  long long integerOr(const std::string& key, long long fallback, long long minimum, long long maximum) const;
  double real() const;
  std::string text() const;
  std::vector<Node> items() const;
  // A sequence, or a single item taken as a sequence of one.
  std::vector<Node> itemsOrOne() const;

  int line() const { return line_; }
  int column() const { return column_; }
  const YAML::Node& raw() const { return node_; }

 private:
  YAML::Node node_;
  int line_ = 0;
  int column_ = 0;
};

}  // namespace dddc
