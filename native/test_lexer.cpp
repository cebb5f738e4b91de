// Lexical rules: white space, comments, indentation, primitives and quoted
// strings, strict and not.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "parser/parser.h"

using namespace std::string_literals;
using wrenfold::Node;
using wrenfold::NodeType;
using wrenfold::ParseError;
using wrenfold::ParseOptions;
using wrenfold::Parser;

namespace {

// Only these two options are set; the rest keep the defaults of ParseOptions.
Parser make_parser(bool strict, bool comments = true) {
  ParseOptions options;
  options.strict = strict;
  options.allow_comments = comments;
  return Parser(options);
}

// What parse_primitive gave, written out so that tables can compare it.
std::string describe(const std::shared_ptr<Node>& node) {
  // A missing node is "none", which the tables keep apart from a node that holds null.
  if (!node) return "none";
  switch (node->type) {
    case NodeType::Null:
      return "null";
    case NodeType::Bool:
      return node->bool_value ? "bool true" : "bool false";
    case NodeType::Int:
      return "int " + std::to_string(node->int_value);
    case NodeType::Double: {
      double d = node->double_value;
      // Not-a-number and infinity are named by hand, because the way printf writes them differs
      // between platforms.
      if (std::isnan(d)) return "double nan";
      if (std::isinf(d)) return d > 0 ? "double inf" : "double -inf";
      char text[64];
      // Seventeen significant digits tell any two doubles apart, so 0.1 shows as
      // 0.10000000000000001. The type in front keeps the integer 1 and the double 1.0 apart.
      std::snprintf(text, sizeof text, "double %.17g", d);
      return text;
    }
    case NodeType::String:
      return "string " + node->string_value;
    default:
      return "container";
  }
}

struct PrimitiveCase {
  std::string input;
  std::string loose;   // strict off
  std::string strict;  // strict on
};

}  // namespace

TEST(Lexer, PrimitiveTable) {
  // Integers reach from -2147483647 to 2147483647; one step further on either side gives a double.
  // Numbers too large or too small for a double, such as 1e999 and 1e-999, are not numbers, while
  // 0e-999 is a true zero and 4.9e-324 still fits. What is no valid primitive becomes a string
  // when loose and gives no node when strict. The literal with a0 is split so that the 1 is not
  // read as part of the escape.
  const std::vector<PrimitiveCase> cases = {
      {"42", "int 42", "int 42"},
      {"-2147483647", "int -2147483647", "int -2147483647"},
      {"2147483647", "int 2147483647", "int 2147483647"},
      {"-2147483648", "double -2147483648", "double -2147483648"},
      {"2147483648", "double 2147483648", "double 2147483648"},
      {"99999999999999999999", "double 1e+20", "double 1e+20"},
      {"1.0", "double 1", "double 1"},
      {"1e5", "double 100000", "double 100000"},
      {"1.", "double 1", "double 1"},
      {".5", "double 0.5", "double 0.5"},
      {"-1.5E-3", "double -0.0015", "double -0.0015"},
      {"1e+2", "double 100", "double 100"},
      {"0.1", "double 0.10000000000000001", "double 0.10000000000000001"},
      {"007", "int 7", "int 7"},
      {"-0", "int 0", "int 0"},
      {"+1", "string +1", "none"},
      {"-", "string -", "none"},
      {"1e", "string 1e", "none"},
      {"1.2.3", "string 1.2.3", "none"},
      {"0x10", "string 0x10", "none"},
      {"nan", "double nan", "none"},
      {"NaN(abc_1)", "double nan", "none"},
      {"Inf", "double inf", "none"},
      {"-infinity", "double -inf", "none"},
      {"1e999", "string 1e999", "none"},
      {"1e-999", "string 1e-999", "none"},
      {"0e-999", "double 0", "double 0"},
      {"4.9e-324", "double 4.9406564584124654e-324", "double 4.9406564584124654e-324"},
      {"hello world", "string hello world", "none"},
      {"True", "string True", "none"},
      {"NULL", "string NULL", "none"},
      {"null", "null", "null"},
      {"true", "bool true", "bool true"},
      {"false", "bool false", "bool false"},
      {"  true \t", "bool true", "bool true"},
      {"", "none", "none"},
      {" \t\v\f\r\n", "none", "none"},
      {"\"abc", "string \"abc", "none"},
      {"\"", "string \"", "none"},
      {"\"a\\qb\"", "string a\\qb", "none"},
      {"\"x\"", "string x", "string x"},
      // Bytes of 128 and above are never white space.
      {"\xa0" "1", "string \xa0" "1", "none"},
  };
  // Both parsers serve the whole table, so a result must not depend on the cases before it.
  Parser loose = make_parser(false);
  Parser strict = make_parser(true);
  for (const PrimitiveCase& c : cases) {
    EXPECT_EQ(describe(loose.parse_primitive(c.input)), c.loose) << "loose: " << c.input;
    EXPECT_EQ(describe(strict.parse_primitive(c.input)), c.strict) << "strict: " << c.input;
  }
}

TEST(Lexer, NumbersIgnoreTheLocale) {
  // from_chars never reads LC_NUMERIC; a comma is never a decimal point.
  Parser p = make_parser(false);
  // A number has to use up the whole text. Here the comma is left over after the 1, so loose
  // parsing falls back to a string.
  EXPECT_EQ(describe(p.parse_primitive("1,5")), "string 1,5");
  EXPECT_EQ(*p.parse_number("2.5"), 2.5);
}

struct QuotedCase {
  // Without the outer quotes, which the test adds.
  std::string content;
  std::string loose;  // decoded when not strict
  bool strict_ok;     // strict accepts it with the same result
};

TEST(Lexer, QuotedStringTable) {
  const std::vector<QuotedCase> cases = {
      {"a\\tb", "a\tb", true},
      {"\\n\\r\\\\\\\"", "\n\r\\\"", true},
      {"\\u00e9", "\xc3\xa9", true},
      {"\\u0041", "A", true},
      {"\\u00E9", "\xc3\xa9", true},
      {"\\u0000", "", false},
      {"\\u20ac", "\xe2\x82\xac", true},
      {"\\uD83D", "\xef\xbf\xbd", false},
      {"\\uDE00x", "\xef\xbf\xbdx", false},
      {"\\uD83D\\uDE00", "\xf0\x9f\x98\x80", true},
      {"\\u12zz", "\x12", true},
      {"\\u0z12", "", false},
      {"\\u01zz", "\x01", true},
      {"\\u00", "\\u00", false},
      {"\\uzz12", "\\uzz12", false},
      {"a\\qb", "a\\qb", false},
      {"\\/", "\\/", false},
      {"\\b\\f", "\\b\\f", false},
      {"", "", true},
      {"a\"b", "a\"b", true},
      {"ab\\", "ab\\", true},
      {"\xff\x01", "\xff\x01", true},
  };
  Parser loose = make_parser(false);
  Parser strict = make_parser(true);
  for (const QuotedCase& c : cases) {
    std::string text = "\"" + c.content + "\"";
    auto got = loose.parse_quoted_string(text);
    // Loose parsing accepts each content in the table; the assertion must come before the result
    // is dereferenced.
    ASSERT_TRUE(got.has_value()) << c.content;
    EXPECT_EQ(*got, c.loose) << c.content;
    auto got_strict = strict.parse_quoted_string(text);
    EXPECT_EQ(got_strict.has_value(), c.strict_ok) << c.content;
    // The text is compared only where strict should accept and did; a wrong verdict is already
    // reported by the line above.
    if (got_strict && c.strict_ok) {
      EXPECT_EQ(*got_strict, c.loose) << c.content;
    }
  }
  // A single quote mark cannot serve as both the opening and the closing one.
  EXPECT_FALSE(loose.parse_quoted_string("\"").has_value());
  EXPECT_FALSE(loose.parse_quoted_string("\"abc").has_value());
  EXPECT_FALSE(loose.parse_quoted_string("abc\"").has_value());
}

TEST(Lexer, IntegersAndNumbersDirectly) {
  EXPECT_EQ(Parser::parse_integer("123"), 123);
  EXPECT_FALSE(Parser::parse_integer("-").has_value());
  EXPECT_FALSE(Parser::parse_integer("").has_value());
  EXPECT_FALSE(Parser::parse_integer("1.0").has_value());
  EXPECT_FALSE(Parser::parse_integer("1e3").has_value());
  // The same lower bound as in the primitive table: no value here is what lets parse_primitive go
  // on to a double.
  EXPECT_FALSE(Parser::parse_integer("-2147483648").has_value());
  EXPECT_FALSE(Parser::parse_integer("9223372036854775808").has_value());
  EXPECT_TRUE(Parser::parse_null("null"));
  // Takes the exact text only. Blanks around a value are accepted by parse_primitive, as its table
  // shows.
  EXPECT_FALSE(Parser::parse_null(" null"));
  EXPECT_FALSE(Parser::parse_bool("TRUE").has_value());
}

TEST(Lexer, TrimUsesTheSixAsciiBytes) {
  EXPECT_EQ(Parser::trim(" \t\n\v\f\rx \t\n\v\f\r"), "x");
  // In some single-byte locales a0 and 85 count as white space, so a test by isspace could cut
  // them off, and with them parts of UTF-8 characters.
  EXPECT_EQ(Parser::trim("\xa0x\x85"), "\xa0x\x85");
  EXPECT_EQ(Parser::trim("   "), "");
  // Leading blanks stay, because they carry the indentation.
  EXPECT_EQ(Parser::trim_trailing("  x  "), "  x");
}

TEST(Lexer, Comments) {
  EXPECT_TRUE(Parser::is_comment_line("  # x"));
  EXPECT_TRUE(Parser::is_comment_line("// x"));
  EXPECT_FALSE(Parser::is_comment_line("/ x"));
  EXPECT_FALSE(Parser::is_comment_line(""));

  struct Case {
    std::string in;
    std::string out;
  };
  // A marker starts a comment only outside quotes and after white space, and that white space goes
  // with it. An escaped quote does not end the string, so the first # in the seventh case stays. A
  // marker at the first byte has no blank before it and is left alone; such lines are for
  // is_comment_line to find.
  const std::vector<Case> cases = {
      {"a: 1 # note", "a: 1"},
      {"x: 1 // note", "x: 1"},
      {"a#b", "a#b"},
      {"path: a//b", "path: a//b"},
      {"x: 1#c", "x: 1#c"},
      {"s: \"a # b\"", "s: \"a # b\""},
      {"s: \"a \\\" # b\" # c", "s: \"a \\\" # b\""},
      {"# first byte", "# first byte"},
      {"a:\t# tab before", "a:"},
  };
  Parser p = make_parser(true);
  for (const Case& c : cases) {
    // The view is shortened in place; the string it looks at is not changed.
    std::string_view v = c.in;
    p.strip_trailing_comment(v);
    EXPECT_EQ(v, c.out) << c.in;
  }
  Parser off = make_parser(true, false);
  std::string_view v = "x: 1 # c";
  off.strip_trailing_comment(v);
  EXPECT_EQ(v, "x: 1 # c");
}

TEST(Lexer, Indentation) {
  Parser loose = make_parser(false);
  // A tab counts as one column, not up to a tab stop, so two blanks and a tab make 3.
  EXPECT_EQ(loose.count_indent("  \tx", 1), 3u);
  EXPECT_EQ(loose.count_indent("x\ty", 1), 0u);
  // A line of blanks alone counts in full.
  EXPECT_EQ(loose.count_indent("    ", 1), 4u);
  Parser strict = make_parser(true);
  // Strict mode objects to a tab only before the first other character.
  EXPECT_EQ(strict.count_indent("  x\t", 1), 2u);
  // Caught by hand and not with EXPECT_THROW, since the fields of the error are checked as well.
  try {
    strict.count_indent(" \tx", 7);
    FAIL() << "no error";
  } catch (const ParseError& e) {
    // At the tab itself, with the line shown and a caret under the tab.
    EXPECT_STREQ(e.what(), "Tab characters not allowed in indentation (strict mode)");
    // The line is the number passed in. Columns count from 1, so the tab at the second byte is
    // column 2.
    EXPECT_EQ(e.line, 7u);
    EXPECT_EQ(e.column, 2u);
    // The tab is shown as a backslash and a t, two characters in place of one, so that the caret
    // can line up whatever the tab width. The label takes 11 characters and the blank one more,
    // which puts the caret after 12 spaces.
    EXPECT_EQ(e.snippet, " \\tx");
    EXPECT_EQ(e.formatted_message(),
              "Tab characters not allowed in indentation (strict mode)\n  Location: line 7, column 2\n"
              "  Snippet:  \\tx\n            ^");
  }
}

TEST(Node, FactoriesAndRelease) {
  // The length is given because a string made from the literal alone would end at the NUL.
  auto s = Node::make_string(std::string("a\0b", 3));
  EXPECT_EQ(s->type, NodeType::String);
  EXPECT_EQ(s->string_value.size(), 3u);
  auto a = Node::make_array();
  EXPECT_EQ(a->type, NodeType::Array);
  EXPECT_TRUE(a->array_items.empty());
  EXPECT_EQ(Node::make_int(5)->int_value, 5);
  EXPECT_EQ(Node::make_object()->type, NodeType::Object);

  // A tree far deeper than the parser allows is released without
  // recursion, every node once (the sanitizers see leaks and double frees).
  auto root = Node::make_array();
  // Plain pointers walk down the tree, so that each node is owned by its parent alone.
  Node* tip = root.get();
  // Objects and arrays take turns, so the release has to cope with both kinds of child at every
  // depth.
  for (int i = 0; i < 200000; ++i) {
    auto child = (i % 2 == 0) ? Node::make_object() : Node::make_array();
    // Taken before the move below, which leaves child empty.
    Node* next = child.get();
    if (tip->type == NodeType::Array) {
      tip->array_items.push_back(std::move(child));
      // A sibling after the deep child, so the release cannot count on the deep one being last.
      tip->array_items.push_back(Node::make_null());
    } else {
      tip->object_entries.emplace_back("k", std::move(child));
    }
    tip = next;
  }
  // A subtree still owned elsewhere survives the release of its parent.
  auto shared = Node::make_array();
  shared->array_items.push_back(Node::make_int(1));
  // Pushes a copy of the pointer, so the node now has two owners.
  root->array_items.push_back(shared);
  root.reset();
  // Releasing the parent must not take the children out of a node that another owner still holds.
  // The size is asserted first, as the next line indexes into it.
  ASSERT_EQ(shared->array_items.size(), 1u);
  EXPECT_EQ(shared->array_items[0]->int_value, 1);
}
