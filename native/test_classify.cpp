// Line classification and array headers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/parser.h"

using wrenfold::LineInfo;
using wrenfold::LineKind;
using wrenfold::ParseError;
using wrenfold::ParseOptions;
using wrenfold::Parser;
using wrenfold::TabularHeader;

namespace {

// Runs single lines through Parser::classify_line and header texts through parse_array_header,
// comparing every part of the result with tables of cases. Each line case chooses between two
// parsers that differ only in whether comments are allowed, so the same text can appear twice with
// different outcomes. No document is parsed and no state passes from one line to the next. The
// defaulted members describe a line without header or indentation.
struct ClassifyCase {
  std::string line;
  bool comments;
  LineKind kind;
  std::string key;
  std::string value;
  std::uint64_t count = 0;
  std::vector<std::string> fields = {};
  std::uint64_t indent = 0;
};

}  // namespace

TEST(Classify, Table) {
  // The comment is cut and the rest trimmed before the kind is decided: "- # note" shrinks to "-",
  // a plain value, while "- " is an empty list item. Quoted keys lose their quotes but keep their
  // escapes. A bracket after a key stays in the key, so "tags[3]" is not an array header here.
  const std::vector<ClassifyCase> cases = {
      {"", true, LineKind::Blank, "", ""},
      {"  \t ", false, LineKind::Blank, "", "", 0, {}, 4},
      {"# note", true, LineKind::Comment, "", ""},
      {"  # note", true, LineKind::Comment, "", "", 0, {}, 2},
      {"# note", false, LineKind::Value, "", "# note"},
      {"// note", true, LineKind::Comment, "", ""},
      {"// note", false, LineKind::Value, "", "// note"},
      {"- 5", true, LineKind::ListItem, "", "5"},
      {"- ", true, LineKind::ListItem, "", ""},
      {"-", true, LineKind::Value, "", "-"},
      {"- # note", true, LineKind::Value, "", "-"},
      {"- # note", false, LineKind::ListItem, "", "# note"},
      {"-5", true, LineKind::Value, "", "-5"},
      {"- a: 1", true, LineKind::ListItem, "", "a: 1"},
      {"name: Ada", true, LineKind::KeyValue, "name", "Ada"},
      {"name:", true, LineKind::KeyOnly, "name", ""},
      {"name:   # c", true, LineKind::KeyOnly, "name", ""},
      {"\"a:b\": 1", true, LineKind::KeyValue, "a:b", "1"},
      {"\"a\\\"b\": 1", true, LineKind::KeyValue, "a\\\"b", "1"},
      {"msg: \"x: y\"", true, LineKind::KeyValue, "msg", "\"x: y\""},
      {"tags[3]: a,b,c", true, LineKind::KeyValue, "tags[3]", "a,b,c"},
      {"  k :  v  ", true, LineKind::KeyValue, "k", "v", 0, {}, 2},
      {"[3]:", true, LineKind::ArrayHeader, "", "", 3},
      {"[3]: a,b,c", true, LineKind::ArrayHeader, "", "", 3},
      {"[2]{id,name}:", true, LineKind::TableHeader, "", "", 2, {"id", "name"}},
      {"[]{a, ,b}:", true, LineKind::TableHeader, "", "", 0, {"a", "b"}},
      {"[99999999999999999999]:", true, LineKind::ArrayHeader, "", "", 0},
      {"hello", true, LineKind::Value, "", "hello"},
      {"x: 1 # c", true, LineKind::KeyValue, "x", "1"},
      {"x: 1 # c", false, LineKind::KeyValue, "x", "1 # c"},
      {"\f", true, LineKind::Value, "", ""},
  };
  ParseOptions with;
  ParseOptions without;
  without.allow_comments = false;
  // The "  \t " case has a tab in its indentation, which strict mode refuses with an exception.
  with.strict = without.strict = false;
  Parser p_with(with);
  Parser p_without(without);
  for (const ClassifyCase& c : cases) {
    const Parser& p = c.comments ? p_with : p_without;
    // The number 7 has no meaning for the line; it only has to come back in line_number.
    LineInfo info = p.classify_line(c.line, 7);
    EXPECT_EQ(info.kind, c.kind) << c.line;
    EXPECT_EQ(info.key, c.key) << c.line;
    EXPECT_EQ(info.value, c.value) << c.line;
    EXPECT_EQ(info.header.declared_count, c.count) << c.line;
    EXPECT_EQ(info.header.fields, c.fields) << c.line;
    EXPECT_EQ(info.header.delimiter, ',') << c.line;
    EXPECT_EQ(info.indent, c.indent) << c.line;
    EXPECT_EQ(info.line_number, 7u) << c.line;
  }
}

TEST(Classify, ContentKeepsTheTrailingComment) {
  // Braces are needed: with parentheses around ParseOptions() this would declare a function
  // instead of a parser.
  Parser p{ParseOptions()};
  LineInfo info = p.classify_line("  x: 1 # c", 1);
  EXPECT_EQ(info.content, "x: 1 # c");
  EXPECT_EQ(info.value, "1");
}

TEST(Classify, TabsInIndentation) {
  ParseOptions loose;
  loose.strict = false;
  // A tab counts as one column, so two spaces and a tab make 3.
  EXPECT_EQ(Parser(loose).classify_line("  \tx: 1", 1).indent, 3u);
  Parser strict{ParseOptions()};
  // Indentation is counted before the line is classified: blank and comment
  // lines are refused too.
  for (const char* line : {"\tx: 1", "\t", "  \t# note"}) {
    EXPECT_THROW(strict.classify_line(line, 1), ParseError) << line;
  }
  // A tab after the first character of content is not indentation, so strict mode accepts it.
  EXPECT_EQ(strict.classify_line("x:\t1", 1).kind, LineKind::KeyValue);
}

TEST(ArrayHeader, Table) {
  struct Case {
    std::string text;
    std::uint64_t count;
    bool tabular;
    std::vector<std::string> fields;
  };
  // Nothing here throws; a malformed header yields what was read up to the fault. "[3x]" keeps the
  // count 3, and "[2]{" is already tabular without names. The largest count is
  // 18446744073709551615, the 64-bit maximum; one more gives 0 instead of wrapping. Empty names
  // are skipped, and the first closing brace ends the list, so "x{c}" adds nothing.
  const std::vector<Case> cases = {
      {"", 0, false, {}},
      {"[", 0, false, {}},
      {"x[3]", 0, false, {}},
      {"[3", 3, false, {}},
      {"[3x]", 3, false, {}},
      {"[x]", 0, false, {}},
      {"[3]", 3, false, {}},
      {"[3]:", 3, false, {}},
      {"[]", 0, false, {}},
      {"[3|]{a|b}:", 3, false, {}},
      {"[2]{", 2, true, {}},
      {"[2]{a,b", 2, true, {}},
      {"[2]{}:", 2, true, {}},
      {"[2]{ a , \"b c\" ,,}:", 2, true, {"a", "b c"}},
      {"[18446744073709551615]:", 18446744073709551615u, false, {}},
      {"[18446744073709551616]:", 0, false, {}},
      {"[1]{a,b}x{c}", 1, true, {"a", "b"}},
  };
  for (const Case& c : cases) {
    // A static call: reading a header depends on no parser options.
    TabularHeader h = Parser::parse_array_header(c.text);
    EXPECT_EQ(h.declared_count, c.count) << c.text;
    EXPECT_EQ(h.is_tabular, c.tabular) << c.text;
    EXPECT_EQ(h.fields, c.fields) << c.text;
    EXPECT_EQ(h.delimiter, ',') << c.text;
  }
}
