// The line look-ahead of the TOON 4.0 decoder: byte checks, the comment
// pre-pass, blank lines and indentation. Comments vanish here, before any
// structure is seen, so they can neither open nor close a scope nor count
// as a row; blank lines are remembered until the next line is taken, when
// it is known whether they sat inside an array.

#include <string>

#include "parser/standard_decoder.h"

namespace wrenfold {

const StandardLine* StandardDecoder::peek() {
  if (has_line_) return &line_;
  if (at_end_) return nullptr;
  if (!fill()) {
    at_end_ = true;
    return nullptr;
  }
  has_line_ = true;
  return &line_;
}

void StandardDecoder::consume() {
  has_line_ = false;
  if (!blank_pending_) return;
  blank_pending_ = false;
  if (open_spans_ == 0) return;
  if (strict_) throw error_at("Blank line inside an array", blank_text_, blank_number_, 0, file_);
  if (blank_ignored_ == 0) first_blank_ignored_ = blank_number_;
  ++blank_ignored_;
}

std::size_t StandardDecoder::measure_indent(std::string_view text, std::uint64_t number,
                                            std::size_t& content_at) {
  std::size_t width = 0;
  std::size_t i = 0;
  bool tab = false;
  for (; i < text.size(); ++i) {
    if (text[i] == ' ') {
      ++width;
    } else if (text[i] == '\t') {
      if (strict_)
        throw error_at("Tab characters not allowed in indentation", text, number, i, file_);
      // Without strict decoding a tab stands for one level.
      width += indent_size_;
      tab = true;
    } else {
      break;
    }
  }
  content_at = i;
  if (tab) {
    warn("tab_indent", "Tab characters in the indentation of line " + std::to_string(number) +
                           "; each read as one level");
  }
  if (width % indent_size_ != 0) {
    if (strict_) {
      throw error_at("Indentation is not a multiple of " + std::to_string(indent_size_) + " spaces",
                     text, number, i, file_);
    }
    warn("indentation", "Indentation of line " + std::to_string(number) + " is not a multiple of " +
                            std::to_string(indent_size_) + " spaces; read as " +
                            std::to_string(width / indent_size_) + " levels");
  }
  return width;
}

bool StandardDecoder::fill() {
  std::string_view text;
  std::uint64_t number = 0;
  while (reader_.next_line(text, number)) {
    if (observer_ != nullptr) observer_->line(text, number);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    // Only spaces may come before the '#' of a comment.
    if (i < n && text[i] == '#') {
      mark(StandardFeatures::CommentLine);
      continue;
    }
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == n) {
      if (!blank_pending_) {
        blank_pending_ = true;
        blank_number_ = number;
        blank_text_.assign(text.data(), text.size());
      }
      continue;
    }
    place_line(text, number, line_);
    return true;
  }
  return false;
}

void StandardDecoder::place_line(std::string_view text, std::uint64_t number, StandardLine& out) {
  std::size_t content_at = 0;
  std::size_t width = measure_indent(text, number, content_at);
  std::size_t end = text.size();
  while (end > content_at && text[end - 1] == ' ') --end;
  out.text = text;
  out.content = text.substr(content_at, end - content_at);
  out.number = number;
  out.depth = width / indent_size_;
}

std::size_t StandardDecoder::settle(std::size_t depth) {
  const StandardLine* next = peek();
  if (next == nullptr || next->depth <= depth) return depth;
  if (strict_) fail("Indentation jumps more than one level", *next, content_offset(*next));
  warn("indentation", "Line " + std::to_string(next->number) +
                          " is indented more than one level deeper than its parent; read at "
                          "its own depth");
  return next->depth;
}

void StandardDecoder::over_indented(const StandardLine& line) {
  if (strict_) fail("Unexpected indentation", line, content_offset(line));
  warn("skipped_line",
       "Line " + std::to_string(line.number) + " skipped: indented deeper than its scope");
  consume();
}

}  // namespace wrenfold
