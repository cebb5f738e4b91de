#pragma once
// Looking at a document without converting it: the structure counter over a
// parsed tree, and the peek scanner that guesses a file's shape from its
// first lines without parsing them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unordered_map>

#include "core/buffered_reader.h"
#include "parser/item_sink.h"
#include "parser/native_forms.h"
#include "parser/node.h"

namespace wrenfold {

// Depth first, each array examined before its items, so the row count left
// is that of the last array of objects in document order (the inner one
// when nested). Counts are 64-bit: a tree of more than 2^31 nodes must not
// wrap.
void count_structure(const std::shared_ptr<Node>& node, std::uint64_t& arrays,
                     std::uint64_t& objects, bool& has_tabular, std::uint64_t& rows);

struct StructureCounts {
  std::uint64_t arrays = 0;
  std::uint64_t objects = 0;
  bool has_tabular = false;
  std::uint64_t rows = 0;
};

// count_structure without the whole tree: given to a parser as its
// ItemSink, it counts each item of an outermost array as it arrives and lets
// it go (table rows are not even built); finish() counts the rest of the
// tree, every such array by what was counted for it. The counts are those
// count_structure gives over the whole tree, repeated keys' dropped values
// left out alike.
class StructureCounter : public ItemSink {
 public:
  bool wants_rows() const override { return false; }
  void open(const std::shared_ptr<Node>& array) override;
  void item(std::shared_ptr<Node> item) override;
  void rows(std::uint64_t count, std::uint64_t objects_each) override;
  void close() override;

  StructureCounts finish(const std::shared_ptr<Node>& root) const;

 private:
  void walk(const Node* node, StructureCounts& counts) const;

  std::shared_ptr<Node> array_;
  // What the items of the open array hold, and the last array of objects
  // among them.
  StructureCounts inner_;
  std::uint64_t items_ = 0;
  bool all_objects_ = true;
  // Per outermost array, its counts; the nodes are kept alive so that no
  // other node takes their address.
  std::unordered_map<const Node*, StructureCounts> done_;
  std::vector<std::shared_ptr<Node>> keep_;
};

// An ItemSink that keeps nothing: for a parse whose only answer is whether
// it succeeds.
class DiscardItems : public ItemSink {
 public:
  bool wants_rows() const override { return false; }
  void open(const std::shared_ptr<Node>&) override {}
  void item(std::shared_ptr<Node>) override {}
  void close() override {}
};

enum class PeekShape { Unknown, Object, Array, TabularArray };

struct PeekResult {
  PeekShape shape = PeekShape::Unknown;
  std::vector<std::string> first_keys;  // at most five
  std::vector<std::string> preview;     // the lines read, as read
};

// How peek_lines reads keys: as the native layout writes them, as TOON 4.0
// writes them (unquoted, and without the bracket and field list of a
// header: `users[2]{id}:` is the key users), or as TOON 4.0 unless a line
// read shows a form only the native writer produces.
enum class PeekKeys { Native, Standard, Auto };

// Reads at most `limit` lines (none for 0 or less). `indent_size` is TOON
// 4.0's, for telling the layouts apart under PeekKeys::Auto.
PeekResult peek_lines(BufferedReader& reader, int limit, PeekKeys keys = PeekKeys::Native, int indent_size = 2);

const char* peek_shape_name(PeekShape shape);

}  // namespace wrenfold
