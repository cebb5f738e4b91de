// Routines that read documents into R values: C_from_toon, C_read_toon and
// C_format_toon. The tree lives in the routine's frame; warnings are raised
// while it is alive, so they go through the unwind helper like every R call.
// The readers convert a document's outermost arrays item by item as they
// are read, as read_toon() and from_toon() do: one engine, whichever door.

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/io_args.h"
#include "boundary/node_to_sexp.h"
#include "boundary/preserved.h"
#include "boundary/routines.h"
#include "boundary/encoder.h"
#include "parser/parser.h"

using namespace wrenfold;

namespace {

ParseOptions read_options(SEXP strict, SEXP simplify, SEXP allow_comments,
                          SEXP allow_duplicate_keys) {
  ParseOptions options;
  options.strict = flag_arg(strict);
  options.simplify = flag_arg(simplify);
  options.allow_comments = flag_arg(allow_comments);
  options.allow_duplicate_keys = flag_arg(allow_duplicate_keys);
  return options;
}

}  // namespace

extern "C" SEXP C_from_toon(SEXP text, SEXP strict, SEXP simplify, SEXP allow_comments,
                            SEXP allow_duplicate_keys) {
  static const ErrorStyle style{"Error parsing TOON: ", true};
  return run_routine(style, [&] {
    ParseOptions options = read_options(strict, simplify, allow_comments, allow_duplicate_keys);
    // A raw vector is parsed in place, NUL bytes and all.
    DocumentBytes document = document_arg(text, "text");
    NodeConverter converter(options.simplify);
    Parser parser(options);
    parser.set_item_sink(&converter);
    std::shared_ptr<Node> root = parser.parse_string(document.data, document.size);
    raise_warnings(parser.warnings, R_NilValue);
    return converter.finish(root);
  });
}

extern "C" SEXP C_read_toon(SEXP path, SEXP strict, SEXP simplify, SEXP allow_comments,
                            SEXP allow_duplicate_keys) {
  static const ErrorStyle style{"Error reading TOON file: ", true};
  return run_routine(style, [&] {
    ParseOptions options = read_options(strict, simplify, allow_comments, allow_duplicate_keys);
    std::unique_ptr<BufferedReader> reader = input_reader(path, "path");
    NodeConverter converter(options.simplify);
    Parser parser(options);
    parser.set_item_sink(&converter);
    std::shared_ptr<Node> root = parser.parse_reader(*reader);
    reader.reset();  // the input is closed before the rest of the R values are made
    raise_warnings(parser.warnings, R_NilValue);
    return converter.finish(root);
  });
}

extern "C" SEXP C_format_toon(SEXP input, SEXP is_file, SEXP indent, SEXP sort_keys,
                              SEXP allow_comments) {
  static const ErrorStyle style{"Error formatting TOON: ", true};
  return run_routine(style, [&] {
    ParseOptions options;
    options.simplify = false;
    options.allow_comments = flag_arg(allow_comments);
    EncodeOptions encode;
    encode.indent = int_arg(indent);
    encode.sort_keys = flag_arg(sort_keys);
    bool from_file = flag_arg(is_file);

    Parser parser(options);
    std::shared_ptr<Node> root;
    if (from_file) {
      std::unique_ptr<BufferedReader> reader = input_reader(input, "input");
      root = parser.parse_reader(*reader);
    } else {
      root = parser.parse_string(string_arg(input, "input"));
    }
    // Reformatting raises none of the parser's warnings.
    Preserved value(node_to_sexp(root, false));
    root.reset();
    Encoder encoder(encode);
    std::string_view out = encoder.encode_to_view(value.get());
    return make_text_result(out.data(), out.size(), false);
  });
}
