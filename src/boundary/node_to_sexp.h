#pragma once
// node_to_sexp turns a parsed tree into R values: objects into named lists,
// arrays into lists or, when simplifying, atomic vectors of one primitive
// kind. The result is unprotected; the caller protects it before its next
// allocation. The tree must outlive the call.
//
// NodeConverter does the same while the parser is still reading: given as
// the parser's ItemSink, it turns the items of each outermost array into R
// values in batches as they arrive and lets them go, so that the whole tree
// never exists at once. finish() then converts what is left of the tree.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "boundary/array_fill.h"
#include "boundary/r.h"
#include "boundary/r_keep.h"
#include "parser/item_sink.h"
#include "parser/node.h"

namespace wrenfold {

SEXP node_to_sexp(const std::shared_ptr<Node>& node, bool simplify);

class NodeConverter : public ItemSink {
 public:
  explicit NodeConverter(bool simplify) : simplify_(simplify) {}

  void open(const std::shared_ptr<Node>& array) override;
  void item(std::shared_ptr<Node> item) override;
  // A table's rows come as their cells and wait as plain values, not nodes.
  bool wants_cells() const override { return true; }
  void row(const std::vector<std::string>& fields, const std::vector<RowCell>& cells) override;
  void close() override;

  // The R value of the tree whose outermost arrays came through this sink;
  // unprotected.
  SEXP finish(const std::shared_ptr<Node>& root);

 public:
  // What the conversion functions read.
  struct Context;

 private:
  // Converts the items waiting and appends them to the array's list.
  void flush();

  const bool simplify_;
  RKeep keep_;
  // The outermost array being read, and its items or rows not yet
  // converted. Until an item is a container (`as_list_`), simplification may
  // still make the array an atomic vector, so its items wait as nodes.
  std::shared_ptr<Node> array_;
  ArrayFill fill_;
  bool as_list_ = false;
  // Arrays whose R list is made: their nodes are kept alive here so that
  // no other node can take their address.
  std::unordered_map<const Node*, SEXP> lists_;
  std::vector<std::shared_ptr<Node>> done_;
};

}  // namespace wrenfold
