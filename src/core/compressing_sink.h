#pragma once
// Sinks that compress what they are given into another sink, a bounded
// piece at a time: gzip (level 6), bzip2 (level 9), xz (preset 6) and zstd
// (level 3, with a checksum), each the level its own command line tool uses
// by default. The codec's state is made at the first write, not before, so
// that a writer that holds a sink for long keeps no large state unused.

#include <memory>

#include "core/byte_sink.h"
#include "core/codec.h"

namespace wrenfold {

// Compressed bytes are handed to the inner sink in pieces of this size.
constexpr std::size_t kCompressedOutputSize = 262144;

// Compresses into `inner`, whose finish() is called by this sink's. Throws
// SinkError (opening) when `codec` was left out of the build.
std::unique_ptr<ByteSink> compressing_sink(Codec codec, std::unique_ptr<ByteSink> inner);

}  // namespace wrenfold
