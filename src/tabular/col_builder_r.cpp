// The R side of the column builder: columns become R vectors, and a set of
// columns an R data frame. R may jump out of any allocation here, so the
// R work runs inside unwind_protect, one call per column or per frame, with
// only plain locals in the lambdas.

#include <climits>
#include <cstring>
#include <stdexcept>

#include "boundary/args.h"
#include "boundary/r.h"
#include "boundary/unwind.h"
#include "tabular/col_builder.h"

namespace wrenfold {

SEXP ColBuilder::make_vector() const {
  const R_xlen_t n = static_cast<R_xlen_t>(size);
  SEXP out = R_NilValue;
  switch (col_type) {
    case ColType::Unset: {
      out = PROTECT(Rf_allocVector(LGLSXP, n));
      int* dest = LOGICAL(out);
      for (R_xlen_t i = 0; i < n; ++i) dest[i] = NA_LOGICAL;
      break;
    }
    case ColType::Logical:
    case ColType::Integer: {
      const bool logical = col_type == ColType::Logical;
      out = PROTECT(Rf_allocVector(logical ? LGLSXP : INTSXP, n));
      int* dest = logical ? LOGICAL(out) : INTEGER(out);
      const std::int32_t* from = logical ? logical_values.data() : integer_values.data();
      if (n > 0) std::memcpy(dest, from, static_cast<std::size_t>(n) * sizeof(int));
      for_each_na([&](std::uint64_t i) { dest[i] = NA_INTEGER; });
      break;
    }
    case ColType::Double: {
      out = PROTECT(Rf_allocVector(REALSXP, n));
      double* dest = REAL(out);
      if (n > 0) std::memcpy(dest, double_values.data(), static_cast<std::size_t>(n) * sizeof(double));
      // R's NA is one particular NaN; the placeholders are not it.
      for_each_na([&](std::uint64_t i) { dest[i] = NA_REAL; });
      break;
    }
    case ColType::Character: {
      out = PROTECT(Rf_allocVector(STRSXP, n));
      for (R_xlen_t i = 0; i < n; ++i) {
        if (is_na(static_cast<std::uint64_t>(i))) {
          SET_STRING_ELT(out, i, NA_STRING);
          continue;
        }
        std::string_view text = string_values.at(static_cast<std::size_t>(i));
        // An R string ends at its first NUL (a decoded \u0000).
        std::size_t length = length_to_nul(text.data(), text.size());
        SET_STRING_ELT(out, i, Rf_mkCharLenCE(text.data(), static_cast<int>(length), CE_UTF8));
      }
      break;
    }
  }
  UNPROTECT(1);
  return out;
}

SEXP ColBuilder::finalize() {
  if (col_type == ColType::Unset) col_type = ColType::Logical;
  return unwind_protect([&] { return make_vector(); });
}

void check_frame(std::vector<ColBuilder>& columns, std::uint64_t nrow) {
  if (nrow > static_cast<std::uint64_t>(INT_MAX)) {
    throw std::length_error("more than 2147483647 rows: an R data frame cannot hold them");
  }
  for (ColBuilder& column : columns) {
    if (column.size != nrow) throw std::logic_error("build_dataframe: a column's length differs from the rows");
    if (column.col_type == ColType::Unset) column.col_type = ColType::Logical;
  }
}

SEXP make_dataframe(std::vector<ColBuilder>& columns, std::uint64_t nrow) {
  const R_xlen_t ncol = static_cast<R_xlen_t>(columns.size());
  SEXP frame = PROTECT(Rf_allocVector(VECSXP, ncol));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, ncol));
  for (R_xlen_t i = 0; i < ncol; ++i) {
    ColBuilder& column = columns[static_cast<std::size_t>(i)];
    SET_VECTOR_ELT(frame, i, column.make_vector());
    SET_STRING_ELT(names, i, Rf_mkCharCE(column.name.c_str(), CE_UTF8));
    // The values now live in R; keep only one copy of a large column.
    column.release_storage();
  }
  Rf_setAttrib(frame, R_NamesSymbol, names);
  SEXP row_names = PROTECT(Rf_allocVector(INTSXP, 2));
  INTEGER(row_names)[0] = NA_INTEGER;
  INTEGER(row_names)[1] = -static_cast<int>(nrow);
  Rf_setAttrib(frame, R_RowNamesSymbol, row_names);
  SEXP klass = PROTECT(Rf_mkString("data.frame"));
  Rf_setAttrib(frame, R_ClassSymbol, klass);
  UNPROTECT(4);
  return frame;
}

SEXP build_dataframe(std::vector<ColBuilder>& columns, std::uint64_t nrow) {
  check_frame(columns, nrow);
  return unwind_protect([&] { return make_dataframe(columns, nrow); });
}

}  // namespace wrenfold
