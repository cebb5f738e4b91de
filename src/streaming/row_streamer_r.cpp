// The R side of the row streamer: each batch becomes a data frame that the
// user's function is called on. Every R call runs inside unwind_protect, so
// an error, an interrupt or warn = 2 unwinds through the streamer's
// destructor (closing the file, freeing the columns and the buffer) before
// R takes over again.

#include "boundary/r.h"
#include "boundary/unwind.h"
#include "streaming/row_streamer.h"

namespace wrenfold {

SEXP RowStreamer::process_batch() {
  SEXP frame = make_dataframe(columns, batch_rows);
  return frame;
}

void RowStreamer::deliver(SEXP callback) {
  check_frame(columns, batch_rows);
  const bool failed = unwind_protect([&] {
    SEXP frame = PROTECT(process_batch());
    SEXP call = PROTECT(Rf_lang2(callback, frame));
    int error = 0;
    // The callback's own error stops here; only the fact that it failed
    // goes on, as a ParseError below.
    R_tryEval(call, R_GlobalEnv, &error);
    UNPROTECT(2);
    return error != 0;
  });
  if (failed) throw ParseError("Callback error during streaming", 0, 0, "", path);
  make_columns(false);
}

void RowStreamer::stream(SEXP callback) {
  store = r_vector_store();
  if (!find_tabular_header()) throw ParseError("No tabular array found", 0, 0, "", path);
  make_columns(true);
  std::uint64_t since_check = 0;
  while (next_row()) {
    if (batch_rows >= options.batch_size) deliver(callback);
    if (++since_check >= kInterruptInterval) {
      since_check = 0;
      check_interrupt();
    }
  }
  if (batch_rows > 0) deliver(callback);
  finish();
}

}  // namespace wrenfold
