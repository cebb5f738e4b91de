#pragma once
// Feeding the rows of an R data frame to a StreamWriter.

#include "boundary/r.h"
#include "streaming/stream_writer.h"

namespace wrenfold {

// Every row of a data frame (or list of columns). Throws when `df` is not a
// list, when the count field would overflow, or when writing fails.
void write_batch(StreamWriter& writer, SEXP df);

}  // namespace wrenfold
