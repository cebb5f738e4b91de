// The tabular reader without R on arbitrary bytes. The first two bytes pick
// the options (strict, comments, ragged rows as errors, count mismatches as
// errors, a small expansion limit, a key, starting types; the layout, the
// indentation step, n_max, skip and a column selection); the rest is the
// document. A read ends in columns of one length each, holding every row
// stored, or in a ParseError (a ColumnRequestError for a selection that does
// not fit).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tabular/tabular_parser.h"

using namespace wrenfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::uint8_t more = data[1];
  TabularParseOptions options;
  options.strict = flags & 1;
  options.allow_comments = flags & 2;
  if (flags & 4) options.ragged_rows = RaggedRows::Error;
  if (flags & 8) options.n_mismatch = CountMismatch::Error;
  if (flags & 16) options.max_extra_cols = 3;
  if (flags & 32) options.key = "k";
  if (flags & 64) options.col_types = {{"a", ColType::Double}, {"b", column_request("factor")}};
  options.format = static_cast<TableFormat>((more & 3) % 3);
  options.indent_size = (more & 4) ? 1 : 2;
  if (more & 8) options.n_max = 2;
  if (more & 16) options.skip = 1;
  if (more & 32) options.col_select = ColumnSelection{true, {"b", ".key", "a"}, {}};
  if (more & 64) options.col_select = ColumnSelection{false, {}, {2}};

  TabularParser parser(options);
  try {
    parser.read_string(reinterpret_cast<const char*>(data + 2), size - 2);
  } catch (const ParseError&) {
    return 0;
  } catch (const ColumnRequestError&) {
    return 0;
  }
  if (parser.columns.size() != parser.field_names.size()) std::abort();
  if (parser.batch_rows > options.n_max) std::abort();
  for (const ColBuilder& c : parser.columns) {
    if (c.size != parser.batch_rows || !c.texts_complete()) std::abort();
    if (c.col_type == ColType::Character && c.string_values.size() + c.text_from() != c.size) std::abort();
  }
  return 0;
}
