// The R side of the row streamer: each batch becomes a data frame that the
// user's function is called on. Every R call runs inside unwind_protect, so
// an error, an interrupt or warn = 2 unwinds through the streamer's
// destructor (closing the file, freeing the columns and the buffer) before
// R takes over again.

#include "boundary/stream_rows_r.h"

#include "boundary/columns_r.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

// Hands the current batch to the callback and starts a fresh, untyped one.
void deliver(RowStreamer& streamer, SEXP callback) {
  check_frame(streamer.columns, streamer.batch_rows);
  const bool failed = unwind_protect([&] {
    SEXP frame = PROTECT(make_dataframe(streamer.columns, streamer.batch_rows));
    SEXP call = PROTECT(Rf_lang2(callback, frame));
    int error = 0;
    // The callback's own error stops here; only the fact that it failed
    // goes on, as a ParseError below.
    R_tryEval(call, R_GlobalEnv, &error);
    UNPROTECT(2);
    return error != 0;
  });
  if (failed) throw ParseError("Callback error during streaming", 0, 0, "", streamer.path);
  streamer.make_columns(false);
}

}  // namespace

void stream_rows(RowStreamer& streamer, SEXP callback) {
  streamer.store = r_vector_store();
  if (!streamer.find_tabular_header()) {
    throw ParseError("No tabular array found", 0, 0, "", streamer.path);
  }
  streamer.make_columns(true);
  std::uint64_t since_check = 0;
  while (streamer.next_row()) {
    if (streamer.batch_rows >= streamer.options.batch_size) deliver(streamer, callback);
    if (++since_check >= RowStreamer::kInterruptInterval) {
      since_check = 0;
      check_interrupt();
    }
  }
  if (streamer.batch_rows > 0) deliver(streamer, callback);
  streamer.finish();
}

}  // namespace wrenfold
