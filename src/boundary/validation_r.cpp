#include "boundary/validation_r.h"

#include <climits>

#include "boundary/args.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

// A line or column for R: NA for "none" (0) and for what an R integer cannot
// hold.
int position_or_na(std::uint64_t value) {
  return (value == 0 || value > static_cast<std::uint64_t>(INT_MAX)) ? NA_INTEGER
                                                                      : static_cast<int>(value);
}

// Calls R: inside unwind_protect only.
SEXP text_or_na(const std::string& text) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(out, 0, text.empty() ? NA_STRING : utf8_charsxp(text.data(), text.size()));
  UNPROTECT(1);
  return out;
}

}  // namespace

SEXP validation_result(const ValidationResult& result) {
  return unwind_protect([&] {
    // A vector of our own: Rf_ScalarLogical may hand out R's shared TRUE and
    // FALSE, and an attribute set on those would stick to every FALSE.
    SEXP out = PROTECT(Rf_allocVector(LGLSXP, 1));
    LOGICAL(out)[0] = result.valid ? TRUE : FALSE;
    if (!result.valid) {
      SEXP error = PROTECT(Rf_allocVector(VECSXP, 6));
      SET_VECTOR_ELT(error, 0, Rf_mkString("parse_error"));
      // The message is always text, even when empty.
      SEXP message = PROTECT(utf8_charsxp(result.message.data(), result.message.size()));
      SET_VECTOR_ELT(error, 1, Rf_ScalarString(message));
      UNPROTECT(1);
      SET_VECTOR_ELT(error, 2, Rf_ScalarInteger(position_or_na(result.line)));
      SET_VECTOR_ELT(error, 3, Rf_ScalarInteger(position_or_na(result.column)));
      SET_VECTOR_ELT(error, 4, text_or_na(result.snippet));
      SET_VECTOR_ELT(error, 5, text_or_na(result.file));
      const char* keys[] = {"type", "message", "line", "column", "snippet", "file"};
      set_fixed_names(error, keys, 6);
      Rf_setAttrib(out, Rf_install("error"), error);
      UNPROTECT(1);
    }
    UNPROTECT(1);
    return out;
  });
}

}  // namespace wrenfold
