#pragma once
// The line-level rules of a native tabular read: finding a key line and a
// header candidate, telling a row from a key line, and the texts of the
// reader's findings. Everything works on views into the current line; the
// views handed back die with the line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"

namespace wrenfold {

// A trimmed line that may hold a header: "[" first, "{" and "}" somewhere.
inline bool is_header_candidate(std::string_view text) {
  return !text.empty() && text[0] == '[' && text.find('{') != std::string_view::npos &&
         text.find('}') != std::string_view::npos;
}

// Texts of the findings shared by the reader and the streamer.
std::string row_width_message(std::size_t fields, std::size_t columns);
std::string ragged_rows_message(std::uint64_t min_fields, std::uint64_t max_fields,
                                std::uint64_t extra_cols_added, std::size_t columns);

}  // namespace wrenfold
