// Routines that read one tabular array into a data frame: C_read_table (a
// file or text, every option in one named list), and the first ones,
// C_read_toon_df (a file) and C_from_toon_df (text as a string or raw
// bytes), which read the native layout with the options they always took.

#include "boundary/args.h"
#include "boundary/columns_r.h"
#include "boundary/connection.h"
#include "boundary/frame.h"
#include "boundary/io_args.h"
#include "boundary/item_frame.h"
#include "boundary/routines.h"
#include "boundary/tabular_args.h"
#include "tabular/tabular_parser.h"

using namespace wrenfold;

namespace {

TabularParseOptions table_options(const TableArgs& args) {
  TabularParseOptions options;
  fill_table_options(options, args);
  return options;
}

// Numeric columns are filled straight into R vectors; the data frame is made
// after the input is closed. Warnings come only after the whole read
// succeeded, with the frame kept protected while R handles them (they may
// become errors under warn = 2).
template <typename Read>
SEXP read_frame(TabularParser& parser, Read&& read) {
  parser.store = r_vector_store();
  read();
  SEXP frame = parser.items ? build_item_frame(*parser.items) : build_dataframe(parser.columns, parser.batch_rows);
  raise_warnings(parser.warnings, frame);
  return frame;
}

}  // namespace

extern "C" SEXP C_read_table(SEXP input, SEXP is_text, SEXP options) {
  const bool text = flag_arg(is_text);
  static const ErrorStyle file_style{"Error reading tabular TOON: ", true};
  static const ErrorStyle text_style{"Error parsing tabular TOON: ", true};
  return run_routine(text ? text_style : file_style, [&] {
    TabularParseOptions parse_options;
    fill_table_options(parse_options, OptionList(options));
    show_progress(OptionList(options).get("progress_tick"));
    TabularParser parser(parse_options);
    try {
      if (text) {
        DocumentBytes bytes = document_arg(input, "input");
        return read_frame(parser, [&] { parser.read_string(bytes.data, bytes.size); });
      }
      // A path can be read again should an "auto" table start over; a
      // connection is read once.
      if (!is_connection(input)) {
        std::string file = string_arg(input, "input");
        return read_frame(parser, [&] { parser.read_file(file); });
      }
      return read_frame(parser, [&] { parser.read_reader(*input_reader(input, "input")); });
    } catch (const ColumnRequestError& e) {
      // A selection or type list that does not fit the table: the call's
      // mistake, found once the header was read.
      throw ArgumentError(e.what());
    }
  });
}

extern "C" SEXP C_read_toon_df(SEXP path, SEXP key, SEXP strict, SEXP allow_comments,
                               SEXP /*allow_duplicate_keys*/, SEXP collect_warnings, SEXP col_types,
                               SEXP ragged_rows, SEXP n_mismatch, SEXP max_extra_cols) {
  static const ErrorStyle style{"Error reading tabular TOON: ", true};
  return run_routine(style, [&] {
    TabularParser parser(table_options({key, strict, allow_comments, collect_warnings,
                                        col_types, ragged_rows, n_mismatch, max_extra_cols}));
    // A path is read as read_toon_df() reads it: a file that can be read
    // again keeps no row's text.
    if (!is_connection(path)) {
      const std::string file = string_arg(path, "path");
      return read_frame(parser, [&] { parser.read_file(file); });
    }
    return read_frame(parser, [&] { parser.read_reader(*input_reader(path, "path")); });
  });
}

extern "C" SEXP C_from_toon_df(SEXP text, SEXP key, SEXP strict, SEXP allow_comments,
                               SEXP /*allow_duplicate_keys*/, SEXP collect_warnings, SEXP col_types,
                               SEXP ragged_rows, SEXP n_mismatch, SEXP max_extra_cols) {
  static const ErrorStyle style{"Error parsing tabular TOON: ", true};
  return run_routine(style, [&] {
    TabularParser parser(table_options({key, strict, allow_comments, collect_warnings,
                                        col_types, ragged_rows, n_mismatch, max_extra_cols}));
    DocumentBytes bytes = document_arg(text, "text");
    return read_frame(parser, [&] { parser.read_string(bytes.data, bytes.size); });
  });
}
