#pragma once
// Well-formedness of UTF-8 byte text, as readers that take bytes must check
// it: no stray continuation bytes, no truncated sequences, no overlong forms,
// no encoded surrogates, nothing above U+10FFFF. Pure functions over views.

#include <cstddef>
#include <string_view>

namespace wrenfold {

// The offset of the first byte of the first ill-formed sequence in `text`,
// or std::string_view::npos when the whole text is well-formed.
std::size_t find_invalid_utf8(std::string_view text);

inline bool is_valid_utf8(std::string_view text) {
  return find_invalid_utf8(text) == std::string_view::npos;
}

}  // namespace wrenfold
