// Routines that encode R values: C_to_toon, C_to_toon_standard, C_write_toon,
// C_write_toon_df and C_write_table. The writers write to a path (compressed
// by its extension) or an open connection; a path keeps its error texts.

#include "boundary/routines.h"

#include <stdexcept>
#include <string>

#include "boundary/args.h"
#include "boundary/frame.h"
#include "boundary/encoder.h"
#include "boundary/io_args.h"
#include "boundary/options_arg.h"
#include "boundary/standard_table.h"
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

namespace {

StandardEncodeOptions standard_options(int indent, const std::string& delimiter) {
  if (indent == NA_INTEGER || indent < 1) throw ArgumentError("indent must be a whole number of at least 1");
  if (delimiter != "," && delimiter != "\t" && delimiter != "|") {
    throw ArgumentError("delimiter must be \",\", \"\\t\" or \"|\"");
  }
  StandardEncodeOptions options;
  options.indent = indent;
  options.delimiter = delimiter[0];
  return options;
}

// A file or connection ends with a line feed, as text files do: the last
// line of `text` gets one when it lacks it (the strings to_toon() returns
// keep TOON 4.0's end without one).
void end_line(ByteSink& sink, std::string_view text) {
  if (!text.empty() && text.back() != '\n') sink.write("\n", 1);
}

// Writes all of `text` and a final line feed to `out` and finishes it; a
// failure is the output's error, with the system's reason.
void write_all(Output& out, std::string_view text) {
  try {
    out.sink->write(text.data(), text.size());
    pace_written(text.size());
    end_line(*out.sink, text);
    out.sink->finish();
  } catch (const SinkError& e) {
    throw BareIoError(e.what());
  }
}

}  // namespace

extern "C" SEXP C_to_toon_standard(SEXP x, SEXP indent, SEXP delimiter) {
  static const ErrorStyle style{"Error encoding to TOON: ", true};
  return run_routine(style, [&] {
    const StandardEncodeOptions options = standard_options(int_arg(indent), string_arg(delimiter, "delimiter"));
    WriteBuffer text(1 << 16);
    write_standard(x, options, text);
    return make_text_result(text.view().data(), text.size(), true);
  });
}

extern "C" SEXP C_write_toon(SEXP x, SEXP file, SEXP options_list) {
  static const ErrorStyle style{"Error encoding to TOON: ", true};
  return run_routine(style, [&] {
    const OptionList o(options_list);
    show_progress(o.get("progress_tick"));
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
      write_standard(x, standard_options(options.indent, o.text("delimiter", ",")), standard);
      text = standard.view();
    } else {
      text = encoder.encode_to_view(x);
    }
    text = text.substr(0, length_to_nul(text.data(), text.size()));
    Output out = open_output(file, "file");
    write_all(out, text);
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
    encoder.write_dataframe(df, *out.sink);
    // A full disk often shows only at the flush or the close: the
    // SinkError then says why, and the old file stays.
    out.sink->finish();
    return R_NilValue;
  });
}

extern "C" SEXP C_write_table(SEXP df, SEXP file, SEXP options_list) {
  static const ErrorStyle style{"Error writing tabular TOON: ", true};
  return run_routine(style, [&] {
    const OptionList o(options_list);
    show_progress(o.get("progress_tick"));
    if (TYPEOF(df) != VECSXP) throw std::invalid_argument("data frame must be a list");
    const int indent = o.whole("indent", 2);
    const bool standard = o.text("format", "native") == "standard";
    StandardEncodeOptions standard_encode;
    EncodeOptions options;
    options.pretty = o.flag("pretty", true);
    options.indent = indent;
    options.strict = o.flag("strict", true);
    Encoder encoder(options);
    // Every encoding error is found before the output is touched, so it
    // leaves an existing file as it was. A table of plain columns goes out
    // a piece of rows at a time, so that the writer never holds its text;
    // a TOON 4.0 frame of any other shape is encoded whole first.
    std::unique_ptr<FrameColumns> table;
    WriteBuffer text(1 << 16);
    if (standard) {
      standard_encode = standard_options(indent, o.text("delimiter", ","));
      table = standard_table_columns(df, true);
      if (table == nullptr) write_standard(df, standard_encode, text);
    } else {
      encoder.check_dataframe(df);
    }
    Output out = open_output(file, "file");
    if (!standard) {
      encoder.write_dataframe(df, *out.sink);
    } else if (table != nullptr) {
      write_standard_table(*table, standard_encode, text, out.sink.get());
      // TOON 4.0 rows each begin with their line feed; the last ends here.
      out.sink->write("\n", 1);
    } else {
      out.sink->write(text.view().data(), text.size());
      end_line(*out.sink, text.view());
    }
    // A full disk often shows only at the flush or the close: the
    // SinkError then says why, and the old file stays.
    out.sink->finish();
    return R_NilValue;
  });
}
