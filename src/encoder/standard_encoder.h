#pragma once
// The writer of TOON 4.0 text from a Node tree: objects as indented fields,
// arrays of primitives inline, uniform arrays of objects and objects of
// uniform objects as tables, everything else as list items. It reads the tree
// and appends to a WriteBuffer it does not own; nothing it hands out outlives
// the call.

#include <string>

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

}  // namespace wrenfold
