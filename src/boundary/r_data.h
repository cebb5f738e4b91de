#pragma once
// Reading R vectors from C++ without letting R jump over C++ frames: data
// pointers of ALTREP vectors (which may materialise, allocating), list
// elements, factor levels as text, and the bytes of a string as UTF-8.

#include <string_view>

#include "boundary/preserved.h"
#include "boundary/r.h"
#include "boundary/unwind.h"

namespace wrenfold {

inline const int* int_data(SEXP x) {
  if (!ALTREP(x)) return TYPEOF(x) == LGLSXP ? LOGICAL(x) : INTEGER(x);
  return unwind_protect([&]() -> const int* { return TYPEOF(x) == LGLSXP ? LOGICAL(x) : INTEGER(x); });
}

inline const double* real_data(SEXP x) {
  if (!ALTREP(x)) return REAL(x);
  return unwind_protect([&]() -> const double* { return REAL(x); });
}

inline const SEXP* string_data(SEXP x) {
  if (!ALTREP(x)) return STRING_PTR_RO(x);
  return unwind_protect([&] { return STRING_PTR_RO(x); });
}

inline SEXP list_elt(SEXP x, R_xlen_t i) {
  if (!ALTREP(x)) return VECTOR_ELT(x, i);
  return unwind_protect([&] { return VECTOR_ELT(x, i); });
}

// An attribute found by walking the list, which never allocates (unlike
// Rf_getAttrib of row.names, which expands the compact form).
inline SEXP attribute(SEXP x, SEXP symbol) {
  for (SEXP a = ATTRIB(x); a != R_NilValue; a = CDR(a)) {
    if (TAG(a) == symbol) return CAR(a);
  }
  return R_NilValue;
}

// The row count of a data frame: from its row names, compact or not, or the
// length of its first column when it has none.
inline R_xlen_t frame_rows(SEXP df) {
  SEXP names = attribute(df, R_RowNamesSymbol);
  if (TYPEOF(names) == INTSXP && Rf_xlength(names) == 2) {
    const int* v = int_data(names);
    if (v[0] == NA_INTEGER) return v[1] < 0 ? -static_cast<R_xlen_t>(v[1]) : v[1];
  }
  if (names != R_NilValue) return Rf_xlength(names);
  return Rf_xlength(df) > 0 ? Rf_xlength(list_elt(df, 0)) : 0;
}

// The levels of a factor as a character vector kept by `holder` when they
// had to be coerced, or NULL when they cannot be read as text (then every
// element is written as null).
SEXP character_levels(SEXP x, Preserved& holder);

inline bool is_ascii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Calls use(text) with the bytes of a CHARSXP as UTF-8. R never marks an
// ASCII string latin1, so only text with a high byte can need translating
// and most strings skip the question. A translation lives in R_alloc'd
// memory, given back once `use` is done, so that a long vector of latin1
// strings does not pile it up: `use` must copy what it keeps.
template <typename Use>
void with_utf8(SEXP charsxp, Use&& use) {
  std::string_view bytes(R_CHAR(charsxp), static_cast<std::size_t>(LENGTH(charsxp)));
  if (Rf_getCharCE(charsxp) != CE_LATIN1 || is_ascii(bytes)) {
    use(bytes);
    return;
  }
  const void* vmax = vmaxget();
  const char* translated = unwind_protect([&] { return Rf_translateCharUTF8(charsxp); });
  use(std::string_view(translated));
  vmaxset(vmax);
}

}  // namespace wrenfold
