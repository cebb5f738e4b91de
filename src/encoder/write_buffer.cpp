#include "encoder/write_buffer.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace wrenfold {

namespace {

// 0: copied as is; 1: control byte written as \u00XX; other: the letter of a
// two-character escape.
struct EscapeTable {
  unsigned char code[256];
  constexpr EscapeTable() : code() {
    for (int i = 0; i < 0x20; ++i) code[i] = 1;
    code['\t'] = 't';
    code['\n'] = 'n';
    code['\r'] = 'r';
    code['"'] = '"';
    code['\\'] = '\\';
  }
};
constexpr EscapeTable kEscapes;

}  // namespace

WriteBuffer::WriteBuffer(std::size_t initial_capacity) {
  if (initial_capacity > 0) {
    data_ = static_cast<char*>(std::malloc(initial_capacity));
    if (data_ == nullptr) throw std::bad_alloc();
    capacity_ = initial_capacity;
  }
}

WriteBuffer::~WriteBuffer() { std::free(data_); }

void WriteBuffer::grow(std::size_t adding) {
  // The new capacity is the old size plus the larger of the old size and the
  // bytes being added, so it at least doubles.
  std::size_t extra = size_ > adding ? size_ : adding;
  if (extra > std::numeric_limits<std::size_t>::max() - size_) throw std::bad_alloc();
  std::size_t wanted = size_ + extra;
  if (wanted <= capacity_) return;
  char* grown = static_cast<char*>(std::realloc(data_, wanted));
  if (grown == nullptr) throw std::bad_alloc();
  data_ = grown;
  capacity_ = wanted;
}

void WriteBuffer::append_repeat(char c, std::size_t count) {
  if (count == 0) return;
  if (capacity_ - size_ < count) grow(count);
  std::memset(data_ + size_, c, count);
  size_ += count;
}

void WriteBuffer::append_escaped_string(std::string_view text) {
  append_char('"');
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    // Copy the longest run that needs no escape in one piece.
    const char* run = p;
    while (p < end && kEscapes.code[static_cast<unsigned char>(*p)] == 0) ++p;
    append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    unsigned char byte = static_cast<unsigned char>(*p++);
    unsigned char code = kEscapes.code[byte];
    if (code == 1) {
      static const char hex[] = "0123456789abcdef";
      char escape[6] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
      append(escape, sizeof escape);
    } else {
      char escape[2] = {'\\', static_cast<char>(code)};
      append(escape, sizeof escape);
    }
  }
  append_char('"');
}

bool WriteBuffer::write_to(std::FILE* out) const {
  if (size_ == 0) return true;
  return std::fwrite(data_, 1, size_, out) == size_;
}

}  // namespace wrenfold
