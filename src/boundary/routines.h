#pragma once
// The .Call routines of the module, registered by R_init_wrenfold.

#include "boundary/r.h"

extern "C" {
SEXP C_to_toon(SEXP x, SEXP pretty, SEXP indent, SEXP strict);
SEXP C_read_toon_df(SEXP path, SEXP key, SEXP strict, SEXP allow_comments, SEXP allow_duplicate_keys,
                    SEXP collect_warnings, SEXP col_types, SEXP ragged_rows, SEXP n_mismatch,
                    SEXP max_extra_cols);
SEXP C_from_toon_df(SEXP text, SEXP key, SEXP strict, SEXP allow_comments, SEXP allow_duplicate_keys,
                    SEXP collect_warnings, SEXP col_types, SEXP ragged_rows, SEXP n_mismatch,
                    SEXP max_extra_cols);
SEXP C_stream_rows(SEXP path, SEXP key, SEXP callback, SEXP batch_size, SEXP strict, SEXP allow_comments,
                   SEXP allow_duplicate_keys, SEXP collect_warnings, SEXP col_types, SEXP ragged_rows,
                   SEXP n_mismatch, SEXP max_extra_cols);
SEXP C_stream_write_init(SEXP path, SEXP fields, SEXP indent);
SEXP C_stream_write_batch(SEXP handle, SEXP batch);
SEXP C_stream_write_close(SEXP handle);
}

namespace wrenfold {
// The tag symbol of stream writer handles, installed when the module loads.
void init_stream_writer_tag();
}  // namespace wrenfold
