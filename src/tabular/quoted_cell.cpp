#include "tabular/quoted_cell.h"

#include <cstddef>
#include <cstdint>

namespace wrenfold {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Surrogates get three bytes of their own: pairs are not combined, and the
// content is not validated as UTF-8 anywhere else either.
void append_utf8(std::uint32_t value, std::string& out) {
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

}  // namespace

void append_unquoted(std::string_view content, std::string& out) {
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
    char e = content[i + 1];
    switch (e) {
      case '"': out.push_back('"'); i += 2; continue;
      case '\\': out.push_back('\\'); i += 2; continue;
      case 'n': out.push_back('\n'); i += 2; continue;
      case 'r': out.push_back('\r'); i += 2; continue;
      case 't': out.push_back('\t'); i += 2; continue;
      default: break;
    }
    if (e == 'u' && n - i >= 6 && hex_digit(content[i + 2]) >= 0) {
      // Digits are taken up to the first byte that is not one; all six bytes
      // are consumed either way, so \u12zz gives the byte 0x12.
      std::uint32_t value = 0;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        int d = hex_digit(content[k]);
        if (d < 0) break;
        value = value * 16 + static_cast<std::uint32_t>(d);
      }
      append_utf8(value, out);
      i += 6;
      continue;
    }
    // Not an escape: the backslash is kept and the next byte read afresh.
    out.push_back('\\');
    i += 1;
  }
}

}  // namespace wrenfold
