#pragma once
// ItemTable turns the objects of one TOON 4.0 list array into the columns of
// a data frame, an item at a time, as the decoder's item sink: a field whose
// values are all primitives becomes a typed column through the same
// ColBuilder, and so the same inference, as a table's cells; a field that
// holds an array or an object in any row becomes a list column of the values
// as parsed (the boundary turns them into R values); a row without the
// field is NA there (NULL in a list column). Columns come in the order their
// fields are first met, or as a selection orders them. The table owns its
// columns and the values of its list columns until the boundary has made
// them R vectors.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/parse_error.h"
#include "parser/item_sink.h"
#include "parser/node.h"
#include "tabular/col_builder.h"
#include "tabular/tabular_parser.h"

namespace wrenfold {

class ItemTable : public ItemSink {
 public:
  // One field of the items kept in the frame.
  struct Column {
    Column(std::string name, std::uint64_t capacity, VectorStore* store, ColumnRequest request);
    std::string name;
    ColumnRequest request;
    // Primitive values, while the field holds nothing else in this batch.
    ColBuilder values;
    // Once it has held an array or an object: every row's value (null for
    // a missing or null one), and `values` is left unused.
    bool nested = false;
    std::vector<std::shared_ptr<Node>> nodes;
    // What each row of `values` was in the item (a NodeType): a column
    // keeps one type, so a boolean in a numeric column is stored as 1 or 0
    // and a number in a character column as its text; should the column
    // turn character or into a list, each value is given back as it was.
    std::vector<std::uint8_t> kinds;
    // Where it goes among the frame's columns: its place in the selection,
    // or the order its field was met.
    std::size_t rank = 0;
  };

  // Thrown by item() once n_max items are kept: the rest of the array is
  // not read.
  struct Enough {};

  // `capacity` is the rows to make columns for (a batch, or a first guess).
  // The options must outlive the table.
  ItemTable(const TabularParseOptions& options, const std::string& source_name, VectorStore* store,
            std::uint64_t capacity);

  // ItemSink.
  void open(const std::shared_ptr<Node>& array) override;
  void item(std::shared_ptr<Node> item) override;
  void close() override {}

  // The columns in frame order (indices into `columns`).
  std::vector<std::size_t> frame_order() const;
  // After the current batch went to R: empty columns of the same fields,
  // each typed afresh.
  void start_batch();
  // After the last item: the names and positions that a selection or
  // col_types gave and no field had. `complete` says whether the whole array
  // was read (n_max did not stop it).
  void finish(bool complete);

  std::vector<Column> columns;
  std::uint64_t batch_rows = 0;
  std::uint64_t stored_total = 0;
  // Items of the array read, skipped ones included.
  std::uint64_t item_count = 0;
  std::vector<Warning> warnings;

 private:
  // A field of the items as met: its position (1-based, in the order met)
  // and its column, or none when the frame leaves it out.
  struct Field {
    std::size_t position = 0;
    std::size_t column = kNone;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::size_t field_of(const std::string& key);
  void add_column(const std::string& key, std::size_t rank, const ColumnRequest& request);
  void store(Column& column, const std::shared_ptr<Node>& value);
  void store_primitive(Column& column, const Node* value);
  void make_nested(Column& column);
  void check_size();
  [[noreturn]] void fail(const std::string& message) const;

  const TabularParseOptions& options_;
  std::string source_name_;
  VectorStore* store_;
  std::uint64_t capacity_;
  std::unordered_map<std::string, Field> fields_;
  // The field of each entry of the previous item: items of one shape find
  // their fields without a lookup.
  std::vector<std::pair<const std::string*, std::size_t>> last_shape_;
  // Selection by name or position: a field's rank in it, or kNone.
  std::unordered_map<std::string, std::size_t> select_names_;
  std::unordered_map<std::uint64_t, std::size_t> select_positions_;
  std::unordered_map<std::string, ColumnRequest> requests_;
  // Cells the frame holds (columns times rows) and values the items gave,
  // over the whole read: items of ever new keys must not make a frame far
  // larger than the input.
  std::uint64_t cells_ = 0;
  std::uint64_t values_ = 0;
  std::uint64_t extra_columns_ = 0;
  bool first_kept_ = true;
  char number_text_[40];
};

}  // namespace wrenfold
