#pragma once
// LineInfo: one line of a document, classified and cut into its parts. The
// views point into the reader's current line and die with it; the header's
// field names are owned copies.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold {

enum class LineKind : std::int32_t {
  Blank = 0,        // nothing after the indentation
  Comment = 1,      // a whole-line comment
  ListItem = 2,     // "- " and the item text, possibly empty
  KeyValue = 3,     // key ":" value
  KeyOnly = 4,      // key ":" and nothing after it
  ArrayHeader = 5,  // "[" count "]" without a field list
  TableHeader = 6,  // "[" count "]" "{" fields "}"
  Value = 7,        // anything else
};

// The bracketed header of an array. A declared count of 0 means none.
struct TabularHeader {
  std::uint64_t declared_count = 0;
  std::vector<std::string> fields;
  char delimiter = ',';
  bool is_tabular = false;
  // A padded count of zeros that a stream writer never filled in.
  bool unfinished = false;
  // The indentation of the line the header stands on: a key line at or left
  // of it ends a table's rows.
  std::uint64_t line_indent = 0;
};

struct LineInfo {
  LineKind kind = LineKind::Blank;
  // The whole line as read (the other views point into it): errors give
  // their column and snippet from it.
  std::string_view line;
  std::uint64_t indent = 0;
  // After the indentation, before any trailing comment is cut: tabular rows
  // are split from this.
  std::string_view content;
  std::string_view key;
  // The key was written in double quotes: its escapes are still to decode.
  bool key_quoted = false;
  std::string_view value;
  TabularHeader header;
  std::uint64_t line_number = 0;
};

}  // namespace wrenfold
