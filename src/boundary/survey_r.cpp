/*
 * Copies the results of a survey or a peek into named R lists. Any counting is done first in plain
 * C++; each list is then built inside one unwind_protect call, so an R allocation failure there
 * comes out as a C++ exception. The caller must protect the returned list before R allocates
 * again.
 */
#include "boundary/survey_r.h"

#include <climits>
#include <string>
#include <vector>

#include "boundary/args.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

// R integers are 32 bits wide: 2147483647 passes through, while 2147483648 becomes NA rather than
// wrapping to a negative number.
int count_or_na(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(INT_MAX) ? NA_INTEGER : static_cast<int>(value);
}

// Calls R: inside unwind_protect only.
SEXP utf8_vector(const std::vector<std::string>& texts) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(texts.size())));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Making each string may allocate, so the vector stays protected until the last one is stored.
    SET_STRING_ELT(out, static_cast<R_xlen_t>(i), utf8_charsxp(texts[i].data(), texts[i].size()));
  }
  UNPROTECT(1);
  return out;
}

}  // namespace

SEXP structure_info(const std::shared_ptr<Node>& root) {
  StructureCounts counts;
  count_structure(root, counts.arrays, counts.objects, counts.has_tabular, counts.rows);
  return structure_info(counts);
}

SEXP structure_info(const StructureCounts& counts) {
  const std::uint64_t arrays = counts.arrays;
  const std::uint64_t objects = counts.objects;
  const bool has_tabular = counts.has_tabular;
  const std::uint64_t rows = counts.rows;
  return unwind_protect([&] {
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 4));
    SET_VECTOR_ELT(out, 0, Rf_ScalarInteger(count_or_na(arrays)));
    SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(count_or_na(objects)));
    SET_VECTOR_ELT(out, 2, Rf_ScalarLogical(has_tabular ? TRUE : FALSE));
    // NA when nothing tabular was found, so that 0 is left to mean tables that declare no rows.
    SET_VECTOR_ELT(out, 3, Rf_ScalarInteger(has_tabular ? count_or_na(rows) : NA_INTEGER));
    const char* names[] = {"array_count", "object_count", "has_tabular", "declared_rows"};
    set_fixed_names(out, names, 4);
    UNPROTECT(1);
    return out;
  });
}

SEXP peek_info(const PeekResult& peek) {
  return unwind_protect([&] {
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
    SET_VECTOR_ELT(out, 0, Rf_mkString(peek_shape_name(peek.shape)));
    SET_VECTOR_ELT(out, 1, utf8_vector(peek.first_keys));
    SET_VECTOR_ELT(out, 2, utf8_vector(peek.preview));
    const char* names[] = {"type", "first_keys", "preview"};
    set_fixed_names(out, names, 3);
    UNPROTECT(1);
    return out;
  });
}

}  // namespace wrenfold
