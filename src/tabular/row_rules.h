#pragma once
// The line-level rules that the tabular reader and the row streamer share:
// white space, comment lines and trailing comments, splitting a row into
// fields, and reading an [N]{f1,f2} header. Everything works on views into
// the current line; the views handed back die with the line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/buffered_reader.h"
#include "core/text.h"

namespace wrenfold {

// A trimmed line that may hold a header: "[" first, "{" and "}" somewhere.
inline bool is_header_candidate(std::string_view text) {
  return !text.empty() && text[0] == '[' && text.find('{') != std::string_view::npos &&
         text.find('}') != std::string_view::npos;
}

// Reads lines up to the first whose text before its first ':', trimmed,
// equals `key` byte for byte (no unquoting, so a key holding ':' never
// matches). Blank lines, and comment lines when they are allowed, are passed
// over. False at the end of input; otherwise `rest` is the trimmed text after
// the colon (a view into the reader's line) and `number` its line number.
bool find_key_line(BufferedReader& reader, std::string_view key, bool allow_comments,
                   std::string_view& rest, std::uint64_t& number);

// Reads a header "[N]{f1,f2,...}" (the count may be absent). On success sets
// `declared_count` (left alone when the brackets hold no digits or a number
// too large for 64 bits) and appends the field names, trimmed, empty ones
// dropped; returns false, changing nothing, when the text is not a header
// with at least one field.
bool parse_header_text(std::string_view text, std::uint64_t& declared_count,
                       std::vector<std::string>& field_names);

// Texts of the findings shared by the reader and the streamer.
std::string row_width_message(std::size_t fields, std::size_t columns);
std::string ragged_rows_message(std::uint64_t min_fields, std::uint64_t max_fields,
                                std::uint64_t extra_cols_added, std::size_t columns);

}  // namespace wrenfold
