// The TOON 4.0 token scanners that find delimiters and closing quotes a word
// at a time: every byte of a row or a quoted text must still be seen, so the
// cases put quotes, escapes and delimiters on each side of 8-byte bounds and
// at the very end of the text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser/standard_token.h"

using wrenfold::check_quoted;
using wrenfold::decode_quoted;
using wrenfold::quoted_end;
using wrenfold::QuoteProblem;
using wrenfold::split_cells;

namespace {

// The expected cells are owned strings, so a case holds no views of its own and compares by
// content with what the scanner returns.
struct SplitCase {
  const char* name;
  std::string text;
  char delimiter;
  std::vector<std::string> cells;
};

TEST(StandardToken, SplitCells) {
  // Cells keep their quotes and escapes, since splitting finds bounds and decodes nothing. Case
  // names count bytes from 1: in "1234567,9" the comma is at index 7, the last byte of the first
  // 8-byte word, and in "12345678,9" it opens the second word. In "escaped backslash then quote"
  // the two backslashes sit at indexes 7 and 8, so the pair straddles the bound and the quote at
  // index 9 must still close the text.
  const std::vector<SplitCase> cases = {
      {"empty", "", ',', {""}},
      {"one cell", "abc", ',', {"abc"}},
      {"empty cells", ",,", ',', {"", "", ""}},
      {"trimmed", "  a ,  b  ", ',', {"a", "b"}},
      {"delimiter at byte 8", "1234567,9", ',', {"1234567", "9"}},
      {"delimiter at byte 9", "12345678,9", ',', {"12345678", "9"}},
      {"delimiter last", "1234567890123456,", ',', {"1234567890123456", ""}},
      {"quoted delimiter", "\"a,b\",c", ',', {"\"a,b\"", "c"}},
      {"long quoted delimiters", "\"abcdefgh,ijklmnop,qrstuvwx\",1", ',', {"\"abcdefgh,ijklmnop,qrstuvwx\"", "1"}},
      {"escaped quote", "\"a\\\"b,c\",d", ',', {"\"a\\\"b,c\"", "d"}},
      {"escaped quote past a word", "\"abcdefg\\\",hijklmn\",x", ',', {"\"abcdefg\\\",hijklmn\"", "x"}},
      {"escaped backslash then quote", "\"abcdef\\\\\",x", ',', {"\"abcdef\\\\\"", "x"}},
      {"backslash last", "\"abcdefghij\\", ',', {"\"abcdefghij\\"}},
      {"unclosed quote", "\"abc,defghijklmnop,q", ',', {"\"abc,defghijklmnop,q"}},
      {"tab delimiter", "a b\tc,d\t\"e\tf\"", '\t', {"a b", "c,d", "\"e\tf\""}},
      {"pipe delimiter", "1|\"|\"|abcdefghijklmnopq|", '|', {"1", "\"|\"", "abcdefghijklmnopq", ""}},
      {"bytes above 0x7F", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9,\xE2\x82\xAC", ',', {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xE2\x82\xAC"}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::string_view> cells;
    split_cells(c.text, c.delimiter, cells);
    // The views are copied into strings because a vector of views has no equality with a vector of
    // strings.
    std::vector<std::string> got(cells.begin(), cells.end());
    EXPECT_EQ(got, c.cells) << c.name;
  }
}

// `end` is the offset just past the closing quote, counted from the opening one, or npos when no
// quote closes the text.
struct QuoteCase {
  const char* name;
  std::string text;
  std::size_t end;
};

TEST(StandardToken, QuotedEnd) {
  const std::size_t none = std::string_view::npos;
  // For "escaped quotes" the sum is 1 opening quote, 2 bytes of escape, 8 letters, 2 bytes of
  // escape and 1 closing quote, so 14. In "escaped last quote" the final quote belongs to the
  // backslash before it, which leaves the text unclosed.
  const std::vector<QuoteCase> cases = {
      {"empty string", "\"\"", 2},
      {"quote alone", "\"", none},
      {"short", "\"ab\" rest", 4},
      {"closing quote at byte 8", "\"abcdef\"x", 8},
      {"closing quote at byte 9", "\"abcdefg\"x", 9},
      {"escaped quotes", "\"\\\"abcdefgh\\\"\"", 14},
      {"escaped backslash ends it", "\"abcdefghijk\\\\\"z", 15},
      {"backslash last", "\"abcdefghijklmnop\\", none},
      {"escaped last quote", "\"abcdefghijklmno\\\"", none},
      {"never closed", "\"abcdefghijklmnopqrstuvwxyz", none},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(quoted_end(c.text), c.end) << c.name;
}

// No message or offset is spelled out here: the test only holds the two functions to the same
// answer, so a reworded message passes as long as both give it.
TEST(StandardToken, CheckQuotedAnswersAsDecodeQuoted) {
  const std::vector<std::string> tokens = {
      "\"plain\"",        "\"a\\nb\\t\\\"\\\\\"", "\"\\u00e9\\u20AC\"", "\"bad \\q escape\"",
      "\"\\u12\"",        "\"\\uD800\"",          "\"\\uD83D\\uDE00\"", "\"unclosed",
      "\"x\" after",      "\"tab\there\"",        "\"nul\x01\"",        "\"ends in \\",
  };
  for (const std::string& token : tokens) {
    for (bool strict : {true, false}) {
      std::string out;
      // Both problems are new on each pass, so nothing reported for one token or mode can carry
      // over into the next comparison.
      QuoteProblem decoded;
      QuoteProblem checked;
      EXPECT_EQ(check_quoted(token, strict, checked), decode_quoted(token, out, strict, decoded)) << token;
      EXPECT_EQ(checked.message, decoded.message) << token;
      EXPECT_EQ(checked.offset, decoded.offset) << token;
    }
  }
}

}  // namespace

// The one-pass reading of the common numbers must give what the general
// reading gives, whenever it gives anything.
TEST(StandardToken, QuickNumbersReadAsDecodeNumber) {
  // The list sits on the edges where two readings could part: both sides of the 32-bit range,
  // 1e308 and 1e309 around the largest double, leading zeros, and 9007199254740993, which is 2^53
  // + 1 and has no exact double.
  const std::vector<std::string> tokens = {
      "0", "-0", "7", "-7", "2147483647", "-2147483647", "2147483648", "-2147483648", "12345678901",
      "0.5", "-0.0", "1.5e3", "1E-3", "-2.5e+2", "0.30000000000000004", "-1613.6743556433535",
      "123456789012345678901234567890", "0.000000000000000000001234567890123456789", "1e308", "1e309",
      "1e-320", "1e-400", "05", "00", "-05.5", ".5", "1.", "+5", "-", "1e", "1e+", "nan", "1_000", "0x10",
      "9007199254740993", "1.7976931348623157e308", "4.9e-324", "12.34.5", "1e5x", "99999999999999999999"};
  for (const std::string& token : tokens) {
    std::int32_t whole = 0;
    double value = 0.0;
    const wrenfold::QuickNumber quick = wrenfold::standard_number(token, whole, value);
    const wrenfold::NumberValue general = wrenfold::decode_number(token);
    if (quick == wrenfold::QuickNumber::Int) {
      EXPECT_EQ(general.form, wrenfold::NumberForm::Int) << token;
      EXPECT_EQ(general.int_value, whole) << token;
    } else if (quick == wrenfold::QuickNumber::Double) {
      // A failed ASSERT leaves the whole test, so the tokens after it are not tried.
      ASSERT_NE(general.form, wrenfold::NumberForm::NotNumber) << token;
      ASSERT_NE(general.form, wrenfold::NumberForm::Overflow) << token;
      // The general reading may call a token Int where the quick one says Double, so its integer
      // is widened before the two are compared. The comparison is exact, with no tolerance for a
      // different last digit.
      const double expected = general.form == wrenfold::NumberForm::Int ? static_cast<double>(general.int_value)
                                                                          : general.double_value;
      EXPECT_EQ(expected, value) << token;
      double as_double = 0.0;
      EXPECT_TRUE(wrenfold::standard_double(token, as_double)) << token;
      EXPECT_EQ(as_double, value) << token;
    } else {
      // The quick reading may decline a double or a malformed token, but not one the general
      // reading takes as Int.
      EXPECT_TRUE(general.form != wrenfold::NumberForm::Int) << token;
    }
    // The same token as a row's cell, read in place: alone, before a
    // delimiter, and before a byte that is not one (never a number then).
    for (const std::string& row : {token, token + ",9", token + ";9"}) {
      wrenfold::QuickNumber kind = wrenfold::QuickNumber::None;
      std::int32_t cell_whole = 0;
      double cell_value = 0.0;
      const std::size_t end =
          wrenfold::standard_number_cell(row.data(), 0, row.size(), ',', kind, cell_whole, cell_value);
      // For the row that is the token alone, row[token.size()] is the string's terminating null,
      // which std::string allows to be read. A result of 0 means no number was taken: "7;9" gives
      // 0, while "7" and "7,9" both give 1.
      if (quick == wrenfold::QuickNumber::None || row[token.size()] == ';') {
        EXPECT_EQ(end, 0u) << row;
        continue;
      }
      // The end is the offset of the delimiter, or the row's size when the cell is the last.
      ASSERT_EQ(end, token.size()) << row;
      EXPECT_EQ(kind, quick) << row;
      if (quick == wrenfold::QuickNumber::Int) {
        EXPECT_EQ(cell_whole, whole) << row;
      } else {
        EXPECT_EQ(cell_value, value) << row;
      }
    }
  }
}
