// Routines that encode R values: C_to_toon.

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/routines.h"
#include "encoder/encoder.h"

using namespace wrenfold;

extern "C" SEXP C_to_toon(SEXP x, SEXP pretty, SEXP indent, SEXP strict) {
  static const ErrorStyle style{"Error encoding to TOON: ", true};
  return run_routine(style, [&] {
    EncodeOptions options;
    options.pretty = flag_arg(pretty);
    options.indent = int_arg(indent);
    options.strict = flag_arg(strict);
    Encoder encoder(options);
    std::string_view text = encoder.encode_to_view(x);
    return make_text_result(text.data(), text.size(), true);
  });
}
