#include "encoder/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/text.h"

namespace wrenfold {

namespace {

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Proleptic Gregorian date of a day number counted from 1970-01-01, computed
// on 400-year eras so that it is exact for every representable day.
Civil civil_from_days(std::int64_t days) {
  std::int64_t z = days + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned day = doy - (153 * mp + 2) / 5 + 1;
  unsigned month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return Civil{year, month, day};
}

char* put_digits(char* out, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// Day numbers of 0000-01-01 and 9999-12-31.
constexpr double kFirstDay = -719528.0;
constexpr double kLastDay = 2932896.0;
// Seconds of 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
constexpr double kFirstSecond = -62167219200.0;
constexpr double kLastSecond = 253402300799.0;

}  // namespace

// "\"YYYY-MM-DD\"", or nothing (size 0) outside the range.
std::size_t date_text(double x, char* out) {
  if (!std::isfinite(x)) return 0;
  double days = std::trunc(x);
  if (days < kFirstDay || days > kLastDay) return 0;
  Civil c = civil_from_days(static_cast<std::int64_t>(days));
  char* p = out;
  *p++ = '"';
  p = put_digits(p, c.year, 4);
  *p++ = '-';
  p = put_digits(p, c.month, 2);
  *p++ = '-';
  p = put_digits(p, c.day, 2);
  *p++ = '"';
  return static_cast<std::size_t>(p - out);
}

// "\"YYYY-MM-DDTHH:MM:SSZ\"" in UTC, or nothing outside the range.
std::size_t posixct_text(double x, char* out) {
  if (!std::isfinite(x)) return 0;
  double whole = std::trunc(x);
  if (whole < kFirstSecond || whole > kLastSecond) return 0;
  std::int64_t s = static_cast<std::int64_t>(whole);
  std::int64_t days = (s >= 0 ? s : s - 86399) / 86400;
  std::int64_t of_day = s - days * 86400;
  Civil c = civil_from_days(days);
  char* p = out;
  *p++ = '"';
  p = put_digits(p, c.year, 4);
  *p++ = '-';
  p = put_digits(p, c.month, 2);
  *p++ = '-';
  p = put_digits(p, c.day, 2);
  *p++ = 'T';
  p = put_digits(p, of_day / 3600, 2);
  *p++ = ':';
  p = put_digits(p, of_day / 60 % 60, 2);
  *p++ = ':';
  p = put_digits(p, of_day % 60, 2);
  *p++ = 'Z';
  *p++ = '"';
  return static_cast<std::size_t>(p - out);
}

bool key_needs_quotes(std::string_view key) {
  // The keys that the reader's line classification would not give back
  // bare: an empty key, white space at either end (trimmed away), a start
  // that makes the line a comment or a list item, and the bytes that end or
  // quote a key or break the line. Brackets and braces too, anywhere: bare,
  // `a[1]: 5` and `a[2]{x}:` are TOON 4.0 headers, and "auto" must never
  // take native text for one.
  if (key.empty() || is_white(key.front()) || is_white(key.back())) return true;
  if (key.front() == '#' || key.compare(0, 2, "//") == 0) return true;
  for (char c : key) {
    if (c == ':' || c == ' ' || c == '"' || c == '\n' || c == '\r' || c == '[' || c == ']' || c == '{' ||
        c == '}') {
      return true;
    }
  }
  return false;
}

bool less_unsigned(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return c != 0 ? c < 0 : a.size() < b.size();
}

}  // namespace wrenfold
