#pragma once
// The texts of single values as the writers spell them: numbers, dates and
// date-times, and the decision whether a key needs quotes. Plain functions
// over plain values, locale-free; callers own the output buffers.

#include <cstddef>
#include <string_view>

#include "core/number_text.h"

namespace wrenfold {

// The quoted text "YYYY-MM-DD" of a day count from 1970-01-01 (proleptic
// Gregorian, fractions truncated toward zero), or 0 when the day lies
// outside 0000-01-01 .. 9999-12-31 or is not finite.
std::size_t date_text(double days, char* out);
// The quoted text "YYYY-MM-DDTHH:MM:SSZ" in UTC of seconds from the epoch,
// or 0 outside 0000-01-01T00:00:00Z .. 9999-12-31T23:59:59Z.
std::size_t posixct_text(double seconds, char* out);

// Whether the native writer quotes a key.
bool key_needs_quotes(std::string_view key);
// Byte-wise ordering of keys, bytes taken as unsigned.
bool less_unsigned(std::string_view a, std::string_view b);

}  // namespace wrenfold
