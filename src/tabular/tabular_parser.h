#pragma once
// TabularParser reads one table of a document straight into typed columns,
// without a value tree: it finds the header (optionally under a key), reads
// the rows of the table's block, handles ragged rows and checks the declared
// count. Two layouts are read: the package's own ("native": `[N]{a,b}:` and
// rows of `1, "x"`) and TOON 4.0's (`key[N|]{a|b{c}}:`, keyed tables, rows
// typed by TOON 4.0's token rules). "auto" reads the table natively when the
// lines up to its first row show a form only the native writer produces
// (NativeFormScanner), and as TOON 4.0 otherwise, deciding before any row is
// stored. A whole read keeps every row; the row streamer drives the same
// steps and takes the rows away a batch at a time. The parser owns its
// columns until the boundary turns them into an R data frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/buffered_reader.h"
#include "core/parse_error.h"
#include "core/primitive.h"
#include "parser/native_forms.h"
#include "parser/standard_header.h"
#include "parser/standard_parser.h"
#include "tabular/col_builder.h"

namespace wrenfold {

enum class RaggedRows : std::uint8_t { ExpandWarn, Error };
enum class CountMismatch : std::uint8_t { Warn, Error };
// Which layout a table is read in; Auto decides per table.
enum class TableFormat : std::uint8_t { Auto, Native, Standard };

// The policies by the names R gives them: only "error" is strict.
RaggedRows ragged_rows_policy(std::string_view name);
CountMismatch count_mismatch_policy(std::string_view name);
// "native" and "standard"; any other name is "auto".
TableFormat table_format(std::string_view name);

// What the caller asks of one column: a starting type (Unset infers it), an
// R class to convert it to afterwards (read as character), or to leave it
// out of the frame.
struct ColumnRequest {
  ColumnRequest() = default;
  // Implicit, so that a bare type reads as a request for it.
  ColumnRequest(ColType starting_type) : type(starting_type) {}  // NOLINT
  ColType type = ColType::Unset;
  ColClass col_class = ColClass::None;
  bool skip = false;
};

// "logical", "integer", "double", "character", "factor", "Date", "POSIXct",
// "skip" and "guess" (no starting type); every other name is character.
ColumnRequest column_request(std::string_view name);

// A column selection or a column-type list that does not fit the table's
// columns: a mistake in the call, not in the document.
class ColumnRequestError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Columns to keep, in the order given: by name or by 1-based position. With
// `drop`, the columns to leave out instead, by name and by position at once
// (readr's `-name` and `-1`); the others keep their order.
struct ColumnSelection {
  bool by_name = true;
  std::vector<std::string> names;
  std::vector<std::uint64_t> positions;
  bool drop = false;
};

struct TabularParseOptions {
  // Native: a tab in the indentation of a row is an error (whole reads
  // only). TOON 4.0: every error condition of the format that concerns the
  // table raises, and overrides the two policies below.
  bool strict = true;
  // Native only: "#" and "//" lines are skipped and trailing "#" comments
  // cut. TOON 4.0 always skips its full-line "#" comments.
  bool allow_comments = true;
  bool collect_warnings = true;
  RaggedRows ragged_rows = RaggedRows::ExpandWarn;
  CountMismatch n_mismatch = CountMismatch::Warn;
  // Columns that ragged rows may add over the whole read.
  std::uint64_t max_extra_cols = UINT64_MAX;
  std::optional<std::string> key;
  // Requests by column name, applied in order to the first column of the
  // name.
  std::vector<std::pair<std::string, ColumnRequest>> col_types;
  // Requests by position, one per column of the table, when not empty.
  std::vector<ColumnRequest> col_types_by_position;
  std::optional<ColumnSelection> col_select;
  TableFormat format = TableFormat::Native;
  // Spaces per indentation level of TOON 4.0 text; at least 1.
  int indent_size = 2;
  // Rows to store at most; the input is not read past the last of them.
  std::uint64_t n_max = UINT64_MAX;
  // Rows after the header read and checked but not stored.
  std::uint64_t skip = 0;
  // One warning naming the col_types names no column of the table has.
  bool report_unknown_col_types = false;
  // Unquoted text cells read as NA.
  NaTexts na;
};

// How the table at hand is read.
enum class Layout : std::uint8_t { Native, Standard };

class ItemTable;

class TabularParser {
 public:
  // Whole reads make their columns for this many rows at least, so that
  // arrays whose count is not declared rarely grow.
  static constexpr std::uint64_t kMinCapacity = 1000;

  explicit TabularParser(const TabularParseOptions& options);
  ~TabularParser();
  TabularParser(const TabularParser&) = delete;
  TabularParser& operator=(const TabularParser&) = delete;

  // Whole reads: every row into `columns`, then the count check and the
  // warnings. The input is closed before they return.
  void read_file(const std::string& path);
  void read_string(const char* data, std::size_t size);
  // A whole read from a reader the caller made (a connection): it cannot be
  // read twice, so rows keep their text while the read lasts.
  void read_reader(BufferedReader& reader);

  // The steps, as the row streamer takes them. `streaming` reads for
  // batches of `batch_size` rows: invalid native header candidates are
  // passed over instead of refused, tabs in native indentation are never an
  // error, columns are made for one batch, and each batch keeps its rows'
  // text so that cells stored before their column became character can be
  // given back as written. A stream decides an "auto" table on its first
  // row.
  void start(BufferedReader& reader, const std::string& source_name, bool streaming,
             std::uint64_t batch_size);
  // Finds and reads the header; false when the input has none. Throws when
  // a key is given and never found, and on an invalid header (native
  // candidates of a stream excepted).
  bool find_header();
  // One builder per column of the frame; starting types only when asked
  // (the first batch of a stream).
  void make_columns(bool apply_col_types);
  // Reads lines until one row is stored in the columns; false when the
  // table has ended or n_max rows are stored.
  bool next_row();
  // Gives the batch's cells that were stored before their column became
  // character their texts back, from the batch's own rows.
  void restore_batch_texts();
  // After the last row: the count check and the warnings.
  void finish();

  // After find_header(): what it found is no table but a TOON 4.0 list
  // array whose items are objects (`key[N]:` then `- a: 1` lines). Its
  // items are read with read_list_items() instead of next_row().
  bool found_list_items() const { return list_start_.has_value(); }
  // The items into `items` (its sink), through the TOON 4.0 decoder, from
  // the item line the search stopped at; n_max stops the read early. The
  // decoder's warnings join `warnings`. Returns whether the whole array was
  // read.
  bool read_list_items(ItemTable& items);
  // A whole read of a list array leaves its columns here, not in `columns`.
  std::unique_ptr<ItemTable> items;

  TabularParseOptions options;
  // Where numeric columns keep their values; null for plain memory. The R
  // layer sets it so that finished columns are R vectors already.
  VectorStore* store = nullptr;
  std::vector<Warning> warnings;
  std::string source_name;
  // The names of the frame's columns, in order (added columns included).
  std::vector<std::string> field_names;
  std::vector<ColBuilder> columns;
  std::uint64_t declared_count = 0;
  // Rows of the table read (skipped ones included), and rows in the columns
  // (for a whole read, every row stored).
  std::uint64_t row_count = 0;
  std::uint64_t batch_rows = 0;
  char delimiter = ',';
  std::uint64_t min_fields = UINT64_MAX;
  std::uint64_t max_fields = 0;
  std::uint64_t extra_cols_added = 0;
  // With the default max_extra_cols (no fixed limit), the NA cells that
  // ragged rows make up in a batch may be at most kPaddingFactor times the
  // cells read, once past kPaddingFloor.
  static constexpr double kPaddingFactor = 64;
  static constexpr double kPaddingFloor = 1048576;
  std::uint64_t header_line = 0;
  Layout layout = Layout::Native;
  // False while an "auto" table at the document's root waits for its first
  // row to say whether it is the native writer's.
  bool layout_decided = true;

 private:
  // Skip: a line of the table's scope that is no row (lenient readings).
  enum class LineRole { Blank, Comment, Skip, Row, End };
  // Where a native table's rows may stand: deeper than the line that owns
  // it (the key line, or nothing for a table at the top); a key line at or
  // left of the header ends them too.
  struct Block {
    std::int64_t parent_indent = -1;
    std::int64_t header_indent = 0;
  };
  // Where a TOON 4.0 table's rows stand and what has been seen of them.
  struct Scope {
    std::size_t row_depth = 1;
    bool depth_settled = false;
    bool keyed = false;
    // A keyless table at the document's root: nothing may follow it.
    bool root = false;
    bool rows_started = false;
    bool blank_pending = false;
    std::uint64_t blank_number = 0;
    std::string blank_text;
  };
  // A column of the table as declared: its name and the cell it takes (the
  // entry key of a keyed row is kEntryKey).
  struct Source {
    std::string name;
    std::size_t cell;
  };
  static constexpr std::size_t kEntryKey = static_cast<std::size_t>(-1);

  void reset(const std::string& name);
  void read_whole(const std::function<std::unique_ptr<BufferedReader>()>& reopen);

  // Finding the header (tabular_header.cpp).
  struct Search;
  // A TOON 4.0 list array the search wants, noted until its first item
  // says whether it holds objects; true when it is an empty one, found.
  bool note_list_header(Search& s, std::string_view line, std::uint64_t number);
  bool list_items_follow(Search& s, std::string_view line, std::uint64_t number);
  void found_empty_list(Search& s);
  // `accept`: a header found may be taken (not while "auto" is undecided).
  bool native_line(Search& s, std::string_view line, std::string_view text, std::uint64_t number,
                   bool accept);
  bool standard_line(Search& s, std::string_view line, std::uint64_t number);
  bool try_header(std::string_view text, std::string_view line, std::uint64_t number,
                  std::int64_t indent, std::int64_t parent);
  void accept_standard(StandardHeader&& header, std::string_view line, std::uint64_t number,
                       std::size_t header_offset, std::size_t depth, bool hyphen, bool root);
  std::size_t standard_depth(std::string_view line, std::uint64_t number, std::size_t& content_at);
  // The frame's columns from the table's declared ones: selection, requests
  // by name and position (tabular_columns.cpp).
  void plan_columns();
  void set_native_sources();
  void set_standard_sources();

  // Native rows.
  LineRole role_of(std::string_view line, std::uint64_t number, Block& block, std::string_view& text);
  // The row is in fields_ (and classified in cells_ when `classified`).
  void store_row(std::string_view text, std::string_view line, std::uint64_t number, bool classified);
  void fit_row_width(std::size_t n, std::string_view line, std::uint64_t number, bool stored);
  // An undecided root table's line after its header: a first row only the
  // native writer writes turns (or keeps) the table native; any other row
  // keeps it TOON 4.0, or raises the TOON 4.0 error its header gave.
  void settle_layout(std::string_view line, std::uint64_t number);
  void switch_to_native();
  // A first line that broke TOON 4.0 (`error`) but reads natively as a
  // table: read natively until its first row settles it. False when the
  // native rules cannot read it either.
  bool defer_to_first_row(const ParseError& error, std::string_view line, std::uint64_t number);

  // TOON 4.0 rows (tabular_standard.cpp).
  LineRole standard_role(std::string_view line, std::uint64_t number, Scope& scope,
                         std::string_view& content);
  void store_standard_row(std::string_view content, std::string_view line, std::uint64_t number);
  Primitive standard_cell(std::string_view token, std::string_view line, std::uint64_t number);
  void decode_entry_key(std::string_view token, std::string_view line, std::uint64_t number,
                        std::string& out);
  // Splits a TOON 4.0 row's content into fields_; the entry key of a keyed
  // row is left in `key` (raw).
  void split_standard(std::string_view content, std::string_view& key);
  // The common row of a plain TOON 4.0 table, read in one pass: each cell
  // read as its column expects, numbers and booleans straight into their
  // columns, the rest into staged_. False when the row has more or fewer
  // cells than the table's width (nothing is stored then).
  bool stage_standard_cells(std::string_view content);
  // A native row of the table's width, split in fields_: each cell read as
  // its column expects, into staged_.
  void stage_native_cells();
  // A native row's staged cells into their columns; Token cells by the
  // native general reading.
  void store_staged();
  // A TOON 4.0 row's cells that stage_standard_cells() left staged.
  void store_pending(std::string_view line, std::uint64_t number);
  // The column each cell of the table goes to (kNoColumn for none).
  void map_cells();
  [[noreturn]] void fail_at(const std::string& message, std::string_view line, std::uint64_t number,
                            std::size_t offset) const;

  std::uint64_t capacity_hint() const;
  bool storing() const { return row_count >= options.skip; }
  // Rows of the current read or batch, as `next_text` hands their texts out
  // again, give back the texts of the cells that need them.
  template <typename NextText>
  void restore_texts(NextText&& next_text);

  BufferedReader* reader_ = nullptr;
  // NA cells made up by ragged rows in the current batch.
  double padded_cells_ = 0;
  void bound_padding(std::size_t n, std::string_view line, std::uint64_t number, std::size_t at);
  // The header's count is the stream writer's padded zero, never filled in:
  // refused (or warned about) when a row follows.
  bool unfinished_ = false;
  void unfinished_rows();
  // The strict error of a row whose cell escapes NUL or a lone surrogate.
  [[noreturn]] void refuse_unheld_escape(std::string_view line, std::uint64_t number) const;
  // The input ended with no line feed after a first line holding CRs.
  bool lone_cr_ = false;
  // What a count mismatch adds when lone_cr_: why no rows were seen.
  std::string lone_cr_note() const;
  bool streaming_ = false;
  // Rows keep their text until their batch (or read) is complete.
  bool keep_texts_ = false;
  std::uint64_t batch_size_ = 0;
  bool ragged_error_ = false;
  // The format of this read: the option's, or the layout "auto" settled on.
  TableFormat format_ = TableFormat::Native;
  // Under "auto", the lines read so far, watched for native forms.
  NativeFormScanner forms_{2};
  // The TOON 4.0 error of a first line read natively until its first row.
  std::optional<ParseError> deferred_error_;
  Block block_;
  Scope scope_;
  // The scope as it stood after the header, for reading the rows again.
  Scope scope_at_header_;
  // The line at which an "auto" table turned native (0: it never did). The
  // lines above it were judged by the TOON 4.0 rules, and a second reading
  // must judge them the same way.
  std::uint64_t native_from_ = 0;
  std::string header_text_;
  std::size_t length_offset_ = 0;
  StandardHeader standard_header_;
  bool has_standard_header_ = false;
  std::vector<Source> sources_;
  // The list array found: its header line and first item line, copied as
  // the search met them, and the decoder's views of the copies.
  std::string list_header_;
  std::string list_first_item_;
  std::optional<ListArrayLines> list_start_;
  // The cell each column of the frame takes, parallel to `columns`.
  std::vector<std::size_t> column_cells_;
  std::vector<ColumnRequest> column_requests_;
  // Cells of a row of the table as declared (leaf fields, not the key).
  std::size_t width_ = 0;
  // Ragged rows may add columns (not with a column selection).
  bool may_expand_ = true;
  bool stopped_early_ = false;
  std::uint64_t stored_total_ = 0;
  // A cell read by its column's fast reading before it is stored: a value
  // of the column's type, or the trimmed token for the general reading.
  struct StagedCell {
    // Quoted: a native quoted cell's content, escapes still to decode.
    // Stored: a number or boolean already in its column.
    enum Kind : std::uint8_t { Null, Integer, Double, Logical, Text, Quoted, Token, Stored };
    Kind kind = Token;
    // A Text's hash in its column's table, its look-up started.
    std::uint32_t hash = 0;
    std::int32_t int_value = 0;
    double double_value = 0.0;
    std::string_view text;
  };
  static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
  std::vector<StagedCell> staged_;  // one per cell, reused for every row
  // The cells of the row at hand that are staged for a column, not stored.
  std::vector<std::size_t> pending_;
  std::vector<std::size_t> cell_columns_;
  // The table's width and column count cell_columns_ was made for.
  std::size_t mapped_width_ = 0;
  std::size_t mapped_columns_ = 0;
  std::vector<std::string_view> fields_;  // reused for every row
  std::vector<Primitive> cells_;          // reused for every row
  std::string key_scratch_;
  std::string cell_scratch_;
  std::unordered_set<std::string> entry_keys_;
  // The current batch's row texts, back to back (streaming only).
  std::string batch_text_;
  std::vector<std::size_t> batch_ends_;
};

}  // namespace wrenfold
