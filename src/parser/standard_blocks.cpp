// The TOON 4.0 decoder's scopes: object fields, headers and the arrays they
// open (inline, list, tabular), keyed tables and list items. Each routine
// gets its opening line already consumed; the line's views stay valid until
// the routine's first peek(), so whatever outlives that is copied first.

#include <algorithm>
#include <string>

#include "parser/standard_decoder.h"
#include "parser/standard_token.h"

namespace wrenfold {

namespace {

inline bool is_list_item(std::string_view content) {
  return content == "-" || (content.size() >= 2 && content[0] == '-' && content[1] == ' ');
}

const char* const kKeylessArray =
    "Array header without a key is only valid at the root or as a list item";
const char* const kKeylessTable = "Tabular header without a key is only valid at the root";

// The nested field groups of a header, each an object in every row.
std::uint64_t group_count(const std::vector<HeaderField>& group) {
  std::uint64_t n = 0;
  for (const HeaderField& field : group) {
    if (!field.children.empty()) n += 1 + group_count(field.children);
  }
  return n;
}

}  // namespace

void StandardDecoder::classify(const StandardLine& line, std::string_view text, Classified& out,
                               int enclosing) {
  out.scan = scan_header(text, strict_, levels_left(enclosing), out.header, out.problem);
  if (out.scan == HeaderScan::TooDeep) {
    fail("Maximum nesting depth exceeded", line, offset_in(line, text));
  }
  if (out.scan == HeaderScan::Malformed && strict_) {
    fail(out.problem.message, line, offset_in(line, text) + out.problem.offset);
  }
}

void StandardDecoder::fields(Node& object, KeyIndex& keys, std::size_t depth) {
  Classified cls;
  for (;;) {
    const StandardLine* next = peek();
    if (next == nullptr || next->depth < depth) return;
    StandardLine line = *next;
    if (line.depth > depth) {
      over_indented(line);
      continue;
    }
    consume();
    classify(line, line.content, cls);
    field(object, keys, line, line.content, depth, cls);
  }
}

void StandardDecoder::field(Node& object, KeyIndex& keys, const StandardLine& line,
                            std::string_view text, std::size_t depth, Classified& cls) {
  const std::size_t base = offset_in(line, text);
  if (cls.scan == HeaderScan::Header) {
    StandardHeader& header = cls.header;
    if (header.has_key) {
      std::string key = std::move(header.key);
      std::size_t at = find_key(keys, key, line, base);
      std::shared_ptr<Node> value = header_value(header, line, text, depth + 1);
      store(object, keys, at, std::move(key), std::move(value));
      return;
    }
    const char* message = header.keyed || header.has_fields ? kKeylessTable : kKeylessArray;
    if (strict_) fail(message, line, base + header.bracket_offset);
    warn("malformed_header",
         "Line " + std::to_string(line.number) + ": " + message + "; read as a key-value line");
  } else if (cls.scan == HeaderScan::Malformed) {
    warn("malformed_header", "Line " + std::to_string(line.number) + ": " + cls.problem.message +
                                 "; read as a key-value line");
  }

  std::size_t colon = find_unquoted(text, ':');
  if (colon == std::string_view::npos) {
    // A line of one token where a field belongs. A broken quoted token says
    // what is wrong with it first.
    if (strict_) {
      if (!text.empty() && text[0] == '"') token_value(text, line);
      fail("Missing colon after key", line, base);
    }
    warn("skipped_line", "Line " + std::to_string(line.number) + " skipped: no colon after a key");
    return;
  }
  std::string key;
  decode_key(text.substr(0, colon), line, key);
  std::size_t at = find_key(keys, key, line, base);
  std::string_view rest = trim_spaces(text.substr(colon + 1));
  std::shared_ptr<Node> value;
  if (rest.empty()) {
    // A bare "key:" opens an object, empty unless deeper lines follow.
    Nesting nesting(*this, line, base);
    value = Node::make_object();
    KeyIndex inner(value->object_entries);
    fields(*value, inner, settle(depth + 1));
  } else if (rest == "[]") {
    mark(StandardFeatures::EmptyArrayToken);
    value = Node::make_array();
  } else {
    value = token_value(rest, line);
  }
  store(object, keys, at, std::move(key), std::move(value));
}

std::shared_ptr<Node> StandardDecoder::header_value(StandardHeader& header,
                                                    const StandardLine& line, std::string_view text,
                                                    std::size_t depth) {
  const std::size_t base = offset_in(line, text);
  // `key[1]: v` with one value is also how the native writer writes a key
  // that holds brackets: only its value can tell the two apart.
  const bool one_inline = header.has_key && !header.keyed && !header.has_fields && header.length == 1 &&
                          !header.inline_values.empty() &&
                          header.inline_values.find(header.delimiter) == std::string_view::npos;
  if (header.has_key && !one_inline) mark(StandardFeatures::KeyedHeader);
  if (header.delimiter != ',' && !one_inline) mark(StandardFeatures::DelimiterMarker);
  if (header.nested) mark(StandardFeatures::NestedFields);
  if (!header.quote_problem.message.empty()) string_problem(header.quote_problem, line, base);
  if (header.field_repeated && strict_) {
    fail("Duplicate field: " + header.repeated_field, line, base + header.repeated_offset);
  }
  if (header.keyed) return keyed_table(header, line, base, depth);
  if (header.has_fields) return table(header, line, base, depth);
  if (!header.inline_values.empty()) return inline_array(header, line, base, one_inline);
  return list_array(header, line, base, depth);
}

StandardDecoder::CountSite StandardDecoder::count_site(const StandardLine& line,
                                                       std::size_t offset) const {
  // Only a strict parse reports a count at a place; the copy is not needed
  // otherwise.
  CountSite site;
  if (strict_) {
    site.text.assign(line.text.data(), line.text.size());
    site.number = line.number;
    site.offset = offset;
  }
  return site;
}

void StandardDecoder::check_count(std::uint64_t declared, std::uint64_t observed, const char* what,
                                  const CountSite& site) {
  if (declared == observed) return;
  if (strict_) {
    throw error_at(count_mismatch_message(declared, observed, what, false), site.text, site.number,
                   site.offset, file_);
  }
  warn("n_mismatch", count_mismatch_message(declared, observed, what, true));
}

std::uint64_t StandardDecoder::reserve_hint(std::uint64_t declared) const {
  // A declared count is a claim, not a promise: every item takes at least two
  // bytes (a character and a line feed), so no more can be left to read.
  return std::min<std::uint64_t>(declared, reader_.remaining_bytes() / 2);
}

std::shared_ptr<Node> StandardDecoder::inline_array(const StandardHeader& header,
                                                    const StandardLine& line, std::size_t base,
                                                    bool quietly) {
  Nesting nesting(*this, line, base);
  if (!quietly) mark(StandardFeatures::InlineArray);
  split_cells(header.inline_values, header.delimiter, cells_);
  std::shared_ptr<Node> array = Node::make_array();
  array->array_items.reserve(cells_.size());
  for (std::string_view cell : cells_) array->array_items.push_back(token_value(cell, line));
  if (header.length != cells_.size()) {
    if (strict_) {
      fail(count_mismatch_message(header.length, cells_.size(), "values", false), line,
           base + header.length_offset);
    }
    warn("n_mismatch", count_mismatch_message(header.length, cells_.size(), "values", true));
  }
  return array;
}

std::shared_ptr<Node> StandardDecoder::list_array(const StandardHeader& header,
                                                  const StandardLine& line, std::size_t base,
                                                  std::size_t depth) {
  Nesting nesting(*this, line, base);
  CountSite site = count_site(line, base + header.length_offset);
  std::shared_ptr<Node> array = Node::make_array();
  ArrayScope scope(*this, array);
  if (!scope.streams()) array->array_items.reserve(static_cast<std::size_t>(reserve_hint(header.length)));
  depth = settle(depth);
  Span span(*this);
  std::uint64_t count = 0;
  for (;;) {
    const StandardLine* next = peek();
    if (next == nullptr || next->depth < depth) break;
    StandardLine item = *next;
    if (item.depth > depth) {
      over_indented(item);
      continue;
    }
    if (!is_list_item(item.content)) {
      if (strict_) fail("Expected a list item", item, content_offset(item));
      warn("skipped_line", "Line " + std::to_string(item.number) + " skipped: not a list item");
      consume();
      continue;
    }
    consume();
    span.start();
    scope.add(*array, list_item(item, depth));
    ++count;
  }
  check_count(header.length, count, "items", site);
  scope.finish(0);
  return array;
}

std::shared_ptr<Node> StandardDecoder::list_item(const StandardLine& item, std::size_t depth) {
  std::string_view content = item.content;
  std::string_view rest = content.size() == 1 ? content.substr(1) : trim_spaces(content.substr(2));
  const std::size_t base = offset_in(item, rest);
  if (rest.empty()) {
    // A bare hyphen is an object: empty, or with its fields one level down.
    mark(StandardFeatures::ListItemObject);
    Nesting nesting(*this, item, content_offset(item));
    std::shared_ptr<Node> object = Node::make_object();
    KeyIndex keys(object->object_entries);
    fields(*object, keys, settle(depth + 1));
    return object;
  }
  if (rest == "[]") {
    mark(StandardFeatures::EmptyArrayToken);
    return Node::make_array();
  }
  Classified cls;
  classify(item, rest, cls, 1);
  if (cls.scan == HeaderScan::Header && !cls.header.has_key) {
    if (!cls.header.keyed && !cls.header.has_fields) {
      // The item is itself an array; its own items are one level down.
      return header_value(cls.header, item, rest, depth + 1);
    }
    if (strict_) fail(kKeylessTable, item, base + cls.header.bracket_offset);
  }
  if (cls.scan == HeaderScan::Header || find_unquoted(rest, ':') != std::string_view::npos) {
    // An object whose first field sits on the hyphen line: that field stands
    // one level below the hyphen, so what it opens is two levels below, and
    // the object's other fields follow one level below.
    mark(StandardFeatures::ListItemObject);
    Nesting nesting(*this, item, base);
    std::shared_ptr<Node> object = Node::make_object();
    // Items of a list are mostly records of one shape: room for as many
    // fields as the last item at this depth had, instead of growing from
    // one. By depth, so that a record's small nested items and the records
    // themselves do not size each other.
    if (item_fields_.size() <= depth) item_fields_.resize(depth + 1, 0);
    object->object_entries.reserve(item_fields_[depth]);
    KeyIndex keys(object->object_entries);
    field(*object, keys, item, rest, depth + 1, cls);
    fields(*object, keys, depth + 1);
    item_fields_[depth] = object->object_entries.size();
    return object;
  }
  return token_value(rest, item);
}

void StandardDecoder::check_width(std::size_t expected, const StandardLine& row,
                                  std::size_t offset) {
  if (cells_.size() == expected) return;
  std::string message =
      "Expected " + std::to_string(expected) + " values but found " + std::to_string(cells_.size());
  if (strict_) fail(message, row, offset);
  warn("row_width",
       message + " on line " + std::to_string(row.number) +
           (cells_.size() < expected ? "; missing values read as null" : "; extra values dropped"));
}

std::shared_ptr<Node> StandardDecoder::row_object(const std::vector<HeaderField>& group,
                                                  bool repeat, const StandardLine& row,
                                                  std::size_t& cell) {
  std::shared_ptr<Node> object = Node::make_object();
  auto& entries = object->object_entries;
  entries.reserve(group.size());
  KeyIndex keys(entries);
  for (const HeaderField& field : group) {
    std::shared_ptr<Node> value;
    if (!field.children.empty()) {
      value = row_object(field.children, field.children_repeat, row, cell);
    } else if (cell < cells_.size()) {
      value = token_value(cells_[cell++], row);
    } else {
      value = Node::make_null();
    }
    if (repeat) {
      store(*object, keys, keys.find(field.name), field.name, std::move(value));
    } else {
      entries.emplace_back(field.name, std::move(value));
    }
  }
  return object;
}

void StandardDecoder::check_row(const std::vector<HeaderField>& group, const StandardLine& row,
                                std::size_t& cell) {
  for (const HeaderField& field : group) {
    if (!field.children.empty()) {
      check_row(field.children, row, cell);
    } else if (cell < cells_.size()) {
      token_value(cells_[cell++], row, false);
    }
  }
}

void StandardDecoder::row_cells(const StandardLine& row, std::size_t width) {
  // Decoded texts are at most as long as the row: no reallocation moves
  // them while the cells view them.
  row_text_.clear();
  row_text_.reserve(row.content.size() + 1);
  row_cells_.resize(width);
  const std::size_t have = std::min(width, cells_.size());
  for (std::size_t k = 0; k < have; ++k) cell_value(cells_[k], row, row_cells_[k]);
  for (std::size_t k = have; k < width; ++k) row_cells_[k] = RowCell();
}

void StandardDecoder::note_tight_row(char delimiter) {
  for (std::size_t k = 1; k < cells_.size(); ++k) {
    const std::string_view cell = cells_[k];
    if (!cell.empty() && cell.data()[-1] == delimiter) {
      mark(StandardFeatures::TightRow);
      return;
    }
  }
}

std::shared_ptr<Node> StandardDecoder::table(const StandardHeader& header, const StandardLine& line,
                                             std::size_t base, std::size_t depth) {
  Nesting nesting(*this, line, base);
  CountSite site = count_site(line, base + header.length_offset);
  std::shared_ptr<Node> array = Node::make_array();
  // A sink may take an outermost table's rows as their cells (without a
  // node per value) when each row is a flat object: no nested field groups,
  // no repeated names. The names outlive the array's close(). A parse that
  // looks for constructs reads every token the long way.
  std::vector<std::string> names;
  ArrayScope scope(*this, array);
  const bool as_cells = scope.streams() && sink_->wants_rows() && sink_->wants_cells() && !header.nested &&
                        !header.field_repeated && stop_at_ == StandardFeatures::None;
  if (as_cells) {
    names.reserve(header.fields.size());
    for (const HeaderField& field : header.fields) names.push_back(field.name);
    sink_->rows_hint(reserve_hint(header.length));
  }
  if (!scope.streams()) array->array_items.reserve(static_cast<std::size_t>(reserve_hint(header.length)));
  const char delimiter = header.delimiter;
  depth = settle(depth);
  Span span(*this);
  std::uint64_t count = 0;
  for (;;) {
    const StandardLine* next = peek();
    if (next == nullptr || next->depth < depth) break;
    StandardLine row = *next;
    if (row.depth > depth) {
      over_indented(row);
      continue;
    }
    // A colon before any delimiter makes a key-value line, which ends the
    // rows; a delimiter first (or no colon) makes a row.
    std::size_t hit = find_unquoted(row.content, ':', delimiter);
    if (hit != std::string_view::npos && row.content[hit] == ':') break;
    consume();
    span.start();
    if (as_cells && has_feature(features_, StandardFeatures::TightRow)) {
      // Cells cut and read in one pass, by what their columns have held.
      const NodeType* types = sink_->cell_types();
      if (types != nullptr && typed_row_cells(row, names.size(), delimiter, types)) {
        sink_->row(names, row_cells_);
        ++count;
        continue;
      }
    }
    split_cells(row.content, delimiter, cells_);
    if (!has_feature(features_, StandardFeatures::TightRow)) note_tight_row(delimiter);
    check_width(header.leaf_count, row, content_offset(row));
    std::size_t cell = 0;
    if (scope.rows_unbuilt()) {
      check_row(header.fields, row, cell);
      scope.add_unbuilt_row();
    } else if (as_cells) {
      row_cells(row, names.size());
      sink_->row(names, row_cells_);
    } else {
      scope.add(*array, row_object(header.fields, header.fields_repeat, row, cell));
    }
    ++count;
  }
  check_count(header.length, count, "rows", site);
  scope.finish(1 + group_count(header.fields));
  return array;
}

std::shared_ptr<Node> StandardDecoder::keyed_table(const StandardHeader& header,
                                                   const StandardLine& line, std::size_t base,
                                                   std::size_t depth) {
  Nesting nesting(*this, line, base);
  mark(StandardFeatures::KeyedTable);
  CountSite site = count_site(line, base + header.length_offset);
  std::shared_ptr<Node> object = Node::make_object();
  object->object_entries.reserve(static_cast<std::size_t>(reserve_hint(header.length)));
  KeyIndex keys(object->object_entries);
  depth = settle(depth);
  Span span(*this);
  std::uint64_t count = 0;
  for (;;) {
    const StandardLine* next = peek();
    if (next == nullptr || next->depth < depth) break;
    StandardLine row = *next;
    if (row.depth > depth) {
      over_indented(row);
      continue;
    }
    // Every line here with a colon is an entry row, whatever follows it.
    std::size_t colon = find_unquoted(row.content, ':');
    if (colon == std::string_view::npos) {
      if (strict_) fail("Missing colon after entry key", row, content_offset(row));
      warn("skipped_line",
           "Line " + std::to_string(row.number) + " skipped: no colon after an entry key");
      consume();
      continue;
    }
    consume();
    span.start();
    std::string key;
    decode_key(row.content.substr(0, colon), row, key);
    std::size_t at = find_key(keys, key, row, content_offset(row));
    std::string_view cells = row.content.substr(colon + 1);
    std::string_view trimmed = trim_spaces(cells);
    // A bare "key:" has no cells at all, not one empty cell.
    if (trimmed.empty()) {
      cells_.clear();
    } else {
      split_cells(cells, header.delimiter, cells_);
    }
    check_width(header.leaf_count, row,
                trimmed.empty() ? offset_in(row, cells) : offset_in(row, trimmed));
    std::size_t cell = 0;
    std::shared_ptr<Node> value = row_object(header.fields, header.fields_repeat, row, cell);
    store(*object, keys, at, std::move(key), std::move(value));
    ++count;
  }
  check_count(header.length, count, "entries", site);
  return object;
}

}  // namespace wrenfold
