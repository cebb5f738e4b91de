// The tabular reader without R on arbitrary bytes. The first byte picks the
// options (strict, comments, ragged rows as errors, count mismatches as
// errors, a small expansion limit, a key); the rest is the document. A read
// ends in columns of one length each or a ParseError.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tabular/tabular_parser.h"

using namespace wrenfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  TabularParseOptions options;
  options.strict = flags & 1;
  options.allow_comments = flags & 2;
  if (flags & 4) options.ragged_rows = RaggedRows::Error;
  if (flags & 8) options.n_mismatch = CountMismatch::Error;
  if (flags & 16) options.max_extra_cols = 3;
  if (flags & 32) options.key = "k";
  if (flags & 64) options.col_types = {{"a", ColType::Double}, {"b", ColType::Logical}};

  TabularParser parser(options);
  try {
    parser.read_string(reinterpret_cast<const char*>(data + 1), size - 1);
  } catch (const ParseError&) {
    return 0;
  }
  if (parser.columns.size() != parser.field_names.size()) std::abort();
  for (const ColBuilder& c : parser.columns) {
    if (c.size != parser.row_count) std::abort();
    if (c.col_type == ColType::Character && c.string_values.size() != c.size) std::abort();
  }
  return 0;
}
