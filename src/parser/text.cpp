#include "parser/text.h"

namespace wrenfold {

// The hot loop of every tabular read: one pass, no allocation.
void split_row(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
               bool cut_comment) {
  fields.clear();
  const char* const base = line.data();
  const std::size_t n = line.size();
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < n) {
    const char c = base[i];
    if (c == delimiter) {
      fields.push_back(trim(std::string_view(base + start, i - start)));
      start = ++i;
    } else if (c == '"') {
      // Inside quotes only a closing quote or a backslash matters.
      for (++i; i < n; ++i) {
        if (base[i] == '"') break;
        if (base[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '#' && cut_comment) {
      break;
    } else {
      ++i;
    }
  }
  if (i > n) i = n;  // an unclosed quote or a final backslash ran to the end
  fields.push_back(trim(std::string_view(base + start, i - start)));
}

}  // namespace wrenfold
