#include "streaming/row_streamer.h"

#include <algorithm>

#include "tabular/row_rules.h"
#include "tabular/tabular_parser.h"

namespace wrenfold {

RowStreamer::RowStreamer(const std::string& path_, const StreamOptions& options_)
    : path(path_),
      options(options_),
      reader(path_, BufferedReader::kFileBufferSize),
      ragged_error_(options_.ragged_rows == "error") {
  if (reader.failed()) throw ParseError(reader.error_message(), 0, 0, "", path);
}

RowStreamer::RowStreamer(std::unique_ptr<ByteSource> source, const StreamOptions& options_)
    : path(source != nullptr ? source->name() : std::string()),
      options(options_),
      reader(std::move(source), BufferedReader::kFileBufferSize),
      ragged_error_(options_.ragged_rows == "error") {}

bool RowStreamer::parse_header(std::string_view text) {
  // A rejected candidate leaves the count and names as they were.
  return parse_header_text(text, declared_count, field_names);
}

bool RowStreamer::scan_for_header() {
  std::string_view line;
  std::uint64_t number = 0;
  while (reader.next_line(line, number)) {
    std::string_view text = trim(line);
    if (is_header_candidate(text) && parse_header(text)) return true;
  }
  return false;
}

bool RowStreamer::find_tabular_header() {
  if (!options.key) return scan_for_header();
  std::string_view rest;
  std::uint64_t number = 0;
  if (!find_key_line(reader, *options.key, options.allow_comments, rest, number)) {
    throw ParseError("Key not found: " + *options.key, 0, 0, "", path);
  }
  if (!rest.empty() && rest[0] == '[' && parse_header(rest)) return true;
  return scan_for_header();
}

void RowStreamer::make_columns(bool apply_col_types) {
  columns.clear();
  columns.reserve(field_names.size());
  const std::uint64_t capacity =
      ColBuilder::initial_capacity(options.batch_size, field_names.size(), reader.remaining_bytes());
  for (const std::string& name : field_names) columns.emplace_back(name, capacity, store);
  batch_rows = 0;
  if (!apply_col_types) return;
  for (const auto& [name, type] : options.col_types) {
    for (ColBuilder& column : columns) {
      if (column.name == name) {
        column.force_type(type);
        break;
      }
    }
  }
}

bool RowStreamer::next_row() {
  std::string_view line;
  std::uint64_t number = 0;
  while (reader.next_line(line, number)) {
    // Leading tabs are plain indentation here, strict or not.
    std::string_view text = trim(line);
    if (text.empty()) continue;
    if (options.allow_comments && is_comment_text(text)) continue;
    split_row(text, delimiter, fields_, options.allow_comments);
    const std::size_t n = fields_.size();
    min_fields = std::min<std::uint64_t>(min_fields, n);
    max_fields = std::max<std::uint64_t>(max_fields, n);
    if (n != columns.size()) {
      fit_row_width(n, ragged_error_, options.max_extra_cols, extra_cols_added, field_names, columns,
                    batch_rows, ColumnSpec{options.batch_size, reader.remaining_bytes(), store}, number, path);
    }
    store_row(columns, fields_, batch_rows);
    ++total_rows;
    ++batch_rows;
    return true;
  }
  return false;
}

void RowStreamer::finish() {
  check_table_counts(
      TableTally{declared_count, total_rows, min_fields, max_fields, extra_cols_added, field_names.size()},
      options.n_mismatch == "error", options.collect_warnings, path, warnings);
}

}  // namespace wrenfold
