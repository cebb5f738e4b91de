#pragma once
// The token rules of TOON 4.0 as pure functions over views: space trimming,
// the quote-aware search and split of §11, the number grammar of §4, and the
// unescaping of quoted strings (§7.1). Nothing here allocates except the
// caller's output string and cell vector.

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
// standard_number() of the cell that starts at `p` in a row ending at
// `end`, without cutting the cell first: the number's end (`end`, or the
// `delimiter` right after it) when the whole cell is one of the numbers
// standard_number() reads, null otherwise.
const char* standard_number_cell(const char* p, const char* end, char delimiter, QuickNumber& kind,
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
