// Routines that encode R values: C_to_toon, C_to_toon_standard and
// C_write_toon_df.

#include "boundary/routines.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/encoder.h"
#include "boundary/r_to_node.h"
#include "encoder/standard_encoder.h"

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

extern "C" SEXP C_write_toon_df(SEXP df, SEXP path, SEXP flag, SEXP pretty, SEXP indent,
                                SEXP strict) {
  static const ErrorStyle style{"Error writing tabular TOON: ", true};
  return run_routine(style, [&] {
    EncodeOptions options;
    options.pretty = flag_arg(pretty);
    options.indent = int_arg(indent);
    options.strict = flag_arg(strict);
    bool layout_flag = flag_arg(flag);
    std::string file = string_arg(path, "path");
    Encoder encoder(options);
    (void)layout_flag;  // both values write the one tabular layout
    // Every encoding error is found before the file is touched, so it
    // leaves an existing file as it was; the text then goes to the file a
    // piece at a time instead of being held whole, so the writer touches no
    // more fresh memory than one piece.
    encoder.check_dataframe(df);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw PlainError("Cannot open file for writing: " + file);
    struct Closer {
      std::FILE*& f;
      ~Closer() {
        if (f != nullptr) std::fclose(f);
      }
    } closer{out};
    bool ok = encoder.write_dataframe(df, out);
    // A full disk often shows only at the flush or the close.
    if (std::fflush(out) != 0 || std::ferror(out)) ok = false;
    std::FILE* done = out;
    out = nullptr;
    if (std::fclose(done) != 0) ok = false;
    if (!ok) throw std::runtime_error("write failed: " + file);
    return R_NilValue;
  });
}
