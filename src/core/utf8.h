#pragma once
// Well-formedness of UTF-8 byte text, as readers that take bytes must check
// it: no stray continuation bytes, no truncated sequences, no overlong forms,
// no encoded surrogates, nothing above U+10FFFF. Pure functions over views.

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenfold {

// The offset of the first byte of the first ill-formed sequence in `text`,
// or std::string_view::npos when the whole text is well-formed.
std::size_t find_invalid_utf8(std::string_view text);

// The offset of the first byte of `text` that is NUL or 0x80 and above
// (npos when there is none): text with neither needs no further check.
std::size_t find_nul_or_high(const char* data, std::size_t size);

// The offset of the first NUL byte or ill-formed sequence, or npos.
std::size_t find_nul_or_invalid(std::string_view text);

// `text` with each NUL byte dropped and each byte of an ill-formed sequence
// replaced by U+FFFD, appended to `out`.
void append_repaired_utf8(std::string_view text, std::string& out);

inline bool is_valid_utf8(std::string_view text) {
  return find_invalid_utf8(text) == std::string_view::npos;
}

}  // namespace wrenfold
