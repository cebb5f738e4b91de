#pragma once
// The .Call routines of the module, registered by R_init_wrenfold.

#include "boundary/r.h"

namespace wrenfold {
// Registers the routine table and forbids lookup of anything else.
void register_routines(DllInfo* dll);
}  // namespace wrenfold

extern "C" {
SEXP C_from_toon(SEXP text, SEXP strict, SEXP simplify, SEXP allow_comments,
                 SEXP allow_duplicate_keys);
SEXP C_read_toon(SEXP path, SEXP strict, SEXP simplify, SEXP allow_comments,
                 SEXP allow_duplicate_keys);
SEXP C_to_toon(SEXP x, SEXP pretty, SEXP indent, SEXP strict);
SEXP C_validate_toon(SEXP input, SEXP is_file, SEXP strict, SEXP allow_comments,
                     SEXP allow_duplicate_keys);
SEXP C_write_toon_df(SEXP df, SEXP path, SEXP flag, SEXP pretty, SEXP indent, SEXP strict);
SEXP C_format_toon(SEXP input, SEXP is_file, SEXP indent, SEXP sort_keys, SEXP allow_comments);
SEXP C_toon_peek(SEXP path, SEXP n, SEXP ignored);
SEXP C_toon_info(SEXP path, SEXP allow_comments);
}
