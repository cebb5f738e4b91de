#pragma once
// The compression formats the readers and writers know: which one a file is
// in, told by its first bytes (reading) or by its name (writing), and
// whether this build can handle it. A codec left out of the build is still
// recognised, so that meeting it gives a clear error instead of a parse of
// compressed bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenfold {

enum class Codec { Plain, Gzip, Bzip2, Xz, Zstd };

// The longest signature: enough leading bytes to tell every codec apart.
constexpr std::size_t kMagicSize = 10;

// The codec whose signature starts `head` (the first bytes of the input, up
// to kMagicSize of them); Plain when none does.
Codec codec_of_magic(std::string_view head);
// The codec of a path by its ending, case ignored: .gz, .bz2, .xz, .zst;
// Plain for anything else.
Codec codec_of_extension(std::string_view path);
// "gzip", "bzip2", "xz", "zstd" or "plain".
const char* codec_name(Codec codec);
// Whether this build was linked with the codec's library.
bool codec_built_in(Codec codec);
// "<name> support was not available when wrenfold was built".
std::string codec_missing_message(Codec codec);

}  // namespace wrenfold
