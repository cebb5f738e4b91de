#pragma once
// ByteSource hands out the bytes of one input front to back, a piece at a
// time, so that no reader ever holds a whole file: a plain file, a
// decompressed stream, or (at the boundary) an R connection. A source knows
// the name its errors give, and how much input is left when it can tell.
// open_source() picks the codec of a file from its first bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

class ByteSource {
 public:
  explicit ByteSource(std::string name) : name_(std::move(name)) {}
  virtual ~ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Copies up to `max` bytes into `into` and says how many; 0 only at the
  // end of the input. Throws ParseError when reading fails: a failure never
  // passes for the end.
  virtual std::size_t read(char* into, std::size_t max) = 0;

  // What read() still has to hand out, as far as the source can tell without
  // reading: exact for a plain file, the compressed bytes left for a
  // decompressor (its text is rarely shorter), 0 when nothing is known. Only
  // a cap on reservations, never a promise.
  virtual std::uint64_t size_hint() const { return 0; }
  // Every byte read() hands out in all, when known before reading (a plain
  // file's size), for progress.
  virtual std::optional<std::uint64_t> total_size() const { return std::nullopt; }

  // The file name or connection description that messages give.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// A plain file read as it is, in binary mode.
class FileSource : public ByteSource {
 public:
  // Throws ParseError "Cannot open file: <path>" when the file cannot be
  // opened or is a directory (which opens on Linux and reads as empty).
  explicit FileSource(const std::string& path);
  ~FileSource() override;

  std::size_t read(char* into, std::size_t max) override;
  std::uint64_t size_hint() const override;
  std::optional<std::uint64_t> total_size() const override;

 private:
  std::FILE* stream_ = nullptr;
  std::uint64_t size_ = 0;
  bool regular_ = false;
  std::uint64_t read_ = 0;
};

// Bytes held by the caller, who keeps them alive; for tests and harnesses.
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string_view bytes, std::string name) : ByteSource(std::move(name)), bytes_(bytes) {}
  std::size_t read(char* into, std::size_t max) override;
  std::uint64_t size_hint() const override { return bytes_.size() - pos_; }
  std::optional<std::uint64_t> total_size() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The text of `raw`: decompressed when its first bytes are the signature of
// a codec, as they are whatever the name says; `raw` itself (its first bytes
// handed out again) otherwise. The codec is told at the first read, which
// throws ParseError naming the input when the codec was left out of the
// build (and every read after it the same).
std::unique_ptr<ByteSource> open_decompressed(std::unique_ptr<ByteSource> raw);

// open_decompressed() of the file at `path`; throws ParseError "Cannot open
// file: <path>" when it cannot be opened.
std::unique_ptr<ByteSource> open_source(const std::string& path);

}  // namespace wrenfold
