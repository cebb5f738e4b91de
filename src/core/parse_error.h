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
  // that apply. Line 0 means "no line"; the column is shown only with a line,
  // and a caret under the snippet only when `caret` says where.
  virtual std::string formatted_message() const;

  std::uint64_t line;
  std::uint64_t column;
  // A printable excerpt of the line: control and invalid bytes escaped, long
  // lines cut to a window around the column.
  std::string snippet;
  std::string file;
  // The 1-based character position of the column within the snippet; 0 for
  // no caret.
  std::uint64_t caret = 0;
};

// An error found while writing a value: `where` says which one ("$a$b[2]",
// "column \"x\", row 3"). Its formatted message adds a location line.
// A file or connection that could not be opened, written or put in place:
// an input/output failure, not a fault of the text.
class IoError : public ParseError {
 public:
  IoError(const std::string& message, const std::string& file) : ParseError(message, 0, 0, "", file) {}
};

class EncodeError : public ParseError {
 public:
  EncodeError(const std::string& message, std::string where);
  const std::string& where() const { return where_; }
  std::string formatted_message() const override;

 private:
  std::string where_;
};

// The 1-based column of byte `offset` of `line`, counting UTF-8 characters
// (a continuation byte does not start a column).
std::uint64_t column_of(std::string_view line, std::size_t offset);

// An error at byte `offset` of `line`, the line numbered `number` in `file`
// (empty for text held in memory): the position, the snippet and its caret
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
