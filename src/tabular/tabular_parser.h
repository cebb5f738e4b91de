#pragma once
// TabularParser reads one tabular array of a native document straight into
// typed columns, without a value tree: it finds the header (optionally under
// a key), reads the rows of the table's block, handles ragged rows and checks
// the declared count. A whole read keeps every row; the row streamer drives
// the same steps and takes the rows away a batch at a time. The parser owns
// its columns until the boundary turns them into an R data frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/buffered_reader.h"
#include "core/parse_error.h"
#include "tabular/col_builder.h"

namespace wrenfold {

enum class RaggedRows : std::uint8_t { ExpandWarn, Error };
enum class CountMismatch : std::uint8_t { Warn, Error };

// The policies by the names R gives them: only "error" is strict.
RaggedRows ragged_rows_policy(std::string_view name);
CountMismatch count_mismatch_policy(std::string_view name);

struct TabularParseOptions {
  // A tab in the indentation of a row is an error (whole reads only).
  bool strict = true;
  // "#" and "//" lines are skipped and trailing "#" comments cut.
  bool allow_comments = true;
  bool collect_warnings = true;
  RaggedRows ragged_rows = RaggedRows::ExpandWarn;
  CountMismatch n_mismatch = CountMismatch::Warn;
  // Columns that ragged rows may add over the whole read.
  std::uint64_t max_extra_cols = UINT64_MAX;
  std::optional<std::string> key;
  // Starting types of columns by name, applied in order.
  std::vector<std::pair<std::string, ColType>> col_types;
};

class TabularParser {
 public:
  // Whole reads make their columns for this many rows at least, so that
  // arrays whose count is not declared rarely grow.
  static constexpr std::uint64_t kMinCapacity = 1000;

  explicit TabularParser(const TabularParseOptions& options);

  // Whole reads: every row into `columns`, then the count check and the
  // warnings. The input is closed before they return.
  void read_file(const std::string& path);
  void read_string(const char* data, std::size_t size);
  // A whole read from a reader the caller made (a connection): it cannot be
  // read twice, so rows keep their text while the read lasts.
  void read_reader(BufferedReader& reader);

  // The steps, as the row streamer takes them. `streaming` reads for
  // batches of `batch_size` rows: invalid header candidates are passed over
  // instead of refused, tabs in indentation are never an error, columns are
  // made for one batch, and each batch keeps its rows' text so that cells
  // stored before their column became character can be given back as
  // written.
  void start(BufferedReader& reader, const std::string& source_name, bool streaming,
             std::uint64_t batch_size);
  // Finds and reads the header; false when the input has none. Throws when
  // a key is given and never found, and (whole reads) on an invalid header.
  bool find_header();
  // One builder per field name; starting types only when asked (the first
  // batch of a stream).
  void make_columns(bool apply_col_types);
  // Reads lines until one row is stored in the columns; false when the
  // table has ended.
  bool next_row();
  // Gives the batch's cells that were stored before their column became
  // character their texts back, from the batch's own rows.
  void restore_batch_texts();
  // After the last row: the count check and the warnings.
  void finish();

  TabularParseOptions options;
  // Where numeric columns keep their values; null for plain memory. The R
  // layer sets it so that finished columns are R vectors already.
  VectorStore* store = nullptr;
  std::vector<Warning> warnings;
  std::string source_name;
  std::vector<std::string> field_names;
  std::vector<ColBuilder> columns;
  std::uint64_t declared_count = 0;
  // Rows read, and rows in the columns (the same for a whole read).
  std::uint64_t row_count = 0;
  std::uint64_t batch_rows = 0;
  char delimiter = ',';
  std::uint64_t min_fields = UINT64_MAX;
  std::uint64_t max_fields = 0;
  std::uint64_t extra_cols_added = 0;
  std::uint64_t header_line = 0;

 private:
  enum class LineRole { Skip, Row, End };
  // Where a table's rows may stand: deeper than the line that owns it (the
  // key line, or nothing for a table at the top); a key line at or left of
  // the header ends them too.
  struct Block {
    std::int64_t parent_indent = -1;
    std::int64_t header_indent = 0;
  };

  void reset(const std::string& name);
  void read_whole(const std::function<std::unique_ptr<BufferedReader>()>& reopen);
  bool try_header(std::string_view text, std::string_view line, std::uint64_t number,
                  std::int64_t indent, std::int64_t parent);
  LineRole role_of(std::string_view line, std::uint64_t number, Block& block, std::string_view& text);
  void store_row(std::string_view text, std::string_view line, std::uint64_t number);
  void fit_row_width(std::size_t n, std::string_view line, std::uint64_t number);
  std::uint64_t capacity_hint() const;
  // Rows of the current read or batch, as `next_text` hands their texts out
  // again, give back the texts of the cells that need them.
  template <typename NextText>
  void restore_texts(NextText&& next_text);

  BufferedReader* reader_ = nullptr;
  bool streaming_ = false;
  // Rows keep their text until their batch (or read) is complete.
  bool keep_texts_ = false;
  std::uint64_t batch_size_ = 0;
  bool ragged_error_ = false;
  Block block_;
  std::string header_text_;
  std::vector<std::string_view> fields_;  // reused for every row
  std::string key_scratch_;
  // The current batch's row texts, back to back (streaming only).
  std::string batch_text_;
  std::vector<std::size_t> batch_ends_;
};

}  // namespace wrenfold
