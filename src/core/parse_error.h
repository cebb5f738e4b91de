#pragma once
// ParseError is the one exception type of every reader and writer of the
// module; Warning is a non-fatal finding that workers collect instead of
// raising. Neither knows anything about R.

#include <cstdint>
#include <stdexcept>
#include <string>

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

struct Warning {
  std::string code;
  std::string message;
};

// "Declared [D] but observed N <what>", and as a warning "; using observed."
// after it: the count-mismatch text of every reader.
std::string count_mismatch_message(std::uint64_t declared, std::uint64_t observed,
                                   const char* what, bool warning);

}  // namespace wrenfold
