#include "tabular/row_rules.h"

namespace wrenfold {

bool key_of_line(std::string_view text, std::string& key, std::string_view& rest) {
  const std::size_t colon = find_unquoted(text, [&](std::size_t i) { return text[i] == ':'; });
  if (colon == std::string_view::npos) return false;
  std::string_view raw = trim(text.substr(0, colon));
  key.clear();
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    decode_escapes(raw.substr(1, raw.size() - 2), key, false);
  } else {
    key.assign(raw.data(), raw.size());
  }
  rest = trim(text.substr(colon + 1));
  return true;
}

bool is_key_like(std::string_view text, char delimiter) {
  bool colon = false;
  find_unquoted(text, [&](std::size_t i) {
    if (text[i] == ':') colon = true;
    return colon || text[i] == delimiter;
  });
  return colon;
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
