#include "core/byte_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/codec.h"
#include "core/decompressing_source.h"
#include "core/parse_error.h"

namespace wrenfold {

namespace {

// Hands out the bytes taken to recognise the codec before the rest of the
// input they came from.
class PrefixedSource : public ByteSource {
 public:
  PrefixedSource(std::string prefix, std::unique_ptr<ByteSource> rest)
      : ByteSource(rest->name()), prefix_(std::move(prefix)), rest_(std::move(rest)) {}

  std::size_t read(char* into, std::size_t max) override {
    std::size_t given = 0;
    if (pos_ < prefix_.size()) {
      given = std::min(max, prefix_.size() - pos_);
      std::memcpy(into, prefix_.data() + pos_, given);
      pos_ += given;
      if (given == max) return given;
    }
    return given + rest_->read(into + given, max - given);
  }
  std::uint64_t size_hint() const override { return (prefix_.size() - pos_) + rest_->size_hint(); }
  std::optional<std::uint64_t> total_size() const override { return rest_->total_size(); }

 private:
  std::string prefix_;
  std::size_t pos_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

}  // namespace

FileSource::FileSource(const std::string& path) : ByteSource(path) {
  stream_ = std::fopen(path.c_str(), "rb");
  struct stat info;
  if (stream_ != nullptr && (fstat(fileno(stream_), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (stream_ == nullptr) throw ParseError("Cannot open file: " + path, 0, 0, "", path);
  regular_ = S_ISREG(info.st_mode);
  size_ = static_cast<std::uint64_t>(info.st_size > 0 ? info.st_size : 0);
}

FileSource::~FileSource() { std::fclose(stream_); }

std::size_t FileSource::read(char* into, std::size_t max) {
  if (max == 0) return 0;
  std::size_t got = std::fread(into, 1, max, stream_);
  read_ += got;
  // A failing disk must not pass for the end of the document.
  if (std::ferror(stream_)) throw ParseError("Error reading file: " + name(), 0, 0, "", name());
  return got;
}

std::uint64_t FileSource::size_hint() const { return size_ > read_ ? size_ - read_ : 0; }

std::optional<std::uint64_t> FileSource::total_size() const {
  if (!regular_) return std::nullopt;
  return size_;
}

std::size_t MemorySource::read(char* into, std::size_t max) {
  std::size_t given = std::min(max, bytes_.size() - pos_);
  if (given > 0) std::memcpy(into, bytes_.data() + pos_, given);
  pos_ += given;
  return given;
}

namespace {

// The bytes codec_of_magic() needs to know a file of `codec`.
std::size_t signature_size(Codec codec) {
  switch (codec) {
    case Codec::Gzip: return 3;
    case Codec::Bzip2: return 10;
    case Codec::Xz: return 6;
    case Codec::Zstd: return 4;
    default: return 0;
  }
}

// The text of `raw`, its codec told by its first bytes (read here).
std::unique_ptr<ByteSource> text_of(std::unique_ptr<ByteSource> raw) {
  // A source may hand out fewer bytes than asked before its end (a pipe, a
  // connection): gather the whole signature.
  char head[kMagicSize];
  std::size_t got = 0;
  while (got < kMagicSize) {
    std::size_t n = raw->read(head + got, kMagicSize - got);
    if (n == 0) break;
    got += n;
  }
  const Codec codec = codec_of_magic(std::string_view(head, got));
  // A file named as compressed but shorter than its format's signature was
  // cut short (a few bytes of "BZh" are no document).
  const Codec named = codec_of_extension(raw->name());
  if (codec == Codec::Plain && named != Codec::Plain && got < signature_size(named)) {
    throw ParseError(std::string("Truncated ") + codec_name(named) + " stream: " + raw->name(), 0, 0, "",
                     raw->name());
  }
  if (codec != Codec::Plain && !codec_built_in(codec)) {
    throw ParseError(codec_missing_message(codec), 0, 0, "", raw->name());
  }
  auto whole = std::make_unique<PrefixedSource>(std::string(head, got), std::move(raw));
  if (codec == Codec::Plain) return whole;
  return decompressing_source(codec, std::move(whole));
}

// Tells the codec at the first read, not before: opening reads nothing, so
// that a failure to read (a connection that cannot be opened) comes from a
// read, where every reader expects one.
class SniffingSource : public ByteSource {
 public:
  explicit SniffingSource(std::unique_ptr<ByteSource> raw) : ByteSource(raw->name()), raw_(std::move(raw)) {}

  std::size_t read(char* into, std::size_t max) override {
    if (text_ == nullptr) {
      // A failed first read fails every later one the same way.
      if (failure_) std::rethrow_exception(failure_);
      try {
        text_ = text_of(std::move(raw_));
      } catch (...) {
        failure_ = std::current_exception();
        throw;
      }
    }
    return text_->read(into, max);
  }
  std::uint64_t size_hint() const override {
    if (text_ != nullptr) return text_->size_hint();
    return raw_ != nullptr ? raw_->size_hint() : 0;
  }
  std::optional<std::uint64_t> total_size() const override {
    if (text_ != nullptr) return text_->total_size();
    return std::nullopt;
  }

 private:
  std::unique_ptr<ByteSource> raw_;
  std::unique_ptr<ByteSource> text_;
  std::exception_ptr failure_;
};

}  // namespace

std::unique_ptr<ByteSource> open_decompressed(std::unique_ptr<ByteSource> raw) {
  return std::make_unique<SniffingSource>(std::move(raw));
}

std::unique_ptr<ByteSource> open_source(const std::string& path) {
  return open_decompressed(std::make_unique<FileSource>(path));
}

}  // namespace wrenfold
