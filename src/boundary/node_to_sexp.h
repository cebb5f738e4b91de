#pragma once
// node_to_sexp turns a parsed tree into R values: objects into named lists,
// arrays into lists or, when simplifying, atomic vectors of one primitive
// kind. The result is unprotected; the caller protects it before its next
// allocation. The tree must outlive the call.

#include <memory>

#include "boundary/r.h"
#include "parser/node.h"

namespace wrenfold {

SEXP node_to_sexp(const std::shared_ptr<Node>& node, bool simplify);

}  // namespace wrenfold
