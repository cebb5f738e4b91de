// C_validate_toon: TRUE, or FALSE with an "error" attribute saying where and
// why. A document that fails to parse is an answer, never an R error.

#include <climits>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/io_args.h"
#include "boundary/routines.h"
#include "boundary/validation_r.h"
#include "parser/parser.h"

using namespace wrenfold;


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
    return validation_result(result);
  });
}
