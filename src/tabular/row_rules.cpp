/*
 * Builds the wording of row-width findings purely from counts the caller passes in; nothing is
 * counted or checked here.
 */
#include "tabular/row_rules.h"

namespace wrenfold {

std::string row_width_message(std::size_t fields, std::size_t columns) {
  return "Row has " + std::to_string(fields) + " fields but expected " + std::to_string(columns);
}

std::string ragged_rows_message(std::uint64_t min_fields, std::uint64_t max_fields,
                                std::uint64_t extra_cols_added, std::size_t columns) {
  std::string text = "Tabular rows had inconsistent field counts (min=" + std::to_string(min_fields) +
                     ", max=" + std::to_string(max_fields) + ").";
  // `columns` is the total after expansion, not the number added; with none added it goes unused.
  if (extra_cols_added > 0) text += " Schema expanded to " + std::to_string(columns) + " columns;";
  text += " missing values filled with NA.";
  return text;
}

}  // namespace wrenfold
