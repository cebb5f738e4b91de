// Routines that encode R values: C_to_toon, C_write_toon and C_write_toon_df.
// The writers write to a path (compressed by its extension) or an open
// connection; a path keeps its error texts.

#include "boundary/routines.h"

#include <stdexcept>
#include <string>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/encoder.h"
#include "boundary/io_args.h"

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

extern "C" SEXP C_write_toon(SEXP x, SEXP file, SEXP pretty, SEXP indent, SEXP strict) {
  static const ErrorStyle style{"Error encoding to TOON: ", true};
  return run_routine(style, [&] {
    EncodeOptions options;
    options.pretty = flag_arg(pretty);
    options.indent = int_arg(indent);
    options.strict = flag_arg(strict);
    Encoder encoder(options);
    // Encoded whole before the output is touched: an encoding error leaves
    // an existing file as it was. The bytes are to_toon()'s, which end at a
    // NUL as R strings do.
    std::string_view text = encoder.encode_to_view(x);
    text = text.substr(0, length_to_nul(text.data(), text.size()));
    Output out = open_output(file, "file");
    try {
      out.sink->write(text.data(), text.size());
      out.sink->finish();
    } catch (const SinkError& e) {
      throw PlainError(out.connection ? std::string(e.what()) : "write failed: " + out.name);
    }
    return R_NilValue;
  });
}

extern "C" SEXP C_write_toon_df(SEXP df, SEXP path, SEXP flag, SEXP pretty, SEXP indent,
                                SEXP strict) {
  static const ErrorStyle style{"Error writing tabular TOON: ", true};
  return run_routine(style, [&] {
    EncodeOptions options;
    options.pretty = flag_arg(pretty);
    options.indent = int_arg(indent);
    options.strict = flag_arg(strict);
    bool layout_flag = flag_arg(flag);
    Encoder encoder(options);
    (void)layout_flag;  // both values write the one tabular layout
    // Every encoding error is found before the output is touched, so it
    // leaves an existing file as it was; the text then goes out a piece at a
    // time instead of being held whole, so the writer touches no more fresh
    // memory than one piece.
    encoder.check_dataframe(df);
    Output out = open_output(path, "path");
    try {
      encoder.write_dataframe(df, *out.sink);
      // A full disk often shows only at the flush or the close.
      out.sink->finish();
    } catch (const SinkError&) {
      if (out.connection) throw;
      throw std::runtime_error("write failed: " + out.name);
    }
    return R_NilValue;
  });
}
