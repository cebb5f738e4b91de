#pragma once
// RowStreamer reads the tabular array of a file in batches, so that the
// whole array is never held at once: memory stays near one batch. It is the
// tabular reader driven batch by batch (the same header, row and cell rules),
// except that invalid header candidates are passed over, tabs in indentation
// are never an error, and column types are inferred afresh for every batch.
// The file is opened by the constructor and closed by the destructor, which
// also runs when R unwinds through the boundary's loop that hands the
// batches to R.

#include <cstdint>
#include <memory>
#include <string>

#include "core/buffered_reader.h"
#include "streaming/stream_options.h"
#include "tabular/tabular_parser.h"

namespace wrenfold {

class RowStreamer {
 public:
  // Rows between two checks for a user interrupt.
  static constexpr std::uint64_t kInterruptInterval = 10000;

  RowStreamer(const std::string& path, const StreamOptions& options);
  // Streams the text of `source` (a connection, a file opened by the caller).
  RowStreamer(std::unique_ptr<ByteSource> source, const StreamOptions& options);

  bool find_tabular_header() { return table.find_header(); }
  // One builder per field name, `col_types` applied when asked (first batch).
  void make_columns(bool apply_col_types) { table.make_columns(apply_col_types); }
  // Reads lines until one row is stored in the current batch; false at the
  // end of the table.
  bool next_row() { return table.next_row(); }
  // The batch is complete: cells stored before their column became
  // character get their texts back.
  void complete_batch() { table.restore_batch_texts(); }
  // After the last batch: the count check and the warnings.
  void finish() { table.finish(); }

  std::string path;
  StreamOptions options;
  BufferedReader reader;
  TabularParser table;
};

}  // namespace wrenfold
