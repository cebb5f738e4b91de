// The rows of a TOON 4.0 table: where they stand (indentation in levels of
// indent_size spaces, the row/key-value rule, entry rows of keyed tables),
// how they split (on the header's delimiter, spaces trimmed) and how their
// cells are typed (TOON 4.0's number grammar and escapes, through the same
// token functions as the TOON 4.0 decoder). Under strict reading every
// error condition of the format that concerns the table raises with its
// line and column.

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "core/decimal.h"
#include "core/utf8.h"
#include "parser/standard_token.h"
#include "tabular/tabular_parser.h"

namespace wrenfold {

namespace {

[[noreturn]] void too_many_rows() {
  throw std::length_error("more than 2147483647 rows: an R data frame cannot hold them");
}

// A cell of the kinds a column settled on stored straight into it: what
// standard_cell() would make of it, without classifying it first. False,
// with nothing stored, for every other cell, which standard_cell() reads.
bool store_standard_fast(ColBuilder& column, std::string_view token) {
  if (append_if_typed(column, token, standard_int, standard_double)) return true;
  if (column.col_type == ColType::Character) {
    // A character column keeps every unquoted token as written (numbers
    // and booleans included); only null and quoted tokens are read.
    if (token.empty() || token[0] != '"') {
      if (token != "null" && !column.reads_na()) {
        column.append_text(token);
        return true;
      }
    } else {
      std::string_view body;
      if (!plain_quoted(token, body)) return false;
      column.append_text(body);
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

void TabularParser::fail_at(const std::string& message, std::string_view line, std::uint64_t number,
                            std::size_t offset) const {
  throw error_at(message, line, number, offset, source_name);
}

std::size_t TabularParser::standard_depth(std::string_view line, std::uint64_t number,
                                          std::size_t& content_at) {
  const std::size_t unit = static_cast<std::size_t>(options.indent_size);
  std::size_t width = 0;
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    if (line[i] == ' ') {
      ++width;
    } else if (line[i] == '\t') {
      if (options.strict) fail_at("Tab characters not allowed in indentation", line, number, i);
      // Without strict reading a tab stands for one level.
      width += unit;
    } else {
      break;
    }
  }
  content_at = i;
  if (width % unit != 0 && options.strict) {
    fail_at("Indentation is not a multiple of " + std::to_string(unit) + " spaces", line, number, i);
  }
  return width / unit;
}

TabularParser::LineRole TabularParser::standard_role(std::string_view line, std::uint64_t number, Scope& scope,
                                                     std::string_view& content) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n && line[i] == ' ') ++i;
  // Comments vanish before anything else is seen: they neither end the rows
  // nor count as rows or blank lines.
  if (i < n && line[i] == '#') return LineRole::Comment;
  while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i == n) {
    // Blank lines inside the rows are an error once another row follows;
    // before the first row and after the last they are nothing.
    if (scope.rows_started && !scope.blank_pending) {
      scope.blank_pending = true;
      scope.blank_number = number;
      scope.blank_text.assign(line.data(), line.size());
    }
    return LineRole::Blank;
  }
  std::size_t content_at = 0;
  const std::size_t depth = standard_depth(line, number, content_at);
  std::size_t end = n;
  while (end > content_at && line[end - 1] == ' ') --end;
  content = line.substr(content_at, end - content_at);
  auto after_root = [&] {
    // Nothing may follow a table that is the whole document.
    if (scope.root && options.strict) {
      fail_at(scope.keyed ? "Unexpected line after the root object" : "Unexpected line after the root array", line,
              number, content_at);
    }
    return LineRole::End;
  };
  if (depth < scope.row_depth) return after_root();
  if (!scope.depth_settled) {
    scope.depth_settled = true;
    if (depth > scope.row_depth) {
      if (options.strict) fail_at("Indentation jumps more than one level", line, number, content_at);
      scope.row_depth = depth;
    }
  }
  if (depth > scope.row_depth) {
    if (options.strict) fail_at("Unexpected indentation", line, number, content_at);
    return LineRole::Skip;
  }
  if (scope.keyed) {
    // Every line here with a colon is an entry row, whatever follows it.
    if (find_unquoted(content, ':') == std::string_view::npos) {
      if (options.strict) fail_at("Missing colon after entry key", line, number, content_at);
      return LineRole::Skip;
    }
  } else {
    // A colon before any delimiter makes a key-value line, which ends the
    // rows; a delimiter first (or no colon) makes a row.
    const std::size_t hit = find_unquoted(content, ':', delimiter);
    if (hit != std::string_view::npos && content[hit] == ':') return after_root();
  }
  if (scope.blank_pending) {
    if (options.strict) {
      throw error_at("Blank line inside an array", scope.blank_text, scope.blank_number, 0, source_name);
    }
    scope.blank_pending = false;
  }
  scope.rows_started = true;
  return LineRole::Row;
}

void TabularParser::split_standard(std::string_view content, std::string_view& key) {
  if (!scope_.keyed) {
    key = std::string_view();
    split_cells(content, delimiter, fields_);
    return;
  }
  // The entry key ends at the first unquoted colon; a bare "key:" has no
  // cells at all, not one empty cell.
  const std::size_t colon = find_unquoted(content, ':');
  key = content.substr(0, colon);
  const std::string_view rest = content.substr(colon + 1);
  if (trim_spaces(rest).empty()) {
    fields_.clear();
  } else {
    split_cells(rest, delimiter, fields_);
  }
}

void TabularParser::decode_entry_key(std::string_view token, std::string_view line, std::uint64_t number,
                                     std::string& out) {
  token = trim_spaces(token);
  out.clear();
  if (token.empty() || token[0] != '"') {
    out.assign(token.data(), token.size());
    return;
  }
  QuoteProblem problem;
  if (!decode_quoted(token, out, options.strict, problem) && options.strict) {
    fail_at(problem.message, line, number, static_cast<std::size_t>(token.data() - line.data()) + problem.offset);
  }
}

Primitive TabularParser::standard_cell(std::string_view token, std::string_view line, std::uint64_t number) {
  if (token.empty()) return Primitive{Primitive::Empty, 0, 0.0, token};
  const char first = token[0];
  if (first == '"') {
    std::string_view body;
    if (plain_quoted(token, body)) return Primitive{Primitive::Decoded, 0, 0.0, body};
    cell_scratch_.clear();
    QuoteProblem problem;
    if (!decode_quoted(token, cell_scratch_, options.strict, problem) && options.strict) {
      fail_at(problem.message, line, number, static_cast<std::size_t>(token.data() - line.data()) + problem.offset);
    }
    return Primitive{Primitive::Decoded, 0, 0.0, cell_scratch_};
  }
  if (token == "null") return Primitive{Primitive::Null, 0, 0.0, token};
  if (token == "true") return Primitive{Primitive::Bool, 1, 0.0, token};
  if (token == "false") return Primitive{Primitive::Bool, 0, 0.0, token};
  if (first == '-' || (first >= '0' && first <= '9')) {
    const NumberValue number_value = decode_number(token);
    switch (number_value.form) {
      case NumberForm::Int:
        return Primitive{Primitive::Integer, static_cast<std::int32_t>(number_value.int_value), 0.0, token};
      case NumberForm::Double:
        return Primitive{Primitive::Double, 0, number_value.double_value, token};
      case NumberForm::Overflow:
      case NumberForm::NotNumber:
        // A number past the range of a double keeps its digits as text.
        break;
    }
  }
  return Primitive{Primitive::Text, 0, 0.0, token};
}

void TabularParser::map_cells() {
  cell_columns_.assign(width_, kNoColumn);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::size_t cell = column_cells_[k];
    if (cell >= width_) continue;
    // A TOON 4.0 row stores a cell straight into its one column.
    if (cell_columns_[cell] != kNoColumn) throw std::logic_error("a table cell feeds two columns");
    cell_columns_[cell] = k;
  }
  staged_.resize(width_);
  pending_.reserve(width_);
  mapped_width_ = width_;
  mapped_columns_ = columns.size();
}

bool TabularParser::stage_standard_cells(std::string_view content) {
  if (width_ == 0) return false;
  if (mapped_width_ != width_ || mapped_columns_ != columns.size()) map_cells();
  const char* const data = content.data();
  const std::size_t n = content.size();
  const char delim = delimiter;
  // A row whose width proves wrong takes back the numbers it stored.
  auto drop_stored = [&](std::size_t cells) {
    for (std::size_t k = 0; k < cells; ++k) {
      if (staged_[k].kind == StagedCell::Stored) columns[cell_columns_[k]].drop_last_number();
    }
    return false;
  };
  pending_.clear();
  std::size_t i = 0;
  for (std::size_t j = 0; j < width_; ++j) {
    StagedCell& cell = staged_[j];
    const std::size_t column = cell_columns_[j];
    const ColType type = column == kNoColumn ? ColType::Unset : columns[column].col_type;
    // The index of the delimiter (or of the row's end) the cell ends at;
    // past n while the column's own reading has not taken it.
    std::size_t stop = n + 1;
    switch (type) {
      case ColType::Integer: {
        std::int32_t value = 0;
        const std::size_t end = int_cell(data, i, n, delim, value);
        if (end != 0) {
          columns[column].append_integer(value);
          cell.kind = StagedCell::Stored;
          stop = end;
        }
        break;
      }
      case ColType::Double: {
        Decimal number;
        const char* const end = scan_decimal(data + i, data + n, number);
        double value = 0.0;
        if (end != nullptr && (end == data + n || *end == delim) && !(number.zero_first && number.int_digits > 1) &&
            decimal_value(number, data + i, end, value)) {
          // -0 reads as 0.
          columns[column].append_double(value == 0.0 ? 0.0 : value);
          cell.kind = StagedCell::Stored;
          stop = static_cast<std::size_t>(end - data);
        }
        break;
      }
      case ColType::Logical: {
        bool value = false;
        const std::size_t end = boolean_cell(data, i, n, delim, value);
        if (end != 0) {
          columns[column].append_logical(value);
          cell.kind = StagedCell::Stored;
          stop = end;
        }
        break;
      }
      case ColType::Character:
        if (i < n && data[i] == '"') {
          // A quoted text with nothing to decode: its bytes are the text.
          const std::size_t end = plain_quoted_cell(data, i, n, delim, cell.text);
          if (end != 0) {
            cell.kind = StagedCell::Text;
            stop = end;
          }
        } else if (!columns[column].reads_na()) {
          const std::size_t end = unquoted_cell(data, i, n, delim, cell.text);
          if (end != 0) {
            cell.kind = cell.text == "null" ? StagedCell::Null : StagedCell::Text;
            stop = end;
          }
        }
        break;
      case ColType::Unset:
        break;
    }
    if (stop > n) {
      stop = cell_end(content, i, delim);
      cell.kind = StagedCell::Token;
      cell.text = trim_spaces(content.substr(i, stop - i));
    } else if (cell.kind == StagedCell::Text) {
      // The column's look-up of the text starts now and ends when the row
      // is stored, the other cells read in between.
      const StringValues& texts = columns[column].string_values;
      cell.hash = texts.looking_up() ? texts.hash_of(cell.text) : 0;
    }
    if (cell.kind != StagedCell::Stored && column != kNoColumn) pending_.push_back(j);
    // The row's width must be the table's (only the last cell ends the
    // row): the rows that are not go the general way, which knows what to
    // do with them.
    if (stop == n ? j + 1 != width_ : j + 1 == width_) return drop_stored(j + 1);
    i = stop + 1;
  }
  return true;
}

void TabularParser::store_pending(std::string_view line, std::uint64_t number) {
  for (const std::size_t j : pending_) {
    ColBuilder& column = columns[cell_columns_[j]];
    const StagedCell& cell = staged_[j];
    switch (cell.kind) {
      case StagedCell::Null: column.append_null(); break;
      case StagedCell::Text: column.append_text(cell.text, cell.hash); break;
      case StagedCell::Token:
        if (!store_standard_fast(column, cell.text)) column.set(batch_rows, standard_cell(cell.text, line, number));
        break;
      default: throw std::logic_error("a TOON 4.0 cell staged as a native one");
    }
  }
}

void TabularParser::store_standard_row(std::string_view content, std::string_view line, std::uint64_t number) {
  // No cell goes in past the rows a data frame can hold.
  if (!scope_.keyed && storing() && batch_rows < static_cast<std::uint64_t>(INT_MAX) &&
      stage_standard_cells(content)) {
    // A row of the table's width, every cell read already.
    min_fields = std::min<std::uint64_t>(min_fields, width_);
    max_fields = std::max<std::uint64_t>(max_fields, width_);
    ++row_count;
    store_pending(line, number);
    if (streaming_) {
      batch_text_.append(content.data(), content.size());
      batch_ends_.push_back(batch_text_.size());
    }
    ++batch_rows;
    ++stored_total_;
    return;
  }
  std::string_view key;
  split_standard(content, key);
  const std::size_t n = fields_.size();
  min_fields = std::min<std::uint64_t>(min_fields, n);
  max_fields = std::max<std::uint64_t>(max_fields, n);
  const bool stored = storing();
  if (n != width_) {
    if (options.strict) {
      std::size_t at = static_cast<std::size_t>(content.data() - line.data());
      if (scope_.keyed) {
        // At the cells, or just past the colon of a bare "key:".
        const std::string_view rest = content.substr(key.size() + 1);
        const std::string_view cells = trim_spaces(rest);
        at = static_cast<std::size_t>((cells.empty() ? rest : cells).data() - line.data());
      }
      fail_at("Expected " + std::to_string(width_) + " values but found " + std::to_string(n), line, number, at);
    }
    fit_row_width(n, line, number, stored);
  }
  if (scope_.keyed) {
    decode_entry_key(key, line, number, key_scratch_);
    // Entry keys are keys of one object: a repeat is an error under strict
    // reading (otherwise each row stays a row of the frame).
    if (options.strict && !entry_keys_.insert(key_scratch_).second) {
      fail_at("Duplicate key: " + key_scratch_, line, number, static_cast<std::size_t>(content.data() - line.data()));
    }
  }
  ++row_count;
  if (!stored) return;
  if (batch_rows >= static_cast<std::uint64_t>(INT_MAX)) too_many_rows();
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::size_t cell = column_cells_[k];
    if (cell == kEntryKey) {
      // An entry key is a key, never a missing value.
      columns[k].set(batch_rows, Primitive{Primitive::Decoded, 0, 0.0, key_scratch_});
    } else if (cell < n) {
      const std::string_view token = fields_[cell];
      if (!store_standard_fast(columns[k], token)) columns[k].set(batch_rows, standard_cell(token, line, number));
    } else {
      columns[k].set_null(batch_rows);
    }
  }
  if (streaming_) {
    batch_text_.append(content.data(), content.size());
    batch_ends_.push_back(batch_text_.size());
  }
  ++batch_rows;
  ++stored_total_;
}

}  // namespace wrenfold
