#pragma once
// The loop that streams the rows of a file to an R function, batch by batch,
// on top of the R-free RowStreamer.

#include "boundary/r.h"
#include "streaming/row_streamer.h"

namespace wrenfold {

// Every batch to `callback`, then the count check and the warnings (left in
// the streamer for the routine to raise).
void stream_rows(RowStreamer& streamer, SEXP callback);

}  // namespace wrenfold
