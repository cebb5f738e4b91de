// The module's entry point, called by R once when it loads the library. The
// routines and their table live in boundary/.

#include "boundary/routines.h"

extern "C" void R_init_wrenfold(DllInfo* dll) { wrenfold::register_routines(dll); }
