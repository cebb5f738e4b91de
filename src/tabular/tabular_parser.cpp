#include "tabular/tabular_parser.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "core/buffered_reader.h"
#include "tabular/row_rules.h"

namespace wrenfold {

namespace {

[[noreturn]] void too_many_rows() {
  throw std::length_error("more than 2147483647 rows: an R data frame cannot hold them");
}

}  // namespace

void fit_row_width(std::size_t n, bool ragged_error, std::uint64_t max_extra_cols,
                   std::uint64_t& extra_cols_added, std::vector<std::string>& field_names,
                   std::vector<ColBuilder>& columns, std::uint64_t rows, const ColumnSpec& make,
                   std::uint64_t line_no, const std::string& file) {
  const std::size_t m = columns.size();
  if (ragged_error) throw ParseError(row_width_message(n, m), line_no, 0, "", file);
  if (n <= m) return;  // short rows are padded with NA when stored
  const std::uint64_t extra = n - m;
  if (extra > max_extra_cols || extra_cols_added > max_extra_cols - extra) {
    throw ParseError("max_extra_cols exceeded", line_no, 0, "", file);
  }
  columns.reserve(n);
  field_names.reserve(n);
  const std::uint64_t capacity = ColBuilder::initial_capacity(make.hint, n, make.bytes_left);
  for (std::size_t k = m + 1; k <= n; ++k) {
    std::string name = "V" + std::to_string(k);
    field_names.push_back(name);
    columns.emplace_back(std::move(name), capacity, make.store);
    if (rows > 0) columns.back().set_null(rows - 1);
  }
  extra_cols_added += extra;
}

TabularParser::TabularParser(const TabularParseOptions& options_)
    : options(options_), ragged_error_(options_.ragged_rows == "error") {}

void TabularParser::reset(const std::string& name) {
  warnings.clear();
  field_names.clear();
  columns.clear();
  extra_cols_added = 0;
  declared_count = 0;
  row_count = 0;
  min_fields = UINT64_MAX;
  max_fields = 0;
  source_name = name;
}

ColumnSpec TabularParser::column_spec() const {
  return ColumnSpec{std::max(declared_count, kMinCapacity),
                    reader_ == nullptr ? UINT64_MAX : reader_->remaining_bytes(), store};
}

void TabularParser::read_file(const std::string& path) {
  reset(path);
  BufferedReader reader(path, BufferedReader::kFileBufferSize);
  if (reader.failed()) throw ParseError(reader.error_message(), 0, 0, "", path);
  read_from(reader);
}

void TabularParser::read_reader(BufferedReader& reader) {
  reset(reader.source_name());
  if (reader.failed()) throw ParseError(reader.error_message(), 0, 0, "", source_name);
  read_from(reader);
}

void TabularParser::read_string(const char* data, std::size_t size) {
  reset(std::string());
  BufferedReader reader(data, size);
  read_from(reader);
}

void TabularParser::read_from(BufferedReader& reader) {
  reader_ = &reader;
  struct Forget {
    const BufferedReader*& reader;
    ~Forget() { reader = nullptr; }
  } forget{reader_};
  std::string header_text;
  std::uint64_t header_line = 0;
  if (!find_tabular_array(reader, header_text, header_line)) {
    throw ParseError("No tabular array found", 0, 0, "", source_name);
  }
  if (!parse_header(header_text)) {
    throw ParseError("Invalid tabular header", header_line, 0, header_text, source_name);
  }
  parse_rows(reader, -1);
  check_counts();
}

void check_table_counts(const TableTally& t, bool n_mismatch_error, bool collect_warnings,
                        const std::string& file, std::vector<Warning>& warnings) {
  if (t.declared_count != 0 && t.declared_count != t.rows) {
    if (n_mismatch_error) {
      throw ParseError(count_mismatch_message(t.declared_count, t.rows, "rows", false), 0, 0, "", file);
    }
    if (collect_warnings) {
      warnings.push_back(
          Warning{"n_mismatch", count_mismatch_message(t.declared_count, t.rows, "rows", true)});
    }
  }
  if (collect_warnings && t.rows > 0 && t.min_fields != t.max_fields) {
    warnings.push_back(Warning{"ragged_rows", ragged_rows_message(t.min_fields, t.max_fields,
                                                                  t.extra_cols_added, t.columns)});
  }
}

void TabularParser::check_counts() {
  check_table_counts(
      TableTally{declared_count, row_count, min_fields, max_fields, extra_cols_added, field_names.size()},
      options.n_mismatch == "error", options.collect_warnings, source_name, warnings);
}

bool TabularParser::find_tabular_array(BufferedReader& reader, std::string& header_text,
                                       std::uint64_t& header_line) {
  std::string_view line;
  std::uint64_t number = 0;
  if (options.key) {
    std::string_view rest;
    if (!find_key_line(reader, *options.key, options.allow_comments, rest, number)) {
      throw ParseError("Key not found: " + *options.key, 0, 0, "", source_name);
    }
    if (!rest.empty() && rest[0] == '[') {
      header_text.assign(rest.data(), rest.size());
      header_line = number;
      return true;
    }
    // Otherwise the array sits on the lines after "key:", as the writer lays
    // it out: the scan below finds it.
  }
  while (reader.next_line(line, number)) {
    std::string_view text = trim(line);
    if (!is_header_candidate(text)) continue;
    header_text.assign(text.data(), text.size());
    header_line = number;
    return true;
  }
  return false;
}

bool TabularParser::parse_header(std::string_view text) {
  std::vector<std::string> names;
  std::uint64_t count = declared_count;
  if (!parse_header_text(text, count, names)) return false;
  declared_count = count;
  const ColumnSpec make = column_spec();
  const std::uint64_t capacity = ColBuilder::initial_capacity(make.hint, names.size(), make.bytes_left);
  columns.reserve(columns.size() + names.size());
  for (std::string& name : names) {
    field_names.push_back(name);
    columns.emplace_back(std::move(name), capacity, store);
  }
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
  return true;
}

std::vector<std::string_view>& TabularParser::split_row(std::string_view line, char delim) {
  wrenfold::split_row(line, delim, fields_);
  return fields_;
}

void TabularParser::parse_row_line(std::string_view line, std::uint64_t line_no) {
  // A trailing comment is cut in the same pass.
  wrenfold::split_row(line, delimiter, fields_, options.allow_comments);
  const std::size_t n = fields_.size();
  min_fields = std::min<std::uint64_t>(min_fields, n);
  max_fields = std::max<std::uint64_t>(max_fields, n);
  if (n != columns.size()) {
    fit_row_width(n, ragged_error_, options.max_extra_cols, extra_cols_added, field_names, columns,
                  row_count, column_spec(), line_no, source_name);
  }
  if (row_count >= static_cast<std::uint64_t>(INT_MAX)) too_many_rows();
  store_row(columns, fields_, row_count);
  ++row_count;
}

void TabularParser::parse_rows(BufferedReader& reader, std::int64_t header_indent) {
  std::string_view line;
  std::uint64_t number = 0;
  while (reader.next_line(line, number)) {
    std::size_t indent = 0;
    while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) {
      // Checked before blank and comment lines are skipped, so an indented
      // blank or comment line with a tab fails too.
      if (line[indent] == '\t' && options.strict) {
        throw ParseError("Tab characters not allowed in indentation", number, 0, "", "");
      }
      ++indent;
    }
    std::string_view text = trim(line.substr(indent));
    if (text.empty()) continue;
    if (options.allow_comments && is_comment_text(text)) continue;
    if (header_indent >= 0 && indent <= static_cast<std::uint64_t>(header_indent)) break;
    parse_row_line(text, number);
  }
}

}  // namespace wrenfold
