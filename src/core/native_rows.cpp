#include "core/native_rows.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/text.h"

namespace wrenfold {

namespace {

// Digits after an optional '-': "0" alone or no leading zero.
bool canonical_whole(std::string_view token) {
  std::size_t i = token[0] == '-' ? 1 : 0;
  return token.size() - i == 1 || token[i] != '0';
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What g17_shape learns of a number token: its significant digits, and the
// token's magnitude as mantissa * 10^exponent (the mantissa is exact while
// digits <= 19).
struct NumberShape {
  int digits = 0;
  std::uint64_t mantissa = 0;
  long exponent = 0;
};

// Whether the number at `begin` has the shape "%.17g" gives: at most 17
// significant digits, no leading zero, no trailing zero in a fraction, and
// an exponent ("e", a sign, at least two digits, after one leading digit)
// exactly when the decimal exponent is below -4 or at least 17. The number
// ends at `stop`, the first byte that cannot continue it; it is the whole
// token only when `stop` is the token's end.
bool g17_scan(const char* begin, const char* end, NumberShape& shape, const char*& stop) {
  const char* p = begin;
  if (p < end && *p == '-') ++p;
  const char* const int_begin = p;
  while (p < end && is_digit(*p)) ++p;
  stop = p;
  const std::size_t int_digits = static_cast<std::size_t>(p - int_begin);
  if (int_digits == 0 || (int_digits > 1 && *int_begin == '0')) return false;
  const char* frac_begin = p;
  if (p < end && *p == '.') {
    frac_begin = ++p;
    while (p < end && is_digit(*p)) ++p;
    stop = p;
    if (p == frac_begin || p[-1] == '0') return false;
  }
  const char* const frac_end = p;
  const std::size_t frac_digits = static_cast<std::size_t>(frac_end - frac_begin);
  // Significant digits start at the first non-zero one, `first` its
  // decimal position (0 for units); none for zero.
  const char* significant = int_begin;
  long first = static_cast<long>(int_digits) - 1;
  if (*int_begin == '0') {
    significant = frac_begin;
    while (significant < frac_end && *significant == '0') ++significant;
    first = -static_cast<long>(significant - frac_begin) - 1;
  }
  const bool found = significant < frac_end;
  const std::size_t count =
      !found ? 0
             : significant < int_begin + int_digits ? int_digits + frac_digits
                                                    : static_cast<std::size_t>(frac_end - significant);
  if (count > 17) return false;
  shape.digits = static_cast<int>(count);
  shape.exponent = -static_cast<long>(frac_digits);
  shape.mantissa = 0;
  if (count < 17) {
    // Only short tokens are checked against their value.
    for (const char* d = significant; d < frac_end; ++d) {
      if (*d != '.') shape.mantissa = shape.mantissa * 10 + static_cast<unsigned>(*d - '0');
    }
  }
  if (p == end || *p != 'e') {
    // Fixed notation: zero, or a leading digit from 1e-4 up to below 1e17.
    return found ? first >= -4 && first < 17 : int_digits == 1 && frac_digits == 0;
  }
  if (int_digits != 1 || *int_begin == '0') return false;
  ++p;
  if (p >= end || (*p != '+' && *p != '-')) return false;
  const bool negative = *p == '-';
  ++p;
  const char* const exp_begin = p;
  long exponent = 0;
  while (p < end && is_digit(*p)) {
    if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
    ++p;
  }
  stop = p;
  const std::size_t exp_digits = static_cast<std::size_t>(p - exp_begin);
  if (exp_digits < 2 || (exp_digits > 2 && *exp_begin == '0')) return false;
  if (negative) exponent = -exponent;
  shape.exponent += exponent;
  return exponent < -4 || exponent >= 17;
}

bool g17_shape(std::string_view token, NumberShape& shape) {
  const char* stop = nullptr;
  const char* const end = token.data() + token.size();
  return g17_scan(token.data(), end, shape, stop) && stop == end;
}

// Exact powers of ten as doubles.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool is_power_of_ten(std::uint64_t m) {
  while (m >= 10 && m % 10 == 0) m /= 10;
  return m == 1;
}

// What %.17g prints, compared: the slow way, kept out of the hot callers.
__attribute__((noinline, cold)) bool printed_as(double value, std::string_view token) {
  char text[40];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  const std::size_t n = static_cast<std::size_t>(result.ptr - text);
  return result.ec == std::errc() && n == token.size() && std::memcmp(text, token.data(), n) == 0;
}

// Whether %.17g prints `value` as the digits of the token it was read from,
// the token having fewer than 17 significant digits (the mantissa exact):
// exactly when the value lies within half a unit of the 17th significant
// digit of the token. The distance is computed exactly with one fused
// multiply-add; near a tie, out of the exact range, or where the value may
// fall below a power of ten (whose 17th digit is finer), the value is
// printed and compared instead.
bool prints_as_token(double value, const NumberShape& shape, std::string_view token) {
  const double magnitude = value < 0 ? -value : value;
  const std::uint64_t m = shape.mantissa;
  const long k = shape.exponent;
  if (m != 0 && m <= (std::uint64_t{1} << 53) && k >= -22 && k <= 22) {
    const double mantissa = static_cast<double>(m);
    if (k >= 0) {
      // The token is the whole number mantissa * 10^k; the distance to it
      // is a whole number too, within 2^53.
      const double distance = std::fma(mantissa, kPow10[k], -magnitude);
      if (distance == 0) return true;
      const long grid = shape.digits + k - 17;  // the 17th digit is 10^grid
      if (grid < 0) return false;               // a distance of 1 or more
      if (grid <= 22 && !is_power_of_ten(m)) {
        const double twice = 2 * (distance < 0 ? -distance : distance);
        if (twice < kPow10[grid]) return true;
        if (twice > kPow10[grid]) return false;
      }
    } else {
      // The token is mantissa / 10^-k: the exact distance times 10^-k is
      // value * 10^-k - mantissa.
      const double scaled = std::fma(magnitude, kPow10[-k], -mantissa);
      if (scaled == 0) return true;
      if (!is_power_of_ten(m)) {
        // Within half a unit of the 17th digit: |scaled| < 0.5 * 10^(digits - 17).
        const double ratio = 2 * (scaled < 0 ? -scaled : scaled) * kPow10[17 - shape.digits];
        if (ratio < 1 - 1e-9) return true;
        if (ratio > 1 + 1e-9) return false;
      }
    }
  }
  return printed_as(value, token);
}

}  // namespace

namespace {

// A bare cell of a native row, from `p` up to the next comma (or the end),
// read as classify_primitive reads it and judged as is_native_cell judges
// it, in one pass for whole numbers and two for other numbers (the shape,
// then the value). True, with `p` at the cell's end, for a native cell;
// false for any other, which the caller reads the long way.
bool read_bare_cell(const char*& p, const char* end, Primitive& cell) {
  const char* const start = p;
  const char c0 = *p;
  if (c0 == '-' || is_digit(c0)) {
    const char* q = p + (c0 == '-' ? 1 : 0);
    const char* const digits = q;
    std::uint64_t value = 0;
    while (q < end && is_digit(*q)) {
      value = value * 10 + static_cast<unsigned>(*q - '0');
      ++q;
    }
    const std::size_t count = static_cast<std::size_t>(q - digits);
    if (q == end || *q == ',') {
      if (count == 0) return false;
      const std::string_view token(start, static_cast<std::size_t>(q - start));
      if (count <= 10 && value <= 2147483647u) {
        // The writer never pads with zeros.
        if (count > 1 && *digits == '0') return false;
        const std::int32_t magnitude = static_cast<std::int32_t>(value);
        cell = Primitive{Primitive::Integer, c0 == '-' ? -magnitude : magnitude, 0.0, token};
      } else {
        // Past R's integer range: a double, if the writer's.
        cell = classify_primitive(token);
        if (!is_native_cell(token, cell)) return false;
      }
      p = q;
      return true;
    }
    if (count == 0) {
      // Only "-inf" starts with a '-' and no digit.
      while (q < end && *q != ',') ++q;
      const std::string_view token(start, static_cast<std::size_t>(q - start));
      if (token != "-inf") return false;
      cell = Primitive{Primitive::Double, 0, -std::numeric_limits<double>::infinity(), token};
      p = q;
      return true;
    }
    // A fraction or an exponent follows: a double, as classify_primitive
    // reads a token that is no whole number, if from_chars reads all of it.
    NumberShape shape;
    const char* stop = nullptr;
    if (!g17_scan(start, end, shape, stop) || (stop != end && *stop != ',')) return false;
    const std::string_view token(start, static_cast<std::size_t>(stop - start));
    q = stop;
    double number = 0.0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), number, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != token.data() + token.size()) return false;
    if (shape.digits != 17 && !prints_as_token(number, shape, token)) return false;
    cell = Primitive{Primitive::Double, 0, number, token};
    p = q;
    return true;
  }
  const char* q = p;
  while (q < end && *q != ',') ++q;
  const std::string_view token(start, static_cast<std::size_t>(q - start));
  // Any other bare cell the writer writes is one of four words; every
  // other text is no native cell (nan, infinity and .5 are doubles but not
  // the writer's).
  if (token == "null") {
    cell = Primitive{Primitive::Null, 0, 0.0, token};
  } else if (token == "true") {
    cell = Primitive{Primitive::Bool, 1, 0.0, token};
  } else if (token == "false") {
    cell = Primitive{Primitive::Bool, 0, 0.0, token};
  } else if (token == "inf") {
    cell = Primitive{Primitive::Double, 0, std::numeric_limits<double>::infinity(), token};
  } else {
    return false;
  }
  p = q;
  return true;
}

// The end of a quoted cell: just past its closing quote, a backslash hiding
// the byte after it; npos when it is never closed.
std::size_t quoted_cell_end(std::string_view token) {
  for (std::size_t i = 1; i < token.size(); ++i) {
    if (token[i] == '\\') {
      ++i;
    } else if (token[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool is_native_cell(std::string_view token, const Primitive& cell) {
  switch (cell.kind) {
    case Primitive::Null:
    case Primitive::Bool:
      return true;
    case Primitive::Quoted:
      // A quote inside the cell would have been escaped by the writer.
      return quoted_cell_end(token) == token.size();
    case Primitive::Integer:
      return canonical_whole(token);
    case Primitive::Double: {
      if (token == "inf" || token == "-inf") return true;
      // NaN is written as null, never as a word.
      if (cell.double_value != cell.double_value) return false;
      NumberShape shape;
      if (!g17_shape(token, shape)) return false;
      // With all 17 digits the shape says enough: such a token reads back
      // as the same number under either layout, so whether %.17g would
      // have picked these very digits cannot change what is read. Fewer
      // digits are %.17g's only when they are the value exactly (1.5, not
      // the 0.1 a shortest-digits writer prints).
      if (shape.digits == 17) return true;
      return prints_as_token(cell.double_value, shape, token);
    }
    case Primitive::Empty:
    case Primitive::Text:
    case Primitive::Decoded:
      return false;
  }
  return false;
}

bool is_native_row(std::string_view text, const std::vector<std::string_view>& fields,
                   const std::vector<Primitive>& cells) {
  const std::size_t n = fields.size();
  for (std::size_t j = 0; j < n; ++j) {
    const std::string_view field = fields[j];
    if (field.empty() || !is_native_cell(field, cells[j])) return false;
    const std::size_t end = static_cast<std::size_t>(field.data() - text.data()) + field.size();
    if (j + 1 == n) return end == text.size();
    // The next field starts right after ", ".
    const std::size_t next = static_cast<std::size_t>(fields[j + 1].data() - text.data());
    if (next != end + 2 || text[end] != ',' || text[end + 1] != ' ') return false;
  }
  return true;
}

bool read_native_row(std::string_view text, std::vector<std::string_view>& fields, std::vector<Primitive>& cells) {
  fields.clear();
  cells.clear();
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  if (p == end) return false;
  Primitive cell{Primitive::Empty, 0, 0.0, std::string_view()};
  for (;;) {
    const char* const start = p;
    if (*p == '"') {
      // The closing quote as split_row finds it: a backslash hides the byte
      // after it. The writer's cell ends there, and so does the field.
      for (++p;; ++p) {
        while (p < end && *p != '"' && *p != '\\') ++p;
        if (p >= end) return false;
        if (*p == '"') break;
        ++p;
      }
      ++p;
      const std::string_view token(start, static_cast<std::size_t>(p - start));
      fields.push_back(token);
      cells.push_back(Primitive{Primitive::Quoted, 0, 0.0, token.substr(1, token.size() - 2)});
    } else if (!read_bare_cell(p, end, cell)) {
      return false;
    } else {
      fields.push_back(std::string_view(start, static_cast<std::size_t>(p - start)));
      cells.push_back(cell);
    }
    if (p == end) return true;
    // Cells are joined by exactly ", ".
    if (end - p < 3 || p[0] != ',' || p[1] != ' ') return false;
    p += 2;
  }
}

}  // namespace wrenfold
