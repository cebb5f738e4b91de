// Routines that encode R values: C_to_toon and C_write_toon_df.

#include "boundary/routines.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "boundary/args.h"
#include "boundary/frame.h"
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
    // The whole text is built before the file is touched, so an encoding
    // error leaves an existing file as it was.
    std::string_view text = encoder.encode_dataframe_to_view(df, layout_flag);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw PlainError("Cannot open file for writing: " + file);
    bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // A full disk often shows only at the flush or the close.
    if (std::fflush(out) != 0 || std::ferror(out)) ok = false;
    if (std::fclose(out) != 0) ok = false;
    if (!ok) throw std::runtime_error("write failed: " + file);
    return R_NilValue;
  });
}
