#pragma once
// Node: one value of a parsed document. A parent owns its children through
// shared pointers; the caller of the parser owns the root. There are no parent
// links and no cycles. Releasing a root releases its whole tree without
// recursing once per level, so deep trees cannot exhaust the stack.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wrenfold {

// The numbers are fixed: the R conversion switches on them and treats any
// value above Object as no value.
enum class NodeType : std::int32_t {
  Null = 0,
  Bool = 1,
  Int = 2,
  Double = 3,
  String = 4,
  Array = 5,
  Object = 6,
};

struct Node {
  NodeType type = NodeType::Null;
  bool bool_value = false;
  // A String the document wrote in quotes (TOON 4.0 decoder only): readers
  // that take some bare words for missing values leave such strings alone.
  bool quoted = false;
  // The parser stores only -2147483647..2147483647 here.
  std::int64_t int_value = 0;
  double double_value = 0.0;
  // Decoded bytes, never validated as UTF-8; may hold NUL bytes.
  std::string string_value;
  std::vector<std::shared_ptr<Node>> array_items;
  // Keys exactly as the parser cut them, not unescaped.
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> object_entries;

  Node() = default;
  explicit Node(NodeType t) : type(t) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  // Each makes the control block and the node in one allocation.
  static std::shared_ptr<Node> make_null();
  static std::shared_ptr<Node> make_bool(bool value);
  static std::shared_ptr<Node> make_int(std::int64_t value);
  static std::shared_ptr<Node> make_double(double value);
  static std::shared_ptr<Node> make_string(const std::string& value);
  static std::shared_ptr<Node> make_string(std::string_view value);
  static std::shared_ptr<Node> make_array();
  static std::shared_ptr<Node> make_object();
};

}  // namespace wrenfold
