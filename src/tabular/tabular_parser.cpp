// The tabular engine's read loop: whole reads, native rows, the "auto"
// decision on rows, giving texts back, and the checks after the last row.
// Finding the header is in tabular_header.cpp, the frame's columns in
// tabular_columns.cpp, TOON 4.0 rows in tabular_standard.cpp.

#include "tabular/tabular_parser.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "core/text.h"
#include "tabular/row_forms.h"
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
  switch (column.col_type) {
    case ColType::Integer: {
      std::int32_t value;
      if (native_int(token, value)) {
        column.append_integer(value);
        return true;
      }
      break;
    }
    case ColType::Double: {
      double value;
      if (native_double(token, value)) {
        column.append_double(value);
        return true;
      }
      break;
    }
    case ColType::Logical:
      if (token == "true" || token == "false") {
        column.append_logical(token[0] == 't');
        return true;
      }
      break;
    case ColType::Character:
      // A character column keeps every bare token as written (numbers and
      // booleans included); null and quoted tokens are read.
      if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        column.append_unquoted(token.substr(1, token.size() - 2));
        return true;
      }
      if (token == "null" || (!token.empty() && token.front() == '"')) break;
      column.append_text(token);
      return true;
    case ColType::Unset:
      break;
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

void TabularParser::reset(const std::string& name) {
  warnings.clear();
  field_names.clear();
  columns.clear();
  extra_cols_added = 0;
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
  header_text_.clear();
  length_offset_ = 0;
  standard_header_ = StandardHeader();
  has_standard_header_ = false;
  sources_.clear();
  column_cells_.clear();
  column_requests_.clear();
  width_ = 0;
  may_expand_ = !options.col_select.has_value();
  stopped_early_ = false;
  stored_total_ = 0;
  native_gap_ = false;
  cell_columns_.clear();
  mapped_width_ = 0;
  mapped_columns_ = 0;
  entry_keys_.clear();
  batch_text_.clear();
  batch_ends_.clear();
}

void TabularParser::start(BufferedReader& reader, const std::string& name, bool streaming,
                          std::uint64_t batch_size) {
  reset(name);
  reader_ = &reader;
  streaming_ = streaming;
  keep_texts_ = streaming;
  one_pass_ = streaming;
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
  one_pass_ = true;
  read_whole(nullptr);
}

void TabularParser::read_string(const char* data, std::size_t size) {
  BufferedReader reader(data, size);
  start(reader, std::string(), false, 0);
  read_whole([&] { return std::make_unique<BufferedReader>(data, size); });
}

void TabularParser::read_whole(const std::function<std::unique_ptr<BufferedReader>()>& reopen) {
  try {
    read_once(reopen);
  } catch (const ReadAsStandard&) {
    // A plain root table read natively showed a row only TOON 4.0 writes:
    // everything read so far is dropped and the table read again as TOON 4.0,
    // from the first line.
    std::unique_ptr<BufferedReader> again = reopen();
    const std::string name = source_name;
    start(*again, name, false, 0);
    format_ = TableFormat::Standard;
    read_once(reopen);
  }
}

void TabularParser::read_once(const std::function<std::unique_ptr<BufferedReader>()>& reopen) {
  struct Forget {
    BufferedReader*& reader;
    ~Forget() { reader = nullptr; }
  } forget{reader_};
  if (!find_header()) throw ParseError("No tabular array found", 0, 0, "", source_name);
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
    std::string_view line;
    std::uint64_t number = 0;
    while (number < header_line && again->next_line(line, number)) {
    }
    Block block = block_;
    Scope scope = scope_at_header_;
    std::uint64_t skipped = 0;
    restore_texts([&](std::string_view& text) {
      while (again->next_line(line, number)) {
        LineRole role = layout == Layout::Standard ? standard_role(line, number, scope, text)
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

TabularParser::RowJudgement TabularParser::judge_row(std::string_view line, std::string_view text, bool written) {
  // A blank or "//" line between rows, or rows anywhere but one indentation
  // step below the header, are no TOON 4.0 writing (TOON 4.0 refuses the
  // first and places rows there): the native reading stays.
  bool pinned = native_gap_;
  const std::size_t indent = static_cast<std::size_t>(text.data() - line.data());
  if (indent != static_cast<std::size_t>(options.indent_size)) pinned = true;
  for (std::size_t k = 0; k < indent && !pinned; ++k) pinned = line[k] != ' ';
  if (pinned) {
    layout_decided = true;
    return RowJudgement::Pinned;
  }
  if (!written) {
    cells_.clear();
    for (std::string_view field : fields_) cells_.push_back(classify_primitive(field));
  }
  if (fields_.size() != width_ || !(written || is_native_row(text, fields_, cells_))) {
    // Not the native writer's; TOON 4.0's only if TOON 4.0 reads it without
    // an error (a quoted cell with text after its quote, a ragged row, a key
    // line are hand-written native rows).
    std::vector<std::string_view> standard_cells;
    if (is_clean_standard_row(text, standard_header_.leaf_count, standard_cells, cell_scratch_)) {
      return RowJudgement::Standard;
    }
    layout_decided = true;
    return RowJudgement::Pinned;
  }
  // A stream cannot go back: its first row decides.
  if (one_pass_) layout_decided = true;
  return RowJudgement::Native;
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
    if (layout == Layout::Native) {
      LineRole role = role_of(line, number, block_, text);
      if (role == LineRole::Blank || role == LineRole::Comment) {
        if (!layout_decided && row_count > 0 && (role == LineRole::Blank || text[0] == '/')) {
          native_gap_ = true;
        }
        continue;
      }
      // Nothing after the table is read: the rest belongs to other values.
      if (role == LineRole::End) return false;
      if (layout_decided) {
        // The layout is settled: a row is split (a trailing comment cut in
        // the same pass) and each cell read as its column expects.
        split_row(text, delimiter, fields_, options.allow_comments);
        const bool stored = storing();
        store_row(text, line, number, false);
        if (stored) return true;
        continue;
      }
      // The native writer's rows are split and classified in one pass; any
      // other row is split here (a trailing comment cut in the same pass)
      // and its cells classified as they are stored.
      const bool written = delimiter == ',' && read_native_row(text, fields_, cells_);
      if (!written) split_row(text, delimiter, fields_, options.allow_comments);
      const RowJudgement judged = layout_decided ? RowJudgement::Pinned : judge_row(line, text, written);
      if (judged != RowJudgement::Standard) {
        const bool stored = storing();
        store_row(text, line, number, written || judged == RowJudgement::Native);
        if (stored) return true;
        continue;
      }
      if (row_count > 0) throw ReadAsStandard();
      // The first row: the same line is read again as a TOON 4.0 row.
      switch_to_standard();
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
    if (batch_rows > 0) columns.back().set_null(batch_rows - 1);
  }
  extra_cols_added += extra;
  width_ = n;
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
        } else if (token.empty() || token.front() != '"') {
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

void TabularParser::store_row(std::string_view text, std::string_view line, std::uint64_t number,
                              bool classified) {
  const std::size_t n = fields_.size();
  if (!classified && n == width_ && width_ > 0 && storing()) {
    // A row of the table's width: each cell read as its column expects.
    min_fields = std::min<std::uint64_t>(min_fields, n);
    max_fields = std::max<std::uint64_t>(max_fields, n);
    ++row_count;
    if (batch_rows >= static_cast<std::uint64_t>(INT_MAX)) too_many_rows();
    stage_native_cells();
    store_staged(line, number, false);
    if (keep_texts_) {
      batch_text_.append(text.data(), text.size());
      batch_ends_.push_back(batch_text_.size());
    }
    ++batch_rows;
    ++stored_total_;
    return;
  }
  min_fields = std::min<std::uint64_t>(min_fields, n);
  max_fields = std::max<std::uint64_t>(max_fields, n);
  const bool stored = storing();
  if (n != width_) fit_row_width(n, line, number, stored);
  ++row_count;
  if (!stored) return;
  if (batch_rows >= static_cast<std::uint64_t>(INT_MAX)) too_many_rows();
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
    if (!next_text(text)) throw std::logic_error("TabularParser::restore_texts: the rows read again ran out");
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

void TabularParser::finish() {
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
      throw error_at(count_mismatch_message(declared_count, row_count, what, false), header_text_,
                     header_line, at, source_name);
    }
    if (options.collect_warnings) {
      warnings.push_back(Warning{"n_mismatch", count_mismatch_message(declared_count, row_count, what, true)});
    }
  }
  if (options.collect_warnings && row_count > 0 && min_fields != max_fields) {
    warnings.push_back(Warning{"ragged_rows", ragged_rows_message(min_fields, max_fields, extra_cols_added,
                                                                  field_names.size())});
  }
}

}  // namespace wrenfold
