#pragma once
// Data frames written as TOON 4.0 tables straight from their columns, a
// piece of rows at a time, without first building every row as a value: the
// common case of the TOON 4.0 writers, and the one that must be fast. The
// text is byte for byte what the JSON model's writer gives the same frame
// (boundary/r_to_node.h), which writes every frame this one declines.

#include <memory>

#include "boundary/frame_columns.h"
#include "boundary/r.h"
#include "core/byte_sink.h"
#include "encoder/standard_encoder.h"
#include "encoder/write_buffer.h"

namespace wrenfold {

// The columns of `df` when it is one table of plain cells: a data frame
// with a column or more and a row or more, distinct names, and columns that
// are logical, integer, double, character, factor, Date or POSIXct vectors
// without dimensions, each as long as the frame. A frame without rows is
// taken too when `empty_header` is set, to be written "[0]{fields}:" (the
// header form TOON 4.0 admits for an empty array), so that its columns are
// not lost. Null for anything else, which the JSON model writes.
std::unique_ptr<FrameColumns> standard_table_columns(SEXP df, bool empty_header);

// The table of `frame`; with a `sink`, the text goes there a piece of rows
// at a time through `out`, without, it is appended to `out`.
void write_standard_table(FrameColumns& frame, const StandardEncodeOptions& options, WriteBuffer& out,
                          ByteSink* sink);

// `x` as TOON 4.0, appended to `out`: a data frame by write_standard_table
// when it can be, anything else through the JSON model.
void write_standard(SEXP x, const StandardEncodeOptions& options, WriteBuffer& out);

}  // namespace wrenfold
