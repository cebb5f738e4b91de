#include "streaming/stream_writer.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/parse_error.h"

namespace wrenfold {

StreamWriter::StreamWriter(const std::string& path_, const std::vector<std::string>& fields_, int indent_)
    : path(path_), fields(fields_), indent(indent_), buffer_(1u << 16) {
  // Binary mode: line feeds stay single bytes. Read and write, so that the
  // count can be patched on this very stream.
  out = std::fopen(path.c_str(), "w+b");
  if (out == nullptr) throw ParseError("Cannot open file for writing: " + path, 0, 0, "", path);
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
  throw std::runtime_error("cannot write to " + path + ": " +
                           (error != 0 ? std::strerror(error) : "an earlier write failed"));
}

void StreamWriter::write_buffer() {
  errno = 0;
  const bool ok = buffer_.write_to(out);
  buffer_.clear();
  if (!ok) write_failed(errno);
}

void StreamWriter::write_header() {
  if (header_written) return;
  buffer_.append(std::string_view("[000000000000]"));
  std::vector<TextRef> names;
  names.reserve(fields.size());
  for (const std::string& f : fields) names.push_back(TextRef{f.data(), f.size()});
  append_field_list(buffer_, names);
  buffer_.append(std::string_view(":\n"));
  header_written = true;
  write_buffer();
}

void StreamWriter::write_rows(const std::vector<ColumnCells>& columns, std::size_t begin, std::size_t end) {
  if (closed) throw std::logic_error("StreamWriter::write_rows: the writer is closed");
  if (end > begin && kMaxRows - row_count < end - begin) {
    throw std::length_error("the row count field holds 12 digits: no more than 999999999999 rows");
  }
  RowStyle style;
  style.indent = indent > 0 ? static_cast<std::size_t>(indent) : 0;
  style.pretty = true;
  style.strict = false;
  style.infinity_as_text = true;
  NonFiniteCell unused{0, 0, 0.0};
  RowWriter(style).write_rows(columns, begin, end, buffer_, unused);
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

void StreamWriter::close() {
  if (closed) return;
  closed = true;
  std::FILE* file = out;
  out = nullptr;
  int error = 0;
  bool failed = std::ferror(file) != 0;
  errno = 0;
  if (std::fflush(file) != 0) {
    error = errno != 0 ? errno : EIO;
    failed = true;
  }
  // write_rows keeps the count within the field's twelve digits.
  if (!failed && header_written) {
    const std::string digits = count_field(row_count);
    if (std::fseek(file, 1, SEEK_SET) != 0 || std::fwrite(digits.data(), 1, 12, file) != 12 ||
        std::fflush(file) != 0) {
      error = errno != 0 ? errno : EIO;
      failed = true;
    }
  }
  if (std::fclose(file) != 0 && !failed) {
    error = errno != 0 ? errno : EIO;
    failed = true;
  }
  if (failed) write_failed(error);
}

}  // namespace wrenfold
