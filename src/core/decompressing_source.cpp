#include "core/decompressing_source.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/codec.h"
#include "core/codec_libraries.h"
#include "core/parse_error.h"

namespace wrenfold {

namespace {

// Whether `head`, the bytes after a finished member (as many as are at
// hand), could be the start of another member of `codec`.
bool could_start_member(Codec codec, std::string_view head) {
  using namespace std::string_view_literals;
  std::string_view magic;
  switch (codec) {
    case Codec::Gzip: magic = "\x1f\x8b"sv; break;
    case Codec::Bzip2: magic = "BZh"sv; break;
    case Codec::Xz: magic = "\xfd" "7zXZ\x00"sv; break;
    case Codec::Zstd:
      // A frame, or a skippable frame (16 magic numbers).
      if (head.size() >= 1 && (static_cast<unsigned char>(head[0]) & 0xF0) == 0x50) {
        return head.substr(1, 3) == "\x2a\x4d\x18"sv.substr(0, std::min<std::size_t>(3, head.size() - 1));
      }
      magic = "\x28\xb5\x2f\xfd"sv;
      break;
    default: return true;
  }
  const std::size_t n = std::min(head.size(), magic.size());
  return head.substr(0, n) == magic.substr(0, n);
}

// The loop every codec shares: feed the input a piece at a time, write into
// the caller's buffer, start over at each member that follows another, and
// tell an input that stops inside a stream from one that ends cleanly.
class Decompressor : public ByteSource {
 public:
  std::size_t read(char* into, std::size_t max) override {
    std::size_t produced = 0;
    while (produced < max && !done_) {
      if (pos_ == size_ && !input_ended_) refill();
      const bool finishing = input_ended_ && pos_ == size_;
      const std::size_t room = std::min(max - produced, kCodecStepLimit);
      const std::size_t offered = std::min(size_ - pos_, kCodecStepLimit);
      CodecStep s = step(piece_.get() + pos_, offered, into + produced, room, finishing);
      pos_ += s.used;
      produced += s.produced;
      if (s.ended) {
        if (codec_ == Codec::Xz) skip_stream_padding();
        if (pos_ == size_ && !input_ended_) refill();
        if (pos_ == size_) {
          done_ = true;
        } else {
          check_next_member();
          restart();
        }
        continue;
      }
      if (s.used == 0 && s.produced == 0) {
        // The codec wants more and none is coming: the file was cut short.
        if (pos_ == size_ && input_ended_) truncated();
        // Given input and room, a codec that takes nothing is stuck.
        if (pos_ < size_) corrupt("no progress");
      }
    }
    return produced;
  }

  std::uint64_t size_hint() const override { return (size_ - pos_) + input_->size_hint(); }

 protected:
  Decompressor(Codec codec, std::unique_ptr<ByteSource> input)
      : ByteSource(input->name()),
        codec_(codec),
        input_(std::move(input)),
        piece_(new char[kCompressedPieceSize]) {}

  // One call of the codec over `in` into `out`; `finishing` says that no
  // input follows `in`. Throws for data the codec refuses.
  virtual CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size,
                    bool finishing) = 0;
  // Readies the codec for a member that follows a finished one.
  virtual void restart() = 0;

  [[noreturn]] void corrupt(const std::string& detail) const {
    std::string message = std::string("Corrupt ") + codec_name(codec_) + " stream: " + name();
    if (!detail.empty()) message += " (" + detail + ")";
    throw ParseError(message, 0, 0, "", name());
  }
  [[noreturn]] void truncated() const {
    throw ParseError(std::string("Truncated ") + codec_name(codec_) + " stream: " + name(), 0, 0, "",
                     name());
  }

 private:
  void refill() {
    pos_ = 0;
    size_ = input_->read(piece_.get(), kCompressedPieceSize);
    if (size_ == 0) input_ended_ = true;
  }
  // xz streams may be followed by zero bytes of padding.
  void skip_stream_padding() {
    for (;;) {
      while (pos_ < size_ && piece_[pos_] == '\0') ++pos_;
      if (pos_ < size_ || input_ended_) return;
      refill();
    }
  }
  // What follows a finished member must start like another one: anything
  // else is data after the end of the stream, not a damaged stream.
  void check_next_member() {
    const std::string_view next(piece_.get() + pos_, std::min<std::size_t>(size_ - pos_, kMagicSize));
    if (could_start_member(codec_, next)) return;
    throw ParseError(std::string("Trailing data after the end of the ") + codec_name(codec_) +
                         " stream: " + name(),
                     0, 0, "", name());
  }

  Codec codec_;
  std::unique_ptr<ByteSource> input_;
  std::unique_ptr<char[]> piece_;
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  bool input_ended_ = false;
  bool done_ = false;
};

#ifdef WRENFOLD_HAVE_ZLIB
class GzipSource : public Decompressor {
 public:
  explicit GzipSource(std::unique_ptr<ByteSource> input) : Decompressor(Codec::Gzip, std::move(input)) {
    // 16 + 15: a gzip wrapper (its CRC and length checked) around a 32 KiB window.
    if (inflateInit2(&z_, 16 + 15) != Z_OK) throw std::bad_alloc();
  }
  ~GzipSource() override { inflateEnd(&z_); }

 protected:
  CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size, bool) override {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    z_.avail_in = static_cast<uInt>(in_size);
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(out_size);
    const int rc = inflate(&z_, Z_NO_FLUSH);
    CodecStep s{in_size - z_.avail_in, out_size - z_.avail_out, rc == Z_STREAM_END};
    switch (rc) {
      case Z_OK:
      case Z_STREAM_END:
      case Z_BUF_ERROR:  // no progress; the loop decides what that means
        return s;
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      default:
        corrupt(z_.msg != nullptr ? z_.msg : "invalid data");
    }
  }
  void restart() override {
    if (inflateReset(&z_) != Z_OK) corrupt("cannot start the next member");
  }

 private:
  z_stream z_{};
};
#endif

#ifdef WRENFOLD_HAVE_BZIP2
class Bzip2Source : public Decompressor {
 public:
  explicit Bzip2Source(std::unique_ptr<ByteSource> input) : Decompressor(Codec::Bzip2, std::move(input)) {
    start();
  }
  ~Bzip2Source() override { BZ2_bzDecompressEnd(&s_); }

 protected:
  CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size, bool) override {
    s_.next_in = const_cast<char*>(in);
    s_.avail_in = static_cast<unsigned int>(in_size);
    s_.next_out = out;
    s_.avail_out = static_cast<unsigned int>(out_size);
    const int rc = BZ2_bzDecompress(&s_);
    CodecStep s{in_size - s_.avail_in, out_size - s_.avail_out, rc == BZ_STREAM_END};
    switch (rc) {
      case BZ_OK:
      case BZ_STREAM_END:
        return s;
      case BZ_MEM_ERROR:
        throw std::bad_alloc();
      case BZ_DATA_ERROR_MAGIC:
        corrupt("bad stream header");
      case BZ_DATA_ERROR:
        corrupt("data integrity error");
      default:
        corrupt("error " + std::to_string(rc));
    }
  }
  // libbz2 has no reset: each stream of a multi-stream file gets a fresh state.
  void restart() override {
    BZ2_bzDecompressEnd(&s_);
    start();
  }

 private:
  void start() {
    s_ = bz_stream{};
    if (BZ2_bzDecompressInit(&s_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }
  bz_stream s_{};
};
#endif

#ifdef WRENFOLD_HAVE_LZMA
class XzSource : public Decompressor {
 public:
  explicit XzSource(std::unique_ptr<ByteSource> input) : Decompressor(Codec::Xz, std::move(input)) {
    start();
  }
  ~XzSource() override { lzma_end(&s_); }

 protected:
  CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size, bool finishing) override {
    s_.next_in = reinterpret_cast<const std::uint8_t*>(in);
    s_.avail_in = in_size;
    s_.next_out = reinterpret_cast<std::uint8_t*>(out);
    s_.avail_out = out_size;
    const lzma_ret rc = lzma_code(&s_, finishing ? LZMA_FINISH : LZMA_RUN);
    CodecStep s{in_size - s_.avail_in, out_size - s_.avail_out, rc == LZMA_STREAM_END};
    switch (rc) {
      case LZMA_OK:
      case LZMA_STREAM_END:
        return s;
      case LZMA_BUF_ERROR:
        if (finishing) truncated();
        return s;
      case LZMA_MEM_ERROR:
        throw std::bad_alloc();
      case LZMA_MEMLIMIT_ERROR:
        throw ParseError("xz stream needs more than " + std::to_string(kXzMemoryLimit >> 20) +
                             " MiB of memory to decompress: " + name(),
                         0, 0, "", name());
      case LZMA_FORMAT_ERROR:
        corrupt("not in the xz format");
      case LZMA_OPTIONS_ERROR:
        corrupt("unsupported options");
      case LZMA_DATA_ERROR:
        corrupt("damaged data");
      default:
        corrupt("error " + std::to_string(static_cast<int>(rc)));
    }
  }
  void restart() override {
    lzma_end(&s_);
    start();
  }

 private:
  void start() {
    s_ = LZMA_STREAM_INIT;
    // One stream at a time: the shared loop starts the next one, so that
    // what follows a stream is told apart from a stream cut short.
    if (lzma_stream_decoder(&s_, kXzMemoryLimit, 0) != LZMA_OK) throw std::bad_alloc();
  }
  lzma_stream s_ = LZMA_STREAM_INIT;
};
#endif

#ifdef WRENFOLD_HAVE_ZSTD
class ZstdSource : public Decompressor {
 public:
  explicit ZstdSource(std::unique_ptr<ByteSource> input)
      : Decompressor(Codec::Zstd, std::move(input)), d_(ZSTD_createDStream()) {
    if (d_ == nullptr) throw std::bad_alloc();
    // The default window limit (128 MiB) stays: larger frames are refused.
    if (ZSTD_isError(ZSTD_initDStream(d_))) {
      ZSTD_freeDStream(d_);
      throw std::bad_alloc();
    }
  }
  ~ZstdSource() override { ZSTD_freeDStream(d_); }

 protected:
  CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size, bool) override {
    ZSTD_inBuffer input{in, in_size, 0};
    ZSTD_outBuffer output{out, out_size, 0};
    const std::size_t rc = ZSTD_decompressStream(d_, &output, &input);
    if (ZSTD_isError(rc)) {
      if (ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation) throw std::bad_alloc();
      corrupt(ZSTD_getErrorName(rc));
    }
    // 0: a frame ended and all of it was written out.
    return CodecStep{input.pos, output.pos, rc == 0};
  }
  // The stream object reads frame after frame by itself.
  void restart() override {}

 private:
  ZSTD_DStream* d_;
};
#endif

}  // namespace

std::unique_ptr<ByteSource> decompressing_source(Codec codec, std::unique_ptr<ByteSource> compressed) {
  switch (codec) {
#ifdef WRENFOLD_HAVE_ZLIB
    case Codec::Gzip: return std::make_unique<GzipSource>(std::move(compressed));
#endif
#ifdef WRENFOLD_HAVE_BZIP2
    case Codec::Bzip2: return std::make_unique<Bzip2Source>(std::move(compressed));
#endif
#ifdef WRENFOLD_HAVE_LZMA
    case Codec::Xz: return std::make_unique<XzSource>(std::move(compressed));
#endif
#ifdef WRENFOLD_HAVE_ZSTD
    case Codec::Zstd: return std::make_unique<ZstdSource>(std::move(compressed));
#endif
    case Codec::Plain: throw std::logic_error("decompressing_source: plain input has no codec");
    default: break;
  }
  throw ParseError(codec_missing_message(codec), 0, 0, "", compressed->name());
}

}  // namespace wrenfold
