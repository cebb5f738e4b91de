// The tabular engine's read loop: whole reads, native rows, the "auto"
// decision of a root table on its first row, giving texts back, and the
// checks after the last row.
// Finding the header is in tabular_header.cpp, the frame's columns in
// tabular_columns.cpp, TOON 4.0 rows in tabular_standard.cpp.

#include "tabular/tabular_parser.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "core/large_pages.h"
#include "core/native_rows.h"
#include "core/text.h"
#include "parser/array_header.h"
#include "tabular/item_table.h"
#include "tabular/row_rules.h"

namespace wrenfold {

namespace {

[[noreturn]] void too_many_rows() {
  throw std::length_error("more than 2147483647 rows: an R data frame cannot hold them");
}

std::int64_t indent_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return static_cast<std::int64_t>(i);
}

// A native cell of the kinds a column settled on stored straight into it:
// what classify_primitive() and ColBuilder::store() would make of it,
// without classifying it first. `token` is trimmed. False, with nothing
// stored, for every other cell.
bool store_native_fast(ColBuilder& column, std::string_view token) {
  if (append_if_typed(column, token, native_int, native_double)) return true;
  if (column.col_type == ColType::Character) {
    // A character column keeps every bare token as written (numbers and
    // booleans included); null and quoted tokens are read.
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
      column.append_unquoted(token.substr(1, token.size() - 2));
      return true;
    }
    if (token != "null" && (token.empty() || token.front() != '"') && !column.reads_na()) {
      column.append_text(token);
      return true;
    }
  }
  if (token == "null") {
    column.append_null();
    return true;
  }
  return false;
}

}  // namespace

RaggedRows ragged_rows_policy(std::string_view name) {
  return name == "error" ? RaggedRows::Error : RaggedRows::ExpandWarn;
}

CountMismatch count_mismatch_policy(std::string_view name) {
  return name == "error" ? CountMismatch::Error : CountMismatch::Warn;
}

TableFormat table_format(std::string_view name) {
  if (name == "native") return TableFormat::Native;
  if (name == "standard") return TableFormat::Standard;
  return TableFormat::Auto;
}

ColumnRequest column_request(std::string_view name) {
  ColumnRequest request;
  if (name == "guess") return request;
  if (name == "skip") {
    request.skip = true;
    return request;
  }
  if (name == "factor") {
    request.col_class = ColClass::Factor;
  } else if (name == "Date") {
    request.col_class = ColClass::Date;
  } else if (name == "POSIXct") {
    request.col_class = ColClass::DateTime;
  }
  request.type = col_type_from_name(name);
  return request;
}

TabularParser::TabularParser(const TabularParseOptions& options_)
    : options(options_), ragged_error_(options_.ragged_rows == RaggedRows::Error) {}

TabularParser::~TabularParser() = default;

void TabularParser::reset(const std::string& name) {
  warnings.clear();
  field_names.clear();
  columns.clear();
  extra_cols_added = 0;
  padded_cells_ = 0;
  lone_cr_ = false;
  unfinished_ = false;
  declared_count = 0;
  row_count = 0;
  batch_rows = 0;
  delimiter = ',';
  min_fields = UINT64_MAX;
  max_fields = 0;
  header_line = 0;
  layout = Layout::Native;
  layout_decided = true;
  source_name = name;
  ragged_error_ = options.ragged_rows == RaggedRows::Error;
  format_ = options.format;
  block_ = Block();
  scope_ = Scope();
  scope_at_header_ = Scope();
  native_from_ = 0;
  header_text_.clear();
  length_offset_ = 0;
  standard_header_ = StandardHeader();
  has_standard_header_ = false;
  sources_.clear();
  column_cells_.clear();
  column_requests_.clear();
  width_ = 0;
  may_expand_ = !options.col_select.has_value() || options.col_select->drop;
  stopped_early_ = false;
  stored_total_ = 0;
  forms_ = NativeFormScanner(options.indent_size);
  deferred_error_.reset();
  cell_columns_.clear();
  mapped_width_ = 0;
  mapped_columns_ = 0;
  entry_keys_.clear();
  batch_text_.clear();
  batch_ends_.clear();
  list_start_.reset();
  list_header_.clear();
  list_first_item_.clear();
  items.reset();
}

void TabularParser::start(BufferedReader& reader, const std::string& name, bool streaming,
                          std::uint64_t batch_size) {
  reset(name);
  reader_ = &reader;
  reader.set_strict_text(options.strict);
  streaming_ = streaming;
  keep_texts_ = streaming;
  batch_size_ = batch_size;
}

void TabularParser::read_file(const std::string& path) {
  BufferedReader reader(path, BufferedReader::kFileBufferSize);
  reader.check_open();
  start(reader, path, false, 0);
  read_whole([&] {
    auto again = std::make_unique<BufferedReader>(path, BufferedReader::kFileBufferSize);
    again->check_open();
    return again;
  });
}

void TabularParser::read_reader(BufferedReader& reader) {
  reader.check_open();
  start(reader, reader.source_name(), false, 0);
  // An input that cannot be read twice (a connection) keeps its rows' text
  // for the cells whose column turns character later.
  keep_texts_ = true;
  read_whole(nullptr);
}

void TabularParser::read_string(const char* data, std::size_t size) {
  BufferedReader reader(data, size);
  start(reader, std::string(), false, 0);
  read_whole([&] { return std::make_unique<BufferedReader>(data, size); });
}

void TabularParser::read_whole(const std::function<std::unique_ptr<BufferedReader>()>& reopen) {
  struct Forget {
    BufferedReader*& reader;
    bool& lone_cr;
    ~Forget() {
      lone_cr = lone_cr || (reader != nullptr && reader->lone_carriage_returns());
      reader = nullptr;
    }
  } forget{reader_, lone_cr_};
  if (!find_header()) throw ParseError("No tabular array found", 0, 0, "", source_name);
  if (found_list_items()) {
    items = std::make_unique<ItemTable>(options, source_name, store, capacity_hint());
    items->finish(read_list_items(*items));
    for (Warning& warning : items->warnings) warnings.push_back(std::move(warning));
    return;
  }
  make_columns(true);
  while (next_row()) {
  }
  bool wanted = false;
  for (const ColBuilder& column : columns) wanted = wanted || column.text_from() > 0;
  if (wanted && !reopen) {
    restore_batch_texts();
  } else if (wanted) {
    // Read the rows again, from the line after the header, with the same
    // rules: the input is the only place their texts are kept.
    std::unique_ptr<BufferedReader> again = reopen();
    again->set_strict_text(options.strict);
    std::string_view line;
    std::uint64_t number = 0;
    while (number < header_line && again->next_line(line, number)) {
    }
    Block block = block_;
    Scope scope = scope_at_header_;
    std::uint64_t skipped = 0;
    restore_texts([&](std::string_view& text) {
      while (again->next_line(line, number)) {
        LineRole role = layout == Layout::Standard || number < native_from_
                            ? standard_role(line, number, scope, text)
                            : role_of(line, number, block, text);
        if (role == LineRole::End) break;
        if (role != LineRole::Row) continue;
        if (skipped < options.skip) {
          ++skipped;
          continue;
        }
        return true;
      }
      return false;
    });
  }
  finish();
}

TabularParser::LineRole TabularParser::role_of(std::string_view line, std::uint64_t number, Block& block,
                                               std::string_view& text) {
  std::size_t indent = 0;
  while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) {
    // Checked before blank and comment lines are skipped, so an indented
    // blank or comment line with a tab fails too.
    if (line[indent] == '\t' && options.strict && !streaming_) {
      throw error_at("Tab characters not allowed in indentation", line, number, indent, source_name);
    }
    ++indent;
  }
  text = trim(line.substr(indent));
  if (text.empty()) return LineRole::Blank;
  if (options.allow_comments && is_comment_text(text)) return LineRole::Comment;
  const std::int64_t at = static_cast<std::int64_t>(indent);
  if (at <= block.parent_indent) return LineRole::End;
  // A key line at or left of the header belongs to the enclosing object.
  if (at <= block.header_indent && is_key_like(text, delimiter)) return LineRole::End;
  return LineRole::Row;
}

void TabularParser::settle_layout(std::string_view line, std::uint64_t number) {
  if (forms_.line(line, number)) {
    deferred_error_.reset();
    if (layout == Layout::Standard) {
      native_from_ = number;
      switch_to_native();
    } else {
      layout_decided = true;
    }
    return;
  }
  // Blank and comment lines before the first row say nothing yet.
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i < line.size() && line[i] == '#') return;
  if (trim(line).empty()) return;
  layout_decided = true;
  if (deferred_error_) throw ParseError(*deferred_error_);
}

bool TabularParser::defer_to_first_row(const ParseError& error, std::string_view line, std::uint64_t number) {
  const std::string_view text = trim(line);
  if (!is_table_header(read_array_header(text))) return false;
  const bool streaming = streaming_;
  // An invalid native header is an error here too, not a line to pass over.
  streaming_ = false;
  try_header(text, line, number, 0, -1);
  streaming_ = streaming;
  deferred_error_ = error;
  layout_decided = false;
  return true;
}

void TabularParser::switch_to_native() {
  // Nothing of the table has been stored: its header (the document's first
  // line) is read again by the native rules, and its columns made anew.
  layout_decided = true;
  format_ = TableFormat::Native;
  const std::string line = header_text_;
  const std::string_view text = trim(line);
  if (!try_header(text, line, header_line, 0, -1)) {
    throw std::logic_error("TabularParser::switch_to_native: the header does not read natively");
  }
  make_columns(true);
}

bool TabularParser::next_row() {
  if (stored_total_ >= options.n_max) {
    // Nothing past the last row wanted is read.
    stopped_early_ = true;
    return false;
  }
  BufferedReader& reader = *reader_;
  std::string_view line;
  std::uint64_t number = 0;
  std::string_view text;
  while (reader.next_line(line, number)) {
    if (!layout_decided) settle_layout(line, number);
    if (layout == Layout::Native) {
      LineRole role = role_of(line, number, block_, text);
      if (role == LineRole::Blank || role == LineRole::Comment) continue;
      // Nothing after the table is read: the rest belongs to other values.
      if (role == LineRole::End) return false;
      // A row is split (a trailing comment cut in the same pass) and each
      // cell read as its column expects.
      split_row(text, delimiter, fields_, options.allow_comments);
      const bool stored = storing();
      store_row(text, line, number, false);
      if (stored) return true;
      continue;
    }
    LineRole role = standard_role(line, number, scope_, text);
    if (role == LineRole::End) return false;
    if (role != LineRole::Row) continue;
    const bool stored = storing();
    store_standard_row(text, line, number);
    if (stored) return true;
  }
  return false;
}

void TabularParser::fit_row_width(std::size_t n, std::string_view line, std::uint64_t number, bool stored) {
  const std::size_t at = static_cast<std::size_t>(indent_of(line));
  if (ragged_error_) throw error_at(row_width_message(n, width_), line, number, at, source_name);
  if (stored && options.max_extra_cols == UINT64_MAX) bound_padding(n, line, number, at);
  // Short rows are padded with NA when stored; cells past the declared ones
  // become columns only when every column is kept and the row is stored.
  if (n <= width_ || !may_expand_ || !stored) return;
  const std::uint64_t extra = n - width_;
  if (extra > options.max_extra_cols || extra_cols_added > options.max_extra_cols - extra) {
    throw error_at("max_extra_cols exceeded", line, number, at, source_name);
  }
  // Room for every new column at once (a single row may add a million), but
  // never exactly: rows that widen the table one cell at a time would move
  // every column each time.
  const std::size_t total = columns.size() + (n - width_);
  if (columns.capacity() < total) {
    const std::size_t room = std::max(total, columns.capacity() * 2);
    columns.reserve(room);
    advise_large_pages(columns.data(), columns.capacity() * sizeof(ColBuilder));
    field_names.reserve(room);
    column_cells_.reserve(room);
    column_requests_.reserve(room);
  }
  const std::uint64_t left = reader_ == nullptr ? UINT64_MAX : reader_->remaining_bytes();
  // A row that widens the table where the input ends (one wide row) gives
  // columns of their final length, which become the frame's vectors as
  // they are.
  const std::uint64_t capacity =
      left == 0 ? batch_rows + 1 : ColBuilder::initial_capacity(capacity_hint(), total, left);
  for (std::size_t cell = width_; cell < n; ++cell) {
    std::string name = "V" + std::to_string(columns.size() + 1);
    field_names.push_back(name);
    column_cells_.push_back(cell);
    column_requests_.emplace_back();
    columns.emplace_back(std::move(name), capacity, store);
    columns.back().read_as_na(&options.na);
    if (batch_rows > 0) columns.back().set_null(batch_rows - 1);
  }
  extra_cols_added += extra;
  width_ = n;
}

void TabularParser::bound_padding(std::size_t n, std::string_view line, std::uint64_t number, std::size_t at) {
  // Every cell a ragged row does not give is made up as NA: a short row
  // pads itself, a wide one pads every row before it. Made-up cells may
  // outnumber the cells read only so far, so that a small input never asks
  // for a table far larger than itself.
  const bool widens = n > width_ && may_expand_;
  const double rows = static_cast<double>(batch_rows) + 1;
  const double width = static_cast<double>(widens ? n : width_);
  if (n < width_) padded_cells_ += static_cast<double>(width_ - n);
  if (widens) padded_cells_ += static_cast<double>(batch_rows) * static_cast<double>(n - width_);
  const double present = rows * width - padded_cells_;
  if (padded_cells_ <= kPaddingFloor || padded_cells_ <= kPaddingFactor * present) return;
  throw error_at("Ragged rows would make a table of " + std::to_string(static_cast<std::uint64_t>(width)) +
                     " columns by " + std::to_string(static_cast<std::uint64_t>(rows)) +
                     " rows, mostly NA: more than " + std::to_string(static_cast<int>(kPaddingFactor)) +
                     " cells made up for each cell read. Give `max_extra_cols` a finite value to allow it"
                     " (the default, Inf, keeps a table in proportion to its input)",
                 line, number, at, source_name);
}

void TabularParser::refuse_unheld_escape(std::string_view line, std::uint64_t number) const {
  std::size_t at = 0;
  for (std::size_t i = line.find("\\u"); i != std::string_view::npos; i = line.find("\\u", i + 1)) {
    if (escapes_unheld_character(line.substr(i, 12))) {
      at = i;
      break;
    }
  }
  throw error_at("String escapes a NUL or lone surrogate", line, number, at, source_name);
}

void TabularParser::unfinished_rows() {
  unfinished_ = false;
  const std::size_t bracket = header_text_.find('[');
  if (options.strict) {
    throw error_at(unfinished_count_message(false), header_text_, header_line,
                   bracket == std::string::npos ? 0 : bracket + 1, source_name);
  }
  if (options.collect_warnings) warnings.push_back(Warning{"unfinished", unfinished_count_message(true)});
}

void TabularParser::stage_native_cells() {
  if (mapped_width_ != width_ || mapped_columns_ != columns.size()) map_cells();
  for (std::size_t j = 0; j < width_; ++j) {
    StagedCell& cell = staged_[j];
    const std::string_view token = fields_[j];
    const std::size_t column = cell_columns_[j];
    cell.kind = StagedCell::Token;
    cell.text = token;
    if (column == kNoColumn) continue;
    switch (columns[column].col_type) {
      case ColType::Integer:
        if (native_int(token, cell.int_value)) cell.kind = StagedCell::Integer;
        break;
      case ColType::Double:
        if (native_double(token, cell.double_value)) cell.kind = StagedCell::Double;
        break;
      case ColType::Logical:
        if (token == "true" || token == "false") {
          cell.kind = StagedCell::Logical;
          cell.int_value = token[0] == 't' ? 1 : 0;
        }
        break;
      case ColType::Character: {
        // Every bare token is kept as written (numbers and booleans too);
        // null and quoted tokens are read.
        const bool quoted = token.size() >= 2 && token.front() == '"' && token.back() == '"';
        if (quoted) {
          cell.text = token.substr(1, token.size() - 2);
          cell.kind = cell.text.find('\\') == std::string_view::npos ? StagedCell::Text : StagedCell::Quoted;
        } else if (token == "null") {
          cell.kind = StagedCell::Null;
        } else if ((token.empty() || token.front() != '"') && !columns[column].reads_na()) {
          cell.kind = StagedCell::Text;
        }
        if (cell.kind == StagedCell::Text) {
          // The look-up of the text starts now and ends when the row is
          // stored, the other cells read in between.
          const StringValues& texts = columns[column].string_values;
          cell.hash = texts.looking_up() ? texts.hash_of(cell.text) : 0;
        }
        break;
      }
      case ColType::Unset:
        break;
    }
  }
}

void TabularParser::store_staged() {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    ColBuilder& column = columns[k];
    const StagedCell& cell = staged_[column_cells_[k]];
    switch (cell.kind) {
      case StagedCell::Null: column.append_null(); break;
      case StagedCell::Integer: column.append_integer(cell.int_value); break;
      case StagedCell::Double: column.append_double(cell.double_value); break;
      case StagedCell::Logical: column.append_logical(cell.int_value != 0); break;
      case StagedCell::Text: column.append_text(cell.text, cell.hash); break;
      case StagedCell::Quoted: column.append_unquoted(cell.text); break;
      case StagedCell::Token: column.set(batch_rows, cell.text); break;
      case StagedCell::Stored: throw std::logic_error("a native cell stored before its row was read");
    }
  }
}

void TabularParser::store_row(std::string_view text, std::string_view line, std::uint64_t number,
                              bool classified) {
  const std::size_t n = fields_.size();
  // A row of the table's width has each cell read as its column expects.
  const bool as_expected = !classified && n == width_ && width_ > 0;
  min_fields = std::min<std::uint64_t>(min_fields, n);
  max_fields = std::max<std::uint64_t>(max_fields, n);
  const bool stored = storing();
  if (n != width_) fit_row_width(n, line, number, stored);
  if (unfinished_) unfinished_rows();
  ++row_count;
  if (!stored) return;
  if (batch_rows >= static_cast<std::uint64_t>(INT_MAX)) too_many_rows();
  // Cells decode their escapes leniently: one that named NUL or a lone
  // surrogate was repaired, which strict reading refuses.
  const std::uint64_t repairs = repairs_made();
  if (as_expected) {
    stage_native_cells();
    store_staged();
  } else {
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const std::size_t cell = column_cells_[k];
      if (cell >= n) {
        columns[k].set_null(batch_rows);
      } else if (classified) {
        columns[k].set(batch_rows, cells_[cell]);
      } else if (!store_native_fast(columns[k], fields_[cell])) {
        columns[k].set(batch_rows, fields_[cell]);
      }
    }
  }
  if (repairs != repairs_made() && options.strict) refuse_unheld_escape(line, number);
  if (keep_texts_) {
    batch_text_.append(text.data(), text.size());
    batch_ends_.push_back(batch_text_.size());
  }
  ++batch_rows;
  ++stored_total_;
}

std::uint64_t TabularParser::capacity_hint() const {
  if (streaming_) return batch_size_;
  return std::min(std::max(declared_count, kMinCapacity), options.n_max);
}

template <typename NextText>
void TabularParser::restore_texts(NextText&& next_text) {
  std::uint64_t wanted = 0;
  for (const ColBuilder& column : columns) wanted = std::max(wanted, column.text_from());
  if (wanted == 0) return;
  std::vector<StringValues> heads(columns.size());
  std::string_view text;
  std::string_view key;
  for (std::uint64_t row = 0; row < wanted; ++row) {
    // Fewer rows the second time: the input changed between the readings.
    if (!next_text(text)) {
      throw ParseError("The table's rows could not be read again as they were first read: if the input did not"
                       " change meanwhile, read it with format = \"native\" or format = \"standard\"",
                       0, 0, std::string(), source_name);
    }
    if (layout == Layout::Standard) {
      split_standard(text, key);
    } else {
      split_row(text, delimiter, fields_, options.allow_comments);
    }
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const ColBuilder& column = columns[k];
      if (row >= column.text_from()) continue;
      const std::size_t cell = column_cells_[k];
      // The cell as written, trimmed; NA rows and missing cells keep a
      // placeholder that their NA flag hides. Only unquoted cells (numbers
      // and booleans) are ever stored before their column turned
      // character, so their texts need no decoding.
      if (column.is_na(row) || cell >= fields_.size()) {
        heads[k].push(std::string_view());
      } else {
        heads[k].push(fields_[cell]);
      }
    }
  }
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (columns[k].text_from() > 0) columns[k].set_head_texts(std::move(heads[k]));
  }
}

void TabularParser::restore_batch_texts() {
  std::size_t row = 0;
  restore_texts([&](std::string_view& text) {
    if (row >= batch_ends_.size()) return false;
    const std::size_t begin = row == 0 ? 0 : batch_ends_[row - 1];
    text = std::string_view(batch_text_.data() + begin, batch_ends_[row] - begin);
    ++row;
    return true;
  });
}

std::string TabularParser::lone_cr_note() const {
  if (!lone_cr_ && (reader_ == nullptr || !reader_->lone_carriage_returns())) return std::string();
  return " The input has no line feed: its lines end in lone carriage returns, which do not end a line"
         " (convert them to LF or CRLF).";
}

bool TabularParser::read_list_items(ItemTable& table) {
  if (!list_start_) throw std::logic_error("TabularParser::read_list_items: no list array was found");
  // An empty list: no item to read.
  if (list_start_->first_item_number == 0) return true;
  // Nothing past the last item wanted is read: with none wanted, not even
  // the first.
  if (options.n_max == 0) return false;
  StandardOptions standard;
  standard.strict = options.strict;
  standard.indent_size = options.indent_size;
  standard.collect_warnings = options.collect_warnings;
  StandardParser parser(standard);
  parser.set_item_sink(&table);
  bool complete = true;
  try {
    parser.parse_list_array(*reader_, source_name, *list_start_);
  } catch (const ItemTable::Enough&) {
    complete = false;
  }
  for (Warning& warning : parser.warnings) {
    // A count other than the declared one is an error when asked, as in a
    // table (under strict reading the decoder has raised it already).
    if (warning.code == "n_mismatch" && options.n_mismatch == CountMismatch::Error) {
      std::string message = warning.message;
      const std::string lenient = "; using observed.";
      if (message.size() > lenient.size() && message.compare(message.size() - lenient.size(), lenient.size(), lenient) == 0) {
        message.resize(message.size() - lenient.size());
      }
      throw ParseError(message, 0, 0, "", source_name);
    }
    warnings.push_back(std::move(warning));
  }
  row_count = table.item_count;
  return complete;
}

void TabularParser::finish() {
  // A first line that broke TOON 4.0, with no row to say it was native.
  if (deferred_error_) throw ParseError(*deferred_error_);
  const bool standard = layout == Layout::Standard;
  // A native [0] declares nothing; TOON 4.0's [0] is a count like any other.
  // When n_max stopped the read, the rows left are unknown.
  const bool counted = standard || declared_count != 0;
  if (counted && !stopped_early_ && declared_count != row_count) {
    const char* what = standard && scope_.keyed ? "entries" : "rows";
    if ((standard && options.strict) || options.n_mismatch == CountMismatch::Error) {
      std::size_t at = length_offset_;
      if (!standard) {
        // At the count in the header.
        const std::size_t bracket = header_text_.find('[');
        at = bracket == std::string::npos ? 0 : bracket + 1;
      }
      throw error_at(count_mismatch_message(declared_count, row_count, what, false) + lone_cr_note(),
                     header_text_, header_line, at, source_name);
    }
    if (options.collect_warnings) {
      warnings.push_back(
          Warning{"n_mismatch", count_mismatch_message(declared_count, row_count, what, true) + lone_cr_note()});
    }
  }
  if (options.collect_warnings && row_count > 0 && min_fields != max_fields) {
    warnings.push_back(Warning{"ragged_rows", ragged_rows_message(min_fields, max_fields, extra_cols_added,
                                                                  field_names.size())});
  }
}

}  // namespace wrenfold
