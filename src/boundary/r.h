#pragma once
// The one way R's C interface enters the module. R_NO_REMAP keeps R from
// defining macros such as `length` and `error` that would collide with the
// standard library; call the Rf_ names.

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
