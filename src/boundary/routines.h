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
}
