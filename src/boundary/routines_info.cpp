// Inspection routines: C_toon_info counts the structure of a parsed file;
// C_toon_peek guesses a file's shape from its first lines without parsing.

#include <climits>
#include <string>
#include <vector>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/io_args.h"
#include "boundary/routines.h"
#include "parser/inspect.h"
#include "parser/parser.h"

using namespace wrenfold;


namespace {

int count_or_na(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(INT_MAX) ? NA_INTEGER : static_cast<int>(value);
}

SEXP utf8_vector(const std::vector<std::string>& texts) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(texts.size())));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SET_STRING_ELT(out, static_cast<R_xlen_t>(i), utf8_charsxp(texts[i].data(), texts[i].size()));
  }
  UNPROTECT(1);
  return out;
}

}  // namespace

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
    std::uint64_t arrays = 0;
    std::uint64_t objects = 0;
    bool has_tabular = false;
    std::uint64_t rows = 0;
    count_structure(root, arrays, objects, has_tabular, rows);
    return unwind_protect([&] {
      SEXP out = PROTECT(Rf_allocVector(VECSXP, 4));
      SET_VECTOR_ELT(out, 0, Rf_ScalarInteger(count_or_na(arrays)));
      SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(count_or_na(objects)));
      SET_VECTOR_ELT(out, 2, Rf_ScalarLogical(has_tabular ? TRUE : FALSE));
      SET_VECTOR_ELT(out, 3, Rf_ScalarInteger(has_tabular ? count_or_na(rows) : NA_INTEGER));
      const char* names[] = {"array_count", "object_count", "has_tabular", "declared_rows"};
      set_fixed_names(out, names, 4);
      UNPROTECT(1);
      return out;
    });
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
  });
}
