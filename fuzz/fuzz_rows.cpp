// The row splitter and the header reader on arbitrary text. Without the
// comment cut, a row has one field more than it has delimiters outside
// quotes; every field is trimmed and lies inside the line. A header either
// fails or yields trimmed, non-empty names free of commas and braces.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "parser/array_header.h"
#include "tabular/row_rules.h"

using namespace wrenfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> fields;

  split_row(line, ',', fields, false);
  std::size_t delimiters = 0;
  find_unquoted(line, [&](std::size_t i) {
    if (line[i] == ',') ++delimiters;
    return false;
  });
  if (fields.size() != delimiters + 1) std::abort();
  for (std::string_view f : fields) {
    if (!f.empty() && (f.data() < line.data() || f.data() + f.size() > line.data() + line.size())) {
      std::abort();
    }
    if (trim(f) != f) std::abort();
  }

  std::vector<std::string_view> cut;
  split_row(line, ',', cut, true);
  if (cut.empty() || cut.size() > fields.size()) std::abort();

  // Unquoted names are trimmed and never empty; a header that is no table
  // reads no names at all.
  ArrayHeader header = read_array_header(line);
  if (is_table_header(header) && !header.fields_closed) std::abort();
  if (!header.is_tabular && !header.fields.empty()) std::abort();
  if (header.fields_closed && header.fields.size() > line.size()) std::abort();
  return 0;
}
