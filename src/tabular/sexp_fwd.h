#pragma once
// R's object handle, declared without R's headers. R defines SEXP as a
// pointer to this incomplete struct, so members declared with it here have
// exactly the types that the R-facing sources define, while the rest of the
// class still builds and tests natively without R.

struct SEXPREC;
