#include "core/primitive.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/decimal.h"
#include "core/text.h"

namespace wrenfold {

namespace {

constexpr std::uint64_t kMaxInteger = 2147483647;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional '-' and digits only, read in one pass; anything else, a value
// out of range included, is left to the double form.
bool integer_form(std::string_view t, std::int32_t& out) {
  const bool negative = t[0] == '-';
  std::size_t i = negative ? 1 : 0;
  const std::size_t n = t.size();
  if (i == n) return false;
  std::uint64_t value = 0;
  for (; i < n; ++i) {
    const unsigned d = static_cast<unsigned char>(t[i]) - static_cast<unsigned>('0');
    if (d > 9) return false;
    value = value * 10 + d;
    if (value > kMaxInteger) return false;
  }
  out = negative ? -static_cast<std::int32_t>(value) : static_cast<std::int32_t>(value);
  return true;
}

// from_chars reads decimal digits with an optional point and exponent, and
// the words inf, infinity and nan (with an optional parenthesised tail) in
// any case, after an optional '-'; it is locale-free, correctly rounded, and
// reports both overflow and underflow to zero as out of range.
bool double_form(std::string_view t, double& out) {
  const char* end = t.data() + t.size();
  auto result = std::from_chars(t.data(), end, out, std::chars_format::general);
  return result.ec == std::errc{} && result.ptr == end;
}

}  // namespace

Primitive classify_primitive(std::string_view token) {
  const std::string_view t = trim(token);
  const std::size_t n = t.size();
  if (n == 0) return Primitive{Primitive::Empty, 0, 0.0, t};
  const char c0 = t[0];
  // The cheap exact forms first.
  if (n == 4 && t == "null") return Primitive{Primitive::Null, 0, 0.0, t};
  if (n == 4 && t == "true") return Primitive{Primitive::Bool, 1, 0.0, t};
  if (n == 5 && t == "false") return Primitive{Primitive::Bool, 0, 0.0, t};
  if (c0 == '"') {
    if (n >= 2 && t[n - 1] == '"') return Primitive{Primitive::Quoted, 0, 0.0, t.substr(1, n - 2)};
    return Primitive{Primitive::Text, 0, 0.0, t};
  }
  if (c0 == '-' || is_digit(c0)) {
    std::int32_t value = 0;
    if (integer_form(t, value)) return Primitive{Primitive::Integer, value, 0.0, t};
  }
  if (c0 == '-' || c0 == '.' || is_digit(c0) || c0 == 'i' || c0 == 'I' || c0 == 'n' || c0 == 'N') {
    double value = 0.0;
    if (double_form(t, value)) return Primitive{Primitive::Double, 0, value, t};
  }
  return Primitive{Primitive::Text, 0, 0.0, t};
}

bool native_int(std::string_view token, std::int32_t& out) {
  const char* const end = token.data() + token.size();
  Decimal number;
  if (scan_decimal(token.data(), end, number) != end || !number.whole || number.cut) return false;
  // Leading zeros are allowed: only the value is bounded.
  if (number.scale != 0 || number.mantissa > kMaxInteger) return false;
  const std::int32_t magnitude = static_cast<std::int32_t>(number.mantissa);
  out = number.negative ? -magnitude : magnitude;
  return true;
}

bool native_double(std::string_view token, double& out) {
  const char* const end = token.data() + token.size();
  Decimal number;
  if (scan_decimal(token.data(), end, number) != end) return false;
  if (number.whole && !number.cut && number.scale == 0 && number.mantissa <= kMaxInteger) {
    // An Integer token: its value as a double ("-0" is 0).
    out = static_cast<double>(number.mantissa) * (number.negative ? -1.0 : 1.0);
    if (out == 0.0) out = 0.0;
    return true;
  }
  return decimal_value(number, token.data(), end, out);
}

}  // namespace wrenfold
