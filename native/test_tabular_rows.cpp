// The row rules shared by the tabular reader and the row streamer: trimming,
// trailing comments, splitting, headers and quoted cells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parse_error.h"
#include "core/text.h"
#include "tabular/row_rules.h"

using namespace wrenfold;
using namespace std::string_literals;

namespace {

std::vector<std::string> split(const std::string& line, bool cut_comment = false) {
  std::vector<std::string_view> fields;
  split_row(line, ',', fields, cut_comment);
  return std::vector<std::string>(fields.begin(), fields.end());
}

std::string unquoted(const std::string& content) {
  std::string out;
  decode_escapes(content, out, false);
  return out;
}

}  // namespace

TEST(RowRules, TrimUsesTheSixAsciiBlanksOnly) {
  EXPECT_EQ(trim(" \t\n\v\f\rx \r"), "x");
  EXPECT_EQ(trim("   "), "");
  // 0xA0 (no-break space in latin1) and 0x85 are data, whatever the locale.
  EXPECT_EQ(trim("\xA0x\x85"), "\xA0x\x85");
}

TEST(RowRules, SplitRow) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"plain", "1, x ,3", {"1", "x", "3"}},
      {"quoted comma", "a,\"b,c\",d", {"a", "\"b,c\"", "d"}},
      {"trailing comma", "a,", {"a", ""}},
      {"escaped quote inside quotes", "\"x\\\",y\"", {"\"x\\\",y\""}},
      {"backslash outside quotes is plain", "a\\,b", {"a\\", "b"}},
      {"quote toggles mid-field", "ab\"c,d\"e,f", {"ab\"c,d\"e", "f"}},
      {"unclosed quote runs to the end", "a,\"b,c", {"a", "\"b,c"}},
      {"empty line", "", {""}},
      {"backslash at the end inside quotes", "a,\"b\\", {"a", "\"b\\"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.fields) << c.name;
}

TEST(RowRules, TrailingCommentCut) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"comment after cells", "1,x # note", "1,x"},
      {"no blank needed", "1,x#note", "1,x"},
      {"inside quotes", "1,\"a # b\"", "1,\"a # b\""},
      // The writer spells a quote inside a cell \" : the '#' after it is
      // still inside the cell.
      {"after an escaped quote", "\"5\\\" #2\", 1", "\"5\\\" #2\", 1"},
      {"escaped backslash closes normally", "\"a\\\\\" # c", "\"a\\\\\""},
      {"slashes never cut mid-line", "a // b", "a // b"},
      {"nothing to cut", "a,b", "a,b"},
      {"comment right after a comma", "a,# x", "a,"},
      {"comment in the first field", "a#x,b", "a"},
      {"hash in an unclosed quote", "a,\"b#c", "a,\"b#c"},
  };
  for (const Case& c : cases) {
    // Cutting in the same pass as splitting gives the fields of the cut text.
    EXPECT_EQ(split(c.text, true), split(c.want)) << c.name;
    EXPECT_EQ(split(c.text, false), split(c.text)) << c.name;
  }
  EXPECT_TRUE(is_comment_text("# x"));
  EXPECT_TRUE(is_comment_text("//x"));
  EXPECT_FALSE(is_comment_text("/x"));
  EXPECT_FALSE(is_comment_text(""));
}

TEST(RowRules, Header) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::uint64_t count;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"plain", "[2]{id,name}:", true, 2, {"id", "name"}},
      {"no count", "[]{a,b}:", true, 0, {"a", "b"}},
      {"no colon", "[3]{a,b}", true, 3, {"a", "b"}},
      {"blanks and empty names", "[2]{ a , b ,, c }:", true, 2, {"a", "b", "c"}},
      {"quotes stay", "[1]{\"a b\"}:", true, 1, {"\"a b\""}},
      {"overflowing count is absent", "[99999999999999999999999]{a}:", true, 0, {"a"}},
      {"largest count", "[18446744073709551615]{a}:", true, UINT64_MAX, {"a"}},
      {"empty list", "[3]{}:", false, 0, {}},
      {"blank list", "[3]{ , }:", false, 0, {}},
      {"bar in count", "[3|]{a}:", false, 0, {}},
      {"no braces", "[3]:", false, 0, {}},
      {"blank before brace", "[3] {a}:", false, 0, {}},
      {"unclosed brace", "[3]{a,b", false, 0, {}},
      {"brace last", "[3]{", false, 0, {}},
      {"lone bracket", "[", false, 0, {}},
      {"letters in count", "[x]{a}:", false, 0, {}},
  };
  for (const Case& c : cases) {
    std::uint64_t count = 0;
    std::vector<std::string> names;
    EXPECT_EQ(parse_header_text(c.text, count, names), c.ok) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(names, c.names) << c.name;
  }
}

TEST(RowRules, RejectedHeaderChangesNothing) {
  std::uint64_t count = 7;
  std::vector<std::string> names = {"kept"};
  EXPECT_FALSE(parse_header_text("[5]{}:", count, names));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

TEST(QuotedCell, Decoding) {
  struct Case {
    const char* name;
    std::string content;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"five escapes", "\\\"\\\\\\n\\r\\t", "\"\\\n\r\t"},
      {"tab between letters", "a\\tb", "a\tb"},
      {"unknown escape keeps its backslash", "a\\qb", "a\\qb"},
      {"slash escape is not one", "\\/", "\\/"},
      {"backslash last", "ab\\", "ab\\"},
      {"control byte as written by the encoder", "\\u001b", "\x1b"},
      {"two-byte UTF-8", "\\u00e9", "\xC3\xA9"},
      {"three-byte UTF-8", "\\u20AC", "\xE2\x82\xAC"},
      {"NUL", "\\u0000", "\0"s},
      {"surrogate on its own", "\\uD83D", "\xED\xA0\xBD"},
      {"digits stop at a non-digit", "\\u12zz!", "\x12!"},
      {"zero then non-digit", "\\u0zzz", "\0"s},
      {"first byte not a digit", "\\uzz12", "\\uzz12"},
      {"too short", "\\u12", "\\u12"},
      {"exactly four left", "x\\u0041", "xA"},
      {"quote inside is copied", "a\"b", "a\"b"},
      {"high bytes pass", "\xff\xfe", "\xff\xfe"},
  };
  for (const Case& c : cases) EXPECT_EQ(unquoted(c.content), c.want) << c.name;
}

TEST(QuotedCell, AppendsToExistingBytes) {
  std::string out = "head|";
  decode_escapes("a\\nb", out, false);
  EXPECT_EQ(out, "head|a\nb");
}

TEST(RowRules, Messages) {
  EXPECT_EQ(row_width_message(2, 3), "Row has 2 fields but expected 3");
  EXPECT_EQ(count_mismatch_message(5, 3, "rows", true), "Declared [5] but observed 3 rows; using observed.");
  EXPECT_EQ(count_mismatch_message(5, 3, "rows", false), "Declared [5] but observed 3 rows");
  EXPECT_EQ(ragged_rows_message(2, 3, 0, 3),
            "Tabular rows had inconsistent field counts (min=2, max=3). missing values filled with NA.");
  EXPECT_EQ(ragged_rows_message(2, 4, 2, 4),
            "Tabular rows had inconsistent field counts (min=2, max=4). Schema expanded to 4 columns; "
            "missing values filled with NA.");
}
