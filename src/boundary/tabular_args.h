#pragma once
// The arguments that the data-frame readers and the row streamer share:
// key, four flags, column types, the two policies and the column limit.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "boundary/args.h"
#include "boundary/options_arg.h"
#include "tabular/tabular_parser.h"

namespace wrenfold {

// Infinite, NaN and negative limits mean no limit; others are truncated, and
// anything at or beyond 2^64 is no limit as well.
std::uint64_t max_extra_cols_arg(SEXP x);

// A named character vector of type names; NULL or length 0 gives none.
std::vector<std::pair<std::string, ColType>> col_types_arg(SEXP x);

struct TableArgs {
  SEXP key, strict, allow_comments, collect_warnings, col_types, ragged_rows, n_mismatch, max_extra_cols;
};

// TabularParseOptions and StreamOptions carry the same fields for these.
// The duplicate-key flag is accepted for symmetry with the general readers
// and not read: a table has no keys to repeat. The layout is "native".
void fill_table_options(TabularParseOptions& options, const TableArgs& args);

// The options record of the table routines that take one (C_read_table,
// C_stream_table), field by field: key, strict, allow_comments, warn,
// col_types (named: types by column name), col_positions (unnamed: one type
// per column), col_select (names, or 1-based positions, to keep),
// col_drop_names and col_drop_positions (to leave out), na (texts read as
// NA), ragged_rows, n_mismatch, max_extra_cols, format ("auto" by default),
// indent, n_max and skip. Absent fields keep the defaults of the R
// functions.
void fill_table_options(TabularParseOptions& options, const OptionList& list);

}  // namespace wrenfold
