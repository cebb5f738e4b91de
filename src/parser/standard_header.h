#pragma once
// The array and keyed-table headers of TOON 4.0 (§6): an optional key, the
// bracket segment with its length, keyed marker and delimiter, an optional
// field list with nested groups, and the colon. A scanned header owns its key
// and field names; its inline values are a view into the scanned text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/standard_token.h"

namespace wrenfold {

struct HeaderField {
  std::string name;
  // A nested field group when not empty.
  std::vector<HeaderField> children;
  // Some name occurs twice among `children`: rows then resolve it last-wins.
  bool children_repeat = false;
};

struct StandardHeader {
  bool has_key = false;
  std::string key;
  // The declared length or entry count; saturates instead of wrapping.
  std::uint64_t length = 0;
  // Offsets into the scanned text, for messages.
  std::size_t bracket_offset = 0;
  std::size_t length_offset = 0;
  bool keyed = false;
  char delimiter = ',';
  bool has_fields = false;
  std::vector<HeaderField> fields;
  bool fields_repeat = false;
  bool nested = false;
  std::size_t leaf_count = 0;
  // Whether some brace group repeats a name; the first such name, and where.
  bool field_repeated = false;
  std::string repeated_field;
  std::size_t repeated_offset = 0;
  // Text after the colon, spaces trimmed; empty when nothing follows.
  std::string_view inline_values;
  // Without strict decoding, the first defect of a quoted key or name that
  // was decoded leniently (empty message when there was none).
  QuoteProblem quote_problem;
};

enum class HeaderScan {
  NotHeader,  // no key-then-bracket start: some other class of line
  Header,     // a well-formed header
  Malformed,  // starts like a header but breaks its grammar
  TooDeep,    // nested field groups past the nesting bound
};

// Scans `text`, a line's content after its indentation and any list marker.
// A header candidate is a quoted key, an unquoted key ([A-Za-z_][A-Za-z0-9_.]*)
// or nothing, followed at once by "[", on a line holding an unquoted colon
// somewhere (without one the line is a scalar). On Malformed, `problem` says why and
// where (an offset into `text`). Nested groups deeper than `max_levels` give
// TooDeep. With `strict`, a defect in a quoted key or field name is
// Malformed with the string's own message.
HeaderScan scan_header(std::string_view text, bool strict, int max_levels, StandardHeader& header,
                       QuoteProblem& problem);

}  // namespace wrenfold
