// Inspection routines: C_toon_info counts the structure of a parsed file;
// C_toon_peek guesses a file's shape from its first lines without parsing.

#include <string>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/survey_r.h"
#include "boundary/io_args.h"
#include "boundary/routines.h"
#include "parser/shape_survey.h"
#include "parser/parser.h"

using namespace wrenfold;

extern "C" SEXP C_toon_info(SEXP path, SEXP allow_comments) {
  static const ErrorStyle style{"Error getting TOON info: ", true};
  return run_routine(style, [&] {
    std::unique_ptr<BufferedReader> reader = input_reader(path, "path");
    ParseOptions options;
    options.simplify = false;
    options.allow_comments = flag_arg(allow_comments);
    Parser parser(options);
    std::shared_ptr<Node> root = parser.parse_reader(*reader);
    reader.reset();
    return structure_info(root);
  });
}

extern "C" SEXP C_toon_peek(SEXP path, SEXP n, SEXP /*ignored*/) {
  static const ErrorStyle style{"Error peeking TOON: ", false};
  return run_routine(style, [&] {
    std::unique_ptr<BufferedReader> reader = input_reader(path, "path");
    int limit = int_arg(n);
    // The reader's own message, with no prefix.
    if (reader->failed()) throw PlainError(reader->error_message());

    PeekResult peek = peek_lines(*reader, limit);
    reader.reset();
    return peek_info(peek);
  });
}
