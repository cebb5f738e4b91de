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

struct SplitCase {
  const char* name;
  std::string text;
  char delimiter;
  std::vector<std::string> cells;
};

TEST(StandardToken, SplitCells) {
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
    std::vector<std::string> got(cells.begin(), cells.end());
    EXPECT_EQ(got, c.cells) << c.name;
  }
}

struct QuoteCase {
  const char* name;
  std::string text;
  std::size_t end;
};

TEST(StandardToken, QuotedEnd) {
  const std::size_t none = std::string_view::npos;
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

TEST(StandardToken, CheckQuotedAnswersAsDecodeQuoted) {
  const std::vector<std::string> tokens = {
      "\"plain\"",        "\"a\\nb\\t\\\"\\\\\"", "\"\\u00e9\\u20AC\"", "\"bad \\q escape\"",
      "\"\\u12\"",        "\"\\uD800\"",          "\"\\uD83D\\uDE00\"", "\"unclosed",
      "\"x\" after",      "\"tab\there\"",        "\"nul\x01\"",        "\"ends in \\",
  };
  for (const std::string& token : tokens) {
    for (bool strict : {true, false}) {
      std::string out;
      QuoteProblem decoded;
      QuoteProblem checked;
      EXPECT_EQ(check_quoted(token, strict, checked), decode_quoted(token, out, strict, decoded)) << token;
      EXPECT_EQ(checked.message, decoded.message) << token;
      EXPECT_EQ(checked.offset, decoded.offset) << token;
    }
  }
}

}  // namespace
