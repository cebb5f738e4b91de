// The data frame at the end of a tabular read: the only R work of the
// reader, done after the file is closed.

#include "boundary/r.h"
#include "tabular/tabular_parser.h"

namespace wrenfold {

SEXP TabularParser::parse_file(const std::string& path) {
  read_file(path);
  return build_dataframe(columns, row_count);
}

SEXP TabularParser::parse_string(const char* data, std::size_t size) {
  read_string(data, size);
  return build_dataframe(columns, row_count);
}

}  // namespace wrenfold
