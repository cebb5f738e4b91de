#include "boundary/tabular_args.h"

#include <cmath>

#include "boundary/frame.h"
#include "boundary/unwind.h"

namespace wrenfold {

std::uint64_t max_extra_cols_arg(SEXP x) {
  const double value = real_arg(x);
  // 2^64 is exact as a double; converting anything at or above it would be
  // undefined, not a limit.
  constexpr double kTwoTo64 = 18446744073709551616.0;
  if (std::isnan(value) || value < 0 || value >= kTwoTo64) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

std::vector<std::pair<std::string, ColType>> col_types_arg(SEXP x) {
  std::vector<std::pair<std::string, ColType>> out;
  if (x == R_NilValue || Rf_xlength(x) == 0) return out;
  SEXP names = unwind_protect([&] { return Rf_getAttrib(x, R_NamesSymbol); });
  if (TYPEOF(x) != STRSXP || TYPEOF(names) != STRSXP || Rf_xlength(names) != Rf_xlength(x)) {
    throw ArgumentError("invalid 'col_types' argument: expected a named character vector");
  }
  // NOPROTECT: `names` is x's own attribute, kept alive by x.
  std::vector<std::string> types = strings_arg(x, "col_types");
  std::vector<std::string> keys = strings_arg(names, "col_types");
  out.reserve(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) out.emplace_back(std::move(keys[i]), col_type_from_name(types[i]));
  return out;
}

void fill_table_options(TabularParseOptions& options, const TableArgs& args) {
  options.strict = flag_arg(args.strict);
  options.allow_comments = flag_arg(args.allow_comments);
  options.collect_warnings = flag_arg(args.collect_warnings);
  options.key = optional_string_arg(args.key, "key");
  options.ragged_rows = ragged_rows_policy(string_arg(args.ragged_rows, "ragged_rows"));
  options.n_mismatch = count_mismatch_policy(string_arg(args.n_mismatch, "n_mismatch"));
  options.max_extra_cols = max_extra_cols_arg(args.max_extra_cols);
  options.col_types = col_types_arg(args.col_types);
}

}  // namespace wrenfold
