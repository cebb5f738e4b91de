#include "core/parse_error.h"

#include <utility>

namespace wrenfold {

ParseError::ParseError(const std::string& message, std::uint64_t line_, std::uint64_t column_,
                       std::string snippet_, std::string file_)
    : std::runtime_error(message),
      line(line_),
      column(column_),
      snippet(std::move(snippet_)),
      file(std::move(file_)) {}

std::string ParseError::formatted_message() const {
  std::string text = what();
  if (!file.empty()) {
    text += "\n  File: ";
    text += file;
  }
  if (line != 0) {
    text += "\n  Location: line ";
    text += std::to_string(line);
    if (column != 0) {
      text += ", column ";
      text += std::to_string(column);
    }
  }
  if (!snippet.empty()) {
    text += "\n  Snippet: ";
    text += snippet;
  }
  return text;
}

std::uint64_t column_of(std::string_view line, std::size_t offset) {
  if (offset > line.size()) offset = line.size();
  std::uint64_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

ParseError error_at(const std::string& message, std::string_view line, std::uint64_t number,
                    std::size_t offset, const std::string& file) {
  return ParseError(message, number, column_of(line, offset), std::string(line), file);
}

std::string count_mismatch_message(std::uint64_t declared, std::uint64_t observed,
                                   const char* what, bool warning) {
  std::string text = "Declared [" + std::to_string(declared) + "] but observed " +
                     std::to_string(observed) + " " + what;
  if (warning) text += "; using observed.";
  return text;
}

}  // namespace wrenfold
