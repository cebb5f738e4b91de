#include "core/parse_error.h"

#include <algorithm>
#include <utility>
#include <vector>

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
    if (caret > 0) {
      // Under the snippet, past the width of "  Snippet: ".
      text += "\n";
      text.append(11 + static_cast<std::size_t>(caret - 1), ' ');
      text += '^';
    }
  }
  return text;
}

EncodeError::EncodeError(const std::string& message, std::string where)
    : ParseError(message, 0, 0, "", ""), where_(std::move(where)) {}

std::string EncodeError::formatted_message() const {
  std::string text = what();
  if (!where_.empty()) {
    text += "\n  Location: ";
    text += where_;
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

namespace {

// Bytes of a whole UTF-8 character starting at `i`, or 0 when the bytes there
// are not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// One character of the line as it is shown: itself, or an escape for control
// bytes and bytes that are not UTF-8, so that a message never carries them.
struct Shown {
  std::size_t bytes;  // of the line
  std::string text;   // as shown
};

Shown show_at(std::string_view line, std::size_t i) {
  static const char hex[] = "0123456789abcdef";
  const unsigned char c = static_cast<unsigned char>(line[i]);
  if (c == '\t') return Shown{1, "\\t"};
  if (c < 0x20 || c == 0x7F) return Shown{1, std::string("\\x") + hex[c >> 4] + hex[c & 0xF]};
  const std::size_t n = utf8_length(line, i);
  if (n == 0) return Shown{1, std::string("\\x") + hex[c >> 4] + hex[c & 0xF]};
  return Shown{n, std::string(line.substr(i, n))};
}

constexpr std::size_t kSnippetWidth = 72;

}  // namespace

ParseError error_at(const std::string& message, std::string_view line, std::uint64_t number,
                    std::size_t offset, const std::string& file) {
  if (offset > line.size()) offset = line.size();
  // The characters as shown, and where the offset falls among them.
  std::vector<Shown> shown;
  std::size_t at = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (i <= offset) at = shown.size();
    Shown one = show_at(line, i);
    i += one.bytes;
    shown.push_back(std::move(one));
    if (shown.size() > offset + kSnippetWidth) break;  // nothing further is shown
  }
  if (offset >= line.size()) at = shown.size();
  // A window of the line around the offset, marked where it is cut.
  std::size_t first = at > kSnippetWidth / 2 ? at - kSnippetWidth / 2 : 0;
  std::size_t last = std::min(shown.size(), first + kSnippetWidth);
  std::string snippet;
  std::uint64_t caret = 1;
  if (first > 0) {
    snippet += "...";
    caret += 3;
  }
  for (std::size_t k = first; k < last; ++k) {
    if (k < at) caret += shown[k].text.size() == shown[k].bytes ? 1 : shown[k].text.size();
    snippet += shown[k].text;
  }
  if (last < shown.size()) snippet += "...";
  ParseError error(message, number, column_of(line, offset), snippet, file);
  error.caret = snippet.empty() ? 0 : caret;
  return error;
}

std::string count_mismatch_message(std::uint64_t declared, std::uint64_t observed,
                                   const char* what, bool warning) {
  // Counts past the largest 64-bit value are read as that value.
  std::string text = declared == UINT64_MAX
                         ? "Declared a count too large to hold ([" + std::to_string(declared) + "] or more)"
                         : "Declared [" + std::to_string(declared) + "]";
  text += " but observed " + std::to_string(observed) + " " + what;
  if (warning) text += "; using observed.";
  return text;
}

}  // namespace wrenfold
