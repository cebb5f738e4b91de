#pragma once
// ParseOptions: the switches of the general parser and of the conversion of
// its tree into R values. Plain data, copied into each Parser at construction.

namespace wrenfold {

struct ParseOptions {
  // Tabs in indentation are errors; bare words, malformed quoted strings,
  // NaN and infinities are not primitives; a value may open an array.
  bool strict = true;
  // Arrays of one primitive kind (nulls allowed) become atomic R vectors.
  // Read only by the R conversion.
  bool simplify = true;
  // "#" and "//" start comments.
  bool allow_comments = true;
  // A repeated key replaces the earlier value instead of failing.
  bool allow_duplicate_keys = true;
  // Repeated keys and count mismatches are recorded as Warning records.
  bool collect_warnings = true;
};

}  // namespace wrenfold
