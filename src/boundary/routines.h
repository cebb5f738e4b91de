/*
 * Declares the entry points R calls to parse, encode, inspect and stream TOON, which take and
 * return plain R objects. Stream writing spans several calls that share one external pointer: an
 * opening routine makes it, batches go through it, and closing destroys the writer behind it.
 * init_stream_writer_tag() has to run first, because a handle is recognised by that symbol and
 * without it all are refused.
 */
#pragma once
// The .Call routines of the module, registered by R_init_wrenfold.

#include "boundary/r.h"

namespace wrenfold {
// Registers the routine table and forbids lookup of anything else.
void register_routines(DllInfo* dll);
}  // namespace wrenfold

extern "C" {
// The converter is the parser's item sink, so outer array items become R values during the parse
// and finish() completes the result.
SEXP C_from_toon(SEXP text, SEXP strict, SEXP simplify, SEXP allow_comments,
                 SEXP allow_duplicate_keys);
SEXP C_read_toon(SEXP path, SEXP strict, SEXP simplify, SEXP allow_comments,
                 SEXP allow_duplicate_keys);
SEXP C_to_toon(SEXP x, SEXP pretty, SEXP indent, SEXP strict);
SEXP C_to_toon_standard(SEXP x, SEXP indent, SEXP delimiter);
SEXP C_write_toon(SEXP x, SEXP file, SEXP options);
SEXP C_validate_toon(SEXP input, SEXP is_file, SEXP strict, SEXP allow_comments,
                     SEXP allow_duplicate_keys);
SEXP C_read_toon_df(SEXP path, SEXP key, SEXP strict, SEXP allow_comments, SEXP allow_duplicate_keys,
                    SEXP collect_warnings, SEXP col_types, SEXP ragged_rows, SEXP n_mismatch,
                    SEXP max_extra_cols);
SEXP C_write_toon_df(SEXP df, SEXP path, SEXP flag, SEXP pretty, SEXP indent, SEXP strict);
// `allow_duplicate_keys` has no effect here; a `batch_size` of 0 is accepted, a negative or NA one
// is an error.
SEXP C_stream_rows(SEXP path, SEXP key, SEXP callback, SEXP batch_size, SEXP strict, SEXP allow_comments,
                   SEXP allow_duplicate_keys, SEXP collect_warnings, SEXP col_types, SEXP ragged_rows,
                   SEXP n_mismatch, SEXP max_extra_cols);
// Goes from tree to R value to text, freeing the tree before encoding starts.
SEXP C_format_toon(SEXP input, SEXP is_file, SEXP indent, SEXP sort_keys, SEXP allow_comments);
SEXP C_toon_peek(SEXP path, SEXP n, SEXP ignored);
SEXP C_toon_info(SEXP path, SEXP allow_comments);
SEXP C_from_toon_df(SEXP text, SEXP key, SEXP strict, SEXP allow_comments, SEXP allow_duplicate_keys,
                    SEXP collect_warnings, SEXP col_types, SEXP ragged_rows, SEXP n_mismatch,
                    SEXP max_extra_cols);
SEXP C_stream_write_init(SEXP path, SEXP fields, SEXP indent);
SEXP C_stream_write_batch(SEXP handle, SEXP batch);
// Closing twice is harmless and returns NULL, whereas a batch sent to a closed handle is an error.
SEXP C_stream_write_close(SEXP handle);

// Added after the first fourteen: one options record each (a named list).
SEXP C_read_value(SEXP input, SEXP is_file, SEXP options);
SEXP C_validate_value(SEXP input, SEXP is_file, SEXP options);
SEXP C_format_value(SEXP input, SEXP is_file, SEXP options);
SEXP C_info_value(SEXP input, SEXP options);
SEXP C_peek_value(SEXP input, SEXP options);
SEXP C_write_table(SEXP df, SEXP file, SEXP options);
// `delimiter` is checked even for the native format, which does not use it.
SEXP C_stream_writer_open(SEXP file, SEXP fields, SEXP options);
SEXP C_read_table(SEXP input, SEXP is_text, SEXP options);
SEXP C_stream_table(SEXP input, SEXP callback, SEXP options);
}

namespace wrenfold {
// The tag symbol of stream writer handles, installed when the module loads.
void init_stream_writer_tag();
}  // namespace wrenfold
