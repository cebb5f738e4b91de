#include "tabular/row_rules.h"

namespace wrenfold {

bool find_key_line(BufferedReader& reader, std::string_view key, bool allow_comments,
                   std::string_view& rest, std::uint64_t& number) {
  std::string_view line;
  while (reader.next_line(line, number)) {
    std::string_view text = trim(line);
    if (text.empty()) continue;
    if (allow_comments && is_comment_text(text)) continue;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    if (trim(text.substr(0, colon)) != key) continue;
    rest = trim(text.substr(colon + 1));
    return true;
  }
  return false;
}

bool parse_header_text(std::string_view text, std::uint64_t& declared_count,
                       std::vector<std::string>& field_names) {
  text = trim(text);
  if (text.size() < 2 || text[0] != '[') return false;
  std::size_t i = 1;
  std::uint64_t count = 0;
  bool digits = false;
  bool overflow = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    std::uint64_t d = static_cast<std::uint64_t>(text[i] - '0');
    if (count > (UINT64_MAX - d) / 10) overflow = true;
    if (!overflow) count = count * 10 + d;
    digits = true;
    ++i;
  }
  // "]{" and at least one byte after the brace.
  if (i + 2 >= text.size() || text[i] != ']' || text[i + 1] != '{') return false;
  std::size_t open = i + 1;
  std::size_t close = text.find('}', open + 1);
  if (close == std::string_view::npos) return false;
  std::string_view list = text.substr(open + 1, close - open - 1);

  std::size_t first_new = field_names.size();
  std::size_t from = 0;
  for (;;) {
    std::size_t comma = list.find(',', from);
    std::string_view piece = trim(list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (!piece.empty()) field_names.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  if (field_names.size() == first_new) return false;
  if (digits && !overflow) declared_count = count;
  return true;
}

std::string row_width_message(std::size_t fields, std::size_t columns) {
  return "Row has " + std::to_string(fields) + " fields but expected " + std::to_string(columns);
}

std::string ragged_rows_message(std::uint64_t min_fields, std::uint64_t max_fields,
                                std::uint64_t extra_cols_added, std::size_t columns) {
  std::string text = "Tabular rows had inconsistent field counts (min=" + std::to_string(min_fields) +
                     ", max=" + std::to_string(max_fields) + ").";
  if (extra_cols_added > 0) text += " Schema expanded to " + std::to_string(columns) + " columns;";
  text += " missing values filled with NA.";
  return text;
}

}  // namespace wrenfold
