/*
 * Writes output bytes through C stdio streams and turns every failed write, flush or close into a
 * SinkError that names the output. Both sinks send their bytes through the same helpers and differ
 * in how they end: one closes its stream in place, the other commits an OutputFile. A null stream
 * marks a sink as finished, after which write() and finish() throw logic_error. The factory at the
 * end picks the codec from the path and wraps the file sink when one is needed.
 */
#include "core/byte_sink.h"

#include <cerrno>
#include <cstring>

#include "core/codec.h"
#include "core/compressing_sink.h"
#include "core/temp_file.h"

namespace wrenfold {

namespace detail {

void throw_write_error(const std::string& name, int error) {
  // Error 0: the stream's error flag was set by a write reported before.
  throw SinkError("cannot write to " + name + ": " +
                      (error != 0 ? std::strerror(error) : "an earlier write failed"),
                  false);
}

}  // namespace detail

namespace {

[[noreturn]] void cannot_open(const std::string& path) {
  throw SinkError("Cannot open file for writing: " + path, true);
}

void write_all(std::FILE* file, const char* data, std::size_t size, const std::string& name) {
  if (size == 0) return;
  errno = 0;
  // A short count means failure. If errno is still 0, EIO stands in, because throw_write_error()
  // reads 0 as a failure reported earlier.
  if (std::fwrite(data, 1, size, file) != size) detail::throw_write_error(name, errno != 0 ? errno : EIO);
}

void flush_stream(std::FILE* file, const std::string& name) {
  // A full disk often shows only at the flush.
  errno = 0;
  if (std::fflush(file) != 0) detail::throw_write_error(name, errno != 0 ? errno : EIO);
  // The error flag is sticky, so a write that failed before still shows here even when this flush
  // succeeds.
  if (std::ferror(file)) detail::throw_write_error(name, 0);
}

// Flushes and closes `file` (nulled first, so that a throw leaves nothing to
// close twice).
void close_stream(std::FILE*& file, const std::string& name) {
  std::FILE* closing = file;
  file = nullptr;
  errno = 0;
  bool ok = std::fflush(closing) == 0 && !std::ferror(closing);
  // Saved before fclose(), which may overwrite errno. The stream is closed even after a failed
  // flush, and the first failure is the one reported.
  int error = errno;
  if (std::fclose(closing) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) detail::throw_write_error(name, error != 0 ? error : EIO);
}

}  // namespace

FileSink::FileSink(const std::string& path) : ByteSink(path) {
  // Binary mode: line feeds stay single bytes.
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) cannot_open(path);
}

FileSink::~FileSink() {
  // Reached with an open stream only when finish() was not called; a failing close goes unreported
  // here.
  if (file_ != nullptr) std::fclose(file_);
}

void FileSink::write(const char* data, std::size_t size) {
  if (file_ == nullptr) throw std::logic_error("FileSink::write: the sink is finished");
  write_all(file_, data, size, name());
}

void FileSink::flush() {
  // Unlike write(), flushing a finished sink does nothing.
  if (file_ != nullptr) flush_stream(file_, name());
}

void FileSink::finish() {
  if (file_ == nullptr) throw std::logic_error("FileSink::finish: the sink is finished");
  close_stream(file_, name());
}

ReplacingFileSink::ReplacingFileSink(const std::string& path)
    : ByteSink(path), file_(std::make_unique<OutputFile>(path)) {}

ReplacingFileSink::ReplacingFileSink(const std::string& path, std::unique_ptr<OutputFile> file)
    : ByteSink(path), file_(std::move(file)) {
  // Tests the member, since the parameter is empty after the move.
  if (file_ == nullptr || file_->stream() == nullptr) throw std::logic_error("ReplacingFileSink: no file");
}

// The OutputFile's own destructor removes an uncommitted temporary file.
ReplacingFileSink::~ReplacingFileSink() = default;

const std::string& ReplacingFileSink::temp_name() const { return file_->temp_name(); }

void ReplacingFileSink::write(const char* data, std::size_t size) {
  if (file_->stream() == nullptr) throw std::logic_error("ReplacingFileSink::write: the sink is finished");
  write_all(file_->stream(), data, size, name());
}

void ReplacingFileSink::flush() {
  if (file_->stream() != nullptr) flush_stream(file_->stream(), name());
}

void ReplacingFileSink::finish() {
  if (file_->stream() == nullptr) throw std::logic_error("ReplacingFileSink::finish: the sink is finished");
  file_->commit(name());
}

std::unique_ptr<ByteSink> open_replacing_sink(const std::string& path) {
  // Case is ignored, so "out.GZ" gives Gzip and "out.txt" gives Plain.
  const Codec codec = codec_of_extension(path);
  // Refused before any file is made.
  if (!codec_built_in(codec)) throw SinkError(codec_missing_message(codec), true);
  auto file = std::make_unique<ReplacingFileSink>(path);
  if (codec == Codec::Plain) return file;
  return compressing_sink(codec, std::move(file));
}

std::unique_ptr<ByteSink> open_sink(const std::string& path) { return open_replacing_sink(path); }

}  // namespace wrenfold
