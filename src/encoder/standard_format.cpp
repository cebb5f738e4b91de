#include "encoder/standard_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "encoder/format.h"

namespace wrenfold {

namespace {

// Bytes that force quotes wherever they stand in a value: the structural
// characters a reader splits or nests on, and control bytes (tab among them,
// which also covers the tab delimiter). One table per delimiter, so that the
// scan is a single lookup per byte.
struct ValueQuoteTable {
  bool quote[256];
  constexpr explicit ValueQuoteTable(char delimiter) : quote() {
    for (int i = 0; i < 0x20; ++i) quote[i] = true;
    for (unsigned char c : {':', '"', '\\', '[', ']', '{', '}'}) quote[c] = true;
    quote[static_cast<unsigned char>(delimiter)] = true;
  }
};
constexpr ValueQuoteTable kCommaValues(',');
constexpr ValueQuoteTable kTabValues('\t');
constexpr ValueQuoteTable kPipeValues('|');

const ValueQuoteTable& value_table(char delimiter) {
  if (delimiter == '\t') return kTabValues;
  if (delimiter == '|') return kPipeValues;
  return kCommaValues;
}

// 1: may start a bare key; 2: may continue one.
struct KeyTable {
  unsigned char cls[256];
  constexpr KeyTable() : cls() {
    for (int c = 'A'; c <= 'Z'; ++c) cls[c] = 3;
    for (int c = 'a'; c <= 'z'; ++c) cls[c] = 3;
    cls['_'] = 3;
    for (int c = '0'; c <= '9'; ++c) cls[c] = 2;
    cls['.'] = 2;
  }
};
constexpr KeyTable kKeys;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A reader would take these bare as numbers, or as numbers in some earlier
// reading of the format (a leading plus, leading zeros): digits with an
// optional sign, fraction and exponent, letter e in either case.
bool numeric_like(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t start = i;
  while (i < n && is_digit(s[i])) ++i;
  if (i == start) return false;
  if (i < n && s[i] == '.') {
    start = ++i;
    while (i < n && is_digit(s[i])) ++i;
    if (i == start) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    start = i;
    while (i < n && is_digit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == n;
}

// The whole number nearest a non-negative v below 2^52, without a call:
// adding 2^52 leaves no room for a fraction. Ties go to the even side; a
// value exactly halfway is never a decimal of the caller's length anyway,
// so neither side reads back.
inline double whole_nearest(double v) {
  return (v + 4503599627370496.0) - 4503599627370496.0;
}

// A number of at most four decimals (a price, a rate, a measurement to a
// tenth) written without the general shortest-digits search. Any number
// with a decimal of four places or fewer that reads back as it has
// n = x * 10^4 rounded to a whole number with n / 10^4 == x (both exact, the
// division gives the double nearest the decimal); the trailing zeros of n
// dropped, it is the decimal of fewest places that reads back, and the only
// one with that many: the shortest spelling.
bool append_short_decimal(WriteBuffer& out, double x) {
  const double magnitude = std::fabs(x);
  if (!(magnitude >= 1e-3 && magnitude < 1e11)) return false;
  const double scaled = whole_nearest(magnitude * 1e4);
  if (scaled / 1e4 != magnitude) return false;
  auto n = static_cast<std::uint64_t>(scaled);
  int d = 4;
  // A whole x never comes here, so n keeps at least one place.
  while (d > 1 && n % 10 == 0) {
    n /= 10;
    --d;
  }
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  const int count = static_cast<int>(end - digits);
  char text[32];
  char* o = text;
  if (x < 0) *o++ = '-';
  if (count <= d) {
    *o++ = '0';
    *o++ = '.';
    for (int k = count; k < d; ++k) *o++ = '0';
    std::memcpy(o, digits, static_cast<std::size_t>(count));
    o += count;
  } else {
    std::memcpy(o, digits, static_cast<std::size_t>(count - d));
    o += count - d;
    *o++ = '.';
    std::memcpy(o, digits + count - d, static_cast<std::size_t>(d));
    o += d;
  }
  out.append(text, static_cast<std::size_t>(o - text));
  return true;
}

}  // namespace

std::size_t canonical_number_text(double x, char* out) {
  // Zero of either sign is "0": a reader does not keep the sign of zero.
  if (x == 0.0) {
    out[0] = '0';
    return 1;
  }
  // Below 1e15 the positional form of the shortest round-trip digits is
  // what the library's fixed form gives (from 2^53 on, it would give a
  // whole number's exact digits instead of the shortest ones and zeros).
  if (std::fabs(x) >= 1e-6 && std::fabs(x) < 1e15) {
    return static_cast<std::size_t>(
        std::to_chars(out, out + kCanonicalNumberSize, x, std::chars_format::fixed).ptr - out);
  }
  // Shortest round-trip digits in scientific form: -d.ddde+XX.
  char sci[kCanonicalNumberSize];
  char* sci_end = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific).ptr;
  const char* p = sci;
  char* o = out;
  if (*p == '-') *o++ = *p++;
  char digits[20];
  int count = 0;
  while (p < sci_end && *p != 'e') {
    if (*p != '.') digits[count++] = *p;
    ++p;
  }
  ++p;  // the 'e'
  bool negative_exponent = *p == '-';
  ++p;  // to_chars always writes the exponent's sign
  int exponent = 0;
  while (p < sci_end) exponent = exponent * 10 + (*p++ - '0');
  if (negative_exponent) exponent = -exponent;

  double magnitude = std::fabs(x);
  if (magnitude >= 1e-6 && magnitude < 1e21) {
    if (exponent >= 0) {
      // The digits before the point, padded with zeros when there are fewer
      // of them than the integer part needs; the rest after it.
      int whole = exponent + 1;
      if (count <= whole) {
        std::memcpy(o, digits, static_cast<std::size_t>(count));
        o += count;
        std::memset(o, '0', static_cast<std::size_t>(whole - count));
        o += whole - count;
      } else {
        std::memcpy(o, digits, static_cast<std::size_t>(whole));
        o += whole;
        *o++ = '.';
        std::memcpy(o, digits + whole, static_cast<std::size_t>(count - whole));
        o += count - whole;
      }
    } else {
      *o++ = '0';
      *o++ = '.';
      std::memset(o, '0', static_cast<std::size_t>(-exponent - 1));
      o += -exponent - 1;
      std::memcpy(o, digits, static_cast<std::size_t>(count));
      o += count;
    }
    return static_cast<std::size_t>(o - out);
  }

  // Outside that range: exponent form with a lowercase e, an explicit sign
  // and no leading zeros in the exponent, so that equal values give equal
  // bytes.
  *o++ = digits[0];
  if (count > 1) {
    *o++ = '.';
    std::memcpy(o, digits + 1, static_cast<std::size_t>(count - 1));
    o += count - 1;
  }
  *o++ = 'e';
  *o++ = negative_exponent ? '-' : '+';
  int magnitude_exponent = negative_exponent ? -exponent : exponent;
  o = std::to_chars(o, out + kCanonicalNumberSize, magnitude_exponent).ptr;
  return static_cast<std::size_t>(o - out);
}

void append_canonical_number(WriteBuffer& out, double x) {
  if (!std::isfinite(x)) {
    out.append(std::string_view("null"));
    return;
  }
  // A whole number of less than 16 digits is its integer's digits: the
  // shortest spelling, without a fraction or an exponent (-0 is 0).
  if (x > -1e15 && x < 1e15) {
    const auto whole = static_cast<std::int64_t>(x);
    if (static_cast<double>(whole) == x) {
      append_integer(out, whole);
      return;
    }
    if (append_short_decimal(out, x)) return;
  }
  char text[kCanonicalNumberSize];
  out.append(text, canonical_number_text(x, text));
}

void append_integer(WriteBuffer& out, std::int64_t x) {
  char text[24];
  char* end = std::to_chars(text, text + sizeof text, x).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

bool standard_value_needs_quotes(std::string_view text, char delimiter) {
  if (text.empty()) return true;
  const char first = text.front();
  const char last = text.back();
  // Leading or trailing spaces would be trimmed by a reader (tabs are control
  // bytes, caught by the table); a leading hyphen reads as a list item and a
  // leading number sign as a comment line.
  if (first == ' ' || last == ' ' || first == '-' || first == '#') return true;
  const ValueQuoteTable& table = value_table(delimiter);
  for (char c : text) {
    if (table.quote[static_cast<unsigned char>(c)]) return true;
  }
  if (is_digit(first) || first == '+') return numeric_like(text);
  switch (text.size()) {
    case 4:
      return text == "true" || text == "null";
    case 5:
      return text == "false";
    default:
      return false;
  }
}

void append_standard_string(WriteBuffer& out, std::string_view text, char delimiter) {
  if (standard_value_needs_quotes(text, delimiter)) {
    out.append_escaped_string(text);
  } else {
    out.append(text);
  }
}

bool standard_key_needs_quotes(std::string_view key) {
  if (key.empty() || (kKeys.cls[static_cast<unsigned char>(key.front())] & 1) == 0) return true;
  for (char c : key.substr(1)) {
    if (kKeys.cls[static_cast<unsigned char>(c)] == 0) return true;
  }
  return false;
}

void append_standard_key(WriteBuffer& out, std::string_view key) {
  if (standard_key_needs_quotes(key)) {
    out.append_escaped_string(key);
  } else {
    out.append(key);
  }
}

std::size_t standard_date_text(double days, char* out) {
  if (!std::isfinite(days)) return 0;
  char quoted[kNumberTextSize];
  const std::size_t size = date_text(std::floor(days), quoted);
  if (size == 0) return 0;
  std::memcpy(out, quoted + 1, size - 2);
  return size - 2;
}

std::size_t standard_datetime_text(double seconds, char* out) {
  // Far beyond the years that can be written (and before the millisecond
  // arithmetic below could overflow): nothing.
  if (!(std::fabs(seconds) < 1e13)) return 0;
  const double millis = std::round(seconds * 1000.0);
  const double whole = std::floor(millis / 1000.0);
  const int fraction = static_cast<int>(millis - whole * 1000.0);
  char quoted[kNumberTextSize];
  const std::size_t size = posixct_text(whole, quoted);
  if (size == 0) return 0;
  std::size_t n = size - 3;  // without the quotes and the Z
  std::memcpy(out, quoted + 1, n);
  if (fraction != 0) {
    out[n++] = '.';
    out[n++] = static_cast<char>('0' + fraction / 100);
    out[n++] = static_cast<char>('0' + fraction / 10 % 10);
    out[n++] = static_cast<char>('0' + fraction % 10);
  }
  out[n++] = 'Z';
  return n;
}

}  // namespace wrenfold
