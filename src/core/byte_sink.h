#pragma once
// ByteSink takes the bytes of one output front to back: a file, a
// compressed file, or (at the boundary) an R connection. Every failure is
// thrown as SinkError, never left for a later check to notice: a full disk
// must not pass for success. open_sink() picks compression by the file's
// name.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace wrenfold {

class SinkError : public std::runtime_error {
 public:
  SinkError(const std::string& message, bool opening_) : std::runtime_error(message), opening(opening_) {}
  // The output could not be created at all, as opposed to a later write.
  bool opening;
};

class ByteSink {
 public:
  explicit ByteSink(std::string name) : name_(std::move(name)) {}
  virtual ~ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  // Takes all `size` bytes or throws.
  virtual void write(const char* data, std::size_t size) = 0;
  // Hands on what this sink has buffered, without ending a compressed stream.
  virtual void flush() = 0;
  // Ends the output: a compressed stream gets its trailer, every byte is
  // written and a file is closed (and, when it was written under a
  // temporary name, put in place). Call once; nothing may follow. A sink
  // destroyed without finish() reports nothing.
  virtual void finish() = 0;

  // The path or connection description that messages give.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// A file created or truncated at `path` and written in place, in binary
// mode: dropped or failing part way, it keeps what was written.
class FileSink : public ByteSink {
 public:
  // Throws SinkError "Cannot open file for writing: <path>".
  explicit FileSink(const std::string& path);
  ~FileSink() override;
  void write(const char* data, std::size_t size) override;
  void flush() override;
  void finish() override;

 private:
  std::FILE* file_ = nullptr;
};

class OutputFile;

// The sink of an OutputFile: a file written under a temporary name beside
// `path` (its links followed) and put in place by finish(), which first
// flushes it to the disk; until then any file at `path` stays as it was,
// and a sink that fails or is dropped removes its temporary file, so no
// half-written file ever stands under the final name. A device, FIFO or
// descriptor link (/dev/stdout) is written straight.
class ReplacingFileSink : public ByteSink {
 public:
  // Throws SinkError "Cannot open file for writing: <path>".
  explicit ReplacingFileSink(const std::string& path);
  // Takes over a file already open for `path`.
  ReplacingFileSink(const std::string& path, std::unique_ptr<OutputFile> file);
  ~ReplacingFileSink() override;
  void write(const char* data, std::size_t size) override;
  void flush() override;
  void finish() override;

  // The temporary file being written (for tests); empty when straight.
  const std::string& temp_name() const;

 private:
  std::unique_ptr<OutputFile> file_;
};

// The sink of a file at `path`: a ReplacingFileSink, under a compressing
// sink for a name ending in .gz, .bz2, .xz or .zst. Throws SinkError
// (opening) when the file cannot be created or the codec was left out of
// the build.
std::unique_ptr<ByteSink> open_sink(const std::string& path);
// The same (the name of earlier callers).
std::unique_ptr<ByteSink> open_replacing_sink(const std::string& path);

namespace detail {
// "cannot write to <name>: <reason of errno>"
[[noreturn]] void throw_write_error(const std::string& name, int error);
}  // namespace detail

}  // namespace wrenfold
