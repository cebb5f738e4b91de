#pragma once
// RowStreamer reads the tabular array of a file in batches and hands each
// batch to an R function as a data frame, so the whole array is never held
// at once: memory stays near one batch. It applies the tabular reader's
// header, row and cell rules (shared code), skips invalid header candidates
// and never fails on tabs. The file is opened by the constructor and closed
// by the destructor, which also runs when R unwinds through the boundary's
// stream_rows(), the loop that hands the batches to R.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/buffered_reader.h"
#include "core/parse_error.h"
#include "streaming/stream_options.h"
#include "tabular/col_builder.h"

namespace wrenfold {

class RowStreamer {
 public:
  // Rows between two checks for a user interrupt.
  static constexpr std::uint64_t kInterruptInterval = 10000;

  RowStreamer(const std::string& path, const StreamOptions& options);
  // Streams the text of `source` (a connection, a file opened by the caller).
  RowStreamer(std::unique_ptr<ByteSource> source, const StreamOptions& options);

  // The steps of a stream.
  bool find_tabular_header();
  bool parse_header(std::string_view text);
  // One builder per field name, `col_types` applied when asked (first batch).
  void make_columns(bool apply_col_types);
  // Reads lines until one row is stored in the current batch; false at the
  // end of input.
  bool next_row();
  // After the last batch: the count check and the warnings.
  void finish();

  std::string path;
  StreamOptions options;
  BufferedReader reader;
  std::vector<Warning> warnings;
  std::vector<std::string> field_names;
  std::uint64_t declared_count = 0;
  std::uint64_t total_rows = 0;
  char delimiter = ',';
  std::vector<ColBuilder> columns;
  std::uint64_t batch_rows = 0;
  std::uint64_t min_fields = UINT64_MAX;
  std::uint64_t max_fields = 0;
  std::uint64_t extra_cols_added = 0;
  // Where numeric columns keep their values (R vectors, when streaming to R).
  VectorStore* store = nullptr;

 private:
  bool scan_for_header();

  bool ragged_error_;
  std::vector<std::string_view> fields_;  // reused for every row
};

}  // namespace wrenfold
