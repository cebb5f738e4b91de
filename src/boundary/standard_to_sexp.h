#pragma once
// A TOON 4.0 document's tree as R values, in the conventions R users know
// from reading JSON: objects are named lists in key order; with `simplify`,
// arrays of one primitive kind are atomic vectors (integers when every
// number is an integer, doubles as soon as one is not; null is NA), arrays
// of objects are data frames (the union of their keys in the order met,
// missing values NA; object columns become data-frame columns, anything
// else a list column), and everything else stays a list. Without
// `simplify` every array is a list. The result is unprotected; the tree
// must outlive the call.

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
#include "tabular/col_builder.h"

namespace wrenfold {

SEXP standard_to_sexp(const std::shared_ptr<Node>& node, bool simplify);

// The values of `nodes` as one R list, each element as standard_to_sexp
// gives it (a null pointer is NULL): a list column of a data frame.
SEXP standard_values_to_sexp(const std::vector<std::shared_ptr<Node>>& nodes, bool simplify);
// Thrown by a StandardConverter when the records or table rows it reads
// into columns cannot stay columns: a column that must become a list after
// its values went where they cannot be given back (objects into a data
// frame of their own, integers and doubles into doubles), a key twice in
// one record, or an array whose records give way to other items. A rare
// document, read again the general way. (A column whose earlier values can
// be given back becomes a list column in place.)
struct MixedTable {};

// standard_to_sexp() while the TOON 4.0 decoder is still reading, given as
// its ItemSink. An outermost table's rows come as their cells: with
// `simplify` they go straight into typed columns (the data frame's
// vectors), without it each row becomes its named list at once. The items
// of any other outermost array are converted as they arrive: without
// `simplify` each becomes its R value; with it, records (objects) go into
// the columns of the data frame they make, their arrays converted at once,
// so that no record outlives its arrival. Other items wait, since all of
// them decide what the array becomes. finish() converts the rest of the
// tree. `tables` off reads every table and every array of records the
// general way, as whole nodes.
class StandardConverter : public ItemSink {
 public:
  StandardConverter(bool simplify, bool tables);
  ~StandardConverter() override;

  void open(const std::shared_ptr<Node>& array) override;
  void item(std::shared_ptr<Node> item) override;
  bool wants_cells() const override { return tables_; }
  void rows_hint(std::uint64_t rows) override { rows_hint_ = rows; }
  void row(const std::vector<std::string>& fields, const std::vector<RowCell>& cells) override;
  const NodeType* cell_types() const override { return types_.empty() ? nullptr : types_.data(); }
  void close() override;

  // The R value of the tree whose outermost arrays came through this sink;
  // unprotected.
  SEXP finish(const std::shared_ptr<Node>& root);

 private:
  // Converts the waiting items or rows into the array's list.
  void flush();
  void store_cells(const std::vector<std::string>& fields, const std::vector<RowCell>& cells);
  // The row's cells of the columns that became lists, as R values.
  void list_cells(const std::vector<RowCell>& cells);
  SEXP frame_of_columns();
  // The records of the open array, as columns (see the .cpp).
  struct Records;
  void add_record(const Node& record);
  SEXP frame_of_records();

  const bool simplify_;
  const bool tables_;
  RKeep keep_;
  std::shared_ptr<Node> array_;
  // Items waiting (without `simplify`, until a batch is full; with it,
  // until the array closes), or rows as cells (without `simplify`).
  ArrayFill fill_;
  // A table's columns (with `simplify`), and the kinds each has held. A
  // column whose values a vector cannot hold (numbers and strings, say)
  // becomes a list: its values are then R values in lists_ (kept by keep_
  // in list_slots_), and listed_ names the columns the row turned so.
  std::vector<ColBuilder> columns_;
  std::vector<unsigned> kinds_;
  // What each column's next cell most likely is, by its kinds.
  std::vector<NodeType> types_;
  std::vector<SEXP> lists_;
  std::vector<R_xlen_t> list_slots_;
  std::vector<std::size_t> listed_;
  // The row's text cells' hashes in their columns' tables, taken before
  // any is stored: their look-ups' first reads are then under way.
  std::vector<std::uint32_t> hashes_;
  std::uint64_t rows_ = 0;
  std::uint64_t rows_hint_ = 0;
  std::unique_ptr<Records> records_;
  // Arrays whose R value is made: their nodes are kept alive here so that
  // no other node can take their address.
  std::unordered_map<const Node*, SEXP> made_;
  std::vector<std::shared_ptr<Node>> done_;
};

}  // namespace wrenfold
