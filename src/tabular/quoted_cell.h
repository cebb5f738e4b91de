#pragma once
// Decoding of a double-quoted cell of a tabular row. The rules are those of
// the general parser's quoted strings read leniently: the five two-character
// escapes, \u with four hexadecimal digits written as UTF-8, and any other
// backslash kept as it stands. The decoder appends to any byte buffer with
// push_back(char) and append(const char*, size_t) (std::string, a column's
// own storage), so a cell is decoded straight to where it is kept.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wrenfold {

namespace detail {

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Surrogates get three bytes of their own: pairs are not combined, and the
// content is not validated as UTF-8 anywhere else either.
template <typename Out>
void append_utf8(std::uint32_t value, Out& out) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

}  // namespace detail

// `content` is the text between the opening and closing quotes. The result
// is never longer than `content`.
template <typename Out>
void append_unquoted(std::string_view content, Out& out) {
  const std::size_t n = content.size();
  std::size_t i = 0;
  while (i < n) {
    // Copy the run up to the next backslash in one go.
    std::size_t next = content.find('\\', i);
    if (next == std::string_view::npos) next = n;
    out.append(content.data() + i, next - i);
    i = next;
    if (i >= n) break;
    if (i + 1 == n) {
      // A backslash just before the closing quote stays.
      out.push_back('\\');
      break;
    }
    const char e = content[i + 1];
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      default: break;
    }
    if (plain != 0) {
      out.push_back(plain);
      i += 2;
      continue;
    }
    if (e == 'u' && n - i >= 6 && detail::hex_digit(content[i + 2]) >= 0) {
      // Digits are taken up to the first byte that is not one; all six bytes
      // are consumed either way, so \u12zz gives the byte 0x12.
      std::uint32_t value = 0;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        int d = detail::hex_digit(content[k]);
        if (d < 0) break;
        value = value * 16 + static_cast<std::uint32_t>(d);
      }
      detail::append_utf8(value, out);
      i += 6;
      continue;
    }
    // Not an escape: the backslash is kept and the next byte read afresh.
    out.push_back('\\');
    i += 1;
  }
}

}  // namespace wrenfold
