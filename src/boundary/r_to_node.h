#pragma once
// The JSON model of an R value, as a Node tree in C++ memory that the caller
// owns: NULL and missing values become null, length-one vectors scalars
// (unless wrapped in I()), other vectors, unnamed lists and matrices arrays,
// named lists objects, data frames arrays of row objects, factors, dates and
// date-times text. R objects are read through R's accessors; whatever may
// allocate or jump goes through unwind_protect. Errors are thrown.

#include <memory>

#include "boundary/r.h"
#include "parser/node.h"

namespace wrenfold {

// Throws ParseError("Maximum nesting depth exceeded") for values nested more
// than 1000 levels deep (a data frame's rows and cells count as levels).
std::shared_ptr<Node> r_to_node(SEXP x);

}  // namespace wrenfold
