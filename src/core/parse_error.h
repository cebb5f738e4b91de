#pragma once
// ParseError is the one exception type of every reader and writer of the
// module; Warning is a non-fatal finding that workers collect instead of
// raising. Neither knows anything about R.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wrenfold {

class ParseError : public std::runtime_error {
 public:
  ParseError(const std::string& message, std::uint64_t line, std::uint64_t column,
             std::string snippet, std::string file);

  // The text R shows: the message, then the file, location and snippet lines
  // that apply. Line 0 means "no line"; the column is shown only with a line.
  std::string formatted_message() const;

  std::uint64_t line;
  std::uint64_t column;
  std::string snippet;
  std::string file;
};

// The 1-based column of byte `offset` of `line`, counting UTF-8 characters
// (a continuation byte does not start a column).
std::uint64_t column_of(std::string_view line, std::size_t offset);

// An error at byte `offset` of `line`, the line numbered `number` in `file`
// (empty for text held in memory): the position and a snippet of the line
// are filled in here, so that no throw site computes them itself.
ParseError error_at(const std::string& message, std::string_view line, std::uint64_t number,
                    std::size_t offset, const std::string& file);

struct Warning {
  std::string code;
  std::string message;
};

// "Declared [D] but observed N <what>", and as a warning "; using observed."
// after it: the count-mismatch text of every reader.
std::string count_mismatch_message(std::uint64_t declared, std::uint64_t observed,
                                   const char* what, bool warning);

}  // namespace wrenfold
