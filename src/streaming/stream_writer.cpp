#include "streaming/stream_writer.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/parse_error.h"

namespace wrenfold {

StreamWriter::StreamWriter(const std::string& path_, const std::vector<std::string>& fields_, int indent_)
    : path(path_), fields(fields_), indent(indent_) {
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

void StreamWriter::write_header() {
  if (header_written) return;
  line.assign("[000000000000]{");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line.push_back(',');
    line.append(fields[i]);
  }
  line.append("}:\n");
  header_written = true;
  if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) write_failed(errno);
}

void StreamWriter::start_row() {
  if (row_count >= kMaxRows) {
    throw std::length_error("the row count field holds 12 digits: no more than 999999999999 rows");
  }
  line.assign(indent > 0 ? static_cast<std::size_t>(indent) : 0, ' ');
}

void StreamWriter::finish_row() {
  line.push_back('\n');
  if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) write_failed(errno);
  ++row_count;
}

void StreamWriter::append_logical_cell(std::string& text, int value) {
  if (value == INT_MIN) {
    text.append("null");
  } else {
    text.append(value != 0 ? "true" : "false");
  }
}

void StreamWriter::append_integer_cell(std::string& text, int value) {
  if (value == INT_MIN) {
    text.append("null");
    return;
  }
  char digits[16];
  auto r = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, static_cast<std::size_t>(r.ptr - digits));
}

// What "%.17g" gives in the C locale, whatever LC_NUMERIC says; infinities
// are written inf and -inf, R's NA and every NaN null.
void StreamWriter::append_double_cell(std::string& text, double value) {
  if (std::isnan(value)) {
    text.append("null");
    return;
  }
  char digits[32];
  auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
  text.append(digits, static_cast<std::size_t>(r.ptr - digits));
}

// Five bytes get two-character escapes; every other byte, control bytes
// included, is written as it is.
void StreamWriter::append_string_cell(std::string& text, std::string_view value) {
  text.push_back('"');
  for (char c : value) {
    switch (c) {
      case '\t': text.append("\\t"); break;
      case '\n': text.append("\\n"); break;
      case '\r': text.append("\\r"); break;
      case '"': text.append("\\\""); break;
      case '\\': text.append("\\\\"); break;
      default: text.push_back(c); break;
    }
  }
  text.push_back('"');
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
  // start_row keeps the count within the field's twelve digits.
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
