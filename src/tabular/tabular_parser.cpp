#include "tabular/tabular_parser.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "parser/array_header.h"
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

// A line holding only a key and its colon: the key of a value written on the
// lines below it (the writer's "key: " before a nested table).
bool is_key_only(std::string_view text) {
  if (text.empty() || text.back() != ':' || text[0] == '[') return false;
  if (text.size() >= 2 && text[0] == '-' && text[1] == ' ') return false;
  std::string key;
  std::string_view rest;
  return key_of_line(text, key, rest) && rest.empty();
}

}  // namespace

RaggedRows ragged_rows_policy(std::string_view name) {
  return name == "error" ? RaggedRows::Error : RaggedRows::ExpandWarn;
}

CountMismatch count_mismatch_policy(std::string_view name) {
  return name == "error" ? CountMismatch::Error : CountMismatch::Warn;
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
  min_fields = UINT64_MAX;
  max_fields = 0;
  header_line = 0;
  source_name = name;
  block_ = Block();
  header_text_.clear();
  batch_text_.clear();
  batch_ends_.clear();
}

void TabularParser::start(BufferedReader& reader, const std::string& name, bool streaming,
                          std::uint64_t batch_size) {
  reset(name);
  reader_ = &reader;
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
    restore_texts([&](std::string_view& text) {
      while (again->next_line(line, number)) {
        LineRole role = role_of(line, number, block, text);
        if (role == LineRole::Row) return true;
        if (role == LineRole::End) break;
      }
      return false;
    });
  }
  finish();
}

bool TabularParser::try_header(std::string_view text, std::string_view line, std::uint64_t number,
                               std::int64_t indent, std::int64_t parent) {
  ArrayHeader header = read_array_header(text);
  if (!is_table_header(header)) {
    if (streaming_) return false;
    throw error_at("Invalid tabular header", line, number,
                   static_cast<std::size_t>(text.data() - line.data()), source_name);
  }
  declared_count = header.has_count ? header.declared_count : 0;
  field_names = std::move(header.fields);
  header_line = number;
  header_text_.assign(line.data(), line.size());
  block_ = Block();
  block_.parent_indent = parent;
  block_.header_indent = indent;
  return true;
}

bool TabularParser::find_header() {
  BufferedReader& reader = *reader_;
  std::string_view line;
  std::uint64_t number = 0;
  // The last line that was neither blank nor a comment: a key alone on its
  // line owns the table written below it.
  bool owner_is_key = false;
  std::int64_t owner_indent = -1;
  if (options.key) {
    bool found = false;
    std::string_view rest;
    while (reader.next_line(line, number)) {
      std::string_view text = trim(line);
      if (text.empty()) continue;
      if (options.allow_comments && is_comment_text(text)) continue;
      if (!key_of_line(text, key_scratch_, rest) || key_scratch_ != *options.key) continue;
      found = true;
      break;
    }
    if (!found) throw ParseError("Key not found: " + *options.key, 0, 0, "", source_name);
    const std::int64_t key_indent = indent_of(line);
    if (!rest.empty() && rest[0] == '[') {
      if (try_header(rest, line, number, key_indent, key_indent)) return true;
    } else {
      // The table sits on the lines after "key:", as the writer lays it out.
      owner_is_key = rest.empty();
      owner_indent = key_indent;
    }
  }
  while (reader.next_line(line, number)) {
    std::string_view text = trim(line);
    if (text.empty()) continue;
    if (options.allow_comments && is_comment_text(text)) continue;
    const std::int64_t indent = indent_of(line);
    if (is_header_candidate(text) &&
        try_header(text, line, number, indent, owner_is_key ? owner_indent : -1)) {
      return true;
    }
    owner_is_key = is_key_only(text);
    owner_indent = indent;
  }
  return false;
}

std::uint64_t TabularParser::capacity_hint() const {
  return streaming_ ? batch_size_ : std::max(declared_count, kMinCapacity);
}

void TabularParser::make_columns(bool apply_col_types) {
  columns.clear();
  columns.reserve(field_names.size());
  const std::uint64_t capacity = ColBuilder::initial_capacity(
      capacity_hint(), field_names.size(), reader_ == nullptr ? UINT64_MAX : reader_->remaining_bytes());
  for (const std::string& name : field_names) columns.emplace_back(name, capacity, store);
  batch_rows = 0;
  batch_text_.clear();
  batch_ends_.clear();
  if (!apply_col_types) return;
  // A starting type goes to the first column of its name; later ones for the
  // same name are applied to it in turn, unknown names are ignored.
  for (const auto& [name, type] : options.col_types) {
    for (ColBuilder& column : columns) {
      if (column.name == name) {
        column.force_type(type);
        break;
      }
    }
  }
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
  if (text.empty()) return LineRole::Skip;
  if (options.allow_comments && is_comment_text(text)) return LineRole::Skip;
  const std::int64_t at = static_cast<std::int64_t>(indent);
  if (at <= block.parent_indent) return LineRole::End;
  // A key line at or left of the header belongs to the enclosing object.
  if (at <= block.header_indent && is_key_like(text, delimiter)) return LineRole::End;
  return LineRole::Row;
}

bool TabularParser::next_row() {
  BufferedReader& reader = *reader_;
  std::string_view line;
  std::uint64_t number = 0;
  std::string_view text;
  while (reader.next_line(line, number)) {
    LineRole role = role_of(line, number, block_, text);
    if (role == LineRole::Skip) continue;
    // Nothing after the table is read: the rest belongs to other values.
    if (role == LineRole::End) return false;
    store_row(text, line, number);
    return true;
  }
  return false;
}

void TabularParser::fit_row_width(std::size_t n, std::string_view line, std::uint64_t number) {
  const std::size_t m = columns.size();
  const std::size_t at = static_cast<std::size_t>(indent_of(line));
  if (ragged_error_) throw error_at(row_width_message(n, m), line, number, at, source_name);
  if (n <= m) return;  // short rows are padded with NA when stored
  const std::uint64_t extra = n - m;
  if (extra > options.max_extra_cols || extra_cols_added > options.max_extra_cols - extra) {
    throw error_at("max_extra_cols exceeded", line, number, at, source_name);
  }
  columns.reserve(n);
  field_names.reserve(n);
  const std::uint64_t capacity = ColBuilder::initial_capacity(
      capacity_hint(), n, reader_ == nullptr ? UINT64_MAX : reader_->remaining_bytes());
  for (std::size_t k = m + 1; k <= n; ++k) {
    std::string name = "V" + std::to_string(k);
    field_names.push_back(name);
    columns.emplace_back(std::move(name), capacity, store);
    if (batch_rows > 0) columns.back().set_null(batch_rows - 1);
  }
  extra_cols_added += extra;
}

void TabularParser::store_row(std::string_view text, std::string_view line, std::uint64_t number) {
  // A trailing comment is cut in the same pass.
  split_row(text, delimiter, fields_, options.allow_comments);
  const std::size_t n = fields_.size();
  min_fields = std::min<std::uint64_t>(min_fields, n);
  max_fields = std::max<std::uint64_t>(max_fields, n);
  if (n != columns.size()) fit_row_width(n, line, number);
  if (batch_rows >= static_cast<std::uint64_t>(INT_MAX)) too_many_rows();
  const std::size_t m = columns.size();
  for (std::size_t j = 0; j < m; ++j) {
    if (j < n) {
      columns[j].set(batch_rows, fields_[j]);
    } else {
      columns[j].set_null(batch_rows);
    }
  }
  if (keep_texts_) {
    batch_text_.append(text.data(), text.size());
    batch_ends_.push_back(batch_text_.size());
  }
  ++batch_rows;
  ++row_count;
}

template <typename NextText>
void TabularParser::restore_texts(NextText&& next_text) {
  std::uint64_t wanted = 0;
  for (const ColBuilder& column : columns) wanted = std::max(wanted, column.text_from());
  if (wanted == 0) return;
  std::vector<StringValues> heads(columns.size());
  std::string_view text;
  for (std::uint64_t row = 0; row < wanted; ++row) {
    if (!next_text(text)) throw std::logic_error("TabularParser::restore_texts: the rows read again ran out");
    split_row(text, delimiter, fields_, options.allow_comments);
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const ColBuilder& column = columns[j];
      if (row >= column.text_from()) continue;
      // The cell as written, trimmed; NA rows and missing cells keep a
      // placeholder that their NA flag hides.
      if (column.is_na(row) || j >= fields_.size()) {
        heads[j].push(std::string_view());
      } else {
        heads[j].push(trim(fields_[j]));
      }
    }
  }
  for (std::size_t j = 0; j < columns.size(); ++j) {
    if (columns[j].text_from() > 0) columns[j].set_head_texts(std::move(heads[j]));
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
  if (declared_count != 0 && declared_count != row_count) {
    if (options.n_mismatch == CountMismatch::Error) {
      // At the count in the header.
      const std::size_t at = header_text_.find('[');
      throw error_at(count_mismatch_message(declared_count, row_count, "rows", false), header_text_,
                     header_line, at == std::string::npos ? 0 : at + 1, source_name);
    }
    if (options.collect_warnings) {
      warnings.push_back(Warning{"n_mismatch", count_mismatch_message(declared_count, row_count, "rows", true)});
    }
  }
  if (options.collect_warnings && row_count > 0 && min_fields != max_fields) {
    warnings.push_back(Warning{"ragged_rows", ragged_rows_message(min_fields, max_fields, extra_cols_added,
                                                                  field_names.size())});
  }
}

}  // namespace wrenfold
