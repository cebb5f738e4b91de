// The TOON 4.0 decoder on arbitrary bytes. The first byte picks the options
// (strict, indentation 1..4, warnings); the rest is the document. A parse
// ends in a tree or a ParseError, validation agrees with it, and a strict
// success is also a non-strict one with the same tree.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "parser/standard_parser.h"

using namespace wrenfold;

namespace {

bool same_tree(const Node& a, const Node& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case NodeType::Null:
      return true;
    case NodeType::Bool:
      return a.bool_value == b.bool_value;
    case NodeType::Int:
      return a.int_value == b.int_value;
    case NodeType::Double:
      return a.double_value == b.double_value;
    case NodeType::String:
      return a.string_value == b.string_value;
    case NodeType::Array:
      if (a.array_items.size() != b.array_items.size()) return false;
      for (std::size_t i = 0; i < a.array_items.size(); ++i) {
        if (!same_tree(*a.array_items[i], *b.array_items[i])) return false;
      }
      return true;
    case NodeType::Object:
      if (a.object_entries.size() != b.object_entries.size()) return false;
      for (std::size_t i = 0; i < a.object_entries.size(); ++i) {
        if (a.object_entries[i].first != b.object_entries[i].first) return false;
        if (!same_tree(*a.object_entries[i].second, *b.object_entries[i].second)) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  StandardOptions options;
  options.strict = (data[0] & 1) != 0;
  options.indent_size = 1 + ((data[0] >> 1) & 3);
  options.collect_warnings = (data[0] & 8) == 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  std::size_t length = size - 1;

  StandardParser parser(options);
  std::shared_ptr<Node> root;
  try {
    root = parser.parse_string(text, length);
    if (!root) std::abort();
  } catch (const ParseError& e) {
    if (std::string(e.what()).empty()) std::abort();
  }
  ValidationResult result = parser.validate_string(std::string(text, length));
  if (result.valid != (root != nullptr)) std::abort();

  if (root && options.strict) {
    // Strict decoding refuses what non-strict decoding reads another way, so
    // where strict succeeds the two must agree.
    options.strict = false;
    StandardParser loose(options);
    std::shared_ptr<Node> other = loose.parse_string(text, length);
    if (!other || !same_tree(*root, *other)) std::abort();
  }
  return 0;
}
