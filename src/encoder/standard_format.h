#pragma once
// The value texts of TOON 4.0: canonical numbers, the quoting decision for
// string values and keys, and quoted text. Free functions over plain values,
// locale-free and allocation-free, so that a row writer can call them once
// per cell; callers own the buffers they append to.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoder/write_buffer.h"

namespace wrenfold {

// Room every caller gives canonical_number_text(): the longest text is a
// negative subnormal or a 17-digit number with a six-zero fraction prefix,
// well under this.
constexpr std::size_t kCanonicalNumberSize = 32;

// The canonical text of a finite double: the shortest digits that read back
// to the same double, without exponent when |x| is 0 or in [1e-6, 1e21),
// otherwise as d[.ddd]e+N / d[.ddd]e-N. -0 is "0"; whole values carry no
// fraction. Returns the size written to `out` (no terminator).
std::size_t canonical_number_text(double x, char* out);
// The same into `out`; NaN and the infinities become null.
void append_canonical_number(WriteBuffer& out, double x);
void append_integer(WriteBuffer& out, std::int64_t x);

// Whether a string value must be quoted, given the delimiter that governs it
// (the active one for inline array values and row cells, the document one for
// object field values).
bool standard_value_needs_quotes(std::string_view text, char delimiter);
// The value, quoted and escaped only when it must be.
void append_standard_string(WriteBuffer& out, std::string_view text, char delimiter);

// Whether a key or field name must be quoted: only A-Z, a-z, _ first and
// A-Z, a-z, 0-9, _, . after it may stand bare.
bool standard_key_needs_quotes(std::string_view key);
void append_standard_key(WriteBuffer& out, std::string_view key);

// ISO 8601 texts of R's dates and date-times as TOON 4.0 values carry them
// (unquoted; the caller quotes what must be): "YYYY-MM-DD" of a day count
// (fractions dropped toward the earlier day), and "YYYY-MM-DDTHH:MM:SSZ" in
// UTC of seconds, with ".sss" when the value rounds to a fraction of a
// second. 0 for values that cannot be written (not finite, beyond year 9999).
std::size_t standard_date_text(double days, char* out);
std::size_t standard_datetime_text(double seconds, char* out);

// Quoted text: backslash, double quote, line feed, carriage return and tab as
// two-character escapes, other bytes below 0x20 as \u00xx, all else as is.
inline void append_quoted(WriteBuffer& out, std::string_view text) {
  out.append_escaped_string(text);
}

}  // namespace wrenfold
