#pragma once
// The options of the row and item streamers: those of the tabular reader,
// plus `simplify` (kept for the item streamer) and the rows per batch.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tabular/col_builder.h"

namespace wrenfold {

struct StreamOptions {
  bool strict = true;                // not consulted by the row streamer
  bool allow_comments = true;
  bool allow_duplicate_keys = true;  // not consulted
  bool collect_warnings = true;
  bool simplify = true;
  std::string ragged_rows = "expand_warn";
  std::string n_mismatch = "warn";
  std::uint64_t max_extra_cols = UINT64_MAX;
  std::optional<std::string> key;
  std::vector<std::pair<std::string, ColType>> col_types;
  std::uint64_t batch_size = 10000;
};

}  // namespace wrenfold
