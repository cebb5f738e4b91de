#pragma once
// Looking at a document without converting it: the structure counter over a
// parsed tree, and the peek scanner that guesses a file's shape from its
// first lines without parsing them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/buffered_reader.h"
#include "parser/node.h"

namespace wrenfold {

// Depth first, each array examined before its items, so the row count left
// is that of the last array of objects in document order (the inner one
// when nested). Counts are 64-bit: a tree of more than 2^31 nodes must not
// wrap.
void count_structure(const std::shared_ptr<Node>& node, std::uint64_t& arrays,
                     std::uint64_t& objects, bool& has_tabular, std::uint64_t& rows);

enum class PeekShape { Unknown, Object, Array, TabularArray };

struct PeekResult {
  PeekShape shape = PeekShape::Unknown;
  std::vector<std::string> first_keys;  // at most five
  std::vector<std::string> preview;     // the lines read, as read
};

// Reads at most `limit` lines (none for 0 or less). With `standard_keys`
// keys are read as TOON 4.0 writes them: unquoted, and without the bracket
// and field list of a header (`users[2]{id}:` is the key users).
PeekResult peek_lines(BufferedReader& reader, int limit, bool standard_keys = false);

const char* peek_shape_name(PeekShape shape);

}  // namespace wrenfold
