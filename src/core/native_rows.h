#pragma once
// The table rows the package's native writer produces: the tabular reader
// takes them in one pass with read_native_row, and "auto" recognises a
// native table by its first row; is_native_row says the same thing the long
// way (split, then classify), as the reference the one pass is held to. Pure
// functions over views.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/primitive.h"

namespace wrenfold {

// Whether a cell classified by classify_primitive is spelled as the native
// writer spells cells: null, true, false, a whole number without leading
// zeros or '+', a double as "%.17g" gives it (inf and -inf included), or a
// double-quoted string that ends at its closing quote.
bool is_native_cell(std::string_view token, const Primitive& cell);

// Whether a row's trimmed text, split into trimmed `fields` (views into
// `text`) and classified as `cells`, is a row of the native writer: native
// cells joined by exactly ", " and nothing after the last one (no trailing
// comment, no empty cell).
bool is_native_row(std::string_view text, const std::vector<std::string_view>& fields,
                   const std::vector<Primitive>& cells);

// Splits and classifies, in one pass, a row's trimmed text as the native
// writer writes it (what is_native_row accepts). True when it is such a
// row: `fields` and `cells` are then what split_row (on ',', comments cut
// or not) and classify_primitive give. False for any other row, with
// `fields` and `cells` left in no useful state: such a row is read the long
// way, which decides what it is.
bool read_native_row(std::string_view text, std::vector<std::string_view>& fields, std::vector<Primitive>& cells);

}  // namespace wrenfold
