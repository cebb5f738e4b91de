#include "streaming/stream_writer.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/codec.h"
#include "core/compressing_sink.h"
#include "core/pace.h"
#include "core/parse_error.h"
#include "core/temp_file.h"

namespace wrenfold {

namespace {

// Rows are copied from their temporary file into the sink this much at a time.
constexpr std::size_t kCopyPiece = 1048576;

}  // namespace

std::string padded_count_header(std::uint64_t count, const std::vector<std::string>& fields) {
  WriteBuffer text(64);
  text.append_char('[');
  text.append(StreamWriter::count_field(count));
  text.append_char(']');
  std::vector<TextRef> names;
  names.reserve(fields.size());
  for (const std::string& f : fields) names.push_back(TextRef{f.data(), f.size()});
  append_field_list(text, names);
  text.append(std::string_view(":\n"));
  return std::string(text.view());
}

HeaderText standard_count_header(char delimiter) {
  return [delimiter](std::uint64_t count, const std::vector<std::string>& fields) {
    WriteBuffer text(64);
    std::vector<TextRef> names;
    names.reserve(fields.size());
    for (const std::string& f : fields) names.push_back(TextRef{f.data(), f.size()});
    append_standard_table_header(text, count, names, delimiter);
    return std::string(text.view());
  };
}

namespace {

RowStyle native_rows(int indent) {
  RowStyle style;
  style.indent = indent > 0 ? static_cast<std::size_t>(indent) : 0;
  style.pretty = true;
  style.strict = false;
  style.infinity_as_text = true;
  return style;
}

}  // namespace

StreamWriter::StreamWriter(const std::string& path_, const std::vector<std::string>& fields_, int indent_,
                           HeaderText header_)
    : path(path_), fields(fields_), indent(indent_), header(std::move(header_)), row_style(native_rows(indent_)) {
  const Codec codec = codec_of_extension(path);
  if (!codec_built_in(codec)) throw IoError(codec_missing_message(codec), path);
  std::unique_ptr<OutputFile> target;
  try {
    // A temporary file is open to read and write, so that the count can be
    // patched on this very stream.
    target = std::make_unique<OutputFile>(path);
  } catch (const SinkError& e) {
    throw IoError(e.what(), path);
  }
  // Patching in place needs a header of one length for every count and
  // bytes that can be overwritten, which compressed bytes and a device's
  // cannot.
  in_place = header(0, fields).size() == header(kMaxRows, fields).size() && codec == Codec::Plain &&
             target->replacing();
  if (in_place) {
    file = std::move(target);
    out = file->stream();
    return;
  }
  // The rows wait beside the target (the same file system, and absolute,
  // so that a change of working directory before close() moves nothing).
  const std::string rows_prefix = target->temp_prefix();
  std::unique_ptr<ByteSink> file_sink = std::make_unique<ReplacingFileSink>(path, std::move(target));
  sink = codec == Codec::Plain ? std::move(file_sink) : compressing_sink(codec, std::move(file_sink));
  open_rows(rows_prefix);
}

StreamWriter::StreamWriter(std::unique_ptr<ByteSink> sink_, const std::string& temp_prefix,
                           const std::vector<std::string>& fields_, int indent_, HeaderText header_)
    : path(sink_ != nullptr ? sink_->name() : std::string()),
      fields(fields_),
      indent(indent_),
      header(std::move(header_)),
      row_style(native_rows(indent_)),
      sink(std::move(sink_)),
      in_place(false) {
  if (sink == nullptr) throw std::logic_error("StreamWriter: no sink");
  open_rows(temp_prefix);
}

void StreamWriter::open_rows(const std::string& temp_prefix) {
  out = create_temp_file(temp_prefix, rows_path);
  if (out == nullptr) {
    const int error = errno;
    throw IoError("Cannot create a temporary file for the rows of " + path + ": " +
                      std::strerror(error != 0 ? error : EIO),
                  path);
  }
}

StreamWriter::~StreamWriter() {
  try {
    close();
  } catch (...) {
    // Nobody is left to tell: the finalizer and unwinding both end here.
  }
}

void StreamWriter::write_failed(int error) const {
  // Error 0: the stream's error flag was set by a write reported before.
  throw SinkError("cannot write to " + path + ": " + (error != 0 ? std::strerror(error) : "an earlier write failed"),
                  false);
}

void StreamWriter::write_header() {
  if (header_written) return;
  header_written = true;
  if (!in_place) return;  // written by close(), with the final count
  buffer_.append(header(0, fields));
  write_buffer();
}

void StreamWriter::write_buffer() {
  errno = 0;
  const bool ok = buffer_.write_to(out);
  buffer_.clear();
  if (!ok) write_failed(errno);
}

void StreamWriter::write_rows(const std::vector<ColumnCells>& columns, std::size_t begin, std::size_t end) {
  if (closed) throw std::logic_error("StreamWriter::write_rows: the writer is closed");
  if (end > begin && kMaxRows - row_count < end - begin) {
    throw std::length_error("the row count field holds 12 digits: no more than 999999999999 rows");
  }
  NonFiniteCell unused{0, 0, 0.0};
  if (!row_writer) row_writer.emplace(row_style);
  row_writer->write_rows(columns, begin, end, buffer_, unused);
  row_count += end - begin;
  write_buffer();
}

void StreamWriter::flush() {
  // A full disk shows here at the latest, not as success.
  errno = 0;
  if (std::fflush(out) != 0) write_failed(errno != 0 ? errno : EIO);
  if (std::ferror(out)) write_failed(0);
}

std::string StreamWriter::count_field(std::uint64_t count) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, count);
  std::size_t n = static_cast<std::size_t>(r.ptr - digits);
  if (n > 12) throw std::length_error("the row count field holds 12 digits");
  return std::string(12 - n, '0') + std::string(digits, n);
}

void StreamWriter::fail() noexcept {
  discard();
  failed = true;
}

void StreamWriter::close() {
  if (failed) {
    failed = false;
    throw std::runtime_error("a batch failed part way, so nothing was written to " + path);
  }
  if (closed) return;
  closed = true;
  if (in_place) {
    close_in_place();
  } else {
    assemble();
  }
}

void StreamWriter::discard() {
  if (closed) return;
  closed = true;
  if (in_place) {
    out = nullptr;
    file.reset();
  } else {
    drop_rows();
    sink.reset();
  }
}

void StreamWriter::drop_rows() {
  if (out != nullptr) std::fclose(out);
  out = nullptr;
  if (!rows_path.empty()) std::remove(rows_path.c_str());
  rows_path.clear();
}

void StreamWriter::close_in_place() {
  // The temporary file goes unless commit() puts it in place.
  std::unique_ptr<OutputFile> closing = std::move(file);
  std::FILE* stream = out;
  out = nullptr;
  const std::string text = header_written ? header(row_count, fields) : std::string();
  int error = 0;
  bool failed = std::ferror(stream) != 0;
  errno = 0;
  if (std::fflush(stream) != 0) {
    error = errno != 0 ? errno : EIO;
    failed = true;
  }
  // write_rows keeps the count within the field's twelve digits, and the
  // constructor chose this mode for a header of one length.
  if (!failed && header_written) {
    if (std::fseek(stream, 0, SEEK_SET) != 0 || std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
      error = errno != 0 ? errno : EIO;
      failed = true;
    }
  }
  if (failed) write_failed(error);
  closing->commit(path);
}

void StreamWriter::assemble() {
  // Whatever happens, the rows file goes, and the sink too: dropped before
  // its finish(), a file sink removes its temporary file, so the final name
  // gets the whole output or nothing.
  struct Cleanup {
    StreamWriter& writer;
    ~Cleanup() {
      writer.drop_rows();
      writer.sink.reset();
    }
  } cleanup{*this};
  if (std::ferror(out)) write_failed(0);
  errno = 0;
  if (std::fflush(out) != 0) write_failed(errno != 0 ? errno : EIO);
  if (header_written) {
    const std::string text = header(row_count, fields);
    sink->write(text.data(), text.size());
    errno = 0;
    if (std::fseek(out, 0, SEEK_SET) != 0) write_failed(errno != 0 ? errno : EIO);
    std::unique_ptr<char[]> piece(new char[kCopyPiece]);
    for (;;) {
      const std::size_t got = std::fread(piece.get(), 1, kCopyPiece, out);
      if (got > 0) sink->write(piece.get(), got);
      pace();
      if (got < kCopyPiece) break;
    }
    if (std::ferror(out)) {
      throw SinkError("cannot read back the rows of " + path + " from " + rows_path, false);
    }
    // A text file ends with a line feed; TOON 4.0 rows each begin with
    // theirs, so the last one has none yet.
    if (row_style.standard) sink->write("\n", 1);
  }
  sink->finish();
}

}  // namespace wrenfold
