/*
 * Writes a double's 17-digit text into the caller's 40-byte buffer, with no terminating NUL, and
 * returns its length.
 */
#include "core/number_text.h"

#include <charconv>
#include <cstring>

namespace wrenfold {

// Whatever LC_NUMERIC says: to_chars is locale-free.
std::size_t g17_text(double x, bool add_point_zero, char* out) {
  char* end = std::to_chars(out, out + 40, x, std::chars_format::general, 17).ptr;
  std::size_t size = static_cast<std::size_t>(end - out);
  // A point or an exponent already marks a double: 3 becomes 3.0, 1e+20 stays.
  if (add_point_zero && std::memchr(out, '.', size) == nullptr &&
      std::memchr(out, 'e', size) == nullptr) {
    *end++ = '.';
    *end++ = '0';
    size += 2;
  }
  return size;
}

}  // namespace wrenfold
