// The R side of the row streamer: each batch becomes a data frame that the
// user's function is called on. Every R call runs inside unwind_protect, so
// an error, an interrupt or warn = 2 unwinds through the streamer's
// destructor (closing the file, freeing the columns and the buffer) before
// R takes over again.

#include "boundary/stream_rows_r.h"

#include <algorithm>
#include <memory>

#include "boundary/columns_r.h"
#include "boundary/frame.h"
#include "boundary/item_frame.h"
#include "boundary/preserved.h"
#include "boundary/unwind.h"
#include "tabular/item_table.h"

namespace wrenfold {

namespace {

// Calls the callback on `frame` (kept alive by the caller) as
// tryCatch({ callback(frame); NULL }, error = identity): the callback's
// error comes back as its condition, unprinted and preserved, to become the
// parent of the stream's own error; interrupts pass through to R's
// handling. Null when the callback returned. R work only, for the inside of
// unwind_protect.
SEXP call_back(SEXP callback, SEXP frame, double remaining, bool report_remaining) {
  SEXP left = PROTECT(Rf_ScalarReal(remaining));
  SEXP call = PROTECT(report_remaining ? Rf_lang3(callback, frame, left) : Rf_lang2(callback, frame));
  SEXP block = PROTECT(Rf_lang3(Rf_install("{"), call, R_NilValue));
  SEXP handler = PROTECT(Rf_findFun(Rf_install("identity"), R_BaseNamespace));
  SEXP guarded = PROTECT(Rf_lang3(Rf_install("tryCatch"), block, handler));
  SET_TAG(CDDR(guarded), Rf_install("error"));
  SEXP outcome = PROTECT(Rf_eval(guarded, R_BaseNamespace));
  if (outcome != R_NilValue) R_PreserveObject(outcome);
  UNPROTECT(6);
  return outcome == R_NilValue ? static_cast<SEXP>(nullptr) : outcome;
}

[[noreturn]] void callback_failed(RowStreamer& streamer, SEXP failure) {
  throw CallbackError("Callback error during streaming", streamer.path, failure);
}

// Hands the current batch to the callback and starts a fresh, untyped one.
void deliver(RowStreamer& streamer, SEXP callback, bool report_remaining) {
  streamer.complete_batch();
  TabularParser& table = streamer.table;
  check_frame(table.columns, table.batch_rows);
  const double remaining = static_cast<double>(streamer.reader.remaining_bytes());
  const SEXP failure = unwind_protect([&] {
    SEXP frame = PROTECT(make_dataframe(table.columns, table.batch_rows));
    SEXP outcome = call_back(callback, frame, remaining, report_remaining);
    UNPROTECT(1);
    return outcome;
  });
  if (failure != nullptr) callback_failed(streamer, failure);
  table.make_columns(false);
}

// The items of a list array, handed to the callback a batch at a time as
// the decoder reads them; a batch's columns are the fields met so far.
class BatchedItems final : public ItemTable {
 public:
  BatchedItems(RowStreamer& streamer, SEXP callback, bool report_remaining, std::uint64_t capacity)
      : ItemTable(streamer.table.options, streamer.path, streamer.table.store, capacity),
        streamer_(streamer),
        callback_(callback),
        report_remaining_(report_remaining) {}

  void item(std::shared_ptr<Node> item) override {
    ItemTable::item(std::move(item));
    if (batch_rows > 0 && batch_rows >= streamer_.options.batch_size) deliver();
    if (++since_check_ >= RowStreamer::kInterruptInterval) {
      since_check_ = 0;
      check_interrupt();
    }
  }

  void deliver() {
    const double remaining = static_cast<double>(streamer_.reader.remaining_bytes());
    Preserved frame(build_item_frame(*this));
    SEXP kept = frame.get();
    SEXP callback = callback_;
    const bool report = report_remaining_;
    const SEXP failure = unwind_protect([&] { return call_back(callback, kept, remaining, report); });
    if (failure != nullptr) callback_failed(streamer_, failure);
    start_batch();
  }

 private:
  RowStreamer& streamer_;
  SEXP callback_;
  bool report_remaining_;
  std::uint64_t since_check_ = 0;
};

void stream_items(RowStreamer& streamer, SEXP callback, bool report_remaining) {
  TabularParser& table = streamer.table;
  // Columns start small and double: a batch size is no promise of rows.
  const std::uint64_t capacity = std::min<std::uint64_t>(std::max<std::uint64_t>(streamer.options.batch_size, 1), 1024);
  BatchedItems items(streamer, callback, report_remaining, capacity);
  const bool complete = table.read_list_items(items);
  if (items.batch_rows > 0) items.deliver();
  items.finish(complete);
  for (Warning& warning : items.warnings) table.warnings.push_back(std::move(warning));
}

}  // namespace

void stream_rows(RowStreamer& streamer, SEXP callback, bool report_remaining) {
  TabularParser& table = streamer.table;
  table.store = r_vector_store();
  if (!streamer.find_tabular_header()) {
    throw ParseError("No tabular array found", 0, 0, "", streamer.path);
  }
  if (table.found_list_items()) {
    stream_items(streamer, callback, report_remaining);
    return;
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
