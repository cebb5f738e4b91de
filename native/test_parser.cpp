// Whole documents: objects, lists, arrays, warnings, errors, the depth
// bound, files larger than the read buffer, and validation.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

#include "parser/parser.h"

using wrenfold::BufferedReader;
using wrenfold::Node;
using wrenfold::NodeType;
using wrenfold::ParseError;
using wrenfold::ParseOptions;
using wrenfold::Parser;
using wrenfold::ValidationResult;

using wrenfold_test::show;
using wrenfold_test::write_file;

namespace {

ParseOptions options(bool strict, bool duplicates = true) {
  ParseOptions o;
  o.strict = strict;
  o.allow_duplicate_keys = duplicates;
  return o;
}

std::string temp_path(const std::string& tag) {
  return testing::TempDir() + "wrenfold-parser-" + tag + ".toon";
}

struct DocCase {
  const char* name;
  std::string text;
  std::string loose;   // strict off
  std::string strict;  // strict on
};

}  // namespace

TEST(Parser, Documents) {
  // Strict changes how some lines are read, not just whether they are refused: "- a: 1" is the
  // text 'a: 1' when loose and an object when strict, and "key: [2]:" is a string or an array
  // header. When loose, a line that fits nowhere ends the reading, and what was read so far is the
  // result. In the vector case the items stand at the column of their key b, so the count 2 is
  // what separates them from c.
  const std::vector<DocCase> cases = {
      {"scalars in an object", "a: 1\nb: x\nc: true\n", "{a=1,b='x',c=true}", "{a=1,b='x',c=true}"},
      {"nested object", "outer:\n  x: 1\n", "{outer={x=1}}", "{outer={x=1}}"},
      {"key alone at the end", "outer:\n", "{outer=null}", "{outer=null}"},
      {"key alone then a sibling", "outer:\nb: 2\n", "{outer=null,b=2}", "{outer=null,b=2}"},
      // Lines that fit nowhere: an error when strict, a warning otherwise.
      {"deeper line after a value", "a: 1\n  b: 2\nc: 3\n", "{a=1}", "<error>"},
      {"single value", "42\n", "42", "42"},
      {"trailing lines after a value", "42\n43\nx: 1\n", "42", "<error>"},
      {"bare word", "hello\n", "'hello'", "<error>"},
      {"blank and comments only", "\n  \n# c\n// d\n", "<none>", "<none>"},
      {"empty", "", "<none>", "<none>"},
      {"objects in a list", "- \n  a: 1\n- \n  b: 2\n- x\n", "[{a=1},{b=2},'x']",
       "[{a=1},{b=2},'x']"},
      {"key lines as items are objects when strict", "- a: 1\n- b: 2\n", "['a: 1','b: 2']",
       "[{a=1},{b=2}]"},
      {"object item's further keys", "- a: 1\n  b: 2\n- c: 3\n", "['a: 1']", "[{a=1,b=2},{c=3}]"},
      {"header on the dash line", "- [1]{x}:\n    5\n", "['[1]{x}:']", "[[{x=5}]]"},
      {"empty item", "- \n- 1\n", "[null,1]", "[null,1]"},
      {"item with an invalid primitive", "- +1\n", "['+1']", "['+1']"},
      {"list ends at another indentation", "- 1\n  - 2\n", "[1]", "<error>"},
      {"array after a key", "key: [2]:\n  - x\n  - y\n", "{key='[2]:'}", "{key=['x','y']}"},
      {"empty header is text", "key: []\n", "{key='[]'}", "{key='[]'}"},
      {"first line indented", "   a: 1\n   b: 2\n", "{a=1,b=2}", "{a=1,b=2}"},
      {"value kept as written", "s: \"a\\qb\"\n", "{s='a\\qb'}", "{s='\"a\\qb\"'}"},
      {"comment after a value", "a: 1 # note\nb: x//y\n", "{a=1,b='x//y'}", "{a=1,b='x//y'}"},
      {"tabular", "[2]{id,name}:\n  1,Ada\n  2,\"Grace, H\"\n", "[{id=1,name='Ada'},{id=2,name='Grace, H'}]",
       "[{id=1,name='Ada'},{id=2,name='Grace, H'}]"},
      {"short and long rows", "[]{a,b}:\n  1\n  1,2,3\n", "[{a=1},{a=1,b=2}]", "[{a=1},{a=1,b=2}]"},
      {"table under a key", "key: [2]{a,b}:\n  1,2\nother: 3\n", "{key='[2]{a,b}:'}",
       "{key=[{a=1,b=2}],other=3}"},
      {"deeper rows", "[2]{a}:\n  1\n    2\n", "[{a=1},{a=2}]", "[{a=1},{a=2}]"},
      {"shallower row ends", "[2]{a}:\n    1\n  2\n", "[{a=1}]", "<error>"},
      {"key line at the header's indentation ends rows", "[2]{a}:\n  1\nb: 2\n", "[{a=1}]", "<error>"},
      {"header under a key at column 0", "k:\n[2]:\n  - 1\n  - 2\nz: 3\n", "{k=[1,2],z=3}", "{k=[1,2],z=3}"},
      {"vector items at the key's indentation go by count", "a:\n  b: [2]:\n  - x\n  - y\n  c: 1\n",
       "{a={b='[2]:'}}", "{a={b=['x','y'],c=1}}"},
      {"null and empty quoted", "[1]{a,b}:\n  null,\"\"\n", "[{a=null,b=''}]", "[{a=null,b=''}]"},
      {"empty cells", "[1]{a,b,c}:\n  a,,b\n", "[{a='a',b='',c='b'}]", "[{a='a',b='',c='b'}]"},
      {"no fields", "[2]{}:\n  1\n  2\n", "[{},{}]", "[{},{}]"},
      {"row of any kind", "[2]{a,b}:\n  x: 1,- 2\n  # c\n", "[{a='x: 1',b='- 2'}]",
       "[{a='x: 1',b='- 2'}]"},
      {"comment ends up in a row", "[1]{a,b}:\n  1,2 # c\n", "[{a=1,b='2 # c'}]",
       "[{a=1,b='2 # c'}]"},
      {"repeated field", "[1]{a,a}:\n  1,2\n", "[{a=1,a=2}]", "[{a=1,a=2}]"},
      {"list array", "[2]:\n  - 1\n  - two\n", "[1,'two']", "[1,'two']"},
      {"deeper item fits nowhere", "[2]:\n  - 1\n    - 2\n", "[1]", "<error>"},
      {"object in a list array", "[2]:\n  - \n    x: 1\n", "[{x=1}]", "[{x=1}]"},
      {"inline values ignored", "[3]: a,b,c\n", "[]", "[]"},
      {"nested header under an item", "- \n  [1]:\n    - 1\n", "[[1]]", "[[1]]"},
      {"key with header below", "k:\n  [1]{a}:\n    5\n", "{k=[{a=5}]}", "{k=[{a=5}]}"},
      {"tab after the indentation", "a:\t1\n", "{a=1}", "{a=1}"},
      {"repeated key moves", "a: 1\nb: 2\na: 3\n", "{b=2,a=3}", "{b=2,a=3}"},
      {"quoted key", "\"a b\": 1\n", "{a b=1}", "{a b=1}"},
      {"quoted key's escapes", "\"a\\\"b\\\\c\": 1\n", "{a\"b\\c=1}", "{a\"b\\c=1}"},
      {"CRLF", "a: 1\r\nb:\r\n  - x\r\n", "{a=1,b=['x']}", "{a=1,b=['x']}"},
  };
  for (const DocCase& c : cases) {
    // Each text runs under both settings with a new parser, so no state passes between them.
    // Errors all become the same word here; their messages and positions are checked in the next
    // test.
    for (bool strict : {false, true}) {
      Parser parser(options(strict));
      std::string got;
      try {
        got = show(parser.parse_string(c.text));
      } catch (const ParseError&) {
        got = "<error>";
      }
      EXPECT_EQ(got, strict ? c.strict : c.loose) << c.name << (strict ? " (strict)" : "");
    }
  }
}

TEST(Parser, Errors) {
  struct Case {
    const char* name;
    std::string text;
    bool strict;
    bool duplicates;
    std::string message;
    std::uint64_t line;
    std::uint64_t column;
    std::string snippet;
  };
  const std::vector<Case> cases = {
      {"bare word strict", "hello\n", true, true, "Invalid value: hello", 1, 1, "hello"},
      {"bare word under a key", "a:\n  hello world\n", true, true, "Invalid value: hello world", 2, 3,
       "  hello world"},
      {"bare word under an item", "- \n  +1\n", true, true, "Invalid value: +1", 2, 3, "  +1"},
      {"form feed value", "\f\n", false, true, "Invalid value: ", 1, 2, "\\x0c"},
      {"duplicate key", "a: 1\na: 2\n", true, false, "Duplicate key: a", 2, 1, "a: 2"},
      {"duplicate nested key", "o:\n  k: 1\n\n  k: 2\n", false, false, "Duplicate key: k", 4, 3, "  k: 2"},
      //                   the tab: v
      {"tab", "a:\n\tb: 1\n", true, true, "Tab characters not allowed in indentation (strict mode)", 2, 1,
       "\\tb: 1"},
      {"quoted key's column counts characters", "\xc3\xa9: 1\n\"\xc3\xa9\": 2\n", true, false,
       "Duplicate key: \xc3\xa9", 2, 2, "\"\xc3\xa9\": 2"},
  };
  for (const Case& c : cases) {
    Parser parser(options(c.strict, c.duplicates));
    try {
      parser.parse_string(c.text);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ParseError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
      EXPECT_EQ(e.line, c.line) << c.name;
      EXPECT_EQ(e.column, c.column) << c.name;
      EXPECT_EQ(e.snippet, c.snippet) << c.name;
      EXPECT_EQ(e.file, "") << c.name;
    }
  }
}

TEST(Parser, Warnings) {
  Parser parser{ParseOptions()};
  auto root = parser.parse_string("a: 1\nb: 2\na: 2\nc:\n  [3]{x}:\n    1\nb: 3\na: 4\n");
  // (the rows of c's table end where c's block ends)
  EXPECT_EQ(show(root), "{c=[{x=1}],b=3,a=4}");
  ASSERT_EQ(parser.warnings.size(), 2u);
  // The count mismatch comes first although a was repeated earlier in the text: the repeats of an
  // object's keys are gathered into one warning with totals.
  EXPECT_EQ(parser.warnings[0].code, "n_mismatch");
  EXPECT_EQ(parser.warnings[0].message, "Declared [3] but observed 1 rows; using observed.");
  EXPECT_EQ(parser.warnings[1].code, "duplicate_key");
  EXPECT_EQ(parser.warnings[1].message, "Duplicate keys found: a (3 times), b (2 times)");

  // The same parser again: a size of 1 shows that the warnings of the parse before were dropped.
  parser.parse_string("[2]:\n  - \n    x: 1\n");
  ASSERT_EQ(parser.warnings.size(), 1u);
  EXPECT_EQ(parser.warnings[0].message, "Declared [2] but observed 1 items; using observed.");
  // Values on the header line are not read as items here, so 0 are observed against the declared
  // 3.
  parser.parse_string("[3]: a,b,c\n");
  ASSERT_EQ(parser.warnings.size(), 1u);
  EXPECT_EQ(parser.warnings[0].message, "Declared [3] but observed 0 items; using observed.");
  // A declared 0 is never compared; each parse starts with no warnings.
  parser.parse_string("[0]{a}:\n  1\n  2\n");
  EXPECT_TRUE(parser.warnings.empty());
  // Not strict, a line that fits nowhere is a warning naming it.
  ParseOptions loose;
  // Strict is the default and would throw on this text instead.
  loose.strict = false;
  Parser lenient(loose);
  EXPECT_EQ(show(lenient.parse_string("a: 1\n  b: 2\nc: 3\n")), "{a=1}");
  ASSERT_EQ(lenient.warnings.size(), 1u);
  EXPECT_EQ(lenient.warnings[0].code, "unexpected_line");
  EXPECT_EQ(lenient.warnings[0].message, "Unexpected line 2: it and the lines after it were not read");

  ParseOptions quiet;
  quiet.collect_warnings = false;
  Parser silent(quiet);
  // The text has two causes for a warning, a repeated key and no rows for a declared 5. The repeat
  // is still resolved to a=2, but nothing is recorded.
  EXPECT_EQ(show(silent.parse_string("a: 1\na: 2\nb: [5]{x}:\n")), "{a=2,b=[]}");
  EXPECT_TRUE(silent.warnings.empty());
  EXPECT_TRUE(silent.parse_string("[5]:\n  - 1\n") != nullptr);
  EXPECT_TRUE(silent.warnings.empty());
}

TEST(Parser, ManyRepeatsOfOneKey) {
  // Last wins and the key moves to the end, however many times it repeats
  // and however many other keys there are.
  std::string text;
  for (int i = 0; i < 20; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  // Writes a and k5 in turn, so each has to move past the other again and again. A move whose cost
  // grew with the number of earlier repeats would show here as a very long run.
  for (int i = 0; i < 100000; ++i) text += "a: " + std::to_string(i) + "\nk5: x\n";
  text += "k7: last\n";
  Parser parser{ParseOptions()};
  auto root = parser.parse_string(text);
  // The 20 keys and a make 21. k5 and k7 leave their early places, so 18 untouched keys fill 0 to
  // 17, and a, k5 and k7 follow in the order of their last lines.
  ASSERT_EQ(root->object_entries.size(), 21u);
  EXPECT_EQ(root->object_entries[18].first, "a");
  EXPECT_EQ(root->object_entries[18].second->int_value, 99999);
  EXPECT_EQ(root->object_entries[19].first, "k5");
  EXPECT_EQ(root->object_entries[20].first, "k7");
  EXPECT_EQ(root->object_entries[20].second->string_value, "last");
  ASSERT_EQ(parser.warnings.size(), 1u);
  // The totals count lines with the key, not repeats: k5 has its first line and 100000 more.
  EXPECT_EQ(parser.warnings[0].message,
            "Duplicate keys found: k5 (100001 times), a (100000 times), k7 (2 times)");
}

TEST(Parser, SmallObjectRepeatsBeforeTheIndex) {
  Parser parser{ParseOptions()};
  // Step by step: a, b; then a=3 moves behind b, b=4 behind a, and a=5 behind b again; c is new
  // and goes last. That gives b, a, c.
  EXPECT_EQ(show(parser.parse_string("a: 1\nb: 2\na: 3\nb: 4\na: 5\nc: 6\n")), "{b=4,a=5,c=6}");
  EXPECT_EQ(parser.warnings[0].message, "Duplicate keys found: a (3 times), b (2 times)");
}

namespace {

// A chain of `levels` nested containers of the given form.
std::string nested(int levels, const std::string& form) {
  std::string text;
  for (int i = 0; i < levels; ++i) {
    std::string pad(static_cast<std::size_t>(i), ' ');
    if (form == "items") text += pad + "- \n";
    if (form == "keys") text += pad + "k:\n";
    // Two lines per level: a hyphen behind i spaces and the header one space deeper. The next
    // level's hyphen stands at the header's own column and is its item.
    if (form == "headers") text += pad + "- \n" + pad + " [1]:\n";
  }
  if (form == "headers") return text + std::string(static_cast<std::size_t>(levels) + 1, ' ') + "- 1\n";
  // The innermost value must stand deeper than the last container, which has levels - 1 spaces.
  // Twice the number of levels is more than that: one level gives a hyphen at the margin and 1
  // behind two spaces.
  return text + std::string(static_cast<std::size_t>(levels) * 2, ' ') + "1\n";
}

}  // namespace

TEST(Parser, DepthBound) {
  const int limit = Parser::kMaxDepth;
  for (const char* form : {"items", "keys"}) {
    Parser parser{ParseOptions()};
    auto root = parser.parse_string(nested(limit, form));
    int depth = 0;
    // Exactly the limit must still parse. The loop follows the first child down and counts
    // containers until it meets the scalar.
    for (Node* n = root.get(); n != nullptr && (n->type == NodeType::Array || n->type == NodeType::Object);) {
      ++depth;
      n = n->type == NodeType::Array ? n->array_items[0].get() : n->object_entries[0].second.get();
    }
    EXPECT_EQ(depth, limit) << form;
    // One container opens per line, so the first one too deep is on line limit + 1, whether the
    // text goes one level beyond or thousands: parsing stops there. The parser is used again after
    // an error.
    for (int levels : {limit + 1, 5000}) {
      try {
        parser.parse_string(nested(levels, form));
        ADD_FAILURE() << form << " " << levels << ": no error";
      } catch (const ParseError& e) {
        EXPECT_STREQ(e.what(), "Maximum nesting depth exceeded") << form;
        EXPECT_EQ(e.line, static_cast<std::uint64_t>(limit + 1)) << form;
      }
    }
  }
  // Headers under list items: the root list is one container and each header
  // one more (its items belong to it), so the 1001st container is the header
  // of step 999, on line 2000.
  Parser parser{ParseOptions()};
  try {
    parser.parse_string(nested(1100, "headers"));
    ADD_FAILURE() << "headers: no error";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "Maximum nesting depth exceeded");
    EXPECT_EQ(e.line, 2000u);
  }
  // The root list and 999 headers make 1000 containers, just within the bound.
  EXPECT_NE(parser.parse_string(nested(999, "headers")), nullptr);
  // Each parse starts at depth 0 again.
  EXPECT_NE(parser.parse_string(nested(limit, "items")), nullptr);
}

TEST(Parser, DepthBoundInFiles) {
  std::string path = temp_path("deep");
  write_file(path, nested(3000, "keys"));
  Parser parser{ParseOptions()};
  try {
    parser.parse_file(path);
    ADD_FAILURE() << "no error";
  } catch (const ParseError& e) {
    // The snippet is cut off before comparing. The key of level 1001 stands behind 1000 spaces,
    // hence column 1001.
    EXPECT_EQ(e.formatted_message().substr(0, e.formatted_message().find("\n  Snippet")),
              "Maximum nesting depth exceeded\n  File: " + path + "\n  Location: line 1001, column 1001");
  }
  std::remove(path.c_str());
}

TEST(Parser, FileLargerThanTheBufferParsesLikeMemory) {
  // Keys of every length land on every side of the 4 MiB refills; a key held
  // as a view into the buffer would be overwritten by the next fill.
  std::string text;
  int i = 0;
  while (text.size() < 3 * BufferedReader::kFileBufferSize) {
    // The padding runs from 0 to 96 characters, so that lines shift against the buffer's edges.
    // The number in the key keeps the keys distinct.
    std::string key = "key" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'k');
    text += key + ":\n  inner" + std::to_string(i % 13) + ": " + std::to_string(i) + "\n";
    // Repeats key0 at every thousandth step, which gives each parse its one duplicate warning to
    // compare. It adds no entry, so the object ends with i keys.
    if (i % 1000 == 0) text += "key0: again\n";
    ++i;
  }
  std::string path = temp_path("large");
  write_file(path, text);
  Parser from_file{ParseOptions()};
  Parser from_memory{ParseOptions()};
  auto a = from_file.parse_file(path);
  auto b = from_memory.parse_string(text);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->object_entries.size(), static_cast<std::size_t>(i));
  // Compared as a bool, so that a failure does not print two texts of many megabytes.
  EXPECT_TRUE(show(a) == show(b));
  ASSERT_EQ(from_file.warnings.size(), 1u);
  EXPECT_EQ(from_file.warnings[0].message, from_memory.warnings[0].message);
  std::remove(path.c_str());
}

TEST(Parser, MissingFile) {
  Parser parser{ParseOptions()};
  try {
    parser.parse_file("/no/such/file.toon");
    ADD_FAILURE() << "no error";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file: /no/such/file.toon");
    EXPECT_EQ(e.file, "/no/such/file.toon");
    // The file could not be opened, so the error has a file name but no position, and line is 0.
    EXPECT_EQ(e.line, 0u);
  }
}

TEST(Parser, TabularRowSplitting) {
  struct Case {
    std::string text;
    std::vector<std::string_view> values;
  };
  // An empty row is one empty cell, and a comma at the end adds an empty one. Blanks around bare
  // cells are trimmed. Quoted cells keep their quotes and backslashes; a comma inside them does
  // not split, and an escaped quote does not close them. A quote left open takes the rest of the
  // row.
  const std::vector<Case> cases = {
      {"", {""}},
      {"a", {"a"}},
      {" a , b ", {"a", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"x,y\",z", {"\"x,y\"", "z"}},
      {"\"x\\\",y\",z", {"\"x\\\",y\"", "z"}},
      {"\"open,still", {"\"open,still"}},
      {"\"a\\", {"\"a\\"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parser::parse_tabular_row(c.text, ','), c.values) << c.text;
  }
}

TEST(Validation, Results) {
  struct Case {
    const char* name;
    std::string text;
    ParseOptions options;
    bool valid;
    std::string message;
    std::uint64_t line;
  };
  ParseOptions no_dups;
  no_dups.allow_duplicate_keys = false;
  ParseOptions loose;
  loose.strict = false;
  // validate_string returns its finding where parse_string would throw. A text with no value,
  // empty or just a comment, is invalid but has no line, and 0 says so. Repeated keys are valid by
  // default and become an error with no_dups.
  const std::vector<Case> cases = {
      {"valid", "a: 1\n", ParseOptions(), true, "", 0},
      {"empty", "", ParseOptions(), false, "Failed to parse TOON", 0},
      {"comment only", "# c\n", ParseOptions(), false, "Failed to parse TOON", 0},
      {"repeated key", "a: 1\na: 2\n", no_dups, false, "Duplicate key: a", 2},
      {"repeated key allowed", "a: 1\na: 2\n", ParseOptions(), true, "", 0},
      {"tab", "\ta: 1\n", ParseOptions(), false,
       "Tab characters not allowed in indentation (strict mode)", 1},
      {"tab loose", "\ta: 1\n", loose, true, "", 0},
      {"invalid value", "a:\n  b c\n", ParseOptions(), false, "Invalid value: b c", 2},
  };
  for (const Case& c : cases) {
    Parser parser(c.options);
    ValidationResult r = parser.validate_string(c.text);
    EXPECT_EQ(r.valid, c.valid) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(r.line, c.line) << c.name;
    // Every error with a line has a column and a snippet too.
    EXPECT_EQ(r.column != 0, c.line != 0) << c.name;
    EXPECT_EQ(r.snippet.empty(), c.line == 0) << c.name;
    EXPECT_EQ(r.file, "") << c.name;
  }
  // A valid text can still leave warnings, and they are found on the parser, not in the result.
  Parser parser{ParseOptions()};
  parser.validate_string("a: 1\na: 2\n");
  ASSERT_EQ(parser.warnings.size(), 1u);
  EXPECT_EQ(parser.warnings[0].code, "duplicate_key");
}

TEST(Validation, Files) {
  Parser parser{ParseOptions()};
  ValidationResult missing = parser.validate_file("/no/such/file.toon");
  EXPECT_FALSE(missing.valid);
  EXPECT_EQ(missing.message, "Cannot open file: /no/such/file.toon");
  EXPECT_EQ(missing.file, "/no/such/file.toon");

  std::string path = temp_path("validate");
  write_file(path, "\tx: 1\n");
  ValidationResult tab = parser.validate_file(path);
  EXPECT_FALSE(tab.valid);
  EXPECT_EQ(tab.line, 1u);
  EXPECT_EQ(tab.file, path);

  // There is no value and so no line to name, but the path is still reported.
  write_file(path, "\n# only a comment\n");
  ValidationResult empty = parser.validate_file(path);
  EXPECT_EQ(empty.message, "Failed to parse TOON");
  EXPECT_EQ(empty.file, path);

  write_file(path, "x: 1\n");
  ValidationResult valid = parser.validate_file(path);
  EXPECT_TRUE(valid.valid);
  // A valid result names no file, although one was read.
  EXPECT_EQ(valid.file, "");
  std::remove(path.c_str());
}
