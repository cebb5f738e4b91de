#pragma once
// The answer of the validation routines as R sees it: TRUE, or FALSE with
// an "error" attribute (type, message, line, column, snippet, file).

#include "boundary/r.h"
#include "parser/validation_result.h"

namespace wrenfold {

// A new logical vector, unprotected on return.
SEXP validation_result(const ValidationResult& result);

}  // namespace wrenfold
