#include "tabular/row_forms.h"

#include <charconv>
#include <cstring>

#include "parser/standard_token.h"

namespace wrenfold {

namespace {

// Digits after an optional '-': "0" alone or no leading zero.
bool canonical_whole(std::string_view token) {
  std::size_t i = token[0] == '-' ? 1 : 0;
  return token.size() - i == 1 || token[i] != '0';
}

}  // namespace

bool is_native_cell(std::string_view token, const Primitive& cell) {
  switch (cell.kind) {
    case Primitive::Null:
    case Primitive::Bool:
      return true;
    case Primitive::Quoted:
      // A quote inside the cell would have been escaped by the writer.
      return quoted_end(token) == token.size();
    case Primitive::Integer:
      return canonical_whole(token);
    case Primitive::Double: {
      if (token == "inf" || token == "-inf") return true;
      // NaN is written as null, never as a word.
      if (cell.double_value != cell.double_value) return false;
      // The writer's "%.17g": 17 significant digits, trailing zeros dropped.
      char text[40];
      auto result = std::to_chars(text, text + sizeof text, cell.double_value,
                                  std::chars_format::general, 17);
      const std::size_t n = static_cast<std::size_t>(result.ptr - text);
      return result.ec == std::errc() && n == token.size() && std::memcmp(text, token.data(), n) == 0;
    }
    case Primitive::Empty:
    case Primitive::Text:
      return false;
  }
  return false;
}

bool is_native_row(std::string_view text, const std::vector<std::string_view>& fields,
                   const std::vector<Primitive>& cells) {
  const std::size_t n = fields.size();
  for (std::size_t j = 0; j < n; ++j) {
    const std::string_view field = fields[j];
    if (field.empty() || !is_native_cell(field, cells[j])) return false;
    const std::size_t end = static_cast<std::size_t>(field.data() - text.data()) + field.size();
    if (j + 1 == n) return end == text.size();
    // The next field starts right after ", ".
    const std::size_t next = static_cast<std::size_t>(fields[j + 1].data() - text.data());
    if (next != end + 2 || text[end] != ',' || text[end + 1] != ' ') return false;
  }
  return true;
}

bool is_clean_standard_row(std::string_view text, std::size_t width, std::vector<std::string_view>& cells,
                           std::string& scratch) {
  const std::size_t hit = find_unquoted(text, ':', ',');
  if (hit != std::string_view::npos && text[hit] == ':') return false;
  split_cells(text, ',', cells);
  if (cells.size() != width) return false;
  for (std::string_view cell : cells) {
    if (cell.empty() || cell[0] != '"') continue;
    scratch.clear();
    QuoteProblem problem;
    if (!decode_quoted(cell, scratch, true, problem)) return false;
  }
  return true;
}

}  // namespace wrenfold
