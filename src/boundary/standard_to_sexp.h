#pragma once
// A TOON 4.0 document's tree as R values, in the conventions R users know
// from reading JSON: objects are named lists in key order; with `simplify`,
// arrays of one primitive kind are atomic vectors (integers when every
// number is an integer, doubles as soon as one is not; null is NA), arrays
// of objects are data frames (the union of their keys in the order met,
// missing values NA; object columns become data-frame columns, anything
// else a list column), and everything else stays a list. Without
// `simplify` every array is a list. The result is unprotected; the tree
// must outlive the call.

#include <memory>
#include <vector>

#include "boundary/r.h"
#include "parser/node.h"

namespace wrenfold {

SEXP standard_to_sexp(const std::shared_ptr<Node>& node, bool simplify);

// The values of `nodes` as one R list, each element as standard_to_sexp
// gives it (a null pointer is NULL): a list column of a data frame.
SEXP standard_values_to_sexp(const std::vector<std::shared_ptr<Node>>& nodes, bool simplify);

}  // namespace wrenfold
