#pragma once
// WriteBuffer owns the bytes of the TOON text being written. It grows by at
// least doubling and never shrinks; clear() keeps the capacity so a reused
// buffer does not reallocate. A view() dies at the next append or clear().

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace wrenfold {

class WriteBuffer {
 public:
  explicit WriteBuffer(std::size_t initial_capacity);
  ~WriteBuffer();
  WriteBuffer(const WriteBuffer&) = delete;
  WriteBuffer& operator=(const WriteBuffer&) = delete;

  void append(const char* data, std::size_t length) {
    if (capacity_ - size_ < length) grow(length);
    char* to = data_ + size_;
    // Cells are short: up to 16 bytes go as two overlapping words, without
    // a call.
    if (length >= 8 && length <= 16) {
      std::uint64_t head;
      std::uint64_t tail;
      std::memcpy(&head, data, 8);
      std::memcpy(&tail, data + length - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4 && length < 8) {
      std::uint32_t head;
      std::uint32_t tail;
      std::memcpy(&head, data, 4);
      std::memcpy(&tail, data + length - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + length - 4, &tail, 4);
    } else if (length < 4) {
      for (std::size_t i = 0; i < length; ++i) to[i] = data[i];
    } else {
      std::memcpy(to, data, length);
    }
    size_ += length;
  }
  void append(const std::string& text) { append(text.data(), text.size()); }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void append_char(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  // Appends `count` copies of `c` (indentation).
  void append_repeat(char c, std::size_t count);

  // Writes `text` as a TOON quoted string: tab, line feed, carriage return,
  // double quote and backslash as two-character escapes, other control bytes
  // as \u00XX, every byte from 0x20 up (UTF-8 included) unchanged.
  void append_escaped_string(std::string_view text);

  std::string_view view() const { return std::string_view(data_, size_); }
  void clear() { size_ = 0; }
  // Drops what was written after the first `size` bytes.
  void truncate(std::size_t size) {
    if (size < size_) size_ = size;
  }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  // Every byte onto an open stream, without newline translation; true when
  // all were accepted.
  bool write_to(std::FILE* out) const;

 private:
  void grow(std::size_t adding);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace wrenfold
