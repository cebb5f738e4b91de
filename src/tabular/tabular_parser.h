#pragma once
// TabularParser reads one tabular array of a document straight into typed
// columns, without a value tree: it finds the header (optionally under a
// key), reads every later line as a row, handles ragged rows and checks the
// declared count. The parser owns its columns; the boundary turns them into
// an R data frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/parse_error.h"
#include "tabular/col_builder.h"

namespace wrenfold {

class BufferedReader;

struct TabularParseOptions {
  bool strict = true;
  bool allow_comments = true;
  bool allow_duplicate_keys = true;  // not consulted here
  bool collect_warnings = true;
  std::string ragged_rows = "expand_warn";
  std::string n_mismatch = "warn";
  std::uint64_t max_extra_cols = UINT64_MAX;
  std::optional<std::string> key;
  std::vector<std::pair<std::string, ColType>> col_types;
};

// How new columns are made: the rows hinted, the bytes left to fill them
// (see ColBuilder::initial_capacity), and the store of their values.
struct ColumnSpec {
  std::uint64_t hint;
  std::uint64_t bytes_left;
  VectorStore* store;
};

class TabularParser {
 public:
  // Columns are made for this many rows at least, so that arrays whose count
  // is not declared rarely grow.
  static constexpr std::uint64_t kMinCapacity = 1000;

  explicit TabularParser(const TabularParseOptions& options);

  // The whole read into `columns`, with the count check and warnings; the
  // file is closed before they return.
  void read_file(const std::string& path);
  void read_string(const char* data, std::size_t size);
  // The same from a reader the caller made (a connection); a failed()
  // reader throws its error.
  void read_reader(BufferedReader& reader);

  bool find_tabular_array(BufferedReader& reader, std::string& header_text, std::uint64_t& header_line);
  bool parse_header(std::string_view text);
  std::vector<std::string_view>& split_row(std::string_view line, char delimiter);
  void parse_row_line(std::string_view line, std::uint64_t line_no);
  void parse_rows(BufferedReader& reader, std::int64_t header_indent);

  TabularParseOptions options;
  // Where numeric columns keep their values; null for plain memory. The R
  // layer sets it so that finished columns are R vectors already.
  VectorStore* store = nullptr;
  std::vector<Warning> warnings;
  std::string source_name;
  std::vector<std::string> field_names;
  std::vector<ColBuilder> columns;
  std::uint64_t declared_count = 0;
  std::uint64_t row_count = 0;
  char delimiter = ',';
  std::uint64_t min_fields = UINT64_MAX;
  std::uint64_t max_fields = 0;
  std::uint64_t extra_cols_added = 0;

 private:
  void reset(const std::string& name);
  void read_from(BufferedReader& reader);
  void check_counts();
  ColumnSpec column_spec() const;

  bool ragged_error_ = false;
  const BufferedReader* reader_ = nullptr;  // the reader of the current read
  std::vector<std::string_view> fields_;  // reused for every row
};

// Shared with the row streamer: the ragged-row rule for a row of `n` fields
// over the current columns. In "error" mode any other width fails; otherwise
// columns V(m+1)..Vn are added, NA for the `rows` rows already held, unless
// that would take expansion past `max_extra_cols`.
void fit_row_width(std::size_t n, bool ragged_error, std::uint64_t max_extra_cols,
                   std::uint64_t& extra_cols_added, std::vector<std::string>& field_names,
                   std::vector<ColBuilder>& columns, std::uint64_t rows, const ColumnSpec& make,
                   std::uint64_t line_no, const std::string& file);

// After the last row, for the reader and the streamer alike: a declared
// count that differs from the rows read fails with `n_mismatch_error` and is
// otherwise a warning; rows of differing widths are a warning. Warnings only
// with `collect_warnings`, in that order.
struct TableTally {
  std::uint64_t declared_count;
  std::uint64_t rows;
  std::uint64_t min_fields;
  std::uint64_t max_fields;
  std::uint64_t extra_cols_added;
  std::size_t columns;
};
void check_table_counts(const TableTally& tally, bool n_mismatch_error, bool collect_warnings,
                        const std::string& file, std::vector<Warning>& warnings);

// Stores one split row at `row`; columns beyond the row's fields get NA.
inline void store_row(std::vector<ColBuilder>& columns, const std::vector<std::string_view>& fields,
                      std::uint64_t row) {
  const std::size_t n = fields.size();
  const std::size_t m = columns.size();
  for (std::size_t j = 0; j < m; ++j) {
    if (j < n) {
      columns[j].set(row, fields[j]);
    } else {
      columns[j].set_null(row);
    }
  }
}

}  // namespace wrenfold
