// Arrays below a bracketed header: tabular rows or "- " items. The count in
// the header is only a declaration; the array holds what was found, and a
// difference is a warning.

#include <algorithm>
#include <string>

#include "core/text.h"
#include "parser/array_header.h"
#include "parser/parser.h"
#include "parser/parser_levels.h"

namespace wrenfold {

namespace {

inline bool is_skipped(LineKind kind) {
  return kind == LineKind::Blank || kind == LineKind::Comment;
}

}  // namespace

std::vector<std::string_view> Parser::parse_tabular_row(std::string_view text, char delimiter) {
  std::vector<std::string_view> values;
  split_row(text, delimiter, values);
  return values;
}

std::shared_ptr<Node> Parser::parse_array(BufferedReader& reader, std::int32_t parent_indent,
                                          const LineInfo& at, const TabularHeader& header) {
  // A zero count is a count like any other, but not with rows under it:
  // the stream writer's padded count, never filled in.
  if (header.unfinished && header.is_tabular) {
    // Looking below reads on, and the line read may take the memory that
    // holds the header's line: the message's line is a copy made first.
    const std::string text(at.line);
    LineInfo held;
    held.line = text;
    held.line_number = at.line_number;
    if (has_row_below(reader, parent_indent)) {
      const std::size_t bracket = text.find('[');
      if (options_.strict) {
        error(unfinished_count_message(false), held,
              held.line.substr(bracket == std::string_view::npos ? 0 : bracket + 1));
      }
      if (options_.collect_warnings) warnings.push_back(Warning{"unfinished", unfinished_count_message(true)});
    }
  }
  return header.is_tabular ? parse_table(reader, parent_indent, header)
                           : parse_list_array(reader, parent_indent, header);
}

bool Parser::has_row_below(BufferedReader& reader, std::int32_t parent_indent) {
  LineInfo line;
  while (next(reader, line)) {
    if (is_skipped(line.kind)) continue;
    const bool row = as_indent(line.indent) > parent_indent;
    push_back(std::move(line));
    return row;
  }
  return false;
}

std::shared_ptr<Node> Parser::parse_table(BufferedReader& reader, std::int32_t parent_indent,
                                          const TabularHeader& header) {
  std::shared_ptr<Node> array = Node::make_array();
  ArrayItems items(*this, array);
  bool have_indent = false;
  std::uint64_t row_indent = 0;
  LineInfo line;
  while (next(reader, line)) {
    if (is_skipped(line.kind)) continue;
    if (as_indent(line.indent) <= parent_indent) {
      push_back(std::move(line));
      break;
    }
    // A key line at or left of the header belongs to the enclosing object.
    if (line.indent <= header.line_indent && is_key_like(trim(line.content), header.delimiter)) {
      push_back(std::move(line));
      break;
    }
    if (!have_indent) {
      row_indent = line.indent;
      have_indent = true;
    } else if (line.indent < row_indent) {
      // Deeper rows are accepted; shallower ones end the table.
      push_back(std::move(line));
      break;
    }
    // A row cannot fail: a cell that is no primitive is text. So a sink
    // that only counts rows gets them unbuilt.
    if (items.rows_unbuilt()) {
      items.add_unbuilt_row();
      continue;
    }
    // Any kind of line is a row here, and its trailing comment (if any) is
    // part of its last value: rows are split from the uncut content.
    split_row(line.content, header.delimiter, cells_);
    if (items.rows_as_cells()) {
      const std::size_t width = std::min(header.fields.size(), cells_.size());
      if (cell_texts_.size() < width) cell_texts_.resize(width);
      row_cells_.resize(width);
      for (std::size_t i = 0; i < width; ++i) row_cells_[i] = row_cell(cells_[i], cell_texts_[i], line);
      items.add_cells(header.fields, row_cells_);
      continue;
    }
    std::shared_ptr<Node> row = Node::make_object();
    std::size_t n = std::min(header.fields.size(), cells_.size());
    row->object_entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::shared_ptr<Node> value = parse_primitive(cells_[i], line);
      if (!value) value = Node::make_string(cells_[i]);
      row->object_entries.emplace_back(header.fields[i], std::move(value));
    }
    items.add(std::move(row));
  }
  items.finish();
  const std::uint64_t rows = items.count();
  if (options_.collect_warnings && header.declared_count != 0 && header.declared_count != rows) {
    warnings.push_back(
        Warning{"n_mismatch", count_mismatch_message(header.declared_count, rows, "rows", true)});
  }
  return array;
}

std::shared_ptr<Node> Parser::parse_list_array(BufferedReader& reader,
                                               std::int32_t parent_indent,
                                               const TabularHeader& header) {
  std::shared_ptr<Node> array = Node::make_array();
  ArrayItems items(*this, array);
  bool have_indent = false;
  std::uint64_t item_indent = 0;
  // The writer indents the items of a plain vector by one step whatever
  // the depth, so under a deeper key or dash they stand at or left of their
  // owner: those are taken by the declared count, which the writer always
  // gets right, and by nothing else.
  bool counted = false;
  LineInfo line;
  while (next(reader, line)) {
    if (is_skipped(line.kind)) continue;
    bool fits = line.kind == LineKind::ListItem && (!have_indent || line.indent == item_indent);
    if (fits && !have_indent && as_indent(line.indent) <= parent_indent) counted = true;
    if (fits && !counted) fits = as_indent(line.indent) > parent_indent;
    if (fits && counted) fits = items.count() < header.declared_count;
    if (!fits) {
      push_back(std::move(line));
      break;
    }
    if (!have_indent) {
      item_indent = line.indent;
      have_indent = true;
    }
    items.add(parse_item(reader, line));
  }
  items.finish();
  const std::uint64_t found = items.count();
  if (options_.collect_warnings && header.declared_count != 0 && header.declared_count != found) {
    warnings.push_back(
        Warning{"n_mismatch", count_mismatch_message(header.declared_count, found, "items", true)});
  }
  return array;
}

}  // namespace wrenfold
