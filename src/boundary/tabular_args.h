#pragma once
// The arguments that the data-frame readers and the row streamer share:
// key, four flags, column types, the two policies and the column limit.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "boundary/args.h"
#include "tabular/col_builder.h"

namespace wrenfold {

// Infinite, NaN and negative limits mean no limit; others are truncated, and
// anything at or beyond 2^64 is no limit as well.
std::uint64_t max_extra_cols_arg(SEXP x);

// A named character vector of type names; NULL or length 0 gives none.
std::vector<std::pair<std::string, ColType>> col_types_arg(SEXP x);

struct TableArgs {
  SEXP key, strict, allow_comments, allow_duplicate_keys, collect_warnings, col_types, ragged_rows,
      n_mismatch, max_extra_cols;
};

// TabularParseOptions and StreamOptions carry the same fields for these.
template <typename Options>
void fill_table_options(Options& options, const TableArgs& args) {
  options.strict = flag_arg(args.strict);
  options.allow_comments = flag_arg(args.allow_comments);
  options.allow_duplicate_keys = flag_arg(args.allow_duplicate_keys);
  options.collect_warnings = flag_arg(args.collect_warnings);
  options.key = optional_string_arg(args.key, "key");
  options.ragged_rows = string_arg(args.ragged_rows, "ragged_rows");
  options.n_mismatch = string_arg(args.n_mismatch, "n_mismatch");
  options.max_extra_cols = max_extra_cols_arg(args.max_extra_cols);
  options.col_types = col_types_arg(args.col_types);
}

}  // namespace wrenfold
