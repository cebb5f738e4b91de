// The R entries of the tabular reader: numeric columns are filled straight
// into R vectors, and the data frame is made after the file is closed.

#include "boundary/r.h"
#include "tabular/tabular_parser.h"

namespace wrenfold {

SEXP TabularParser::parse_file(const std::string& path) {
  store = r_vector_store();
  read_file(path);
  return build_dataframe(columns, row_count);
}

SEXP TabularParser::parse_string(const char* data, std::size_t size) {
  store = r_vector_store();
  read_string(data, size);
  return build_dataframe(columns, row_count);
}

}  // namespace wrenfold
