#pragma once
// The writer of TOON 4.0 text from a Node tree: objects as indented fields,
// arrays of primitives inline, uniform arrays of objects and objects of
// uniform objects as tables, everything else as list items. It reads the tree
// and appends to a WriteBuffer it does not own; nothing it hands out outlives
// the call.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "encoder/write_buffer.h"
#include "parser/node.h"

namespace wrenfold {

struct StandardEncodeOptions {
  // Spaces per indentation level; at least 1, since the levels are the
  // structure.
  int indent = 2;
  // The document delimiter: ',', '\t' or '|'. Every header declares it, so it
  // is also the active delimiter of every array.
  char delimiter = ',';
};

// Values nested deeper than this are refused ("Maximum nesting depth
// exceeded") instead of exhausting the stack.
constexpr int kStandardMaxDepth = 1000;

// Appends the text of `root`: LF line ends, no trailing newline, no trailing
// spaces; an empty root object gives no text at all. Throws
// std::invalid_argument for options outside the ranges above and ParseError
// for nesting beyond kStandardMaxDepth.
void encode_standard(const Node& root, const StandardEncodeOptions& options, WriteBuffer& out);
std::string encode_standard(const Node& root, const StandardEncodeOptions& options);

// The items of an array made one at a time, so that a large array is
// written without its whole tree: each item's tree may go once used. An item
// may be asked for twice: the array's form (inline, table or list items) is
// decided from its items before any is written.
class ArraySource {
 public:
  virtual ~ArraySource() = default;
  virtual std::size_t size() const = 0;
  virtual std::shared_ptr<Node> item(std::size_t i) = 0;
};

// A field of a root object: its value as a tree, or as the source of an
// array's items.
struct RootField {
  std::string key;
  std::shared_ptr<Node> value;
  ArraySource* items = nullptr;
};

// As encode_standard() for a root array whose items come from `items`, and
// for a root object whose fields are `fields` (none of whose values may be
// an empty object, and at least one of which is a source: such an object is
// never a keyed table).
void encode_standard_array(ArraySource& items, const StandardEncodeOptions& options, WriteBuffer& out);
void encode_standard_fields(const std::vector<RootField>& fields, const StandardEncodeOptions& options,
                            WriteBuffer& out);

}  // namespace wrenfold
