// The TOON 4.0 decoder, section by section: root forms, comments, headers and
// their malformed forms, delimiters, inline, list and tabular arrays, keyed
// tables, objects as list items, blank lines, indentation, every strict
// error with its place, the non-strict readings and their warnings,
// duplicates, numbers, strings, UTF-8, features, bounds, files, and prefixes.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "parser/parser.h"
#include "parser/standard_parser.h"

using wrenfold::BufferedReader;
using wrenfold::Node;
using wrenfold::NodeType;
using wrenfold::ParseError;
using wrenfold::Parser;
using wrenfold::StandardFeatures;
using wrenfold::StandardOptions;
using wrenfold::StandardParser;
using wrenfold::ValidationResult;

namespace {

// A compact picture of a tree: 1 (Int), d2.5 (Double), 'x' (String), null,
// true, [a,b] (Array), {k=v,...} (Object). Keys are shown as decoded.
std::string show(const std::shared_ptr<Node>& node) {
  if (!node) return "<none>";
  switch (node->type) {
    case NodeType::Null:
      return "null";
    case NodeType::Bool:
      return node->bool_value ? "true" : "false";
    case NodeType::Int:
      return std::to_string(node->int_value);
    case NodeType::Double: {
      char text[64];
      std::snprintf(text, sizeof text, "d%.17g", node->double_value);
      return text;
    }
    case NodeType::String:
      return "'" + node->string_value + "'";
    case NodeType::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < node->array_items.size(); ++i) {
        if (i > 0) out += ",";
        out += show(node->array_items[i]);
      }
      return out + "]";
    }
    case NodeType::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < node->object_entries.size(); ++i) {
        if (i > 0) out += ",";
        out += node->object_entries[i].first + "=" + show(node->object_entries[i].second);
      }
      return out + "}";
    }
  }
  return "?";
}

StandardOptions options(bool strict, int indent = 2) {
  StandardOptions o;
  o.strict = strict;
  o.indent_size = indent;
  return o;
}

// The tree, or "error: <message> @line:column".
std::string decode(const std::string& text, bool strict = true, int indent = 2) {
  StandardParser parser(options(strict, indent));
  try {
    return show(parser.parse_string(text));
  } catch (const ParseError& e) {
    return "error: " + std::string(e.what()) + " @" + std::to_string(e.line) + ":" +
           std::to_string(e.column);
  }
}

struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

void check_strict(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(decode(c.text, true), c.expected) << c.name;
}

void check_loose(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(decode(c.text, false), c.expected) << c.name;
}

// Cases read the same with and without strict decoding.
void check_both(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.text, true), c.expected) << c.name << " (strict)";
    EXPECT_EQ(decode(c.text, false), c.expected) << c.name << " (non-strict)";
  }
}

[[maybe_unused]] std::string warnings_of(const std::string& text, bool strict = false) {
  StandardParser parser(options(strict));
  parser.parse_string(text);
  std::string out;
  for (const auto& w : parser.warnings) {
    if (!out.empty()) out += " | ";
    out += w.code + ": " + w.message;
  }
  return out;
}

[[maybe_unused]] std::string temp_path(const std::string& tag) {
  return testing::TempDir() + "wrenfold-standard-" + tag + ".toon";
}

[[maybe_unused]] void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// §5: root form discovery.
TEST(StandardParser, RootForms) {
  check_both({
      {"empty document", "", "{}"},
      {"only blank lines", "\n   \n\n", "{}"},
      {"only comments and blanks", "# a\n\n  # b\n", "{}"},
      {"object", "a: 1\nb: x", "{a=1,b='x'}"},
      {"primitive number", "42", "42"},
      {"primitive word", "hello", "'hello'"},
      {"primitive with spaces", "hello world", "'hello world'"},
      {"primitive quoted", "\"a: b\"", "'a: b'"},
      {"primitive true", "true", "true"},
      {"primitive null", "null", "null"},
      {"primitive after comments", "# c\n\n42\n\n# d\n", "42"},
      {"hyphen line at root is text", "- x", "'- x'"},
      {"negative number at root", "-5", "-5"},
      {"empty root array", "[]", "[]"},
      {"root inline array", "[3]: a,b,c", "['a','b','c']"},
      {"root legacy empty", "[0]:", "[]"},
      {"root list", "[2]:\n  - 1\n  - x", "[1,'x']"},
      {"root table", "[2]{a,b}:\n  1,2\n  3,4", "[{a=1,b=2},{a=3,b=4}]"},
      {"root keyed table", "[2:]{age,city}:\n  alice: 30,Berlin\n  bob: 25,Oslo",
       "{alice={age=30,city='Berlin'},bob={age=25,city='Oslo'}}"},
      {"keyed header with key is an object field", "tags[2]: a,b", "{tags=['a','b']}"},
      {"trailing newline", "a: 1\n", "{a=1}"},
      {"CRLF", "a: 1\r\nb:\r\n  c: 2\r\n", "{a=1,b={c=2}}"},
      {"CR inside a line is content", "a: x\ry", "{a='x\ry'}"},
  });
  check_strict({
      {"two primitives", "hello\nworld", "error: Missing colon after key @1:1"},
      {"primitive then a field", "hello\na: 1", "error: Missing colon after key @1:1"},
      {"field then a primitive", "a: 1\nhello", "error: Missing colon after key @2:1"},
      {"line after a root array", "[1]: a\nb: 1", "error: Unexpected line after the root array @2:1"},
      {"line after root []", "[]\nx", "error: Unexpected line after the root array @2:1"},
      {"line after a root table", "[1]{a}:\n  1\nb: 2",
       "error: Unexpected line after the root array @3:1"},
      {"line after a keyed root", "[1:]{a}:\n  k: 1\nb: 2",
       "error: Unexpected line after the root object @3:1"},
      {"keyless header as a later line", "a: 1\n[2]: x,y",
       "error: Array header without a key is only valid at the root or as a list item @2:1"},
      {"indented root", "  a: 1", "error: Unexpected indentation @1:3"},
  });
  check_loose({
      {"two primitives skipped", "hello\nworld", "{}"},
      {"line after a root array ignored", "[1]: a\nb: 1", "['a']"},
      {"indented root read from its depth", "  a: 1\n  b: 2", "{a=1,b=2}"},
      {"keyless header as a later line is a key", "a: 1\n[2]: x,y", "{a=1,[2]='x,y'}"},
  });
}

// §5.1: comment lines vanish before anything else is decided.
TEST(StandardParser, Comments) {
  check_both({
      {"between fields", "a: 1\n# note\nb: 2", "{a=1,b=2}"},
      {"indented anyhow", "a: 1\n     # odd indent\nb: 2", "{a=1,b=2}"},
      {"between rows", "[3]{a}:\n  1\n  # c\n  2\n# c\n  3", "[{a=1},{a=2},{a=3}]"},
      {"between list items", "[2]:\n  - 1\n# c\n  - 2", "[1,2]"},
      {"between keyed entries", "[2:]{v}:\n  a: 1\n    # c\n  b: 2", "{a={v=1},b={v=2}}"},
      {"between a header and its rows", "x[1]{a}:\n# c\n  1", "{x=[{a=1}]}"},
      {"does not end a nested object", "o:\n  a: 1\n# c\n  b: 2\nc: 3", "{o={a=1,b=2},c=3}"},
      {"hash inside a value is content", "a: x # y", "{a='x # y'}"},
      {"hash after a hyphen is content", "[1]:\n  - # x", "['# x']"},
      {"comment is not a blank line in an array", "[2]:\n  - 1\n  #\n  - 2", "[1,2]"},
      {"comment line with a tab in it", "# a\tb\na: 1", "{a=1}"},
      {"comment before the root header", "# c\n[1]: a", "['a']"},
      {"comment after a root array", "[1]: a\n# c", "['a']"},
      {"quoted hash value", "a: \"#x\"", "{a='#x'}"},
  });
  check_strict({
      {"tab before a hash is not a comment", "a: 1\n\t# c",
       "error: Tab characters not allowed in indentation @2:1"},
  });
}

// §6: headers that parse.
TEST(StandardParser, Headers) {
  check_both({
      {"keyed inline", "tags[3]: a,b,c", "{tags=['a','b','c']}"},
      {"quoted key", "\"my-key\"[3]: 1,2,3", "{my-key=[1,2,3]}"},
      {"quoted key with a colon", "\"a:b\"[2]: 1,2", "{a:b=[1,2]}"},
      {"dotted key is one key", "data.meta.items[1]{id}:\n  7", "{data.meta.items=[{id=7}]}"},
      {"tab delimiter", "t[2\t]: a\tb", "{t=['a','b']}"},
      {"pipe delimiter", "t[2|]: a|b", "{t=['a','b']}"},
      {"table with pipe", "t[1|]{a|b}:\n  1|2", "{t=[{a=1,b=2}]}"},
      {"table with tab", "t[1\t]{a\tb}:\n  1\t2", "{t=[{a=1,b=2}]}"},
      {"quoted field names", "t[1]{\"a b\",\"c,d\"}:\n  1,2", "{t=[{a b=1,c,d=2}]}"},
      {"quoted field with braces", "t[1]{\"{x}\",y}:\n  1,2", "{t=[{{x}=1,y=2}]}"},
      {"spaces around field names", "t[1]{ a , b }:\n  1,2", "{t=[{a=1,b=2}]}"},
      {"nested field group", "o[2]{id,c{n,k},t}:\n  1,Ada,DK,99\n  2,Bob,UK,149",
       "{o=[{id=1,c={n='Ada',k='DK'},t=99},{id=2,c={n='Bob',k='UK'},t=149}]}"},
      {"deeply nested group", "o[1]{a{b{c}}}:\n  1", "{o=[{a={b={c=1}}}]}"},
      {"nested group with pipe", "o[1|]{a{x|y}|b}:\n  1|2|3", "{o=[{a={x=1,y=2},b=3}]}"},
      {"zero length block", "x[0]:", "{x=[]}"},
      {"zero length table", "x[0]{a}:", "{x=[]}"},
      {"zero length keyed", "x[0:]{a}:", "{x={}}"},
      {"keyed with pipe", "x[1:|]{a|b}:\n  k: 1|2", "{x={k={a=1,b=2}}}"},
      {"keyed with tab", "x[1:\t]{a\tb}:\n  k: 1\t2", "{x={k={a=1,b=2}}}"},
      {"space after header colon", "x[1]:    a", "{x=['a']}"},
      {"trailing spaces after a table header", "x[1]{a}:   \n  1", "{x=[{a=1}]}"},
      {"unquoted key not matching the key pattern is no header", "my-key[2]: 1,2",
       "{my-key[2]='1,2'}"},
      {"space before the bracket is no header", "foo [2]: bar", "{foo [2]='bar'}"},
      {"colon before the bracket", "a:b[2]: x", "{a='b[2]: x'}"},
      {"bracket in a value", "a: [2]: x", "{a='[2]: x'}"},
  });
}

// §6, §14.2: every malformed header, with its place; without strict decoding
// the line is read as a key-value line (or as text when it has no colon).
TEST(StandardParser, MalformedHeaders) {
  struct Malformed {
    const char* name;
    std::string text;
    std::string strict;
    std::string loose;
  };
  const std::vector<Malformed> cases = {
      {"word length", "k[bar]: x", "error: Invalid array length @1:3", "{k[bar]='x'}"},
      {"leading zero", "k[03]: x", "error: Invalid array length @1:3", "{k[03]='x'}"},
      {"negative", "k[-1]: x", "error: Invalid array length @1:3", "{k[-1]='x'}"},
      {"absent length", "k[]: x", "error: Missing array length @1:3", "{k[]='x'}"},
      {"absent length keyless root", "[]: x", "error: Missing array length @1:2", "{[]='x'}"},
      {"space after length", "k[2 ]: x", "error: Invalid array length @1:3", "{k[2 ]='x'}"},
      {"comma marker", "k[2,]: x", "error: Invalid array length @1:3", "{k[2,]='x'}"},
      {"pipe then keyed colon", "k[2|:]{a}:", "error: Malformed keyed marker @1:5", "{k[2|=']{a}:'}"},
      {"space before keyed colon", "k[2 :]{a}:", "error: Malformed keyed marker @1:4",
       "{k[2=']{a}:'}"},
      {"comma after keyed colon", "k[2:,]{a}:", "error: Malformed keyed marker @1:5",
       "{k[2=',]{a}:'}"},
      {"leading zero keyed", "k[03:]{a}:", "error: Invalid array length @1:3", "{k[03=']{a}:'}"},
      {"unclosed bracket", "k[2", "error: Missing ']' in array header @1:4", "'k[2'"},
      {"second bracket", "k[1][bar]: x", "error: Unexpected content after bracket segment @1:5",
       "{k[1][bar]='x'}"},
      {"text after bracket", "k[2]extra: x", "error: Unexpected content after bracket segment @1:5",
       "{k[2]extra='x'}"},
      {"space before colon", "k[2] : x", "error: Unexpected content after bracket segment @1:5",
       "{k[2]='x'}"},
      {"space before braces", "k[2] {a}:", "error: Unexpected content after bracket segment @1:5",
       "{k[2] {a}={}}"},
      {"missing colon", "k[2]", "error: Missing colon after array header @1:5", "'k[2]'"},
      {"missing colon after fields", "k[2]{a}", "error: Missing colon after array header @1:8",
       "'k[2]{a}'"},
      {"text after fields", "k[1]{a}x:", "error: Unexpected content after field list @1:8",
       "{k[1]{a}x={}}"},
      {"keyed without fields", "k[2:]:", "error: Keyed header requires a field list @1:6",
       "{k[2=']:'}"},
      {"empty fields", "k[1]{}:", "error: Empty field list @1:5", "{k[1]{}={}}"},
      {"empty nested group", "k[1]{a{}}:", "error: Empty field list @1:7", "{k[1]{a{}}={}}"},
      {"empty field name", "k[1]{a,,b}:", "error: Empty field name @1:8", "{k[1]{a,,b}={}}"},
      {"trailing delimiter in fields", "k[1]{a,}:", "error: Empty field name @1:8",
       "{k[1]{a,}={}}"},
      {"unclosed braces", "k[1]{a:", "error: Unmatched brace in field list @1:5", "{k[1]{a={}}"},
      {"unclosed nested braces", "k[1]{a{b}:", "error: Unmatched brace in field list @1:5",
       "{k[1]{a{b}={}}"},
      {"extra closing brace", "k[1]{a}}:", "error: Unmatched brace in field list @1:8",
       "{k[1]{a}}={}}"},
      {"fields split by another delimiter", "k[1|]{a,b}:",
       "error: Header delimiter mismatch @1:8", "{k[1|]{a,b}={}}"},
      {"comma brackets, pipe fields", "k[1]{a|b}:", "error: Header delimiter mismatch @1:7",
       "{k[1]{a|b}={}}"},
      {"values after a table header", "k[2]{a,b}: 1,2",
       "error: Unexpected values after a tabular header @1:12", "{k[2]{a,b}='1,2'}"},
      {"values after a keyed header", "k[1:]{a}: x",
       "error: Unexpected values after a tabular header @1:11", "{k[1=']{a}: x'}"},
      {"keyless table under a key", "o:\n  [1]{a}:\n    1",
       "error: Tabular header without a key is only valid at the root @2:3",
       "{o={[1]{a}={}}}"},
  };
  for (const Malformed& c : cases) {
    EXPECT_EQ(decode(c.text, true), c.strict) << c.name;
    EXPECT_EQ(decode(c.text, false), c.loose) << c.name << " (non-strict)";
  }
}
