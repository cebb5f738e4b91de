#pragma once
// The one reader of the native layout's bracketed array headers,
// "[N]" and "[N]{f1,f2,...}", shared by the general parser and the tabular
// reader. Each decides for itself which readings it accepts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold {

struct ArrayHeader {
  // The digits right after "[", when there are some and they fit 64 bits.
  std::uint64_t declared_count = 0;
  bool has_count = false;
  // The count is two or more zeros: the stream writer's padded count that
  // its close() never filled in (a writer killed or abandoned part way).
  bool unfinished = false;
  // "]{" follows the count: a field list opens.
  bool is_tabular = false;
  // A "}" outside double quotes closes the field list.
  bool fields_closed = false;
  // Field names in order, trimmed; a name in double quotes has its escapes
  // decoded (so it may hold commas, braces, colons or line breaks), and
  // unquoted empty names are dropped.
  std::vector<std::string> fields;
};

// Reads `text` from its "[" on; what follows the header (normally ":") is
// not examined. Never fails: text that is no header gives no count and no
// fields.
ArrayHeader read_array_header(std::string_view text);

// The message of a header whose count was never filled in; as a warning,
// with what is done instead.
std::string unfinished_count_message(bool warning);

// A tabular header the tabular reader accepts: a field list that closes and
// names at least one field.
inline bool is_table_header(const ArrayHeader& header) {
  return header.is_tabular && header.fields_closed && !header.fields.empty();
}

}  // namespace wrenfold
