// The row rules shared by the tabular reader and the row streamer: trimming,
// trailing comments, splitting, headers and quoted cells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parse_error.h"
#include "core/text.h"
#include "parser/array_header.h"
#include "tabular/row_rules.h"

using namespace wrenfold;
using namespace std::string_literals;

namespace {

// Checks the text rules below the tabular readers one function at a time: trimming, splitting a
// row, cutting its comment, reading a header, telling keys from cells, decoding quoted text and
// wording the messages. Most tests loop over a table of named cases, and split() and unquoted()
// turn results that are written to an output argument into values that can be compared. Splitting
// leaves quotes and escapes as they stand; decoding them is a separate step.
std::vector<std::string> split(const std::string& line, bool cut_comment = false) {
  std::vector<std::string_view> fields;
  split_row(line, ',', fields, cut_comment);
  // The views own no bytes, so they are copied into strings that outlive the line passed in.
  return std::vector<std::string>(fields.begin(), fields.end());
}

std::string unquoted(const std::string& content) {
  // Starts empty because decoding appends to its output and does not replace it.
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
  // A quote switches between plain and quoted text wherever it stands, so ab"c,d"e is one field. A
  // backslash protects the next character inside quotes only: outside them a\,b splits at the
  // comma. An empty line still gives one empty field, and so does the end of a line after a comma.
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
  // A '#' outside quotes cuts the line even without a blank before it. In a,# x the comma stays,
  // so the row keeps an empty second field.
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
  // Two slashes make a comment only at the start of the text. In the middle of a row they are
  // data, as the case a // b shows.
  EXPECT_TRUE(is_comment_text("# x"));
  EXPECT_TRUE(is_comment_text("//x"));
  EXPECT_FALSE(is_comment_text("/x"));
  EXPECT_FALSE(is_comment_text(""));
}

TEST(ArrayHeader, TheOneReaderOfHeaders) {
  struct Case {
    const char* name;
    std::string text;
    // Differs from the next flag when a brace follows the bracket but no usable name comes out of
    // it, as in [3]{}: or an unclosed list.
    bool table;  // what the tabular reader accepts
    bool tabular;
    std::uint64_t count;
    std::vector<std::string> names;
  };
  // A count too large for 64 bits reads as 0, the same as a missing one, while 2^64 - 1 still
  // fits. Digits are kept even if the rest is no table: [3|]{a}: has the count 3. Unquoted empty
  // names are dropped, but a quoted empty name is a real field.
  const std::vector<Case> cases = {
      {"plain", "[2]{id,name}:", true, true, 2, {"id", "name"}},
      {"no count", "[]{a,b}:", true, true, 0, {"a", "b"}},
      {"no colon", "[3]{a,b}", true, true, 3, {"a", "b"}},
      {"blanks and empty names", "[2]{ a , b ,, c }:", true, true, 2, {"a", "b", "c"}},
      {"quoted names decoded", "[1]{\"a b\",\"x,y\",\"q\\\"}\"}:", true, true, 1, {"a b", "x,y", "q\"}"}},
      {"quoted empty name kept", "[1]{a,\"\"}:", true, true, 1, {"a", ""}},
      {"escaped line break", "[1]{\"l\\nf\"}:", true, true, 1, {"l\nf"}},
      {"overflowing count is absent", "[99999999999999999999999]{a}:", true, true, 0, {"a"}},
      {"largest count", "[18446744073709551615]{a}:", true, true, UINT64_MAX, {"a"}},
      {"empty list", "[3]{}:", false, true, 3, {}},
      {"blank list", "[3]{ , }:", false, true, 3, {}},
      {"bar in count", "[3|]{a}:", false, false, 3, {}},
      {"no braces", "[3]:", false, false, 3, {}},
      {"blank before brace", "[3] {a}:", false, false, 3, {}},
      {"unclosed brace", "[3]{a,b", false, true, 3, {}},
      {"brace last", "[3]{", false, true, 3, {}},
      {"lone bracket", "[", false, false, 0, {}},
      {"letters in count", "[x]{a}:", false, false, 0, {}},
      {"digits to the end", "[3", false, false, 3, {}},
  };
  for (const Case& c : cases) {
    ArrayHeader h = read_array_header(c.text);
    EXPECT_EQ(is_table_header(h), c.table) << c.name;
    EXPECT_EQ(h.is_tabular, c.tabular) << c.name;
    EXPECT_EQ(h.declared_count, c.count) << c.name;
    EXPECT_EQ(h.fields, c.names) << c.name;
  }
}

TEST(RowRules, KeysAndKeyLikeLines) {
  struct Case {
    const char* text;
    bool is_key_line;
    const char* key;
    const char* rest;
    bool key_like;
  };
  // A key ends at the first colon outside quotes. Both 12:30, 5 and 5, 12:30 have one, but in the
  // second a comma comes before it, so the line looks like a row and not like a key.
  const std::vector<Case> cases = {
      {"users: [2]{a}:", true, "users", "[2]{a}:", true},
      {"users:", true, "users", "", true},
      {"\"a:b\": 1", true, "a:b", "1", true},
      {"\"a\\\"b\": 1", true, "a\"b", "1", true},
      {"1, 2", false, "", "", false},
      {"12:30, 5", true, "12", "30, 5", true},
      {"5, 12:30", true, "5, 12", "30", false},
      {"\"x: y\", 2", false, "", "", false},
  };
  for (const Case& c : cases) {
    std::string key;
    std::string_view rest;
    EXPECT_EQ(key_of_line(c.text, key, rest), c.is_key_line) << c.text;
    // For a line without a key the two outputs are not compared, so callers should not rely on
    // them after a false return.
    if (c.is_key_line) {
      EXPECT_EQ(key, c.key) << c.text;
      EXPECT_EQ(rest, c.rest) << c.text;
    }
    // The delimiter is passed in because the test for a key depends on whether it comes before the
    // colon.
    EXPECT_EQ(is_key_like(c.text, ','), c.key_like) << c.text;
  }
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
      // No R string holds NUL or a lone surrogate: dropped, U+FFFD.
      {"NUL", "\\u0000", ""},
      {"surrogate on its own", "\\uD83D", "\xEF\xBF\xBD"},
      {"surrogate pair", "\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
      {"digits stop at a non-digit", "\\u12zz!", "\x12!"},
      {"zero then non-digit", "\\u0zzz", ""},
      {"first byte not a digit", "\\uzz12", "\\uzz12"},
      {"too short", "\\u12", "\\u12"},
      {"exactly four left", "x\\u0041", "xA"},
      {"quote inside is copied", "a\"b", "a\"b"},
      {"high bytes pass", "\xff\xfe", "\xff\xfe"},
  };
  for (const Case& c : cases) EXPECT_EQ(unquoted(c.content), c.want) << c.name;
}

// Callers may collect several pieces in one buffer, so bytes already there must survive.
TEST(QuotedCell, AppendsToExistingBytes) {
  std::string out = "head|";
  decode_escapes("a\\nb", out, false);
  EXPECT_EQ(out, "head|a\nb");
}

TEST(RowRules, Messages) {
  EXPECT_EQ(row_width_message(2, 3), "Row has 2 fields but expected 3");
  // The last argument tells the warning from the error: only the warning goes on to say that the
  // observed count is used.
  EXPECT_EQ(count_mismatch_message(5, 3, "rows", true), "Declared [5] but observed 3 rows; using observed.");
  EXPECT_EQ(count_mismatch_message(5, 3, "rows", false), "Declared [5] but observed 3 rows");
  // With 0 added columns the sentence about the schema is left out and the rest keeps its small
  // first letter. In the next check, 2 columns were added and 4 is the new total.
  EXPECT_EQ(ragged_rows_message(2, 3, 0, 3),
            "Tabular rows had inconsistent field counts (min=2, max=3). missing values filled with NA.");
  EXPECT_EQ(ragged_rows_message(2, 4, 2, 4),
            "Tabular rows had inconsistent field counts (min=2, max=4). Schema expanded to 4 columns; "
            "missing values filled with NA.");
}
