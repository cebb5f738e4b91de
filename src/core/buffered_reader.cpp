#include "core/buffered_reader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/pace.h"
#include "core/parse_error.h"
#include "core/utf8.h"

namespace wrenfold {

namespace {

// Text held in memory is paced once per this many bytes.
constexpr std::size_t kMemoryPiece = std::size_t{1} << 20;
constexpr std::size_t kNone = std::string_view::npos;

// Whether [from, to) of `base` may hold a NUL or high byte, given the
// first such offset found at or after some earlier point (`next`, kNone
// when there is none to the end): rescans from `from` when `next` lies
// before it, so that every byte is scanned about once.
bool may_hold_special(const char* base, std::size_t end, std::size_t from, std::size_t to, std::size_t& next) {
  if (next != kNone && next < from) {
    const std::size_t found = find_nul_or_high(base + from, end - from);
    next = found == kNone ? kNone : from + found;
  }
  return next != kNone && next < to;
}

}  // namespace

BufferedReader::BufferedReader(const char* data, std::size_t size)
    : data_(data), data_size_(size), memory_mode_(true), max_line_(max_line_bytes()) {
  next_special_ = find_nul_or_high(data_, data_size_);
}

BufferedReader::BufferedReader(const std::string& path, std::size_t buffer_size)
    : path_(path), buffer_size_(buffer_size), max_line_(max_line_bytes()) {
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
    : source_(std::move(source)), buffer_size_(buffer_size), max_line_(max_line_bytes()) {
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
  maybe_special_ = false;
  ended_without_lf_ = false;
  bool got = memory_mode_ ? next_memory_line(line) : next_file_line(line);
  if (!got) return false;
  number = ++line_number_;
  note_current_line(number);
  if (line.size() > max_line_) too_long(number);
  if (number == 1) {
    // A UTF-8 byte-order mark says nothing about the document: editors on
    // some systems put one in front of the first line.
    if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.remove_prefix(3);
    if (ended_without_lf_ && line.find('\r') != std::string_view::npos) lone_cr_ = true;
  }
  if (maybe_special_) check_text(line, number);
  return true;
}

void BufferedReader::check_text(std::string_view& line, std::uint64_t number) {
  const std::size_t first = find_nul_or_invalid(line);
  if (first == kNone) return;
  if (strict_text_) {
    if (line[first] == '\0') throw error_at("NUL byte in the text", line, number, first, path_);
    throw error_at("Invalid UTF-8", line, number, first, path_);
  }
  if (line.find('\0') != std::string_view::npos) note_repair(Repair::Nul, number, path_);
  if (find_invalid_utf8(line) != kNone) note_repair(Repair::Utf8, number, path_);
  repaired_.clear();
  append_repaired_utf8(line, repaired_);
  line = repaired_;
}

void BufferedReader::too_long(std::uint64_t number) const {
  throw ParseError("Line " + std::to_string(number) + " is longer than " + std::to_string(max_line_) +
                       " bytes, the most a line may hold (option wrenfold.max_line_bytes)",
                   number, 0, "", path_);
}

bool BufferedReader::next_memory_line(std::string_view& line) {
  if (data_pos_ >= data_size_) return false;
  if (data_pos_ >= next_pace_) {
    next_pace_ = data_pos_ + kMemoryPiece;
    pace_remaining(data_size_ - data_pos_);
  }
  const std::size_t from = data_pos_;
  const char* start = data_ + data_pos_;
  std::size_t left = data_size_ - data_pos_;
  const void* lf = std::memchr(start, '\n', left);
  if (lf == nullptr) {
    line = std::string_view(start, left);
    data_pos_ = data_size_;
    ended_without_lf_ = true;
  } else {
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
    line = std::string_view(start, length);
    data_pos_ += length + 1;
  }
  maybe_special_ = may_hold_special(data_, data_size_, from, from + line.size(), next_special_);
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
        maybe_special_ = may_hold_special(buffer_.get(), buffer_end_, buffer_pos_, buffer_pos_ + length,
                                          next_special_);
      } else {
        if (partial_line_.size() + length > max_line_) too_long(line_number_ + 1);
        partial_line_.append(start, length);
        line = partial_line_;
        maybe_special_ = true;
      }
      buffer_pos_ += length + 1;
      handle_crlf(line);
      return true;
    }
    // The line goes on past the buffer: keep its piece and refill, but never
    // past the most a line may hold.
    if (partial_line_.size() + left > max_line_) too_long(line_number_ + 1);
    partial_line_.append(start, left);
    buffer_pos_ = buffer_end_;
    if (eof_ || !fill_buffer()) break;
  }
  if (partial_line_.empty()) return false;
  line = partial_line_;
  maybe_special_ = true;
  ended_without_lf_ = true;
  handle_crlf(line);
  return true;
}

bool BufferedReader::fill_buffer() {
  if (eof_) return false;
  pace_remaining(remaining_bytes());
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
  const std::size_t found = find_nul_or_high(buffer_.get(), buffer_end_);
  next_special_ = found;
  return buffer_end_ != 0;
}

}  // namespace wrenfold
