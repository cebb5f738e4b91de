#pragma once
// The columns of an R data frame (or list of columns) laid out for the row
// writer: data pointers taken once, factor levels as text, and the text
// cells of a range of rows, latin1 translated to UTF-8, filled on demand so
// that a large frame never needs all of its strings copied at once.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "boundary/preserved.h"
#include "boundary/r.h"
#include "encoder/row_writer.h"

namespace wrenfold {

// Why a table of the native layout (or any streamed table) cannot hold
// column `col` ("a matrix", "a list", ...), or nullptr when it can: its rows
// hold one atomic value per cell.
const char* unplain_column(SEXP col);
// The name a message gives column `j`: `column "name"`, or `column 3` when it
// has none.
std::string column_label(const std::vector<TextRef>& names, std::size_t j);
// Refuses (EncodeError naming the column, at `where`) a frame whose columns a
// table cannot hold, or whose columns are not all `rows` long.
void check_table_columns(SEXP df, const std::vector<R_xlen_t>& order, const std::string& where);

class FrameColumns {
 public:
  // The columns of `df` in `order` (positions in the list), or all of them
  // in list order when `order` is empty. The row count is the length of the
  // first of them (0 without columns). `df` must stay alive. With
  // `calendar` (TOON 4.0), Date and POSIXct columns are of the Date and
  // DateTime kinds (written as text), and every name, level and text cell
  // must be valid UTF-8 (EncodeError "Invalid UTF-8" naming the column and
  // row otherwise: the text would not read back); without it dates are
  // their numbers.
  explicit FrameColumns(SEXP df, const std::vector<R_xlen_t>& order = {}, bool calendar = false);

  std::size_t rows() const { return rows_; }
  const std::vector<ColumnCells>& cells() const { return cells_; }
  // The names of the columns taken, UTF-8, null for NA or missing names.
  const std::vector<TextRef>& names() const { return names_; }
  // Makes the text cells of rows [begin, end) available to the row writer.
  void load_texts(std::size_t begin, std::size_t end);
  // For TOON 4.0 rows under `delimiter`: each distinct text (and level) is
  // told whether it may stand bare once, not at every row that holds it.
  void decide_quotes(char delimiter);

 private:
  std::vector<ColumnCells> cells_;
  std::vector<TextRef> names_;
  bool check_utf8_ = false;
  std::size_t rows_ = 0;
  // Per text column: its strings, and the cells of the loaded range.
  std::vector<std::size_t> text_columns_;
  std::vector<const SEXP*> text_data_;
  std::vector<std::vector<TextRef>> text_cells_;
  std::vector<std::vector<TextRef>> level_cells_;
  std::unique_ptr<Preserved[]> holders_;
  // The texts met last in each text column, by CHARSXP (direct-mapped):
  // R strings are shared, so a repeated value is the same CHARSXP, and its
  // length, bytes and quoting are looked up once. Only untranslated texts,
  // whose bytes are R's own, are kept across ranges.
  struct Seen {
    SEXP charsxp = nullptr;
    TextRef ref{nullptr, 0};
  };
  static constexpr std::size_t kSeenSlots = 1024;
  // How many strings ahead load_texts() fetches: enough to cover a miss.
  static constexpr std::size_t kFetchAhead = 8;
  std::vector<std::vector<Seen>> seen_;
  bool decide_ = false;
  char delimiter_ = ',';
  // Translations, kept until the next range (a deque: elements never move).
  std::deque<std::string> owned_;
  // Copies of the range's short texts met for the first time, side by side:
  // the strings of a column of many distinct values lie all over R's heap,
  // and the row writer reading them there a second time, after this pass
  // has, pays a cache and page-table miss per cell.
  const char* pack(const char* data, std::size_t size);
  static constexpr std::size_t kPackChunk = std::size_t{1} << 18;
  static constexpr std::size_t kPackLongest = 64;
  std::vector<std::unique_ptr<char[]>> pack_chunks_;
  std::size_t pack_chunk_ = 0;
  std::size_t pack_used_ = 0;
  std::deque<std::string> owned_names_;
};

}  // namespace wrenfold
