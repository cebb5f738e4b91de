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

namespace wrenfold {

// White space is exactly the six ASCII bytes, whatever the C locale thinks.
inline bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white(text[begin])) ++begin;
  while (end > begin && is_white(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A trimmed line that is a comment as a whole.
inline bool is_comment_text(std::string_view text) {
  return !text.empty() && (text[0] == '#' || (text.size() >= 2 && text[0] == '/' && text[1] == '/'));
}

// Splits a row at every `delimiter` outside double quotes. A quote toggles
// the in-quotes state wherever it stands; inside quotes a backslash hides the
// next byte. Fields are trimmed, quotes and backslashes left in place; n
// delimiters always give n + 1 fields. With `cut_comment`, the first '#'
// outside quotes ends the row: the rest is a trailing comment. The same
// quote rule decides both, so the '#' in a cell the writer spelled "5\" #2"
// stays in the cell. `fields` is cleared first and keeps its capacity, so a
// reused vector costs no allocation per row.
void split_row(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
               bool cut_comment = false);

// Reads a header "[N]{f1,f2,...}" (the count may be absent). On success sets
// `declared_count` (left alone when the brackets hold no digits or a number
// too large for 64 bits) and appends the field names, trimmed, empty ones
// dropped; returns false, changing nothing, when the text is not a header
// with at least one field.
bool parse_header_text(std::string_view text, std::uint64_t& declared_count,
                       std::vector<std::string>& field_names);

// Texts of the findings shared by the reader and the streamer.
std::string row_width_message(std::size_t fields, std::size_t columns);
std::string count_mismatch_message(std::uint64_t declared, std::uint64_t observed, bool warning);
std::string ragged_rows_message(std::uint64_t min_fields, std::uint64_t max_fields,
                                std::uint64_t extra_cols_added, std::size_t columns);

}  // namespace wrenfold
