#pragma once
// The lists of toon_info and toon_peek: counts of a parsed tree, and what a
// peek at a file's first lines saw.

#include <memory>

#include "boundary/r.h"
#include "parser/shape_survey.h"
#include "parser/node.h"

namespace wrenfold {

// list(array_count, object_count, has_tabular, declared_rows); unprotected.
SEXP structure_info(const std::shared_ptr<Node>& root);
SEXP structure_info(const StructureCounts& counts);
// list(type, first_keys, preview); unprotected.
SEXP peek_info(const PeekResult& peek);

}  // namespace wrenfold
