#pragma once
// The 17-digit text of a double that the native layout writes, locale-free:
// the one spelling both the writers and the readers' layout detection use.

#include <cstddef>

namespace wrenfold {

// Room every caller gives the number and date texts.
constexpr std::size_t kNumberTextSize = 40;

// What "%.17g" gives in the C locale; with `add_point_zero`, ".0" marks a
// whole number as a double. Finite values only.
std::size_t g17_text(double x, bool add_point_zero, char* out);

}  // namespace wrenfold
