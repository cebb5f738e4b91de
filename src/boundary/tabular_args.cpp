/*
 * Turns R arguments into the parse options of the table readers, through two entry points: one
 * takes a record of options and supplies defaults for absent fields, the other takes a fixed set
 * of separate arguments. A value refused here throws ArgumentError midway and leaves the options
 * partly filled, so they must not be used after a failure. Numeric limits share one conversion, in
 * which UINT64_MAX stands for no limit.
 */
#include "boundary/tabular_args.h"

#include <cmath>

#include "boundary/frame.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

// 2^64 is exact as a double; converting anything at or above it would be
// undefined, not a limit.
constexpr double kTwoTo64 = 18446744073709551616.0;

// A count limit: infinite, NaN, negative or past 2^64 is no limit.
std::uint64_t limit_value(double value) {
  // Truncates toward zero: 2.9 gives 2, and 0 remains a real limit of 0, while -1, NA and Inf all
  // give UINT64_MAX.
  if (std::isnan(value) || value < 0 || value >= kTwoTo64) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

// The names and type names of a named character vector; NULL or length 0
// gives none.
std::vector<std::pair<std::string, std::string>> named_types(SEXP x) {
  std::vector<std::pair<std::string, std::string>> out;
  // Returns before the type check, so an empty vector of any type is accepted as no types.
  if (x == R_NilValue || Rf_xlength(x) == 0) return out;
  SEXP names = unwind_protect([&] { return Rf_getAttrib(x, R_NamesSymbol); });
  if (TYPEOF(x) != STRSXP || TYPEOF(names) != STRSXP || Rf_xlength(names) != Rf_xlength(x)) {
    throw ArgumentError("invalid 'col_types' argument: expected a named character vector");
  }
  // NOPROTECT: `names` is x's own attribute, kept alive by x.
  std::vector<std::string> types = strings_arg(x, "col_types");
  std::vector<std::string> keys = strings_arg(names, "col_types");
  out.reserve(types.size());
  // The pairs keep the order of the vector, and a repeated name gives a repeated pair.
  for (std::size_t i = 0; i < types.size(); ++i) out.emplace_back(std::move(keys[i]), std::move(types[i]));
  return out;
}

}  // namespace

std::uint64_t max_extra_cols_arg(SEXP x) { return limit_value(real_arg(x)); }

std::vector<std::pair<std::string, ColType>> col_types_arg(SEXP x) {
  std::vector<std::pair<std::string, ColType>> out;
  for (auto& [name, type] : named_types(x)) out.emplace_back(std::move(name), col_type_from_name(type));
  return out;
}

namespace {

// 1-based positions, each a whole number of at least 1.
std::vector<std::uint64_t> positions_arg(SEXP x, const char* what) {
  if (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP) {
    throw ArgumentError(std::string("option `") + what + "` must be column names or positions");
  }
  std::vector<std::uint64_t> out;
  const R_xlen_t n = Rf_xlength(x);
  out.reserve(static_cast<std::size_t>(n));
  for (R_xlen_t i = 0; i < n; ++i) {
    const double v = TYPEOF(x) == INTSXP ? (INTEGER(x)[i] == NA_INTEGER ? -1.0 : INTEGER(x)[i]) : REAL(x)[i];
    // Written as !(v >= 1) so that NaN fails too; the last test stops Inf, which equals its own
    // floor. For example 3.0 is kept as 3, still 1-based, while 2.5, 0 and NA are refused.
    if (!(v >= 1) || v != std::floor(v) || v >= kTwoTo64) {
      throw ArgumentError(std::string("option `") + what + "` must hold positions of at least 1");
    }
    out.push_back(static_cast<std::uint64_t>(v));
  }
  return out;
}

// Text selects by name; everything else goes to the position check, which refuses types other than
// integer and double.
ColumnSelection col_select_arg(SEXP x) {
  ColumnSelection select;
  if (TYPEOF(x) == STRSXP) {
    select.names = strings_arg(x, "col_select");
    return select;
  }
  select.by_name = false;
  select.positions = positions_arg(x, "col_select");
  return select;
}

// The columns to leave out: names, positions, or both.
ColumnSelection col_drop_arg(SEXP names, SEXP positions) {
  // Names and positions may both be filled, so by_name is left alone here; drop is what marks the
  // selection as columns to leave out.
  ColumnSelection select;
  select.drop = true;
  if (names != R_NilValue) {
    if (TYPEOF(names) != STRSXP) throw ArgumentError("option `col_drop_names` must be column names");
    select.names = strings_arg(names, "col_drop_names");
  }
  if (positions != R_NilValue) select.positions = positions_arg(positions, "col_drop_positions");
  return select;
}

}  // namespace

void fill_table_options(TabularParseOptions& options, const OptionList& list) {
  options.strict = list.flag("strict", true);
  options.allow_comments = list.flag("allow_comments", true);
  options.collect_warnings = list.flag("warn", true);
  options.key = list.optional_text("key");
  options.ragged_rows = ragged_rows_policy(list.text("ragged_rows", "expand_warn"));
  options.n_mismatch = count_mismatch_policy(list.text("n_mismatch", "warn"));
  options.max_extra_cols = limit_value(list.number("max_extra_cols", R_PosInf));
  options.format = table_format(list.text("format", "auto"));
  options.indent_size = list.whole("indent", 2);
  if (options.indent_size < 1) throw ArgumentError("option `indent` must be at least 1");
  options.n_max = limit_value(list.number("n_max", R_PosInf));
  const double skip = list.number("skip", 0);
  // A missing or negative skip means 0; limit_value alone would turn it into UINT64_MAX, the
  // largest skip there is. Inf still gives UINT64_MAX.
  options.skip = std::isnan(skip) || skip < 0 ? 0 : limit_value(skip);
  // Cleared first so that entries from an earlier fill do not pile up.
  options.col_types.clear();
  for (auto& [name, type] : named_types(list.get("col_types"))) {
    options.col_types.emplace_back(std::move(name), column_request(type));
  }
  options.col_types_by_position.clear();
  for (const std::string& name : list.texts("col_positions")) {
    options.col_types_by_position.push_back(column_request(name));
  }
  SEXP select = list.get("col_select");
  SEXP drop_names = list.get("col_drop_names");
  SEXP drop_positions = list.get("col_drop_positions");
  options.col_select.reset();
  // Checked before either is built, as both write col_select and the later one would replace the
  // earlier.
  if (select != R_NilValue && (drop_names != R_NilValue || drop_positions != R_NilValue)) {
    throw ArgumentError("options `col_select` and `col_drop_*` cannot be given together");
  }
  if (select != R_NilValue) options.col_select = col_select_arg(select);
  if (drop_names != R_NilValue || drop_positions != R_NilValue) {
    options.col_select = col_drop_arg(drop_names, drop_positions);
  }
  options.report_unknown_col_types = true;
  options.na = NaTexts(list.texts("na"));
}

// Sets only the eight settings that TableArgs carries; the rest, such as format, n_max, skip and
// col_select, keep what the caller put there.
void fill_table_options(TabularParseOptions& options, const TableArgs& args) {
  options.strict = flag_arg(args.strict);
  options.allow_comments = flag_arg(args.allow_comments);
  options.collect_warnings = flag_arg(args.collect_warnings);
  options.key = optional_string_arg(args.key, "key");
  options.ragged_rows = ragged_rows_policy(string_arg(args.ragged_rows, "ragged_rows"));
  options.n_mismatch = count_mismatch_policy(string_arg(args.n_mismatch, "n_mismatch"));
  options.max_extra_cols = max_extra_cols_arg(args.max_extra_cols);
  options.col_types.clear();
  for (auto& [name, type] : col_types_arg(args.col_types)) options.col_types.emplace_back(std::move(name), type);
}

}  // namespace wrenfold
