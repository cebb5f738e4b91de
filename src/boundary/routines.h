#pragma once
// The .Call routines of the module, registered by R_init_wrenfold.

#include "boundary/r.h"

namespace wrenfold {
// Registers the routine table and forbids lookup of anything else.
void register_routines(DllInfo* dll);
}  // namespace wrenfold

extern "C" {
SEXP C_to_toon(SEXP x, SEXP pretty, SEXP indent, SEXP strict);
SEXP C_write_toon_df(SEXP df, SEXP path, SEXP flag, SEXP pretty, SEXP indent, SEXP strict);
}
