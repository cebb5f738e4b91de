#pragma once
// ItemSink takes the items of a parse's outermost arrays (arrays inside no
// other array) one at a time, each as soon as it is complete, so that a
// reader turning them into something else (R values, counts) never holds the
// whole tree. Such an array stays in the tree, left empty by the parser; the
// sink answers for what became of its items. The parser holds no item after
// handing it over, and the array node lives at least until close().

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser/node.h"

namespace wrenfold {

// One cell of a table row, read as the row's object would hold it: Null,
// Bool, Int, Double or String. `text` (String only) is valid until the
// call that hands the cell over returns.
struct RowCell {
  NodeType type = NodeType::Null;
  bool bool_value = false;
  std::int32_t int_value = 0;
  double double_value = 0.0;
  std::string_view text;
};

class ItemSink {
 public:
  virtual ~ItemSink() = default;

  // Whether table rows must be built. A sink that only counts says no: the
  // parser then checks each row as it would (errors and all) and reports the
  // rows through rows() instead of item().
  virtual bool wants_rows() const { return true; }
  // Whether the rows of a native table are wanted as their cells, through
  // row(), rather than as built objects through item(): a sink that turns
  // them into something else at once spares the parser a node per value.
  virtual bool wants_cells() const { return false; }
  // A row of the open array when wants_cells(): the object whose keys are
  // fields[0], fields[1], ... and whose values are `cells`, in order (a
  // ragged row has fewer cells than fields).
  virtual void row(const std::vector<std::string>& fields, const std::vector<RowCell>& cells) {
    (void)fields;
    (void)cells;
  }
  // What each cell of the next row() most likely is, by what its column
  // has held so far (Null where nothing is expected), or null for no
  // guess. A parser may then read a cell of its guessed type straight
  // from the row; any other cell is read as always, so a wrong guess only
  // costs time.
  virtual const NodeType* cell_types() const { return nullptr; }
  // An outermost array opens. Arrays do not nest here: the next call is
  // item(), row(), rows(), rows_hint() or this array's close().
  virtual void open(const std::shared_ptr<Node>& array) = 0;
  // About how many rows of the open table come as cells: a hint only (a
  // declared count, cut to what the input left can hold).
  virtual void rows_hint(std::uint64_t rows) { (void)rows; }
  virtual void item(std::shared_ptr<Node> item) = 0;
  // `count` rows that were not built: each an object whose values are
  // primitives or, nested in it, `objects_each - 1` more such objects.
  virtual void rows(std::uint64_t count, std::uint64_t objects_each) {
    (void)count;
    (void)objects_each;
  }
  // The array is complete: nothing more comes for it.
  virtual void close() = 0;
};

}  // namespace wrenfold
