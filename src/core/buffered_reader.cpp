#include "core/buffered_reader.h"

#include <cstring>
#include <stdexcept>

#include "core/parse_error.h"

namespace wrenfold {

BufferedReader::BufferedReader(const char* data, std::size_t size)
    : data_(data), data_size_(size), memory_mode_(true) {}

BufferedReader::BufferedReader(const std::string& path, std::size_t buffer_size)
    : path_(path), buffer_size_(buffer_size) {
  try {
    source_ = open_source(path);
  } catch (const ParseError& e) {
    failed_ = true;
    eof_ = true;
    error_message_ = e.what();
    return;
  }
  if (buffer_size_ > 0) buffer_.reset(new char[buffer_size_]);
}

BufferedReader::BufferedReader(std::unique_ptr<ByteSource> source, std::size_t buffer_size)
    : source_(std::move(source)), buffer_size_(buffer_size) {
  if (source_ == nullptr) throw std::logic_error("BufferedReader: no source");
  path_ = source_->name();
  if (buffer_size_ > 0) buffer_.reset(new char[buffer_size_]);
}

void BufferedReader::check_open() const {
  if (failed_) throw ParseError(error_message_, 0, 0, "", path_);
}

std::uint64_t BufferedReader::remaining_bytes() const {
  if (memory_mode_) return data_size_ - data_pos_;
  const std::uint64_t unread_source = source_ != nullptr ? source_->size_hint() : 0;
  return unread_source + (buffer_end_ - buffer_pos_);
}

BufferedReader::~BufferedReader() = default;

bool BufferedReader::next_line(std::string_view& line, std::uint64_t& number) {
  bool got = memory_mode_ ? next_memory_line(line) : next_file_line(line);
  if (!got) return false;
  number = ++line_number_;
  // A UTF-8 byte-order mark says nothing about the document: editors on some
  // systems put one in front of the first line.
  if (number == 1 && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.remove_prefix(3);
  return true;
}

bool BufferedReader::next_memory_line(std::string_view& line) {
  if (data_pos_ >= data_size_) return false;
  const char* start = data_ + data_pos_;
  std::size_t left = data_size_ - data_pos_;
  const void* lf = std::memchr(start, '\n', left);
  if (lf == nullptr) {
    line = std::string_view(start, left);
    data_pos_ = data_size_;
  } else {
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
    line = std::string_view(start, length);
    data_pos_ += length + 1;
  }
  handle_crlf(line);
  return true;
}

bool BufferedReader::next_file_line(std::string_view& line) {
  partial_line_.clear();
  for (;;) {
    const char* start = buffer_.get() + buffer_pos_;
    std::size_t left = buffer_end_ - buffer_pos_;
    const void* lf = left == 0 ? nullptr : std::memchr(start, '\n', left);
    if (lf != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
      if (partial_line_.empty()) {
        line = std::string_view(start, length);
      } else {
        partial_line_.append(start, length);
        line = partial_line_;
      }
      buffer_pos_ += length + 1;
      handle_crlf(line);
      return true;
    }
    // The line goes on past the buffer: keep its piece and refill.
    partial_line_.append(start, left);
    buffer_pos_ = buffer_end_;
    if (eof_ || !fill_buffer()) break;
  }
  if (partial_line_.empty()) return false;
  line = partial_line_;
  handle_crlf(line);
  return true;
}

bool BufferedReader::fill_buffer() {
  if (eof_) return false;
  std::size_t unread = buffer_end_ - buffer_pos_;
  if (unread > 0 && buffer_pos_ > 0) std::memmove(buffer_.get(), buffer_.get() + buffer_pos_, unread);
  buffer_pos_ = 0;
  buffer_end_ = unread;
  if (source_ == nullptr) {
    eof_ = true;
    return buffer_end_ != 0;
  }
  // Fill the buffer whole: a source may hand out less than asked (a
  // decompressor, a connection) long before its end.
  while (buffer_end_ < buffer_size_) {
    std::size_t got = source_->read(buffer_.get() + buffer_end_, buffer_size_ - buffer_end_);
    if (got == 0) {
      eof_ = true;
      break;
    }
    buffer_end_ += got;
  }
  return buffer_end_ != 0;
}

}  // namespace wrenfold
