#pragma once
// Sources that decompress another source as they are read: gzip (several
// members one after the other included), bzip2 (several streams), xz
// (several streams and padding) and zstd (several frames). Each reads its
// input a bounded piece at a time and writes straight into the caller's
// buffer, so memory stays at one input piece and the codec's own state
// whatever the size of the file. Input that ends inside a stream, or that
// the codec refuses, throws ParseError naming the input and the codec: a
// damaged file never reads as a shorter document.

#include <memory>

#include "core/byte_source.h"
#include "core/codec.h"

namespace wrenfold {

// The compressed bytes each decompressor asks its input for at a time.
constexpr std::size_t kCompressedPieceSize = 262144;

// xz streams whose decoder would need more memory than this are refused
// rather than allowed to claim it from a few bytes of header.
constexpr std::uint64_t kXzMemoryLimit = 268435456;

// A source handing out the decompressed text of `compressed`. Throws
// ParseError when `codec` was left out of the build (or is Plain).
std::unique_ptr<ByteSource> decompressing_source(Codec codec, std::unique_ptr<ByteSource> compressed);

}  // namespace wrenfold
