#pragma once
// The compression libraries this build found (configure defines a macro for
// each), and what the codecs' shared loops learn from one library call.

#include <cstddef>

#ifdef WRENFOLD_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef WRENFOLD_HAVE_BZIP2
#include <bzlib.h>
#endif
#ifdef WRENFOLD_HAVE_LZMA
#include <lzma.h>
#endif
#ifdef WRENFOLD_HAVE_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

namespace wrenfold {

// One call of a codec: input bytes consumed, output bytes produced, and
// whether a stream ended with it (decompressing: a member, stream or frame;
// compressing while finishing: the trailer is out).
struct CodecStep {
  std::size_t used;
  std::size_t produced;
  bool ended;
};

// zlib and libbz2 count in unsigned int: no call is given more than this.
constexpr std::size_t kCodecStepLimit = std::size_t{1} << 30;

}  // namespace wrenfold
