// Routines that encode R values: C_to_toon, C_to_toon_standard, C_write_toon
// and C_write_toon_df. The writers write to a path (compressed by its
// extension) or an open connection; a path keeps its error texts.

#include "boundary/routines.h"

#include <stdexcept>
#include <string>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/encoder.h"
#include "boundary/r_to_node.h"
#include "encoder/standard_encoder.h"
#include "boundary/io_args.h"
#include "boundary/options_arg.h"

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

extern "C" SEXP C_to_toon_standard(SEXP x, SEXP indent, SEXP delimiter) {
  static const ErrorStyle style{"Error encoding to TOON: ", true};
  return run_routine(style, [&] {
    StandardEncodeOptions options;
    options.indent = int_arg(indent);
    if (options.indent == NA_INTEGER || options.indent < 1) {
      throw ArgumentError("indent must be a whole number of at least 1");
    }
    std::string symbol = string_arg(delimiter, "delimiter");
    if (symbol != "," && symbol != "\t" && symbol != "|") {
      throw ArgumentError("delimiter must be \",\", \"\\t\" or \"|\"");
    }
    options.delimiter = symbol[0];
    std::shared_ptr<Node> root = r_to_node(x);
    WriteBuffer text(1 << 16);
    encode_standard(*root, options, text);
    // The tree is not needed to make the R string: give its memory back first.
    root.reset();
    return make_text_result(text.view().data(), text.size(), true);
  });
}

extern "C" SEXP C_write_toon(SEXP x, SEXP file, SEXP options_list) {
  static const ErrorStyle style{"Error encoding to TOON: ", true};
  return run_routine(style, [&] {
    const OptionList o(options_list);
    // Encoded whole before the output is touched: an encoding error leaves
    // an existing file as it was. The bytes are to_toon()'s, which end at a
    // NUL as R strings do.
    EncodeOptions options;
    options.pretty = o.flag("pretty", true);
    options.indent = o.whole("indent", 2);
    options.strict = o.flag("strict", true);
    Encoder encoder(options);
    WriteBuffer standard(1 << 16);
    std::string_view text;
    if (o.text("format", "native") == "standard") {
      StandardEncodeOptions encode;
      encode.indent = options.indent;
      encode.delimiter = o.text("delimiter", ",")[0];
      encode_standard(*r_to_node(x), encode, standard);
      text = standard.view();
    } else {
      text = encoder.encode_to_view(x);
    }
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
