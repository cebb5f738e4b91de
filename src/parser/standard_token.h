#pragma once
// The token rules of TOON 4.0 as pure functions over views: space trimming,
// the quote-aware search and split of §11, the number grammar of §4, and the
// unescaping of quoted strings (§7.1). Nothing here allocates except the
// caller's output string and cell vector.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold {

// Token trimming is exactly U+0020: tabs, NBSP and the rest belong to the
// token.
inline std::string_view trim_spaces(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

// The index of the first `a` or `b` outside double quotes, or npos. A double
// quote toggles the quoted state wherever it stands; inside quotes a
// backslash hides the byte after it, so the decision is left to the string
// decoder.
std::size_t find_unquoted(std::string_view text, char a, char b);
inline std::size_t find_unquoted(std::string_view text, char c) {
  return find_unquoted(text, c, c);
}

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

// No raw control byte (a tab aside) in a quoted text's bytes: nothing for
// the string decoder to refuse.
inline bool no_control_bytes(std::string_view body) {
  for (const char c : body) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return false;
  }
  return true;
}

// A quoted token that decodes to its own bytes: closed at its end, with no
// escape and no raw control byte before; those bytes in `body`.
inline bool plain_quoted(std::string_view token, std::string_view& body) {
  if (token.size() < 2 || token[0] != '"') return false;
  const std::size_t close = find_either(token.data(), 1, token.size(), '"', '\\');
  if (close + 1 != token.size() || token[close] != '"') return false;
  const std::string_view text = token.substr(1, close - 1);
  if (!no_control_bytes(text)) return false;
  body = text;
  return true;
}

// The row loops' readings of a cell that starts at data[i] of a row of `n`
// bytes, in place: each gives the index of the delimiter (or of the row's
// end) that ends the cell, or 0 when the cell is not of its kind as it
// stands (spaces around it included), to be read the general way. A cell
// never ends at 0, which is before its first byte.
//
// A quoted cell closed right before the delimiter, with nothing to decode
// (no backslash, no raw control byte): its bytes between the quotes.
inline std::size_t plain_quoted_cell(const char* data, std::size_t i, std::size_t n, char delimiter,
                                     std::string_view& body) {
  if (i >= n || data[i] != '"') return 0;
  const std::size_t close = find_either(data, i + 1, n, '"', '\\');
  if (close >= n || data[close] != '"' || (close + 1 != n && data[close + 1] != delimiter)) return 0;
  const std::string_view text(data + i + 1, close - i - 1);
  if (!no_control_bytes(text)) return 0;
  body = text;
  return close + 1;
}
// An unquoted cell, its bytes in `token`: no quote in it, and no space at
// either end (the general reading trims them). An empty cell at the row's
// start ends at 0 and is left to the general reading.
inline std::size_t unquoted_cell(const char* data, std::size_t i, std::size_t n, char delimiter,
                                 std::string_view& token) {
  const std::size_t end = std::min(find_either(data, i, n, delimiter, '"'), n);
  if (end != n && data[end] != delimiter) return 0;
  const std::string_view text(data + i, end - i);
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return 0;
  token = text;
  return end;
}
// An Int token within R's integers (no zero before other digits), in `out`.
inline std::size_t int_cell(const char* data, std::size_t i, std::size_t n, char delimiter, std::int32_t& out) {
  const bool negative = i < n && data[i] == '-';
  const std::size_t digits = negative ? i + 1 : i;
  std::size_t k = digits;
  std::uint64_t value = 0;
  for (; k < n && k - digits < 10; ++k) {
    const unsigned d = static_cast<unsigned>(data[k] - '0');
    if (d > 9) break;
    value = value * 10 + d;
  }
  const std::size_t count = k - digits;
  if (count == 0 || (count > 1 && data[digits] == '0') || value > 2147483647u || (k != n && data[k] != delimiter)) {
    return 0;
  }
  const std::int32_t magnitude = static_cast<std::int32_t>(value);
  out = negative ? -magnitude : magnitude;
  return k;
}
// "true" or "false", in `value`.
inline std::size_t boolean_cell(const char* data, std::size_t i, std::size_t n, char delimiter, bool& value) {
  if (n - i >= 4 && std::memcmp(data + i, "true", 4) == 0 && (i + 4 == n || data[i + 4] == delimiter)) {
    value = true;
    return i + 4;
  }
  if (n - i >= 5 && std::memcmp(data + i, "false", 5) == 0 && (i + 5 == n || data[i + 5] == delimiter)) {
    value = false;
    return i + 5;
  }
  return 0;
}

// The end of the cell that starts at text[from] as split_cells() cuts it:
// the index of the delimiter that ends it, or text.size().
std::size_t cell_end(std::string_view text, std::size_t from, char delimiter);

// Splits `text` at every `delimiter` outside quotes; each piece is trimmed of
// spaces. n delimiters give n + 1 pieces, empty ones included. `cells` is
// cleared first and keeps its capacity.
void split_cells(std::string_view text, char delimiter, std::vector<std::string_view>& cells);

// What an unquoted token is under the number grammar of §4.
enum class NumberForm { NotNumber, Int, Double, Overflow };

struct NumberValue {
  NumberForm form = NumberForm::NotNumber;
  std::int64_t int_value = 0;
  double double_value = 0.0;
};

// Int for a token without fraction or exponent in -2147483647..2147483647
// ("-0" included, as 0); Double for any other number, correctly rounded and
// with -0 read as 0 (underflow gives 0); Overflow when the magnitude is past
// the largest double. Tokens outside the grammar ("05", ".5", "1.", "+5",
// "1_000", "0x10", "nan") are NotNumber.
NumberValue decode_number(std::string_view token);

// The common numbers of decode_number() read in one pass over the token:
// Int for an Int token within R's integers (its value in `int_out`), Double
// for any other number the grammar takes whose value is a double in range
// (read as decode_number() reads it, in `double_out`), None for every other
// token, which decode_number() reads.
enum class QuickNumber { None, Int, Double };
QuickNumber standard_number(std::string_view token, std::int32_t& int_out, double& double_out);
// For loops that know what they expect (a column of integers, of doubles):
// standard_int, an Int token and its value; standard_double, any number
// standard_number() reads, an Int token as its double. False otherwise.
bool standard_int(std::string_view token, std::int32_t& out);
bool standard_double(std::string_view token, double& out);
// standard_number() of the cell that starts at data[i] of a row of `n`
// bytes, read in place as the row loops' readings above are (its end, or
// 0 when the whole cell is not one of the numbers standard_number() reads).
std::size_t standard_number_cell(const char* data, std::size_t i, std::size_t n, char delimiter, QuickNumber& kind,
                                 std::int32_t& int_out, double& double_out);

// Whether `token`, decoded as `value`, is spelled as a writer following
// TOON 4.0 would spell it: shortest round-trip digits, no exponent for
// magnitudes in 1e-6..1e21 (either plain or "1e-7"/"1e+21" forms outside),
// no trailing fraction zeros, 0 for zero.
bool is_canonical_number(std::string_view token, const NumberValue& value);
// Whether `token` is spelled as the native writer spells a number: an
// integer without leading zeros, or "%.17g" of its value with or without a
// trailing ".0".
bool is_native_number(std::string_view token, const NumberValue& value);

// A defect of a quoted token: the message and the byte offset in the token
// where it starts.
struct QuoteProblem {
  std::string message;
  std::size_t offset = 0;
};

// Decodes the quoted token `token` (its first byte a double quote, the rest
// of the token its closing quote) into `out`, which is appended to. Only the
// escapes of §7.1 are accepted; \u needs exactly four hex digits and must not
// name a surrogate; raw control bytes other than tab are refused. Returns
// true when the token is well-formed. Otherwise `problem` describes the first
// defect and, with `strict`, decoding stops there; without it the token is
// decoded leniently (unknown escapes kept as written, surrogate pairs joined,
// an unterminated string read to the end, text after the closing quote makes
// the whole token literal).
bool decode_quoted(std::string_view token, std::string& out, bool strict, QuoteProblem& problem);
// As decode_quoted(), keeping no text: the same answer and problem.
bool check_quoted(std::string_view token, bool strict, QuoteProblem& problem);

// The index just past the closing quote of the quoted text starting at
// text[0], or npos when the quote is never closed.
std::size_t quoted_end(std::string_view text);

}  // namespace wrenfold
