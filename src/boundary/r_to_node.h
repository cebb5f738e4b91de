#pragma once
// The JSON model of an R value, as a Node tree in C++ memory that the caller
// owns: NULL and missing values become null, length-one vectors scalars
// (unless wrapped in I()), other vectors, unnamed lists and matrices arrays,
// named lists objects, data frames arrays of row objects, factors, dates and
// date-times text. R objects are read through R's accessors; whatever may
// allocate or jump goes through unwind_protect. Errors are thrown.

#include <memory>
#include <vector>

#include "boundary/r.h"
#include "core/parse_error.h"
#include "encoder/standard_encoder.h"
#include "parser/node.h"

namespace wrenfold {

// Thrown while mapping a text that is not UTF-8 (it would be written as
// bytes the readers refuse); invalid_text_error() names where it is.
struct InvalidText {};

// The encoder's error for the first text in `root` that is not UTF-8, with
// its path.
EncodeError invalid_text_error(SEXP root);

// Throws ParseError("Maximum nesting depth exceeded") for values nested more
// than 1000 levels deep (a data frame's rows and cells count as levels).
std::shared_ptr<Node> r_to_node(SEXP x);

// The items of `x` when the JSON model makes it an array (an unnamed list,
// a data frame's rows, a vector of a length other than one or kept whole by
// I()), each made as a tree when asked for, as r_to_node() makes them; null
// for any other value; an item may throw InvalidText. `depth` is the array's own depth. `x` must outlive
// the source.
std::unique_ptr<ArraySource> r_items(SEXP x, int depth = 0);

// The named list `x` (names as long as it) as r_to_node() makes its object,
// except the values of the fields that have a source in `skip`, left null.
std::shared_ptr<Node> r_to_node_fields(SEXP x, const std::vector<std::unique_ptr<ArraySource>>& skip);

}  // namespace wrenfold
