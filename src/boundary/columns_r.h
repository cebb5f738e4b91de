#pragma once
// Columns of the tabular reader as R vectors, and sets of columns as R data
// frames. Everything here calls R: the make_ functions only inside
// unwind_protect (R may jump out of them), build_dataframe anywhere.

#include <cstdint>
#include <vector>

#include "boundary/r.h"
#include "tabular/col_builder.h"

namespace wrenfold {

// The store that keeps numeric values in R vectors from the start, so that a
// column filled to its exact length is already the vector of the frame.
VectorStore* r_vector_store();

// The column as an R vector of its length, unprotected: the store's own
// vector when the values fill it exactly, a new one otherwise.
SEXP column_vector(ColBuilder& column);

// Makes the named list `list` (protected by the caller) a data frame of
// `nrow` rows: compact row names and the class. R work that may jump.
void set_frame_attributes(SEXP list, R_xlen_t nrow);

// Marks the columns of `frame` (its first `ncol`) that the R side turns
// into factor, Date or POSIXct, `class_at(i)` giving column i's class: the
// attribute "wrenfold_classes", by position ("" for none), which the R side
// removes when done. R work that may jump.
template <typename ClassAt>
void mark_column_classes(SEXP frame, R_xlen_t ncol, ClassAt&& class_at) {
  static const char* const kClassNames[] = {"", "factor", "Date", "POSIXct"};
  SEXP classes = PROTECT(Rf_allocVector(STRSXP, ncol));
  for (R_xlen_t i = 0; i < ncol; ++i) {
    SET_STRING_ELT(classes, i, Rf_mkChar(kClassNames[static_cast<int>(class_at(i))]));
  }
  Rf_setAttrib(frame, Rf_install("wrenfold_classes"), classes);
  UNPROTECT(1);
}

// A data.frame of the columns with compact row names for `nrow` rows,
// unprotected on return. Each column's storage is freed once copied.
SEXP build_dataframe(std::vector<ColBuilder>& columns, std::uint64_t nrow);
// Its two halves, for callers that run more R code in the same
// unwind_protect: check_frame throws C++ errors (too many rows), and
// make_dataframe only does R work and may jump.
void check_frame(std::vector<ColBuilder>& columns, std::uint64_t nrow);
// The row count check alone (a C++ error past what R's data frames hold),
// for frames whose columns are not all builders.
void check_frame_rows(std::uint64_t nrow);
SEXP make_dataframe(std::vector<ColBuilder>& columns, std::uint64_t nrow);

}  // namespace wrenfold
