#include "parser/standard_token.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "core/decimal.h"
#include "core/number_text.h"
#include "core/text.h"

namespace wrenfold {

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// The high bit of every byte of `word` that equals the byte repeated in
// `pattern`, and of no other byte.
inline std::uint64_t matching_bytes(std::uint64_t word, std::uint64_t pattern) {
  const std::uint64_t x = word ^ pattern;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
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

// The cell data[begin, stop), its spaces trimmed: they are rare, so both
// ends are looked at before any trimming loop runs.
inline void close_cell(std::vector<std::string_view>& cells, const char* data, std::size_t begin,
                       std::size_t stop) {
  if (begin < stop && (data[begin] == ' ' || data[stop - 1] == ' ')) {
    while (begin < stop && data[begin] == ' ') ++begin;
    while (stop > begin && data[stop - 1] == ' ') --stop;
  }
  add_cell(cells, std::string_view(data + begin, stop - begin));
}

// The index just past the quoted text that starts at data[i]: its closing
// quote is the next one no backslash escapes (past `n` when none closes it).
inline std::size_t past_quoted(const char* data, std::size_t i, std::size_t n) {
  ++i;
  for (;;) {
    i = find_either(data, i, n, '\\', '"');
    if (i >= n || data[i] == '"') break;
    i += 2;
  }
  return i + 1;
}

std::size_t cell_end(std::string_view text, std::size_t from, char delimiter) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
  for (;;) {
    i = find_either(data, i, n, delimiter, '"');
    if (i >= n) return n;
    if (data[i] == delimiter) return i;
    i = past_quoted(data, i, n);
  }
}

void split_cells(std::string_view text, char delimiter, std::vector<std::string_view>& cells) {
  cells.clear();
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t start = 0;
  std::size_t i = 0;
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // A row is taken eight bytes at a time, every delimiter of a word handled
  // from one mask of its matching bytes.
  const std::uint64_t delimiters = kOnes * static_cast<unsigned char>(delimiter);
  const std::uint64_t quotes = kOnes * static_cast<unsigned char>('"');
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    std::uint64_t hits = matching_bytes(word, delimiters) | matching_bytes(word, quotes);
    std::size_t quote_at = n;
    for (; hits != 0; hits &= hits - 1) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(hits) >> 3);
      if (data[at] == '"') {
        quote_at = at;
        break;
      }
      close_cell(cells, data, start, at);
      start = at + 1;
    }
    if (quote_at == n) {
      i += 8;
      continue;
    }
    i = past_quoted(data, quote_at, n);
  }
#endif
  while (i < n) {
    const char c = data[i];
    if (c == delimiter) {
      close_cell(cells, data, start, i);
      start = ++i;
    } else if (c == '"') {
      i = past_quoted(data, i, n);
    } else {
      ++i;
    }
  }
  close_cell(cells, data, start, n);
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

namespace {

// Whether the whole token is a number of the grammar, scanned into `number`.
bool scan_number(std::string_view token, Decimal& number) {
  const char* const end = token.data() + token.size();
  if (scan_decimal(token.data(), end, number) != end) return false;
  // "0" and "-0" alone; a zero never leads other digits.
  return !(number.zero_first && number.int_digits > 1);
}

// The value of a scanned Int token within R's integers.
bool int_of(const Decimal& number, std::int32_t& out) {
  if (!number.whole || number.int_digits > 10 || number.mantissa > 2147483647u) return false;
  const std::int32_t magnitude = static_cast<std::int32_t>(number.mantissa);
  out = number.negative ? -magnitude : magnitude;
  return true;
}

// standard_number() of a number scanned whole from `begin` to `end`.
QuickNumber scanned_number(const Decimal& number, const char* begin, const char* end, std::int32_t& int_out,
                           double& double_out) {
  if (int_of(number, int_out)) return QuickNumber::Int;
  double value = 0.0;
  if (!decimal_value(number, begin, end, value)) return QuickNumber::None;
  // -0 and an underflow read as 0.
  double_out = value == 0.0 ? 0.0 : value;
  return QuickNumber::Double;
}

}  // namespace

QuickNumber standard_number(std::string_view token, std::int32_t& int_out, double& double_out) {
  Decimal number;
  if (!scan_number(token, number)) return QuickNumber::None;
  return scanned_number(number, token.data(), token.data() + token.size(), int_out, double_out);
}

std::size_t standard_number_cell(const char* data, std::size_t i, std::size_t n, char delimiter, QuickNumber& kind,
                                 std::int32_t& int_out, double& double_out) {
  Decimal number;
  const char* const end = data + n;
  const char* const stop = scan_decimal(data + i, end, number);
  if (stop == nullptr || (stop != end && *stop != delimiter) || (number.zero_first && number.int_digits > 1)) {
    return 0;
  }
  kind = scanned_number(number, data + i, stop, int_out, double_out);
  return kind == QuickNumber::None ? 0 : static_cast<std::size_t>(stop - data);
}

bool standard_int(std::string_view token, std::int32_t& out) {
  Decimal number;
  return scan_number(token, number) && int_of(number, out);
}

bool standard_double(std::string_view token, double& out) {
  std::int32_t whole = 0;
  switch (standard_number(token, whole, out)) {
    case QuickNumber::Int:
      out = whole;
      return true;
    case QuickNumber::Double:
      return true;
    case QuickNumber::None:
      break;
  }
  return false;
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
