#pragma once
// The loop that streams the rows of a file to an R function, batch by batch,
// on top of the R-free RowStreamer.

#include "boundary/r.h"
#include "streaming/row_streamer.h"

namespace wrenfold {

// Every batch to `callback`, then the count check and the warnings (left in
// the streamer for the routine to raise). With `report_remaining`, the
// callback takes a second argument: about how many bytes of the input are
// still unread (BufferedReader::remaining_bytes), for a progress display.
void stream_rows(RowStreamer& streamer, SEXP callback, bool report_remaining = false);

}  // namespace wrenfold
