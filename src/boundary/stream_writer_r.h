#pragma once
// Making a StreamWriter for a path or a connection, and feeding it the rows
// of an R data frame.

#include <memory>
#include <string>
#include <vector>

#include "boundary/r.h"
#include "streaming/stream_writer.h"

namespace wrenfold {

// Every row of a data frame (or list of columns). Throws when `df` is not a
// list, when the count field would overflow, or when writing fails.
void write_batch(StreamWriter& writer, SEXP df);

// Where a stream writer writes, learnt from R before the writer's handle is
// made: a path, or the sink of an open connection (which must outlive the
// writer; its handle keeps it) and where its rows wait, in R's temporary
// directory.
struct StreamTarget {
  std::string path;
  std::unique_ptr<ByteSink> sink;
  std::string rows_prefix;

  // The writer (see StreamWriter); calls no R, so that nothing can jump
  // once the file is open. Throws ParseError when it cannot be created.
  std::unique_ptr<StreamWriter> open(const std::vector<std::string>& fields, int indent,
                                     HeaderText header = padded_count_header);
};
StreamTarget stream_target(SEXP x);

}  // namespace wrenfold
