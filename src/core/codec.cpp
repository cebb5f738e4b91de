#include "core/codec.h"

namespace wrenfold {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

Codec codec_of_magic(std::string_view head) {
  using namespace std::string_view_literals;
  // gzip: ID1 ID2 and deflate, the only method ever defined.
  if (starts_with(head, "\x1f\x8b\x08"sv)) return Codec::Gzip;
  if (starts_with(head, "\xfd" "7zXZ\x00"sv)) return Codec::Xz;
  // zstd: a frame, or a skippable frame (any of 16 magic numbers) before one.
  if (starts_with(head, "\x28\xb5\x2f\xfd"sv)) return Codec::Zstd;
  if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xF0) == 0x50 &&
      head.substr(1, 3) == "\x2a\x4d\x18"sv) {
    return Codec::Zstd;
  }
  // bzip2: "BZh" and a block size is printable text that a document could
  // start with, so the magic of the first block (or of the end of an empty
  // stream) must follow too.
  if (head.size() >= 10 && starts_with(head, "BZh") && head[3] >= '1' && head[3] <= '9') {
    std::string_view block = head.substr(4, 6);
    if (block == "\x31\x41\x59\x26\x53\x59"sv || block == "\x17\x72\x45\x38\x50\x90"sv) {
      return Codec::Bzip2;
    }
  }
  return Codec::Plain;
}

Codec codec_of_extension(std::string_view path) {
  if (ends_with_nocase(path, ".gz")) return Codec::Gzip;
  if (ends_with_nocase(path, ".bz2")) return Codec::Bzip2;
  if (ends_with_nocase(path, ".xz")) return Codec::Xz;
  if (ends_with_nocase(path, ".zst")) return Codec::Zstd;
  return Codec::Plain;
}

const char* codec_name(Codec codec) {
  switch (codec) {
    case Codec::Gzip: return "gzip";
    case Codec::Bzip2: return "bzip2";
    case Codec::Xz: return "xz";
    case Codec::Zstd: return "zstd";
    case Codec::Plain: break;
  }
  return "plain";
}

bool codec_built_in(Codec codec) {
  switch (codec) {
    case Codec::Plain: return true;
#ifdef WRENFOLD_HAVE_ZLIB
    case Codec::Gzip: return true;
#endif
#ifdef WRENFOLD_HAVE_BZIP2
    case Codec::Bzip2: return true;
#endif
#ifdef WRENFOLD_HAVE_LZMA
    case Codec::Xz: return true;
#endif
#ifdef WRENFOLD_HAVE_ZSTD
    case Codec::Zstd: return true;
#endif
    default: return false;
  }
}

std::string codec_missing_message(Codec codec) {
  return std::string(codec_name(codec)) + " support was not available when wrenfold was built";
}

}  // namespace wrenfold
