#include "parser/standard_token.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "core/number_text.h"
#include "core/text.h"

namespace wrenfold {

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The index of the first byte in data[from, n) that is `a` or `b`, or `n`
// (also when `from` is past it). Rows and quoted texts are scanned eight
// bytes at a time: in a 64-bit word, (x - 0x01..) & ~x & 0x80.. flags its
// zero bytes, the lowest flag always a true one.
inline std::size_t find_either(const char* data, std::size_t from, std::size_t n, char a, char b) {
  std::size_t i = from;
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::uint64_t spread_a = kOnes * static_cast<unsigned char>(a);
  const std::uint64_t spread_b = kOnes * static_cast<unsigned char>(b);
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    const std::uint64_t xa = word ^ spread_a;
    const std::uint64_t xb = word ^ spread_b;
    const std::uint64_t hits = ((xa - kOnes) & ~xa & kHighs) | ((xb - kOnes) & ~xb & kHighs);
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctzll(hits) >> 3);
  }
#endif
  for (; i < n; ++i) {
    if (data[i] == a || data[i] == b) return i;
  }
  return n;
}

// Stored as its two words: a view pushed whole is spilled as two 8-byte
// stores and reloaded as one 16-byte load, which stalls on every cell.
inline void add_cell(std::vector<std::string_view>& cells, std::string_view cell) {
  cells.emplace_back(cell.data(), cell.size());
}

// Discards what decode_quoted() would append: checking a token without
// keeping its text.
struct NoText {
  void append(const char*, std::size_t) {}
  void push_back(char) {}
};

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character a two-character escape stands for, or 0 for none.
inline char simple_escape(char c) {
  if (c == '"' || c == '\\') return c;
  if (c == 'n') return '\n';
  if (c == 'r') return '\r';
  if (c == 't') return '\t';
  return 0;
}

template <typename Out>
void append_utf8(std::uint32_t value, Out& out) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

// The four hex digits at text[at..at+4) as a value, or -1 when fewer than
// four are there.
long hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    int d = hex_value(text[k]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// The escape as written, for messages: the backslash and the character after
// it (all of its bytes when it is not ASCII), or a byte value when that
// character would not print.
std::string shown_escape(std::string_view body, std::size_t backslash) {
  std::size_t next = backslash + 1;
  unsigned char c = static_cast<unsigned char>(body[next]);
  if (c > 0x20 && c < 0x7F) return std::string("\\") + static_cast<char>(c);
  if (c >= 0x80) {
    std::size_t end = next + 1;
    while (end < body.size() && end < next + 4 &&
           (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) {
      ++end;
    }
    return "\\" + std::string(body.substr(next, end - next));
  }
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "\\ followed by byte 0x";
  text += digits[c >> 4];
  text += digits[c & 15];
  return text;
}

std::string shown_unicode(std::string_view body, std::size_t backslash) {
  std::size_t end = backslash + 2;
  while (end < body.size() && end < backslash + 6 && hex_value(body[end]) >= 0) ++end;
  return std::string(body.substr(backslash, end - backslash));
}

// The decimal exponent of the leading significant digit of a number token
// that matched the grammar and is not zero: how a failed conversion tells an
// overflow from an underflow. Exponents are saturated, never wrapped.
long long magnitude(std::string_view token) {
  std::size_t i = token[0] == '-' ? 1 : 0;
  std::size_t int_begin = i;
  while (i < token.size() && is_digit(token[i])) ++i;
  std::size_t int_end = i;
  long long position = 0;
  bool found = false;
  for (std::size_t k = int_begin; k < int_end; ++k) {
    if (token[k] != '0') {
      position = static_cast<long long>(int_end - k) - 1;
      found = true;
      break;
    }
  }
  if (i < token.size() && token[i] == '.') {
    ++i;
    std::size_t frac_begin = i;
    while (i < token.size() && is_digit(token[i])) ++i;
    if (!found) {
      for (std::size_t k = frac_begin; k < i; ++k) {
        if (token[k] != '0') {
          position = -static_cast<long long>(k - frac_begin) - 1;
          break;
        }
      }
    }
  }
  long long exponent = 0;
  if (i < token.size()) {  // 'e' or 'E'
    ++i;
    bool negative = false;
    if (token[i] == '+' || token[i] == '-') negative = token[i++] == '-';
    for (; i < token.size(); ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (token[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent;
}

}  // namespace

std::size_t find_unquoted(std::string_view text, char a, char b) {
  return find_unquoted(text, [&](std::size_t i) { return text[i] == a || text[i] == b; });
}

void split_cells(std::string_view text, char delimiter, std::vector<std::string_view>& cells) {
  cells.clear();
  const char* data = text.data();
  const std::size_t n = text.size();
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < n) {
    i = find_either(data, i, n, delimiter, '"');
    if (i >= n) break;
    if (data[i] == delimiter) {
      add_cell(cells, trim_spaces(text.substr(start, i - start)));
      start = ++i;
      continue;
    }
    // A quote: its text runs to the next quote not escaped by a backslash.
    ++i;
    for (;;) {
      i = find_either(data, i, n, '\\', '"');
      if (i >= n || data[i] == '"') break;
      i += 2;
    }
    ++i;
  }
  if (start > n) start = n;
  add_cell(cells, trim_spaces(text.substr(start)));
}

NumberValue decode_number(std::string_view token) {
  NumberValue result;
  const std::size_t n = token.size();
  std::size_t i = 0;
  const bool negative = i < n && token[i] == '-';
  if (negative) ++i;
  const std::size_t int_begin = i;
  // The integer part's value on the way: a whole token of at most ten
  // digits needs no other reading.
  std::int64_t digits_value = 0;
  while (i < n && is_digit(token[i])) {
    if (i - int_begin < 10) digits_value = digits_value * 10 + (token[i] - '0');
    ++i;
  }
  const std::size_t int_length = i - int_begin;
  if (int_length == 0) return result;
  // "05", "-0001", "00.5": a zero may lead the integer part only alone.
  if (int_length > 1 && token[int_begin] == '0') return result;
  bool whole = true;
  if (i < n && token[i] == '.') {
    std::size_t begin = ++i;
    while (i < n && is_digit(token[i])) ++i;
    if (i == begin) return result;
    whole = false;
  }
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t begin = i;
    while (i < n && is_digit(token[i])) ++i;
    if (i == begin) return result;
    whole = false;
  }
  if (i != n) return result;

  const char* first = token.data();
  const char* last = first + n;
  if (whole && int_length <= 10) {
    const std::int64_t value = negative ? -digits_value : digits_value;
    if (value >= -2147483647 && value <= 2147483647) {
      result.form = NumberForm::Int;
      result.int_value = value;
      return result;
    }
  }
  double value = 0.0;
  auto parsed = std::from_chars(first, last, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Past the largest double the token is kept as text (lossless); below the
    // smallest it is zero.
    if (magnitude(token) > 0) {
      result.form = NumberForm::Overflow;
      return result;
    }
    value = 0.0;
  }
  result.form = NumberForm::Double;
  // The integer -0 is 0 (above); a negative zero written with a fraction or
  // an exponent keeps its sign, as R tells the two apart and the native
  // writer spells one "-0.0". By value the two are equal all the same.
  result.double_value = value;
  return result;
}

bool is_native_number(std::string_view token, const NumberValue& value) {
  if (value.form == NumberForm::Int) {
    // No leading zero (but "0" itself); "-0" is how a table cell holds -0.0.
    const std::string_view digits = token[0] == '-' ? token.substr(1) : token;
    return !(digits.size() > 1 && digits[0] == '0');
  }
  if (value.form != NumberForm::Double) return false;
  // Zero is read without its sign, but the native writer keeps it: "-0.0".
  if (value.double_value == 0.0) return token == "0.0" || token == "-0.0";
  char text[kNumberTextSize];
  const std::size_t n = g17_text(value.double_value, false, text);
  const std::string_view plain(text, n);
  if (token == plain) return true;
  return token.size() == n + 2 && token.compare(0, n, plain) == 0 && token.compare(n, 2, ".0") == 0;
}

bool is_canonical_number(std::string_view token, const NumberValue& value) {
  if (value.form == NumberForm::Int) return token != "-0";
  if (value.form != NumberForm::Double) return true;
  double x = value.double_value;
  if (x == 0.0) return token == "0";
  // The common case without printing: a plain decimal of at most 15
  // significant digits maps to a double no other such decimal maps to, so
  // it is that double's shortest spelling unless it ends in a fraction zero.
  if (token.find_first_of("eE") == std::string_view::npos) {
    bool fraction = token.find('.') != std::string_view::npos;
    if (fraction && token.back() == '0') return false;
    int significant = 0;
    bool leading = true;
    for (char c : token) {
      if (!is_digit(c) || (leading && c == '0')) continue;
      leading = false;
      ++significant;
    }
    if (significant <= 15) return true;
  }
  // Room for the longest fixed form of a double (about 330 characters).
  char text[400];
  double magnitude_of_x = std::fabs(x);
  auto fixed = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed);
  if (fixed.ec == std::errc() &&
      std::string_view(text, static_cast<std::size_t>(fixed.ptr - text)) == token) {
    return true;
  }
  if (magnitude_of_x >= 1e-6 && magnitude_of_x < 1e21) return false;
  // Outside that range a writer may use the exponent form: shortest digits,
  // lowercase e, a sign, no leading zeros in the exponent.
  auto sci = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
  if (sci.ec != std::errc()) return false;
  std::string_view digits(text, static_cast<std::size_t>(sci.ptr - text));
  std::size_t e = digits.find('e');
  if (e == std::string_view::npos || e + 2 > digits.size()) return false;
  std::string canonical(digits.substr(0, e + 2));  // mantissa, 'e', sign
  std::size_t k = e + 2;
  while (k + 1 < digits.size() && digits[k] == '0') ++k;
  canonical.append(digits.substr(k));
  return canonical == token;
}

std::size_t quoted_end(std::string_view text) {
  std::size_t i = 1;
  for (;;) {
    i = find_either(text.data(), i, text.size(), '\\', '"');
    if (i >= text.size()) return std::string_view::npos;
    if (text[i] == '"') return i + 1;
    i += 2;
  }
}

namespace {

template <typename Out>
bool decode_quoted_into(std::string_view token, Out& out, bool strict, QuoteProblem& problem) {
  bool well_formed = true;
  auto note = [&](std::string message, std::size_t offset) {
    if (well_formed) {
      problem.message = std::move(message);
      problem.offset = offset;
      well_formed = false;
    }
  };

  std::size_t end = quoted_end(token);
  std::string_view body;
  if (end == std::string_view::npos) {
    note("Unterminated string", 0);
    if (strict) return false;
    body = token.substr(1);
  } else if (end != token.size()) {
    note("Unexpected characters after closing quote", end);
    if (strict) return false;
    out.append(token.data(), token.size());
    return false;
  } else {
    body = token.substr(1, end - 2);
  }

  const std::size_t n = body.size();
  std::size_t i = 0;
  while (i < n) {
    // Copy the run of plain bytes in one go.
    std::size_t run = i;
    while (run < n) {
      unsigned char c = static_cast<unsigned char>(body[run]);
      if (c == '\\' || (c < 0x20 && c != '\t')) break;
      ++run;
    }
    out.append(body.data() + i, run - i);
    i = run;
    if (i >= n) break;
    if (body[i] != '\\') {
      note("Control character in quoted string", i + 1);
      if (strict) return false;
      out.push_back(body[i++]);
      continue;
    }
    if (i + 1 >= n) {  // only an unterminated string ends in a backslash
      out.push_back('\\');
      break;
    }
    char plain = simple_escape(body[i + 1]);
    if (plain != 0) {
      out.push_back(plain);
      i += 2;
      continue;
    }
    if (body[i + 1] != 'u') {
      note("Invalid escape sequence: " + shown_escape(body, i), i + 1);
      if (strict) return false;
      out.push_back('\\');
      ++i;
      continue;
    }
    long value = hex4(body, i + 2);
    if (value < 0) {
      note("Invalid unicode escape: " + shown_unicode(body, i), i + 1);
      if (strict) return false;
      out.push_back('\\');
      ++i;
      continue;
    }
    if (value >= 0xD800 && value <= 0xDFFF) {
      // Escapes name BMP code points only; a character past U+FFFF is written
      // as literal UTF-8, so a surrogate escape is always an error.
      note("Surrogate code point in unicode escape: " + std::string(body.substr(i, 6)), i + 1);
      if (strict) return false;
      long low = value <= 0xDBFF && i + 7 < n && body[i + 6] == '\\' && body[i + 7] == 'u'
                     ? hex4(body, i + 8)
                     : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(static_cast<std::uint32_t>(0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00)),
                    out);
        i += 12;
      } else {
        // No R string holds a lone surrogate.
        note_repair(Repair::Utf8, 0, std::string());
        append_utf8(0xFFFD, out);
        i += 6;
      }
      continue;
    }
    if (value == 0) {
      // Nor a NUL: it would end the string there.
      note("NUL character in unicode escape: " + std::string(body.substr(i, 6)), i + 1);
      if (strict) return false;
      note_repair(Repair::Nul, 0, std::string());
      i += 6;
      continue;
    }
    append_utf8(static_cast<std::uint32_t>(value), out);
    i += 6;
  }
  return well_formed;
}

}  // namespace

bool decode_quoted(std::string_view token, std::string& out, bool strict, QuoteProblem& problem) {
  return decode_quoted_into(token, out, strict, problem);
}

bool check_quoted(std::string_view token, bool strict, QuoteProblem& problem) {
  NoText none;
  return decode_quoted_into(token, none, strict, problem);
}

}  // namespace wrenfold
