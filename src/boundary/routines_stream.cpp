// Streaming routines: C_stream_table (every option in one named list) and
// C_stream_rows (the native layout, with the options it always took) hand
// the rows of a file to an R function in batches; C_stream_write_init, C_stream_write_batch and
// C_stream_write_close drive a StreamWriter that lives behind an external
// pointer between calls.
//
// The handle's tag is a symbol of ours, so that a foreign external pointer
// is never taken for a writer. Its address is null once the writer has been
// closed and destroyed; each writer is destroyed exactly once, by close or
// by the finalizer, because each clears the address that the other tests.

#include <memory>
#include <stdexcept>
#include <string>

#include "boundary/args.h"
#include "boundary/connection.h"
#include "boundary/frame.h"
#include "boundary/io_args.h"
#include "boundary/options_arg.h"
#include "boundary/routines.h"
#include "boundary/stream_rows_r.h"
#include "boundary/stream_writer_r.h"
#include "boundary/tabular_args.h"

using namespace wrenfold;

namespace {

// Installed once when the module loads; symbols are never collected.
SEXP writer_tag = nullptr;

bool is_writer_handle(SEXP handle) {
  return TYPEOF(handle) == EXTPTRSXP && writer_tag != nullptr && R_ExternalPtrTag(handle) == writer_tag;
}

StreamWriter* writer_of(SEXP handle) {
  if (!is_writer_handle(handle)) throw ArgumentError("Invalid stream writer handle");
  return static_cast<StreamWriter*>(R_ExternalPtrAddr(handle));
}

// Runs when R collects a handle that was never closed, or when R exits. It
// must neither throw nor raise. A writer never closed is discarded: its
// output is not known to be whole, so nothing appears under the final name
// and its temporary files go (writing to a connection from a finalizer
// would also run R code at any moment).
void stream_writer_finalizer(SEXP handle) {
  if (!is_writer_handle(handle)) return;
  auto* writer = static_cast<StreamWriter*>(R_ExternalPtrAddr(handle));
  if (writer == nullptr) return;
  R_ClearExternalPtr(handle);
  writer->discard();
  delete writer;
}

}  // namespace

namespace wrenfold {
void init_stream_writer_tag() {
  if (writer_tag == nullptr) writer_tag = Rf_install("wrenfold_stream_writer");
}
}  // namespace wrenfold

extern "C" SEXP C_stream_rows(SEXP path, SEXP key, SEXP callback, SEXP batch_size, SEXP strict,
                              SEXP allow_comments, SEXP /*allow_duplicate_keys*/, SEXP collect_warnings,
                              SEXP col_types, SEXP ragged_rows, SEXP n_mismatch, SEXP max_extra_cols) {
  static const ErrorStyle style{"Error streaming TOON: ", true};
  return run_routine(style, [&] {
    // Refused before anything is allocated: widened to 64 bits, a negative
    // count (or NA) would ask for an absurd batch.
    const int batch = int_arg(batch_size);
    if (batch < 0) {
      throw std::invalid_argument("'batch_size' must be a non-negative whole number, not " +
                                  (batch == NA_INTEGER ? std::string("NA") : std::to_string(batch)));
    }
    StreamOptions options;
    options.batch_size = static_cast<std::uint64_t>(batch);
    fill_table_options(options, TableArgs{key, strict, allow_comments, collect_warnings,
                                          col_types, ragged_rows, n_mismatch, max_extra_cols});
    RowStreamer streamer(input_source(path, "path"), options);
    stream_rows(streamer, callback);
    raise_warnings(streamer.table.warnings, R_NilValue);
    return R_NilValue;
  });
}

extern "C" SEXP C_stream_table(SEXP input, SEXP callback, SEXP options) {
  static const ErrorStyle style{"Error streaming TOON: ", true};
  return run_routine(style, [&] {
    OptionList list(options);
    const int batch = list.whole("batch_size", 10000);
    if (batch < 0) {
      throw ArgumentError("option `batch_size` must be a non-negative whole number, not " + std::to_string(batch));
    }
    StreamOptions stream_options;
    stream_options.batch_size = static_cast<std::uint64_t>(batch);
    fill_table_options(stream_options, list);
    RowStreamer streamer(input_source(input, "input"), stream_options);
    try {
      stream_rows(streamer, callback, list.flag("progress", false));
    } catch (const ColumnRequestError& e) {
      throw ArgumentError(e.what());
    }
    raise_warnings(streamer.table.warnings, R_NilValue);
    return R_NilValue;
  });
}

namespace {

// The handle of a new writer of `names` to `path` (a path or a connection),
// native or, with `standard`, TOON 4.0 with `delimiter`.
SEXP open_writer(SEXP path, const std::vector<std::string>& names, int indent, bool standard, char delimiter) {
  StreamTarget target = stream_target(path);
  // The handle and its finalizer come first, with a null address: once the
  // file is open, nothing can jump before the writer is owned by R.
  SEXP handle = unwind_protect([&] {
    SEXP h = PROTECT(R_MakeExternalPtr(nullptr, writer_tag, path));
    R_RegisterCFinalizerEx(h, stream_writer_finalizer, TRUE);
    UNPROTECT(1);
    return h;
  });
  // NOPROTECT: nothing below allocates R memory before `handle` is returned.
  std::unique_ptr<StreamWriter> writer =
      standard ? target.open(names, indent, standard_count_header(delimiter)) : target.open(names, indent);
  if (standard) {
    writer->row_style.standard = true;
    writer->row_style.delimiter = delimiter;
    // A TOON 4.0 writer closed without a batch still writes its table:
    // `[0]{fields}:`, as write_toon_df() writes a frame without rows.
    writer->write_header();
  }
  R_SetExternalPtrAddr(handle, writer.release());
  return handle;
}

}  // namespace

extern "C" SEXP C_stream_write_init(SEXP path, SEXP fields, SEXP indent) {
  static const ErrorStyle style{"Error initializing stream writer: ", false};
  return run_routine(style, [&] {
    return open_writer(path, strings_arg(fields, "fields"), int_arg(indent), false, ',');
  });
}

extern "C" SEXP C_stream_writer_open(SEXP path, SEXP fields, SEXP options_list) {
  static const ErrorStyle style{"Error initializing stream writer: ", false};
  return run_routine(style, [&] {
    const OptionList o(options_list);
    const std::vector<std::string> names = strings_arg(fields, "fields");
    const int indent = o.whole("indent", 2);
    const bool standard = o.text("format", "native") == "standard";
    const std::string delimiter = o.text("delimiter", ",");
    if (standard && indent < 1) throw ArgumentError("indent must be a whole number of at least 1");
    if (delimiter != "," && delimiter != "\t" && delimiter != "|") {
      throw ArgumentError("delimiter must be \",\", \"\\t\" or \"|\"");
    }
    return open_writer(path, names, indent, standard, delimiter[0]);
  });
}

extern "C" SEXP C_stream_write_batch(SEXP handle, SEXP batch) {
  static const ErrorStyle style{"Error writing batch: ", false};
  return run_routine(style, [&] {
    StreamWriter* writer = writer_of(handle);
    if (writer == nullptr) throw ArgumentError("Stream writer has been closed");
    write_batch(*writer, batch);
    return R_NilValue;
  });
}

extern "C" SEXP C_stream_write_close(SEXP handle) {
  static const ErrorStyle style{"Error closing stream writer: ", false};
  return run_routine(style, [&] {
    StreamWriter* writer = writer_of(handle);
    if (writer == nullptr) return R_NilValue;
    // Released whether close succeeds or not: a failed close has already
    // closed the file, and nothing more can be written to it.
    std::unique_ptr<StreamWriter> owned(writer);
    R_ClearExternalPtr(handle);
    owned->close();
    return R_NilValue;
  });
}
