#pragma once
// The options of the row and item streamers: those of the tabular reader,
// plus `simplify` (kept for the item streamer) and the rows per batch.

#include <cstdint>

#include "tabular/tabular_parser.h"

namespace wrenfold {

struct StreamOptions : TabularParseOptions {
  bool simplify = true;
  std::uint64_t batch_size = 10000;
};

}  // namespace wrenfold
