// The R side of the row streamer: each batch becomes a data frame that the
// user's function is called on. Every R call runs inside unwind_protect, so
// an error, an interrupt or warn = 2 unwinds through the streamer's
// destructor (closing the file, freeing the columns and the buffer) before
// R takes over again.

#include "boundary/stream_rows_r.h"

#include "boundary/columns_r.h"
#include "boundary/frame.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

// Hands the current batch to the callback and starts a fresh, untyped one.
void deliver(RowStreamer& streamer, SEXP callback, bool report_remaining) {
  streamer.complete_batch();
  TabularParser& table = streamer.table;
  check_frame(table.columns, table.batch_rows);
  // tryCatch({ callback(frame); NULL }, error = identity): the callback's
  // error comes back as its condition, unprinted, and becomes the parent of
  // the stream's own error; interrupts pass through to R's handling.
  const double remaining = static_cast<double>(streamer.reader.remaining_bytes());
  const SEXP failure = unwind_protect([&] {
    SEXP frame = PROTECT(make_dataframe(table.columns, table.batch_rows));
    SEXP left = PROTECT(Rf_ScalarReal(remaining));
    SEXP call = PROTECT(report_remaining ? Rf_lang3(callback, frame, left) : Rf_lang2(callback, frame));
    SEXP block = PROTECT(Rf_lang3(Rf_install("{"), call, R_NilValue));
    SEXP handler = PROTECT(Rf_findFun(Rf_install("identity"), R_BaseNamespace));
    SEXP guarded = PROTECT(Rf_lang3(Rf_install("tryCatch"), block, handler));
    SET_TAG(CDDR(guarded), Rf_install("error"));
    SEXP outcome = PROTECT(Rf_eval(guarded, R_BaseNamespace));
    if (outcome != R_NilValue) R_PreserveObject(outcome);
    UNPROTECT(7);
    return outcome == R_NilValue ? static_cast<SEXP>(nullptr) : outcome;
  });
  if (failure != nullptr) throw CallbackError("Callback error during streaming", streamer.path, failure);
  table.make_columns(false);
}

}  // namespace

void stream_rows(RowStreamer& streamer, SEXP callback, bool report_remaining) {
  TabularParser& table = streamer.table;
  table.store = r_vector_store();
  if (!streamer.find_tabular_header()) {
    throw ParseError("No tabular array found", 0, 0, "", streamer.path);
  }
  streamer.make_columns(true);
  std::uint64_t since_check = 0;
  while (streamer.next_row()) {
    if (table.batch_rows >= streamer.options.batch_size) deliver(streamer, callback, report_remaining);
    if (++since_check >= RowStreamer::kInterruptInterval) {
      since_check = 0;
      check_interrupt();
    }
  }
  if (table.batch_rows > 0) deliver(streamer, callback, report_remaining);
  streamer.finish();
}

}  // namespace wrenfold
