/*
 * Looks up named fields in an R list and converts each to a C++ value. The constructor checks the
 * list's shape once, so that get() can index names and values together. The typed readers go
 * through get() and take their default when it yields NULL. Both R pointers are borrowed without
 * protection, so the caller keeps the list reachable while the object is used.
 */
#include "boundary/options_arg.h"

#include <cstring>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

[[noreturn]] void bad_option(const char* name, const char* what) {
  throw ArgumentError(std::string("option `") + name + "` must be " + what);
}

}  // namespace

// An empty list without names is refused too, since its names attribute is NULL; only NULL itself
// skips the check.
OptionList::OptionList(SEXP list) : list_(list), names_(R_NilValue) {
  if (list == R_NilValue) return;
  if (TYPEOF(list) != VECSXP) throw ArgumentError("the options must be a named list");
  names_ = Rf_getAttrib(list, R_NamesSymbol);
  if (TYPEOF(names_) != STRSXP || Rf_xlength(names_) != Rf_xlength(list)) {
    throw ArgumentError("the options must be a named list");
  }
}

// With duplicate names the first match wins. A field present but holding NULL looks the same as an
// absent one.
SEXP OptionList::get(const char* name) const {
  if (list_ == R_NilValue) return R_NilValue;
  const R_xlen_t n = Rf_xlength(list_);
  for (R_xlen_t i = 0; i < n; ++i) {
    // Names made by R code are never ALTREP; STRING_ELT does not allocate.
    if (std::strcmp(R_CHAR(STRING_ELT(names_, i)), name) == 0) return VECTOR_ELT(list_, i);
  }
  return R_NilValue;
}

bool OptionList::flag(const char* name, bool fallback) const {
  SEXP x = get(name);
  if (x == R_NilValue) return fallback;
  if (TYPEOF(x) != LGLSXP || Rf_xlength(x) != 1 || LOGICAL(x)[0] == NA_LOGICAL) bad_option(name, "TRUE or FALSE");
  return LOGICAL(x)[0] == TRUE;
}

// NA_integer_ matches neither branch and ends in the error.
int OptionList::whole(const char* name, int fallback) const {
  SEXP x = get(name);
  if (x == R_NilValue) return fallback;
  if (TYPEOF(x) == INTSXP && Rf_xlength(x) == 1 && INTEGER(x)[0] != NA_INTEGER) return INTEGER(x)[0];
  // R reads a plain literal as a double, so 3 arrives here and gives 3, while 2.5 is refused.
  if (TYPEOF(x) == REALSXP && Rf_xlength(x) == 1) {
    const double v = REAL(x)[0];
    if (v == static_cast<double>(static_cast<int>(v)) && v > -2147483648.0 && v < 2147483648.0) {
      return static_cast<int>(v);
    }
  }
  bad_option(name, "a single whole number");
}

// Unlike whole(), this lets missing values through: an integer NA becomes NA_REAL.
double OptionList::number(const char* name, double fallback) const {
  SEXP x = get(name);
  if (x == R_NilValue) return fallback;
  if (TYPEOF(x) == REALSXP && Rf_xlength(x) == 1) return REAL(x)[0];
  if (TYPEOF(x) == INTSXP && Rf_xlength(x) == 1) {
    return INTEGER(x)[0] == NA_INTEGER ? NA_REAL : static_cast<double>(INTEGER(x)[0]);
  }
  bad_option(name, "a single number");
}

std::string OptionList::text(const char* name, const std::string& fallback) const {
  std::optional<std::string> value = optional_text(name);
  return value ? *value : fallback;
}

std::optional<std::string> OptionList::optional_text(const char* name) const {
  SEXP x = get(name);
  if (x == R_NilValue) return std::nullopt;
  if (TYPEOF(x) != STRSXP || Rf_xlength(x) != 1) bad_option(name, "a single string");
  return string_arg(x, name);
}

std::vector<std::string> OptionList::texts(const char* name) const {
  SEXP x = get(name);
  if (x == R_NilValue) return {};
  if (TYPEOF(x) != STRSXP) bad_option(name, "a character vector");
  return strings_arg(x, name);
}

}  // namespace wrenfold
