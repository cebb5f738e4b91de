/*
 * Compresses a byte stream into another sink through one shared loop, with a thin adapter for each
 * library. Input to write() goes to the codec's step(), whose output collects in one buffer that
 * drain() passes to the inner sink when it is full. finish() must come last and once: it runs
 * step() with no input until the codec reports its end, drains the remainder and then finishes the
 * inner sink. Adapters only translate between their library's counters and CodecStep, so progress
 * checks and pacing live in the base class.
 */
#include "core/compressing_sink.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "core/codec_libraries.h"
#include "core/pace.h"

namespace wrenfold {

namespace {

// The loop every codec shares: compress into a bounded buffer and hand it
// to the inner sink each time it fills.
class Compressor : public ByteSink {
 public:
  // Comes to 4 MiB, since 4194304 is below the 2^30 limit; the min keeps the adapters' casts to
  // unsigned int lossless if the step is ever raised.
  static constexpr std::size_t kPacedStep = std::min<std::size_t>(kCodecStepLimit, std::size_t{4} << 20);

  // A call with size 0 still creates the codec's state but gives it nothing.
  void write(const char* data, std::size_t size) override {
    if (finished_) throw std::logic_error("compressing sink: write after finish");
    start_once();
    while (size > 0) {
      // Emptying a full buffer first guarantees the codec some room; with none it could take and
      // produce nothing, and stuck() would throw.
      if (used_ == kCompressedOutputSize) drain();
      // Steps of a few megabytes: the work is paced between them, so that a
      // long compression stops when the user asks.
      const std::size_t offered = std::min(size, kPacedStep);
      CodecStep s = step(data, offered, out_.get() + used_, kCompressedOutputSize - used_, false);
      if (s.used == 0 && s.produced == 0) stuck();
      pace();
      data += s.used;
      size -= s.used;
      used_ += s.produced;
    }
  }

  // Passes on only what the codec has already put out. Input it still holds stays in its state, so
  // the bytes delivered so far need not decompress to everything written.
  void flush() override {
    drain();
    inner_->flush();
  }

  // The only place the trailer is produced: destroying the sink without this call frees the codec
  // and drops buffered output. The flag is set before any work, so a finish() that threw cannot be
  // repeated.
  void finish() override {
    if (finished_) throw std::logic_error("compressing sink: finished twice");
    finished_ = true;
    // With no earlier write the codec starts here, so empty input still yields a complete, empty
    // stream.
    start_once();
    for (;;) {
      if (used_ == kCompressedOutputSize) drain();
      CodecStep s = step(nullptr, 0, out_.get() + used_, kCompressedOutputSize - used_, true);
      used_ += s.produced;
      if (s.ended) break;
      if (s.produced == 0) stuck();
      pace();
    }
    drain();
    inner_->finish();
  }

 protected:
  // The base is initialized before the members, so the name is read from inner before inner_ takes
  // it over.
  Compressor(Codec codec, std::unique_ptr<ByteSink> inner)
      : ByteSink(inner->name()), codec_(codec), inner_(std::move(inner)) {}

  // Makes the codec's state.
  virtual void start() = 0;
  // One call of the codec; `finishing` asks for the end of the stream.
  virtual CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size,
                    bool finishing) = 0;

  [[noreturn]] void failed(const std::string& detail) const {
    throw SinkError(std::string("cannot ") + codec_name(codec_) + "-compress " + name() + ": " + detail,
                    false);
  }

 private:
  void start_once() {
    if (started_) return;
    out_.reset(new char[kCompressedOutputSize]);
    start();
    started_ = true;
  }
  // used_ is cleared only after the inner write returns, and an empty buffer causes no inner call.
  void drain() {
    if (used_ == 0) return;
    inner_->write(out_.get(), used_);
    used_ = 0;
  }
  [[noreturn]] void stuck() const { failed("the compressor made no progress"); }

  Codec codec_;
  std::unique_ptr<ByteSink> inner_;
  std::unique_ptr<char[]> out_;
  std::size_t used_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

#ifdef WRENFOLD_HAVE_ZLIB
class GzipSink : public Compressor {
 public:
  explicit GzipSink(std::unique_ptr<ByteSink> inner) : Compressor(Codec::Gzip, std::move(inner)) {}
  // A sink dropped before its first write has no deflate state to release, which live_ records.
  ~GzipSink() override {
    if (live_) deflateEnd(&z_);
  }

 protected:
  void start() override {
    // 16 + 15: a gzip wrapper around a 32 KiB window.
    if (deflateInit2(&z_, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    live_ = true;
  }
  CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size, bool finishing) override {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    z_.avail_in = static_cast<uInt>(in_size);
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(out_size);
    const int rc = deflate(&z_, finishing ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR only means that no progress was possible; it goes back as zero counts for the
    // shared loop to judge.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) failed(z_.msg != nullptr ? z_.msg : "deflate failed");
    // zlib counts down what is left: 4194304 bytes offered with avail_in at 1000 afterwards means
    // 4193304 used.
    return CodecStep{in_size - z_.avail_in, out_size - z_.avail_out, rc == Z_STREAM_END};
  }

 private:
  z_stream z_{};
  bool live_ = false;
};
#endif

#ifdef WRENFOLD_HAVE_BZIP2
class Bzip2Sink : public Compressor {
 public:
  explicit Bzip2Sink(std::unique_ptr<ByteSink> inner) : Compressor(Codec::Bzip2, std::move(inner)) {}
  ~Bzip2Sink() override {
    if (live_) BZ2_bzCompressEnd(&s_);
  }

 protected:
  void start() override {
    if (BZ2_bzCompressInit(&s_, 9, 0, 0) != BZ_OK) throw std::bad_alloc();
    live_ = true;
  }
  CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size, bool finishing) override {
    s_.next_in = const_cast<char*>(in);
    s_.avail_in = static_cast<unsigned int>(in_size);
    s_.next_out = out;
    s_.avail_out = static_cast<unsigned int>(out_size);
    // Once BZ_FINISH has been given, libbz2 accepts no more BZ_RUN; finished_ in the base class
    // keeps that order. BZ_FINISH_OK means that output is still pending.
    const int rc = BZ2_bzCompress(&s_, finishing ? BZ_FINISH : BZ_RUN);
    if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK && rc != BZ_STREAM_END) failed("error " + std::to_string(rc));
    return CodecStep{in_size - s_.avail_in, out_size - s_.avail_out, rc == BZ_STREAM_END};
  }

 private:
  bz_stream s_{};
  bool live_ = false;
};
#endif

#ifdef WRENFOLD_HAVE_LZMA
class XzSink : public Compressor {
 public:
  explicit XzSink(std::unique_ptr<ByteSink> inner) : Compressor(Codec::Xz, std::move(inner)) {}
  // Needs no flag: lzma_end accepts a stream that holds only LZMA_STREAM_INIT.
  ~XzSink() override { lzma_end(&s_); }

 protected:
  void start() override {
    if (lzma_easy_encoder(&s_, 6, LZMA_CHECK_CRC64) != LZMA_OK) throw std::bad_alloc();
  }
  CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size, bool finishing) override {
    s_.next_in = reinterpret_cast<const std::uint8_t*>(in);
    s_.avail_in = in_size;
    s_.next_out = reinterpret_cast<std::uint8_t*>(out);
    s_.avail_out = out_size;
    const lzma_ret rc = lzma_code(&s_, finishing ? LZMA_FINISH : LZMA_RUN);
    if (rc == LZMA_MEM_ERROR) throw std::bad_alloc();
    if (rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR) {
      failed("error " + std::to_string(static_cast<int>(rc)));
    }
    return CodecStep{in_size - s_.avail_in, out_size - s_.avail_out, rc == LZMA_STREAM_END};
  }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
};
#endif

#ifdef WRENFOLD_HAVE_ZSTD
class ZstdSink : public Compressor {
 public:
  explicit ZstdSink(std::unique_ptr<ByteSink> inner) : Compressor(Codec::Zstd, std::move(inner)) {}
  // ZSTD_freeCCtx accepts null, the value when nothing was ever written.
  ~ZstdSink() override { ZSTD_freeCCtx(c_); }

 protected:
  void start() override {
    c_ = ZSTD_createCCtx();
    if (c_ == nullptr) throw std::bad_alloc();
    // Parameters stay with the context, so they are set once, before the first compression call.
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c_, ZSTD_c_compressionLevel, 3)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c_, ZSTD_c_checksumFlag, 1))) {
      failed("cannot set the compression level");
    }
  }
  CodecStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size, bool finishing) override {
    // Both positions start at 0 in each call, so afterwards they are the counts for this step.
    ZSTD_inBuffer input{in, in_size, 0};
    ZSTD_outBuffer output{out, out_size, 0};
    const std::size_t rc = ZSTD_compressStream2(c_, &output, &input, finishing ? ZSTD_e_end : ZSTD_e_continue);
    if (ZSTD_isError(rc)) {
      if (ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation) throw std::bad_alloc();
      failed(ZSTD_getErrorName(rc));
    }
    // Ending, 0 means that the whole frame has been written out.
    return CodecStep{input.pos, output.pos, finishing && rc == 0};
  }

 private:
  ZSTD_CCtx* c_ = nullptr;
};
#endif

}  // namespace

// Takes ownership of inner but allocates no codec state yet. A codec whose case is compiled out
// reaches default and ends in SinkError, while Plain is a caller's mistake and throws logic_error.
std::unique_ptr<ByteSink> compressing_sink(Codec codec, std::unique_ptr<ByteSink> inner) {
  switch (codec) {
#ifdef WRENFOLD_HAVE_ZLIB
    case Codec::Gzip: return std::make_unique<GzipSink>(std::move(inner));
#endif
#ifdef WRENFOLD_HAVE_BZIP2
    case Codec::Bzip2: return std::make_unique<Bzip2Sink>(std::move(inner));
#endif
#ifdef WRENFOLD_HAVE_LZMA
    case Codec::Xz: return std::make_unique<XzSink>(std::move(inner));
#endif
#ifdef WRENFOLD_HAVE_ZSTD
    case Codec::Zstd: return std::make_unique<ZstdSink>(std::move(inner));
#endif
    case Codec::Plain: throw std::logic_error("compressing_sink: plain output has no codec");
    default: break;
  }
  inner.reset();  // a build with no codec at all uses it nowhere else
  throw SinkError(codec_missing_message(codec), true);
}

}  // namespace wrenfold
