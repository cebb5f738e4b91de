#pragma once
// The one rule that says what an unquoted token of the native layout is: the
// general parser's values and the tabular reader's cells both go through it,
// so that a text reads the same wherever it stands. Works on a view of the
// token; nothing is allocated and the views handed back die with it.

#include <cstdint>
#include <string_view>

namespace wrenfold {

struct Primitive {
  enum Kind : std::uint8_t {
    Empty,    // nothing but white space
    Null,     // exactly "null"
    Bool,     // exactly "true" or "false"
    Quoted,   // a double quote first and last, at least two bytes
    Integer,  // an optional '-' and digits, within -2147483647..2147483647
    Double,   // any other number, including inf, infinity and nan in any case
    Text,     // anything else
    // Never made by classify_primitive: the text of a quoted token whose
    // escapes a caller has already resolved (TOON 4.0's cells, a decoded
    // string value). Stored as it is, and never taken for a missing value.
    Decoded,
  };
  Kind kind;
  std::int32_t int_value;  // Bool (1 or 0) and Integer
  double double_value;     // Double; may be infinite or NaN
  std::string_view text;   // the trimmed token; for Quoted, the bytes between the quotes
};

// Classifies `token` after trimming white space at both ends. The integer
// range leaves out -2147483648, which R reserves for NA; texts that fail only
// the range are doubles. Leading zeros are allowed (007 is 7), a leading '+'
// or a hexadecimal form is text, and a number beyond the double range (1e999)
// or one whose digits would round to zero (1e-999) is text too.
Primitive classify_primitive(std::string_view token);

// The Integer and the Double of classify_primitive() for a trimmed token,
// in one pass, for loops that know what a column holds (native_double also
// takes an Integer token, as its double). False for every token they leave
// to classify_primitive(): other kinds, and numbers spelled otherwise than
// -D+(.D+)?([eE][+-]?D+)? ("1.", ".5", "inf").
bool native_int(std::string_view token, std::int32_t& out);
bool native_double(std::string_view token, double& out);

}  // namespace wrenfold
