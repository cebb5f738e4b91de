// C_validate_toon: TRUE, or FALSE with an "error" attribute saying where and
// why. A document that fails to parse is an answer, never an R error.

#include <climits>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/io_args.h"
#include "boundary/routines.h"
#include "parser/parser.h"

using namespace wrenfold;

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

SEXP make_result(const ValidationResult& result) {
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

}  // namespace

extern "C" SEXP C_validate_toon(SEXP input, SEXP is_file, SEXP strict, SEXP allow_comments,
                                SEXP allow_duplicate_keys) {
  // Parse errors are part of the answer; only a failure of the call itself
  // (memory) reaches this frame, and becomes an R error instead of crossing
  // into R uncaught.
  static const ErrorStyle style{"Error validating TOON: ", false};
  return run_routine(style, [&] {
    ParseOptions options;
    options.strict = flag_arg(strict);
    options.allow_comments = flag_arg(allow_comments);
    options.allow_duplicate_keys = flag_arg(allow_duplicate_keys);
    bool from_file = flag_arg(is_file);
    Parser parser(options);
    ValidationResult result;
    if (from_file) {
      // A file that cannot be opened, or a connection that fails part way,
      // is part of the answer too.
      std::unique_ptr<BufferedReader> reader = input_reader(input, "input");
      result = parser.validate_reader(*reader);
    } else {
      result = parser.validate_string(string_arg(input, "input"));
    }
    return make_result(result);
  });
}
