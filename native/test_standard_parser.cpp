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

#include "test_support.h"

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

using wrenfold_test::show;

namespace {

// Only the two settings named here are changed; the other fields keep their StandardOptions
// defaults, and the warning tests depend on that, since they expect warnings without asking for
// them. The mode has no default value, so each caller must name it.
StandardOptions options(bool strict, int indent = 2) {
  StandardOptions o;
  o.strict = strict;
  o.indent_size = indent;
  return o;
}

// The tree, or "error: <message> @line:column".
std::string decode(const std::string& text, bool strict = true, int indent = 2) {
  // Each call builds its own parser, so neither warnings nor feature bits from one case can reach
  // the next. State that carries over between parses is tested separately, by tests that keep one
  // parser for several documents.
  StandardParser parser(options(strict, indent));
  try {
    // Only ParseError becomes text. An exception of another type leaves this function and fails
    // the calling test, so a table cannot hide it behind an expected error string.
    return show(parser.parse_string(text));
  } catch (const ParseError& e) {
    // Line and column are appended to the message, so a case pins the place as well as the
    // wording: "a: 1\nhello" gives "error: Missing colon after key @2:1". A tree cannot be
    // mistaken for this form, because show puts strings in quotes and a document that reads as the
    // word error comes back as 'error'.
    return "error: " + std::string(e.what()) + " @" + std::to_string(e.line) + ":" +
           std::to_string(e.column);
  }
}

// The expected text may be a tree or an error in the form decode builds, so one table can mix both
// outcomes. The text is built from a string literal and would stop at a raw NUL byte; the NUL
// cases therefore use the six-character escape instead.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

// EXPECT_EQ does not stop the loop, so one run reports every failing case of a table. The case
// name is streamed because all failures share this one source position.
void check_strict(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(decode(c.text, true), c.expected) << c.name;
}

// This compares the tree alone. A reading that should also leave a warning needs an entry in
// NonStrictWarnings, since a missing or changed warning would pass here unnoticed.
void check_loose(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(decode(c.text, false), c.expected) << c.name;
}

// Cases read the same with and without strict decoding.
void check_both(const std::vector<Case>& cases) {
  // The two modes use separate parsers, and the mode is added to the failure text so that a
  // difference between them can be told apart. A case belongs here only if the tree is the same in
  // both modes.
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.text, true), c.expected) << c.name << " (strict)";
    EXPECT_EQ(decode(c.text, false), c.expected) << c.name << " (non-strict)";
  }
}

// The result joins each "code: message" with " | ", in the order the parser recorded them, and is
// empty when there are none. The parse is not wrapped in a try, so a document that fails to parse
// throws out of this helper.
[[maybe_unused]] std::string warnings_of(const std::string& text, bool strict = false) {
  StandardParser parser(options(strict));
  parser.parse_string(text);
  std::string out;
  // The list is read from the parser after the parse has returned; it is a member of the parser
  // and not part of the returned tree.
  for (const auto& w : parser.warnings) {
    if (!out.empty()) out += " | ";
    out += w.code + ": " + w.message;
  }
  return out;
}

// No separator is added because TempDir already ends in one. Tests that write files need different
// tags, or they would overwrite each other's documents when run at the same time.
[[maybe_unused]] std::string temp_path(const std::string& tag) {
  return testing::TempDir() + "wrenfold-standard-" + tag + ".toon";
}

[[maybe_unused]] void write_file(const std::string& path, const std::string& bytes) {
  // Binary mode keeps line endings exactly as given, where text mode on Windows would turn each
  // line feed into two bytes. Opening also empties an existing file, which lets a test rewrite the
  // same path. The stream closes when the function returns, so the bytes are flushed before a
  // parser opens the file.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// §5: root form discovery.
TEST(StandardParser, RootForms) {
  // A single line without a colon is a primitive, and blank or comment lines around it do not
  // change that. A hyphen line at the root stays text because list items exist only under a
  // header. A keyless header makes the whole document an array, or an object when it is keyed,
  // while "tags[2]: a,b" is an ordinary field of a root object. A carriage return is dropped only
  // directly before a line feed.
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
      {"line after a root array", "[1]: a\nb: 1",
       "error: Unexpected line after the root array @2:1"},
      {"line after root []", "[]\nx", "error: Unexpected line after the root array @2:1"},
      {"line after a root table", "[1]{a}:\n  1\nb: 2",
       "error: Unexpected line after the root array @3:1"},
      {"line after a keyed root", "[1:]{a}:\n  k: 1\nb: 2",
       "error: Unexpected line after the root object @3:1"},
      {"keyless header as a later line", "a: 1\n[2]: x,y",
       "error: Array header without a key is only valid at the root or as a list item @2:1"},
      {"indented root", "  a: 1", "error: Unexpected indentation @1:3"},
  });
  // Once there are two content lines, the colonless ones are skipped, and "hello\nworld" leaves an
  // empty object. A keyless header on a later line has no array to open, so its text before the
  // colon becomes a key: [2] holding the string 'x,y'.
  check_loose({
      {"two primitives skipped", "hello\nworld", "{}"},
      {"line after a root array ignored", "[1]: a\nb: 1", "['a']"},
      {"indented root read from its depth", "  a: 1\n  b: 2", "{a=1,b=2}"},
      {"keyless header as a later line is a key", "a: 1\n[2]: x,y", "{a=1,[2]='x,y'}"},
  });
}

// §5.1: comment lines vanish before anything else is decided.
TEST(StandardParser, Comments) {
  // Comment lines take no part in depth, so five spaces before a hash are accepted although five
  // is not a multiple of two. They do not close a nested object, end a run of rows or count as
  // content after a root array. A hash that follows other content on its line, such as a hyphen or
  // a value, stays part of the text.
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
  // Only spaces may stand before the hash. With a tab there the line is judged as content, and its
  // indentation is refused before the hash matters.
  check_strict({
      {"tab before a hash is not a comment", "a: 1\n\t# c",
       "error: Tab characters not allowed in indentation @2:1"},
  });
}

// §6: headers that parse.
TEST(StandardParser, Headers) {
  // The marker inside the brackets sets the delimiter for both the field list and the rows. Nested
  // groups take cells from left to right: under {id,c{n,k},t} the row 1,Ada,DK,99 gives id=1,
  // c.n='Ada', c.k='DK' and t=99. An unquoted key with a hyphen or a space before the bracket
  // makes no header, so the brackets join the key and "1,2" stays one string. Keys are shown
  // without quotes, so a field named {x} prints as {{x}=1.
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
  // Both readings of one text sit side by side, because the non-strict tree follows from the same
  // line that strict decoding refuses. The loose column has no error texts: in this table every
  // malformed header can still be read.
  struct Malformed {
    const char* name;
    std::string text;
    std::string strict;
    std::string loose;
  };
  // The strict column marks the first character that breaks the header: in "k[2|:]{a}:" the colon
  // after the pipe is the fifth character. The loose reading splits the line at its first unquoted
  // colon, even one inside brackets or braces, so the same text becomes key "k[2|" with value
  // "]{a}:". A lone line without an unquoted colon is not tried as a header and stays root text.
  const std::vector<Malformed> cases = {
      {"word length", "k[bar]: x", "error: Invalid array length @1:3", "{k[bar]='x'}"},
      {"leading zero", "k[03]: x", "error: Invalid array length @1:3", "{k[03]='x'}"},
      {"negative", "k[-1]: x", "error: Invalid array length @1:3", "{k[-1]='x'}"},
      {"absent length", "k[]: x", "error: Missing array length @1:3", "{k[]='x'}"},
      {"absent length keyless root", "[]: x", "error: Missing array length @1:2", "{[]='x'}"},
      {"space after length", "k[2 ]: x", "error: Invalid array length @1:3", "{k[2 ]='x'}"},
      {"comma marker", "k[2,]: x", "error: Invalid array length @1:3", "{k[2,]='x'}"},
      {"pipe then keyed colon", "k[2|:]{a}:", "error: Malformed keyed marker @1:5",
       "{k[2|=']{a}:'}"},
      {"space before keyed colon", "k[2 :]{a}:", "error: Malformed keyed marker @1:4",
       "{k[2=']{a}:'}"},
      {"comma after keyed colon", "k[2:,]{a}:", "error: Malformed keyed marker @1:5",
       "{k[2=',]{a}:'}"},
      {"leading zero keyed", "k[03:]{a}:", "error: Invalid array length @1:3", "{k[03=']{a}:'}"},
      {"unclosed bracket", "k[2:", "error: Missing ']' in array header @1:5", "{k[2={}}"},
      {"keyed bracket then nothing", "k[2:]", "error: Missing colon after array header @1:6",
       "{k[2=']'}"},
      {"second bracket", "k[1][bar]: x", "error: Unexpected content after bracket segment @1:5",
       "{k[1][bar]='x'}"},
      {"text after bracket", "k[2]extra: x", "error: Unexpected content after bracket segment @1:5",
       "{k[2]extra='x'}"},
      {"space before colon", "k[2] : x", "error: Unexpected content after bracket segment @1:5",
       "{k[2]='x'}"},
      {"space before braces", "k[2] {a}:", "error: Unexpected content after bracket segment @1:5",
       "{k[2] {a}={}}"},
      {"no colon at all is text", "k[2]", "'k[2]'", "'k[2]'"},
      {"no colon after fields is text", "k[2]{a}", "'k[2]{a}'", "'k[2]{a}'"},
      {"bracket-shaped root text", "[1,2,3]", "'[1,2,3]'", "'[1,2,3]'"},
      {"bad length without a colon is text", "[bar]", "'[bar]'", "'[bar]'"},
      {"quoted colon only is text", "\"a:b\"[2]",
       "error: Unexpected characters after closing quote @1:6", "'\"a:b\"[2]'"},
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
      {"fields split by another delimiter", "k[1|]{a,b}:", "error: Header delimiter mismatch @1:8",
       "{k[1|]{a,b}={}}"},
      {"colon in a field name", "k[1]{a:b}:", "error: Invalid field name @1:7", "{k[1]{a='b}:'}"},
      {"bracket in a field name", "k[1]{a[1]}:", "error: Invalid field name @1:7", "{k[1]{a[1]}={}}"},
      {"text after a quoted field name", "k[1]{\"a\"x}:", "error: Invalid field name @1:9",
       "{k[1]{\"a\"x}={}}"},
      {"comma brackets, pipe fields", "k[1]{a|b}:", "error: Header delimiter mismatch @1:7",
       "{k[1]{a|b}={}}"},
      {"values after a table header", "k[2]{a,b}: 1,2",
       "error: Unexpected values after a tabular header @1:12", "{k[2]{a,b}='1,2'}"},
      {"values after a keyed header", "k[1:]{a}: x",
       "error: Unexpected values after a tabular header @1:11", "{k[1=']{a}: x'}"},
      {"keyless table under a key", "o:\n  [1]{a}:\n    1",
       "error: Tabular header without a key is only valid at the root @2:3", "{o={[1]{a}={}}}"},
  };
  // Warnings are not compared here; the wording of the malformed_header warning is pinned in
  // NonStrictWarnings.
  for (const Malformed& c : cases) {
    EXPECT_EQ(decode(c.text, true), c.strict) << c.name;
    EXPECT_EQ(decode(c.text, false), c.loose) << c.name << " (non-strict)";
  }
}

// §11: each header's delimiter splits its own values and rows only.
TEST(StandardParser, Delimiters) {
  // A header without a marker always means comma, whatever its parent uses: under o[1|] the inner
  // "[2]: a|b,c" gives 'a|b' and 'c'. Only spaces are trimmed around tokens, so a leading tab
  // survives under a pipe. Empty tokens count: "a,,  ," holds four values, the last one after the
  // final comma.
  check_both({
      {"comma is literal under pipe", "t[2|]: a,b|c", "{t=['a,b','c']}"},
      {"pipe is literal under comma", "t[2]: a|b,c", "{t=['a|b','c']}"},
      {"tab is literal under comma", "t[1]: a\tb", "{t=['a\tb']}"},
      {"quoted delimiter", "t[2]: \"a,b\",c", "{t=['a,b','c']}"},
      {"quoted cell keeps its comma", "t[1]{a,b}:\n  \"x,y\",z", "{t=[{a='x,y',b='z'}]}"},
      {"no inheritance from the parent", "o[1|]:\n  - [2]: a|b,c", "{o=[['a|b','c']]}"},
      {"inner header with its own delimiter", "o[1]:\n  - [2|]: a,b|c", "{o=[['a,b','c']]}"},
      {"list item object field uses no delimiter", "o[1|]:\n  - k: a|b,c", "{o=[{k='a|b,c'}]}"},
      {"table inside a pipe list", "o[1|]:\n  - t[1]{a,b}:\n      1,2", "{o=[{t=[{a=1,b=2}]}]}"},
      {"empty tokens kept", "t[4]: a,,  ,", "{t=['a','','','']}"},
      {"spaces trimmed, tabs kept", "t[2|]:  a  |\tb ", "{t=['a','\tb']}"},
      {"tab rows with spaces", "t[1\t]{a\tb}:\n  x y\t z ", "{t=[{a='x y',b='z'}]}"},
  });
  // In "t[1\t]{a,b}:" the comma at column 8 is the first delimiter that differs from the tab in
  // the brackets. A row has no such check: "1,2" under a pipe header is just one cell, and the
  // error comes from its width.
  check_strict({
      {"mismatch in fields", "t[1\t]{a,b}:", "error: Header delimiter mismatch @1:8"},
      {"rows split on the wrong delimiter are one cell", "t[1|]{a|b}:\n  1,2",
       "error: Expected 2 values but found 1 @2:3"},
  });
}

// §9.1: inline primitive arrays and the empty-array forms.
TEST(StandardParser, InlineArrays) {
  check_both({
      {"values", "a[3]: 1,x,true", "{a=[1,'x',true]}"},
      {"quoted values", "a[2]: \"1\",\"true\"", "{a=['1','true']}"},
      {"empty string values", "a[2]: \"\",\"\"", "{a=['','']}"},
      {"single empty token", "a[1]: \"\"", "{a=['']}"},
      {"empty array token", "a: []", "{a=[]}"},
      {"empty array token with spaces", "a:   []  ", "{a=[]}"},
      {"legacy empty", "a[0]:", "{a=[]}"},
      {"legacy empty with pipe", "a[0|]:", "{a=[]}"},
      {"bracket text is a string", "a: [x]", "{a='[x]'}"},
      {"one value with a colon", "a[1]: http://x", "{a=['http://x']}"},
      {"nested brackets as values", "a[2]: [],{}", "{a=['[]','{}']}"},
      {"hyphen values", "a[2]: -,-x", "{a=['-','-x']}"},
  });
  // A count error points at the declared length, not at the values: in "a[3]: 1,2" the 3 is the
  // third character. An array given inline is finished on its own line, so a deeper line after it
  // has no scope to belong to.
  check_strict({
      {"too few", "a[3]: 1,2", "error: Declared [3] but observed 2 values @1:3"},
      {"too many", "a[1]: 1,2", "error: Declared [1] but observed 2 values @1:3"},
      {"values for a zero length", "a[0]: x", "error: Declared [0] but observed 1 values @1:3"},
      {"deeper line after inline values", "a[1]: x\n  b: 1", "error: Unexpected indentation @2:3"},
  });
  // The values found win over the declared number; nothing is cut off or padded to reach it.
  check_loose({
      {"too few kept", "a[3]: 1,2", "{a=[1,2]}"},
      {"too many kept", "a[1]: 1,2", "{a=[1,2]}"},
  });
}

// §9.2, §9.4: list arrays, arrays of arrays and mixed lists.
TEST(StandardParser, ListArrays) {
  // An item loses one hyphen and the space after it, so "- -x" is the string '-x'. The items of an
  // inner array without a key sit one level below its hyphen line: outer hyphen after two spaces,
  // inner hyphens after four. This differs from an array that is the first field of an item
  // object, whose items sit two levels below.
  check_both({
      {"primitives", "a[3]:\n  - 1\n  - x\n  - \"y z\"", "{a=[1,'x','y z']}"},
      {"arrays of arrays", "p[2]:\n  - [2]: 1,2\n  - [2]: 3,4", "{p=[[1,2],[3,4]]}"},
      {"empty inner legacy", "p[1]:\n  - [0]:", "{p=[[]]}"},
      {"empty inner token", "p[2]:\n  - []\n  - [1]: x", "{p=[[],['x']]}"},
      {"inner list of objects one level down", "p[1]:\n  - [2]:\n    - a: 1\n    - b: 2",
       "{p=[[{a=1},{b=2}]]}"},
      {"inner list of lists", "p[1]:\n  - [1]:\n    - [1]:\n      - x", "{p=[[['x']]]}"},
      {"mixed", "m[3]:\n  - 1\n  - a: 1\n  - text", "{m=[1,{a=1},'text']}"},
      {"list then sibling", "a[1]:\n  - x\nb: 2", "{a=['x'],b=2}"},
      {"hyphen without space is a primitive in an item", "a[1]:\n  - -x", "{a=['-x']}"},
      {"item with a quoted colon", "a[1]:\n  - \"a: b\"", "{a=['a: b']}"},
      {"empty list", "a[0]:\nb: 1", "{a=[],b=1}"},
  });
  // Count errors name the header's length and wrong lines name themselves. In "  - [2]: 1" the
  // bracket is at column 5 and the length at column 6, so a bad count reports 6 while a refused
  // keyless table reports 5. The case "  - [x]" expects a tree although the table is strict:
  // without a colon the item is plain text. The field k[2] inside an object is an error, since an
  // object line must have a colon.
  check_strict({
      {"too few items", "a[3]:\n  - 1\n  - 2", "error: Declared [3] but observed 2 items @1:3"},
      {"too many items", "a[1]:\n  - 1\n  - 2", "error: Declared [1] but observed 2 items @1:3"},
      {"header with no items", "a[2]:\nb: 1", "error: Declared [2] but observed 0 items @1:3"},
      {"non-item line in a list", "a[2]:\n  - 1\n  x", "error: Expected a list item @3:3"},
      {"key line in a list", "a[2]:\n  - 1\n  k: 2", "error: Expected a list item @3:3"},
      {"inner count", "p[1]:\n  - [2]: 1", "error: Declared [2] but observed 1 values @2:6"},
      {"keyless table as an item", "p[1]:\n  - [1]{a}:\n      1",
       "error: Tabular header without a key is only valid at the root @2:5"},
      {"keyless keyed as an item", "p[1]:\n  - [1:]{a}:\n      k: 1",
       "error: Tabular header without a key is only valid at the root @2:5"},
      {"item deeper than the list", "a[1]:\n    - 1",
       "error: Indentation jumps more than one level @2:5"},
      {"line under a primitive item", "a[2]:\n  - 1\n    - 2",
       "error: Unexpected indentation @3:5"},
      {"bad header item", "a[1]:\n  - [x]: 1", "error: Invalid array length @2:6"},
      {"no colon in a header-shaped item", "a[1]:\n  - [x]", "{a=['[x]']}"},
      {"no colon in a header-shaped field", "o:\n  k[2]", "error: Missing colon after key @2:3"},
  });
  // A skipped line does not count as an item, so a[2] with a stray "x" between two items still
  // holds two. A table header on a hyphen line has no table reading, so the item becomes an object
  // whose key is the header text and whose value is empty.
  check_loose({
      {"too few kept", "a[3]:\n  - 1", "{a=[1]}"},
      {"non-item skipped", "a[2]:\n  - 1\n  x\n  - 2", "{a=[1,2]}"},
      {"keyless table item read as a key", "p[1]:\n  - [1]{a}:", "{p=[{[1]{a}={}}]}"},
      {"unclosed bracket item is text", "a[1]:\n  - [x", "{a=['[x']}"},
  });
}

// §10: objects as list items and the depth model.
TEST(StandardParser, ListItemObjects) {
  // The first field on a hyphen line belongs one level below the hyphen, beside the fields that
  // follow it. Its own children therefore sit two levels below the hyphen: after "  - o:" the line
  // "x: 1" takes six spaces, while the sibling "y: 2" takes four. Rows, entries and list items of
  // a first field follow the same rule. A bare hyphen is an empty object unless fields follow
  // below it.
  check_both({
      {"first field on the hyphen line", "i[2]:\n  - id: 1\n    name: A\n  - id: 2",
       "{i=[{id=1,name='A'},{id=2}]}"},
      {"bare hyphen is an empty object", "i[2]:\n  -\n  - a: 1", "{i=[{},{a=1}]}"},
      {"hyphen and a space is an empty object", "i[1]:\n  - ", "{i=[{}]}"},
      {"bare hyphen with fields below", "i[1]:\n  -\n    a: 1\n    b: 2", "{i=[{a=1,b=2}]}"},
      {"nested object first field", "i[1]:\n  - o:\n      x: 1\n    y: 2", "{i=[{o={x=1},y=2}]}"},
      {"empty nested first field", "i[1]:\n  - o:\n    y: 2", "{i=[{o={},y=2}]}"},
      {"tabular first field", "i[1]:\n  - u[2]{id,n}:\n      1,Ada\n      2,Bob\n    s: ok",
       "{i=[{u=[{id=1,n='Ada'},{id=2,n='Bob'}],s='ok'}]}"},
      {"keyed first field", "i[1]:\n  - u[1:]{a}:\n      k: 1\n    s: ok",
       "{i=[{u={k={a=1}},s='ok'}]}"},
      {"list first field", "i[1]:\n  - l[2]:\n      - x\n      - y\n    s: 1",
       "{i=[{l=['x','y'],s=1}]}"},
      {"inline first field", "i[1]:\n  - l[2]: x,y\n    s: 1", "{i=[{l=['x','y'],s=1}]}"},
      {"empty array first field", "i[1]:\n  - l: []\n    s: 1", "{i=[{l=[],s=1}]}"},
      {"quoted key first field", "i[1]:\n  - \"a b\": 1", "{i=[{a b=1}]}"},
      {"sibling fields open scopes too", "i[1]:\n  - a: 1\n    o:\n      x: 1\n    b: 2",
       "{i=[{a=1,o={x=1},b=2}]}"},
      {"nested list items", "i[1]:\n  - l[1]:\n      - m[1]:\n          - x",
       "{i=[{l=[{m=['x']}]}]}"},
      {"hyphen line key with a hyphen", "i[1]:\n  - -a: 1", "{i=[{-a=1}]}"},
      {"quoted header key in an item", "i[1]:\n  - \"x-y\"[1]: 5", "{i=[{x-y=[5]}]}"},
  });
  // Four spaces under "  - u[1]{a}:" is the depth of the item's other fields, not of its rows, so
  // the table ends with 0 rows before the line itself is judged. After the primitive field "a: 1"
  // nothing is open at six spaces and the line is unexpected. Under "o:" an object is open, so
  // eight spaces is reported as a jump instead.
  check_strict({
      {"rows one level below the hyphen line", "i[1]:\n  - u[1]{a}:\n    1",
       "error: Declared [1] but observed 0 rows @2:7"},
      {"field at the first field's scope depth after a primitive", "i[1]:\n  - a: 1\n      b: 2",
       "error: Unexpected indentation @3:7"},
      {"jump under a nested first field", "i[1]:\n  - o:\n        x: 1",
       "error: Indentation jumps more than one level @3:9"},
      {"jump under a bare hyphen", "i[1]:\n  -\n      a: 1",
       "error: Indentation jumps more than one level @3:7"},
      {"scalar line among item fields", "i[1]:\n  - a: 1\n    b",
       "error: Missing colon after key @3:5"},
  });
}

// §9.3: tables, nested field groups and the row/key-value decision.
TEST(StandardParser, Tables) {
  // What makes a line a row is whether the first unquoted delimiter comes before the first
  // unquoted colon. "x,y:z" is therefore a row with the cells 'x' and 'y:z', a line without a
  // colon is a row even when it starts with a hyphen, and a colon inside quotes does not count. In
  // the nested case, 1,A,7,8,99 fills id, c.n, c.k.x, c.k.y and t in that order.
  check_both({
      {"rows", "t[2]{a,b}:\n  1,x\n  2,y", "{t=[{a=1,b='x'},{a=2,b='y'}]}"},
      {"one column", "t[2]{a}:\n  1\n  x", "{t=[{a=1},{a='x'}]}"},
      {"primitive cells only", "t[1]{a,b,c}:\n  null,true,\"\"", "{t=[{a=null,b=true,c=''}]}"},
      {"empty cells", "t[1]{a,b,c}:\n  x,,y", "{t=[{a='x',b='',c='y'}]}"},
      {"quoted colon stays a row", "t[2]{id,url}:\n  1,\"http://a:b\"\n  2,\"https://e.com?q=a:b\"",
       "{t=[{id=1,url='http://a:b'},{id=2,url='https://e.com?q=a:b'}]}"},
      {"delimiter before colon is a row", "t[1]{a,b}:\n  x,y:z", "{t=[{a='x',b='y:z'}]}"},
      {"no colon is a row even with a hyphen", "t[1]{a}:\n  - x", "{t=[{a='- x'}]}"},
      {"colon before delimiter ends the rows", "o:\n  t[1]{a,b}:\n    1,2\n  k: v",
       "{o={t=[{a=1,b=2}],k='v'}}"},
      {"table then sibling", "t[1]{a}:\n  1\nb: 2", "{t=[{a=1}],b=2}"},
      {"nested groups materialise", "o[1]{id,c{n,k{x,y}},t}:\n  1,A,7,8,99",
       "{o=[{id=1,c={n='A',k={x=7,y=8}},t=99}]}"},
      {"nested group first", "o[1]{c{n},t}:\n  A,1", "{o=[{c={n='A'},t=1}]}"},
      {"field order is header order", "o[1]{b,a}:\n  1,2", "{o=[{b=1,a=2}]}"},
      {"prototype keys are plain", "o[1]{__proto__,constructor}:\n  1,2",
       "{o=[{__proto__=1,constructor=2}]}"},
  });
  // A key-value line at row depth ends the table. If rows are still owed, the header's count is
  // wrong, as with "k: 3" after one of two rows; if the count is met, the line is left too deep
  // for the outer object and is reported as unexpected indentation. Field names must be unique
  // within their own group, and the earliest repeat in the text is named: in {c{y,y},b,b} that is
  // the second y.
  check_strict({
      {"short row", "t[1]{a,b}:\n  1", "error: Expected 2 values but found 1 @2:3"},
      {"long row", "t[1]{a,b}:\n  1,2,3", "error: Expected 2 values but found 3 @2:3"},
      {"nested leaf count", "o[1]{a,c{x,y}}:\n  1,2", "error: Expected 3 values but found 2 @2:3"},
      {"too few rows", "t[3]{a}:\n  1\n  2", "error: Declared [3] but observed 2 rows @1:3"},
      {"too many rows", "t[1]{a}:\n  1\n  2", "error: Declared [1] but observed 2 rows @1:3"},
      {"key-value ends rows early", "t[2]{a,b}:\n  1,2\n  k: 3",
       "error: Declared [2] but observed 1 rows @1:3"},
      {"row deeper than the rows", "t[2]{a}:\n  1\n    2", "error: Unexpected indentation @3:5"},
      {"rows jump", "t[1]{a}:\n    1", "error: Indentation jumps more than one level @2:5"},
      {"key-value at row depth after all rows", "t[1]{a}:\n  1\n  k: v",
       "error: Unexpected indentation @3:3"},
      {"bad cell string", "t[1]{a}:\n  \"x\\q\"", "error: Invalid escape sequence: \\q @2:5"},
      {"duplicate field", "t[1]{a,b,a}:\n  1,2,3", "error: Duplicate field: a @1:10"},
      {"duplicate nested field", "t[1]{a,c{x,x}}:\n  1,2,3", "error: Duplicate field: x @1:12"},
      {"duplicate empty quoted field", "t[1]{\"\",\"\"}:\n  1,2", "error: Duplicate field:  @1:9"},
      {"first repeat in text order", "t[1]{c{y,y},b,b}:\n  1,2,3,4",
       "error: Duplicate field: y @1:10"},
  });
  // Missing cells become null at the leaves they would have filled: 1,2 under {a,c{x,y}} gives
  // a=1, c.x=2 and c.y=null. For a repeated field the last cell wins but the first position stays,
  // so {a,b,a} with 1,2,3 yields a=3 before b=2.
  check_loose({
      {"short row filled with null", "t[1]{a,b,c}:\n  1", "{t=[{a=1,b=null,c=null}]}"},
      {"short row with a nested group", "t[1]{a,c{x,y}}:\n  1,2", "{t=[{a=1,c={x=2,y=null}}]}"},
      {"long row cut", "t[1]{a}:\n  1,2", "{t=[{a=1}]}"},
      {"duplicate field last wins in first place", "t[1]{a,b,a}:\n  1,2,3", "{t=[{a=3,b=2}]}"},
      {"duplicate nested field", "t[1]{c{x,x}}:\n  1,2", "{t=[{c={x=2}}]}"},
  });
}

// §9.5: keyed tables.
TEST(StandardParser, KeyedTables) {
  // An entry is split at its first unquoted colon, and the rest is split into cells: "k: x:y,z"
  // has the key k and the cells 'x:y' and 'z'. A colon before the delimiter thus does not end the
  // entries as it would end plain rows. Entry keys are looser than header keys and may hold spaces
  // or hyphens without quotes.
  check_both({
      {"entries in row order", "u[2:]{age,city}:\n  bob: 25,Oslo\n  alice: 30,Berlin",
       "{u={bob={age=25,city='Oslo'},alice={age=30,city='Berlin'}}}"},
      {"quoted entry key", "u[1:]{a}:\n  \"x: y\": 1", "{u={x: y={a=1}}}"},
      {"unquoted odd entry key", "u[1:]{a}:\n  2-b c: 1", "{u={2-b c={a=1}}}"},
      {"key then a colon in a cell", "u[1:]{a,b}:\n  k: x:y,z", "{u={k={a='x:y',b='z'}}}"},
      {"colon before delimiter is still an entry", "u[1:]{a,b}:\n  k: 1,2", "{u={k={a=1,b=2}}}"},
      {"brackets in an entry are one cell", "u[1:]{a}:\n  k: []", "{u={k={a='[]'}}}"},
      {"nested groups", "u[1:]{a,c{x,y}}:\n  k: 1,2,3", "{u={k={a=1,c={x=2,y=3}}}}"},
      {"zero entries", "u[0:]{f}:\nb: 1", "{u={},b=1}"},
      {"empty cell", "u[1:]{a}:\n  k: \"\"", "{u={k={a=''}}}"},
      {"then a sibling", "u[1:]{a}:\n  k: 1\nb: 2", "{u={k={a=1}},b=2}"},
      {"under a list item", "i[1]:\n  - u[1:]{a}:\n      k: 1", "{i=[{u={k={a=1}}}]}"},
  });
  // Width errors point at where the cells begin: column 6 for "  k: 1,2", and column 5, just past
  // the colon, for "  k:" with no cells. A bare entry key counts as 0 values, so an empty string
  // in a one-column table has to be written as a pair of quotes.
  check_strict({
      {"bare entry key has no cells",
       "u[1:]{a}:\n  k:", "error: Expected 1 values but found 0 @2:5"},
      {"wide entry", "u[1:]{a}:\n  k: 1,2", "error: Expected 1 values but found 2 @2:6"},
      {"too few entries", "u[2:]{a}:\n  k: 1", "error: Declared [2] but observed 1 entries @1:3"},
      {"too many entries", "u[1:]{a}:\n  k: 1\n  j: 2",
       "error: Declared [1] but observed 2 entries @1:3"},
      {"line without a colon", "u[1:]{a}:\n  k 1", "error: Missing colon after entry key @2:3"},
      {"duplicate entry key", "u[2:]{a}:\n  k: 1\n  k: 2", "error: Duplicate key: k @3:3"},
      {"keyless keyed below the root", "o:\n  [1:]{a}:\n    k: 1",
       "error: Tabular header without a key is only valid at the root @2:3"},
      {"entry deeper", "u[1:]{a}:\n  k: 1\n    j: 2", "error: Unexpected indentation @3:5"},
  });
  // The third entry replaces the value of k but keeps its first place, so k comes out before j. A
  // bare key is a short entry whose missing cell reads as null, not as an empty string.
  check_loose({
      {"bare entry key reads null", "u[1:]{a}:\n  k:", "{u={k={a=null}}}"},
      {"duplicate entry last wins in first place", "u[3:]{a}:\n  k: 1\n  j: 2\n  k: 3",
       "{u={k={a=3},j={a=2}}}"},
      {"no colon skipped", "u[1:]{a}:\n  x\n  k: 1", "{u={k={a=1}}}"},
  });
}

// §12: blank lines are errors inside an array span only.
TEST(StandardParser, BlankLines) {
  // The span of an array runs from its first item or row to its last. A blank line between the
  // header and the first row, or after the last row, is outside it. Lines holding only spaces or
  // tabs count as blank, and their whitespace is not checked as indentation.
  check_both({
      {"between fields", "a: 1\n\nb: 2", "{a=1,b=2}"},
      {"between header and first item", "a[1]:\n\n  - x", "{a=['x']}"},
      {"between header and first row", "t[1]{a}:\n\n  1", "{t=[{a=1}]}"},
      {"after the last item", "a[1]:\n  - x\n\nb: 2", "{a=['x'],b=2}"},
      {"after the last row, at the end", "t[1]{a}:\n  1\n\n\n", "{t=[{a=1}]}"},
      {"in a nested object", "o:\n  a: 1\n\n  b: 2", "{o={a=1,b=2}}"},
      {"whitespace-only line", "a: 1\n    \nb: 2", "{a=1,b=2}"},
      {"tab-only line", "a: 1\n\t\nb: 2", "{a=1,b=2}"},
      {"after a root array", "[1]: x\n\n", "['x']"},
  });
  // A blank line is an error only if more of the array follows, yet the place given is the first
  // blank line of the run, at column 1. A blank between "- b[1]:" and its first item fails
  // although it comes right after a header, because it already lies within the outer array's item.
  check_strict({
      {"between items", "a[2]:\n  - 1\n\n  - 2", "error: Blank line inside an array @3:1"},
      {"between rows", "t[2]{a}:\n  1\n   \n  2", "error: Blank line inside an array @3:1"},
      {"between entries", "u[2:]{a}:\n  j: 1\n\n  k: 2", "error: Blank line inside an array @3:1"},
      {"inside an item's object", "a[1]:\n  - x: 1\n\n    y: 2",
       "error: Blank line inside an array @3:1"},
      {"before an inner list's first item", "a[1]:\n  - b[1]:\n\n      - x",
       "error: Blank line inside an array @3:1"},
      {"first of a run is reported", "a[2]:\n  - 1\n\n\n  - 2",
       "error: Blank line inside an array @3:1"},
      {"comment does not hide a blank", "a[2]:\n  - 1\n\n# c\n  - 2",
       "error: Blank line inside an array @3:1"},
      {"root list", "[2]:\n  - 1\n\n  - 2", "error: Blank line inside an array @3:1"},
  });
  check_loose({
      {"between items ignored", "a[2]:\n  - 1\n\n  - 2", "{a=[1,2]}"},
      {"between rows ignored", "t[2]{a}:\n  1\n\n  2", "{t=[{a=1},{a=2}]}"},
  });
}

// §12: indentation.
TEST(StandardParser, Indentation) {
  // A key with nothing after its colon and no deeper line below it is an empty object, at the end
  // of the document as well as before a sibling.
  check_both({
      {"levels up and down", "a:\n  b:\n    c: 1\n  d: 2\ne: 3", "{a={b={c=1},d=2},e=3}"},
      {"nested empty object then sibling", "a:\nb: 1", "{a={},b=1}"},
      {"key alone at the end", "a:", "{a={}}"},
  });
  // A tab is reported at its own column, and a misaligned line at its first content character:
  // three spaces give column 4. Two errors cover excess depth. A jump means the parent is open for
  // children but the line skips a level; unexpected indentation means no open scope can take the
  // line. A tab delimiter in the header does not make a leading tab legal before a row.
  check_strict({
      {"not a multiple", "a:\n   b: 1", "error: Indentation is not a multiple of 2 spaces @2:4"},
      {"tab", "a:\n\tb: 1", "error: Tab characters not allowed in indentation @2:1"},
      {"tab after spaces", "a:\n  \tb: 1", "error: Tab characters not allowed in indentation @2:3"},
      {"tab before a row", "t[1\t]{a\tb}:\n  \tx",
       "error: Tab characters not allowed in indentation @2:3"},
      {"jump", "a:\n    b: 1", "error: Indentation jumps more than one level @2:5"},
      {"over-indented after a primitive", "a: 1\n  b: 2", "error: Unexpected indentation @2:3"},
      {"over-indented after a closed object", "a:\n  b: 1\n    c: 2",
       "error: Unexpected indentation @3:5"},
      {"over-indented under a list's sibling", "a[1]:\n  - x\nb: 1\n  c: 2",
       "error: Unexpected indentation @4:3"},
  });
  // Three spaces divided by a size of two give one level, rounded down. After a jump the object
  // takes the depth of its first field, so both lines at four spaces are siblings. A line too deep
  // for a closed scope is dropped, and reading goes on with the next line.
  check_loose({
      {"floor of the depth", "a:\n   b: 1\nc: 2", "{a={b=1},c=2}"},
      {"tab is one level", "a:\n\tb: 1", "{a={b=1}}"},
      {"jump adopted", "a:\n    b: 1\n    c: 2", "{a={b=1,c=2}}"},
      {"over-indented skipped", "a: 1\n  b: 2\nc: 3", "{a=1,c=3}"},
  });
  // With a size of four, the same four spaces that were a jump at size two are one level.
  EXPECT_EQ(decode("a:\n    b: 1", true, 4), "{a={b=1}}");
  // The error text carries the configured size, so it cannot be a fixed string.
  EXPECT_EQ(decode("a:\n  b: 1", true, 4), "error: Indentation is not a multiple of 4 spaces @2:3");
  EXPECT_EQ(decode("a:\n b:\n  c: 1", true, 1), "{a={b={c=1}}}");
  // A size of zero could not measure a depth, so the constructor itself refuses it. The exception
  // is std::invalid_argument and not ParseError, because no document is involved yet.
  EXPECT_THROW(StandardParser(options(true, 0)), std::invalid_argument);
}

// §14: the authoritative checklist, each condition raised with its place.
TEST(StandardParser, StrictErrors) {
  // Strings fail in two places: an unterminated string points at its opening quote, column 4 in a:
  // "abc, and a bad escape at its backslash, column 5 in a: "\x". Some conditions are also covered
  // by the tests above; this table keeps them together, so a change to a message or a position has
  // to be made in both.
  check_strict({
      // §14.1
      {"inline count", "a[2]: x", "error: Declared [2] but observed 1 values @1:3"},
      {"list count", "a[2]:\n  - x", "error: Declared [2] but observed 1 items @1:3"},
      {"table count", "a[2]{x}:\n  1", "error: Declared [2] but observed 1 rows @1:3"},
      {"table width", "a[1]{x,y}:\n  1", "error: Expected 2 values but found 1 @2:3"},
      {"keyed count", "a[2:]{x}:\n  k: 1", "error: Declared [2] but observed 1 entries @1:3"},
      {"keyed width", "a[1:]{x}:\n  k: 1,2", "error: Expected 1 values but found 2 @2:6"},
      {"comments are not rows", "a[2]{x}:\n  1\n  # 2",
       "error: Declared [2] but observed 1 rows @1:3"},
      // §14.2
      {"missing colon", "a: 1\nb", "error: Missing colon after key @2:1"},
      {"missing colon in a nested object", "o:\n  x: 1\n  y",
       "error: Missing colon after key @3:3"},
      {"invalid escape", "a: \"\\x\"", "error: Invalid escape sequence: \\x @1:5"},
      {"unterminated string", "a: \"abc", "error: Unterminated string @1:4"},
      {"unterminated quoted key", "\"abc: 1", "error: Unterminated string @1:1"},
      {"header delimiter mismatch", "a[1|]{x,y}:", "error: Header delimiter mismatch @1:8"},
      {"malformed length", "a[03]: x", "error: Invalid array length @1:3"},
      {"malformed keyed marker", "a[2|:]{x}:", "error: Malformed keyed marker @1:5"},
      {"empty brace group", "a[1]{x{}}:", "error: Empty field list @1:7"},
      {"unmatched brace", "a[1]{x{y}:", "error: Unmatched brace in field list @1:5"},
      {"keyed without fields", "a[1:]:", "error: Keyed header requires a field list @1:6"},
      {"keyless keyed below the root", "a[1]:\n  - x: 1\n    [1:]{f}:",
       "error: Tabular header without a key is only valid at the root @3:5"},
      {"entry without a colon", "a[1:]{x}:\n  k", "error: Missing colon after entry key @2:3"},
      {"content after a table header's colon", "a[2]{x,y}: 1,2",
       "error: Unexpected values after a tabular header @1:12"},
      {"keyless header in field position", "o:\n  [2]: x,y",
       "error: Array header without a key is only valid at the root or as a list item @2:3"},
      {"keyless table as a list item",
       "a[1]:\n  - [2]{a}:", "error: Tabular header without a key is only valid at the root @2:5"},
      {"content between bracket and colon", "a[2]x: 1",
       "error: Unexpected content after bracket segment @1:5"},
      {"indentation multiple", "a:\n b: 1",
       "error: Indentation is not a multiple of 2 spaces @2:2"},
      {"tab indentation", "a:\n\tb: 1", "error: Tab characters not allowed in indentation @2:1"},
      {"blank line in an array", "a[2]:\n  - x\n\n  - y", "error: Blank line inside an array @3:1"},
      {"depth jump", "a:\n    b: 1", "error: Indentation jumps more than one level @2:5"},
      {"over-indented line", "a: 1\n  b: 1", "error: Unexpected indentation @2:3"},
      {"trailing content after a root array", "[1]:\n  - x\ny: 1",
       "error: Unexpected line after the root array @3:1"},
      {"trailing content after a keyed root", "[1:]{f}:\n  k: 1\ny: 1",
       "error: Unexpected line after the root object @3:1"},
      {"trailing content after root []", "[]\n[]",
       "error: Unexpected line after the root array @2:1"},
      {"ill-formed UTF-8", "a: \xC3\x28", "error: Invalid UTF-8 @1:4"},
      {"scalar line in a list", "a[1]:\n  x", "error: Expected a list item @2:3"},
      {"two scalar lines at the root", "x\ny", "error: Missing colon after key @1:1"},
      // §14.3
      {"duplicate sibling", "a: 1\nb: 2\na: 3", "error: Duplicate key: a @3:1"},
      {"duplicate entry key", "u[2:]{f}:\n  k: 1\n  k: 2", "error: Duplicate key: k @3:3"},
  });
}

// The non-strict readings, each recorded as a warning.
TEST(StandardParser, NonStrictWarnings) {
  // The warnings are kept as the joined "code: message" text, so their order and number are
  // compared together with their wording.
  struct Warned {
    const char* name;
    std::string text;
    std::string tree;
    std::string warnings;
  };
  // These messages name a line but no column. The blank-line warning is given once per document,
  // with a count when there are several runs, and blanks after the last item are left out of it.
  // For misaligned lines the message gives the depth used: three spaces at size two are "read as 1
  // levels". Duplicate keys change the tree without a warning.
  const std::vector<Warned> cases = {
      {"count", "a[3]: x", "{a=['x']}",
       "n_mismatch: Declared [3] but observed 1 values; using observed."},
      {"rows", "t[2]{a}:\n  1", "{t=[{a=1}]}",
       "n_mismatch: Declared [2] but observed 1 rows; using observed."},
      {"items", "l[0]:\n  - 1", "{l=[1]}",
       "n_mismatch: Declared [0] but observed 1 items; using observed."},
      {"entries", "u[3:]{a}:\n  k: 1", "{u={k={a=1}}}",
       "n_mismatch: Declared [3] but observed 1 entries; using observed."},
      {"short row", "t[1]{a,b}:\n  1", "{t=[{a=1,b=null}]}",
       "row_width: Expected 2 values but found 1 on line 2; missing values read as null"},
      {"long row", "t[1]{a}:\n  1,2", "{t=[{a=1}]}",
       "row_width: Expected 1 values but found 2 on line 2; extra values dropped"},
      {"blank lines", "a[2]:\n  - 1\n\n  - 2\n\n\n", "{a=[1,2]}",
       "blank_line: Blank line inside an array ignored (first at line 3)"},
      {"two runs of blank lines", "a[3]:\n  - 1\n\n  - 2\n\n  - 3", "{a=[1,2,3]}",
       "blank_line: 2 blank lines inside arrays ignored (first at line 3)"},
      {"over-indented", "a: 1\n  b: 2", "{a=1}",
       "skipped_line: Line 2 skipped: indented deeper than its scope"},
      {"scalar line", "a: 1\nb", "{a=1}", "skipped_line: Line 2 skipped: no colon after a key"},
      {"non-item", "l[1]:\n  - 1\n  x", "{l=[1]}", "skipped_line: Line 3 skipped: not a list item"},
      {"entry without colon", "u[1:]{a}:\n  k 1\n  k: 1", "{u={k={a=1}}}",
       "skipped_line: Line 2 skipped: no colon after an entry key"},
      {"trailing content", "[1]: x\ny: 1\nz: 2", "['x']",
       "trailing_content: Lines from line 2 on follow the root array and were ignored"},
      {"malformed header", "k[03]: x", "{k[03]='x'}",
       "malformed_header: Line 1: Invalid array length; read as a key-value line"},

      {"invalid escape", "a: \"x\\qy\"", "{a='x\\qy'}",
       "invalid_string: Line 1: Invalid escape sequence: \\q; read leniently"},
      {"tab indentation", "a:\n\tb: 1", "{a={b=1}}",
       "tab_indent: Tab characters in the indentation of line 2; each read as one level"},
      {"misaligned", "a:\n   b: 1", "{a={b=1}}",
       "indentation: Indentation of line 2 is not a multiple of 2 spaces; read as 1 levels"},
      {"jump", "a:\n    b: 1", "{a={b=1}}",
       "indentation: Line 2 is indented more than one level deeper than its parent; read at its "
       "own depth"},
      {"indented document", "  a: 1", "{a=1}",
       "indentation: The document starts indented (line 1); read from that depth"},
      {"duplicates are silent", "a: 1\na: 2", "{a=2}", ""},
      {"valid document", "a[2]: 1,2", "{a=[1,2]}", ""},
  };
  // The loop runs its own parser instead of calling decode, because both the tree and the warnings
  // must come from the same parse.
  for (const Warned& c : cases) {
    StandardParser parser(options(false));
    EXPECT_EQ(show(parser.parse_string(c.text)), c.tree) << c.name;
    std::string got;
    // The joined form must stay the same as in warnings_of, with " | " between warnings and
    // nothing at the ends.
    for (const auto& w : parser.warnings) {
      if (!got.empty()) got += " | ";
      got += w.code + ": " + w.message;
    }
    EXPECT_EQ(got, c.warnings) << c.name;
  }

  // The first ten of a kind are listed, the rest counted.
  std::string many = "a: 1\n";
  // This makes 25 lines that are too deep after the primitive field "a: 1". Their keys differ, so
  // each is skipped for its depth and not for being a repeat.
  for (int i = 0; i < 25; ++i) many += "  x" + std::to_string(i) + ": 1\n";
  StandardParser parser(options(false));
  parser.parse_string(many);
  // Ten listed warnings plus one summary make 11. This is an ASSERT because the next lines read
  // index 10, which would be out of range in a shorter list.
  ASSERT_EQ(parser.warnings.size(), 11u);
  EXPECT_EQ(parser.warnings[10].code, "skipped_line");
  // 25 skipped lines less the ten listed leave 15. The summary keeps the code of the kind it
  // counts, so a caller that filters by code still sees it.
  EXPECT_EQ(parser.warnings[10].message, "15 more warnings of this kind not listed");

  // Warnings belong to one parse, and can be switched off.
  parser.parse_string("a: 1");
  // The same parser had 11 warnings a moment ago, so an empty list shows that each parse clears
  // the earlier ones.
  EXPECT_TRUE(parser.warnings.empty());
  // The switch affects reporting only. The document below has both a wrong count and a line that
  // is too deep, and it must read as it would with warnings on.
  StandardOptions quiet = options(false);
  quiet.collect_warnings = false;
  StandardParser silent(quiet);
  EXPECT_EQ(show(silent.parse_string("a[3]: x\n  b: 1")), "{a=['x']}");
  EXPECT_TRUE(silent.warnings.empty());
  // A strict parse of a valid document has nothing to say.
  EXPECT_EQ(warnings_of("# c\na[1]:\n  - x\n\nb: 1", true), "");
}

// §14.3: repeated keys.
TEST(StandardParser, Duplicates) {
  // The second occurrence is the one reported. Keys are compared after quotes are removed, so a
  // and "a" collide, and a header is compared by its key alone: "a[1]: x" repeats a.
  check_strict({
      {"nested object", "o:\n  x: 1\n  x: 2", "error: Duplicate key: x @3:3"},
      {"list item object", "l[1]:\n  - x: 1\n    x: 2", "error: Duplicate key: x @3:5"},
      {"header after a field", "a: 1\na[1]: x", "error: Duplicate key: a @2:1"},
      {"quoted and unquoted spell the same key", "a: 1\n\"a\": 2", "error: Duplicate key: a @2:1"},
  });
  // Uniqueness holds within one object; each nested object or list item starts with its own set of
  // keys.
  check_both({
      {"same key in different objects", "o:\n  x: 1\np:\n  x: 2", "{o={x=1},p={x=2}}"},
      {"same key in different items", "l[2]:\n  - x: 1\n  - x: 2", "{l=[{x=1},{x=2}]}"},
  });
  // The later value replaces the earlier one whole, so the second o: has only y and nothing of x.
  // The entry keeps its original position even when the new value has another type.
  check_loose({
      {"last wins, first place kept", "a: 1\nb: 2\na: 3", "{a=3,b=2}"},
      {"replaced, not merged", "o:\n  x: 1\no:\n  y: 2", "{o={y=2}}"},
      {"header replaces a value", "a: 1\na[1]: x", "{a=['x']}"},
  });
  // Past the size where keys are hashed.
  std::string distinct;
  // The keys k0 to k39 are added in order, so an entry's index equals its number. The checks below
  // rely on that.
  for (int i = 0; i < 40; ++i)
    distinct += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  // The repeats go into a copy, because the strict check at the end needs the forty distinct lines
  // without them.
  std::string text = distinct;
  // Every third key from k0 to k39 is repeated, 14 in all. Since 39 is a multiple of three, the
  // first and the last entry are both replaced, while k1 is left alone.
  for (int i = 0; i < 40; i += 3) text += "k" + std::to_string(i) + ": again\n";
  StandardParser loose(options(false));
  auto root = loose.parse_string(text);
  // The repeats must add no entries. The ASSERT also guards the indexing that follows.
  ASSERT_EQ(root->object_entries.size(), 40u);
  EXPECT_EQ(root->object_entries[0].second->string_value, "again");
  EXPECT_EQ(root->object_entries[1].second->int_value, 1);
  EXPECT_EQ(root->object_entries[39].second->string_value, "again");
  EXPECT_EQ(decode(distinct + "k20: x\n"), "error: Duplicate key: k20 @41:1");
}

// §4: the number grammar, exactly; Int for small whole numbers, Double for
// the rest, text for what a double cannot hold.
TEST(StandardParser, Numbers) {
  // The expected text shows the type as well as the value: a bare number is an Int, a leading d
  // marks a Double, and quotes mark text. Doubles print with enough digits to show rounding:
  // 9007199254740993 lies between two doubles and becomes 9007199254740992. A minus sign is lost
  // in -0, which reads as an Int, but kept in -0.0, a Double. Too large a number stays text, while
  // one too small becomes zero.
  const std::vector<Case> cases = {
      {"int", "42", "42"},
      {"negative int", "-7", "-7"},
      {"zero", "0", "0"},
      {"negative zero", "-0", "0"},
      {"largest int", "2147483647", "2147483647"},
      {"smallest int", "-2147483647", "-2147483647"},
      {"past the int range", "2147483648", "d2147483648"},
      {"the int range is symmetric", "-2147483648", "d-2147483648"},
      {"eleven digits", "12345678901", "d12345678901"},
      {"fraction", "1.5", "d1.5"},
      {"trailing zeros", "1.5000", "d1.5"},
      {"whole fraction", "1.0", "d1"},
      {"negative zero fraction keeps its sign", "-0.0", "d-0"},
      {"negative zero exponent keeps its sign", "-0e1", "d-0"},
      {"zero fraction", "0.5", "d0.5"},
      {"negative zero fraction part", "-0.5", "d-0.5"},
      {"exponent", "-1E+03", "d-1000"},
      {"small exponent", "1e-6", "d9.9999999999999995e-07"},
      {"zero with exponent", "0e1", "d0"},
      {"exponent leading zeros", "1e05", "d100000"},
      {"rounded correctly", "0.1", "d0.10000000000000001"},
      {"past 2^53", "9007199254740993", "d9007199254740992"},
      {"largest double", "1.7976931348623157e308", "d1.7976931348623157e+308"},
      {"overflow kept as text", "1e400", "'1e400'"},
      {"negative overflow kept as text", "-1e400", "'-1e400'"},
      {"just past the largest double", "1.7976931348623159e308", "'1.7976931348623159e308'"},
      {"underflow is zero", "1e-400", "d0"},
      {"negative underflow is zero", "-1e-400", "d0"},
      {"huge exponent", "1e99999999999999999999", "'1e99999999999999999999'"},
      {"leading zero", "05", "'05'"},
      {"leading zeros", "0001", "'0001'"},
      {"negative leading zero", "-05", "'-05'"},
      {"double zero fraction", "00.5", "'00.5'"},
      {"no integer part", ".5", "'.5'"},
      {"no fraction digits", "1.", "'1.'"},
      {"plus sign", "+5", "'+5'"},
      {"nan", "nan", "'nan'"},
      {"NaN", "NaN", "'NaN'"},
      {"Infinity", "Infinity", "'Infinity'"},
      {"negative Infinity", "-Infinity", "'-Infinity'"},
      {"hex", "0x10", "'0x10'"},
      {"underscores", "1_000", "'1_000'"},
      {"bare exponent", "1e", "'1e'"},
      {"signed bare exponent", "1e+", "'1e+'"},
      {"fraction then bare exponent", "1.5e", "'1.5e'"},
      {"double minus", "--1", "'--1'"},
      {"minus alone", "-", "'-'"},
      {"space inside", "1 000", "'1 000'"},
      {"non-ASCII digit", "\xD9\xA1", "'\xD9\xA1'"},
      {"quoted number", "\"42\"", "'42'"},
      {"quoted bool", "\"true\"", "'true'"},
      {"capitalised bool", "True", "'True'"},
      {"capitalised null", "NULL", "'NULL'"},
  };
  // Each token is read in four positions, as a field, an inline value, a table cell and a list
  // item, so all of them must share the same grammar. A new token must hold no unquoted comma and
  // no outer spaces, or the one-element documents would split or trim it differently.
  for (const Case& c : cases) {
    EXPECT_EQ(decode("v: " + c.text), "{v=" + c.expected + "}") << c.name;
    EXPECT_EQ(decode("[1]: " + c.text), "[" + c.expected + "]") << c.name << " (inline)";
    EXPECT_EQ(decode("[1]{v}:\n  " + c.text), "[{v=" + c.expected + "}]") << c.name << " (cell)";
    EXPECT_EQ(decode("[1]:\n  - " + c.text), "[" + c.expected + "]") << c.name << " (item)";
  }
  // The number grammar applies to values only. A key keeps its spelling, so -0 stays "-0" here
  // although the same text as a value reads as 0.
  check_both({
      {"number-like key is a string key", "1: x\n-0: y", "{1='x',-0='y'}"},
  });
}

// §7: quoted strings, keys and escapes.
TEST(StandardParser, Strings) {
  check_both({
      {"simple escapes", "a: \"q\\\" b\\\\ n\\n r\\r t\\t\"", "{a='q\" b\\ n\n r\r t\t'}"},
      {"unicode escape", "a: \"\\u0041\\u00e9\\u00C9\"", "{a='A\xC3\xA9\xC3\x89'}"},
      {"three-byte escape", "a: \"\\u4e16\"", "{a='\xE4\xB8\x96'}"},
      {"last BMP code point", "a: \"\\uFFFF\"", "{a='\xEF\xBF\xBF'}"},
      {"literal UTF-8", "m: Hello \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x91\x8B",
       "{m='Hello \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x91\x8B'}"},
      {"literal tab inside quotes", "a: \"x\ty\"", "{a='x\ty'}"},
      {"empty quoted", "a: \"\"", "{a=''}"},
      {"spaces kept inside quotes", "a: \"  x  \"", "{a='  x  '}"},
      {"value spaces trimmed", "a:    x y   ", "{a='x y'}"},
      {"tab after the colon is content", "a:\tx", "{a='\tx'}"},
      {"no space after the colon", "a:x", "{a='x'}"},
      {"quote inside an unquoted value", "a: x\"y", "{a='x\"y'}"},
      {"unquoted value an encoder would quote", "a: -x", "{a='-x'}"},
      {"quoted key escapes", "\"a\\nb\": 1", "{a\nb=1}"},
      {"quoted key with spaces", "\"a b\" : 1", "{a b=1}"},
      {"quoted empty key", "\"\": 1", "{=1}"},
      {"key with internal spaces", "full name: Ada", "{full name='Ada'}"},
      {"key with a hyphen", "foo-bar: 1", "{foo-bar=1}"},
      {"key starting with a digit", "2key: 1", "{2key=1}"},
      {"key with a quote inside", "a\"b\": 1", "{a\"b\"=1}"},
      {"escaped quote before a colon", "\"a\\\":b\": 1", "{a\":b=1}"},
  });
  // R strings hold no NUL: refused in strict mode, dropped otherwise; a
  // lone surrogate becomes U+FFFD when not strict.
  check_strict({
      {"escaped NUL", "a: \"x\\u0000y\"", "error: NUL character in unicode escape: \\u0000 @1:6"},
  });
  // A NUL is removed and the text around it joined, so x and y become 'xy'. After a lone
  // surrogate, reading continues behind the six characters of its escape, so the "!" is kept.
  check_loose({
      {"escaped NUL dropped", "a: \"x\\u0000y\"", "{a='xy'}"},
      {"lone surrogate replaced", "a: \"\\uD83D!\"", "{a='\xEF\xBF\xBD!'}"},
  });
  check_strict({
      {"unknown escape", "a: \"\\q\"", "error: Invalid escape sequence: \\q @1:5"},
      {"slash escape", "a: \"\\/\"", "error: Invalid escape sequence: \\/ @1:5"},
      {"b escape", "a: \"\\b\"", "error: Invalid escape sequence: \\b @1:5"},
      {"escaped space", "a: \"\\ \"",
       "error: Invalid escape sequence: \\ followed by byte 0x20 @1:5"},
      {"escaped non-ASCII", "a: \"\\\xC3\xA9\"", "error: Invalid escape sequence: \\\xC3\xA9 @1:5"},
      {"short unicode", "a: \"\\u12\"", "error: Invalid unicode escape: \\u12 @1:5"},
      {"non-hex unicode", "a: \"\\u12G4\"", "error: Invalid unicode escape: \\u12 @1:5"},
      {"lone high surrogate", "a: \"\\uD83D\"",
       "error: Surrogate code point in unicode escape: \\uD83D @1:5"},
      {"lone low surrogate", "a: \"x\\udc00\"",
       "error: Surrogate code point in unicode escape: \\udc00 @1:6"},
      {"surrogate pair", "a: \"\\uD83D\\uDE00\"",
       "error: Surrogate code point in unicode escape: \\uD83D @1:5"},
      {"raw control byte", "a: \"x\x01y\"", "error: Control character in quoted string @1:6"},
      {"text after the closing quote", "a: \"x\"y",
       "error: Unexpected characters after closing quote @1:7"},
      {"second quoted token", "a: \"x\" \"y\"",
       "error: Unexpected characters after closing quote @1:7"},
      {"unterminated", "a: \"abc", "error: Unterminated string @1:4"},
      {"escaped closing quote", "a: \"abc\\\"", "error: Unterminated string @1:4"},
      {"bad escape in a key", "\"a\\x\": 1", "error: Invalid escape sequence: \\x @1:3"},
      {"text after a quoted key", "\"a\"b: 1",
       "error: Unexpected characters after closing quote @1:4"},
      {"bad escape in a header key", "\"a\\x\"[1]: 1", "error: Invalid escape sequence: \\x @1:3"},
      {"bad escape in a field name", "t[1]{\"a\\x\"}:", "error: Invalid escape sequence: \\x @1:8"},
      {"unterminated field name", "t[1:]{\"a}", "error: Unterminated string @1:7"},
      {"bad escape in an inline value", "t[2]: x,\"\\x\"",
       "error: Invalid escape sequence: \\x @1:10"},
      {"bad escape in a list item", "t[1]:\n  - \"\\x\"",
       "error: Invalid escape sequence: \\x @2:6"},
      {"bad escape in an entry key", "u[1:]{a}:\n  \"\\x\": 1",
       "error: Invalid escape sequence: \\x @2:4"},
      {"bad escape at the root", "\"\\x\"", "error: Invalid escape sequence: \\x @1:2"},
  });
  // A bad escape keeps its backslash and stays in the value, and a missing closing quote ends the
  // string at the end of the line. Text after the closing quote turns the whole token into
  // unquoted text with its quotes kept. A surrogate pair, refused above, is joined into one
  // four-byte character.
  check_loose({
      {"unknown escape kept", "a: \"\\q\"", "{a='\\q'}"},
      {"short unicode kept", "a: \"\\u12\"", "{a='\\u12'}"},
      {"surrogate pair joined", "a: \"\\uD83D\\uDE00\"", "{a='\xF0\x9F\x98\x80'}"},
      {"unterminated read to the end", "a: \"abc", "{a='abc'}"},
      {"text after the quote kept whole", "a: \"x\"y", "{a='\"x\"y'}"},
      {"raw control byte kept", "a: \"x\x01y\"", "{a='x\x01y'}"},
  });
}

// §4: byte input must be well-formed UTF-8 under strict decoding.
TEST(StandardParser, Utf8) {
  // The column counts characters, so in "a: é" followed by a bad byte that byte is at column 5
  // although it is the sixth byte. A cut-off sequence is placed at its first byte. Encoded
  // surrogates, forms longer than needed and values above U+10FFFF are refused as well as stray
  // bytes. The check also covers comment lines, although their content is thrown away.
  check_strict({
      {"stray continuation byte", "a: \x80", "error: Invalid UTF-8 @1:4"},
      {"column counts characters", "a: \xC3\xA9\xFF", "error: Invalid UTF-8 @1:5"},
      {"truncated at the end", "a: \xE4\xB8", "error: Invalid UTF-8 @1:4"},
      {"truncated before a line feed", "a: \xE4\xB8\nb: 1", "error: Invalid UTF-8 @1:4"},
      {"encoded surrogate", "a: \xED\xA0\x80", "error: Invalid UTF-8 @1:4"},
      {"overlong two bytes", "a: \xC0\xAF", "error: Invalid UTF-8 @1:4"},
      {"overlong three bytes", "a: \xE0\x80\xAF", "error: Invalid UTF-8 @1:4"},
      {"past U+10FFFF", "a: \xF4\x90\x80\x80", "error: Invalid UTF-8 @1:4"},
      {"in a key", "\xFF: 1", "error: Invalid UTF-8 @1:1"},
      {"in a comment", "# \xFF\na: 1", "error: Invalid UTF-8 @1:3"},
      {"in a blank-looking line", "a: 1\n  \xFF", "error: Invalid UTF-8 @2:3"},
      {"on a later line", "a: 1\nb: ok\nc: \xFE", "error: Invalid UTF-8 @3:4"},
  });
  // F4 8F BF BF encodes U+10FFFF, the highest value allowed; the case F4 90 80 80 above is the
  // first one past it.
  check_both({
      {"four-byte character", "a: \xF0\x9F\x8E\x89", "{a='\xF0\x9F\x8E\x89'}"},
      {"last scalar value", "a: \xF4\x8F\xBF\xBF", "{a='\xF4\x8F\xBF\xBF'}"},
  });
  // Two bad bytes give two replacement characters; a run is not merged into one.
  check_loose({
      {"each bad byte replaced", "a: \xFF\xC0", "{a='\xEF\xBF\xBD\xEF\xBF\xBD'}"},
  });
}

// The feature bits: each set exactly by its construct.
TEST(StandardParser, Features) {
  // Each case looks at one bit and says whether it must be present or absent. Other bits that the
  // text may set are not examined, so an exact set needs a separate check.
  struct FeatureCase {
    const char* name;
    std::string text;
    StandardFeatures bit;
    bool set;
  };
  using F = StandardFeatures;
  // Positive cases are paired with near misses, so a bit set too freely fails too. The number
  // cases fix what counts as canonical: 1E3 is marked, and so is 1e21, since the form with a plus
  // sign is the unmarked one. Both 1e-7 and 0.0000001 pass unmarked. Quoted text is not a number
  // and leaves that bit alone.
  const std::vector<FeatureCase> cases = {
      {"unquoted value", "a: x", F::UnquotedString, true},
      {"unquoted root", "hello", F::UnquotedString, true},
      {"unquoted item", "[1]:\n  - x", F::UnquotedString, true},
      {"unquoted inline element", "[2]: 1,x", F::UnquotedString, true},
      {"unquoted cell", "[1]{a}:\n  x", F::UnquotedString, true},
      {"unquoted entry cell", "[1:]{a}:\n  k: x", F::UnquotedString, true},
      {"quoted value", "a: \"x\"", F::UnquotedString, false},
      {"numbers and literals", "a: 1\nb: true\nc: null\nd: -2.5", F::UnquotedString, false},
      {"empty cell", "[1]{a,b}:\n  1,", F::UnquotedString, false},
      {"overflowing number", "a: 1e999", F::UnquotedString, false},
      {"keys are not values", "k: 1", F::UnquotedString, false},
      {"inline array", "a[2]: 1,2", F::InlineArray, true},
      {"inline item", "[1]:\n  - [1]: 1", F::InlineArray, true},
      {"legacy empty", "a[0]:", F::InlineArray, false},
      {"list", "a[1]:\n  - 1", F::InlineArray, false},
      {"empty token", "a: []", F::EmptyArrayToken, true},
      {"root empty token", "[]", F::EmptyArrayToken, true},
      {"item empty token", "[1]:\n  - []", F::EmptyArrayToken, true},
      {"legacy empty is no token", "a[0]:", F::EmptyArrayToken, false},
      {"keyed table", "u[1:]{a}:\n  k: 1", F::KeyedTable, true},
      {"root keyed table", "[1:]{a}:\n  k: 1", F::KeyedTable, true},
      {"table is not keyed", "u[1]{a}:\n  1", F::KeyedTable, false},
      {"nested fields", "t[1]{a{b}}:\n  1", F::NestedFields, true},
      {"flat fields", "t[1]{a,b}:\n  1,2", F::NestedFields, false},
      {"pipe marker", "t[2|]: a|b", F::DelimiterMarker, true},
      {"tab marker", "t[2\t]: a\tb", F::DelimiterMarker, true},
      // One value under a keyed one-item header reads the same as a key that
      // holds brackets: only the value can show TOON 4.0 writing.
      {"one value: no marker", "t[1|]: 5", F::DelimiterMarker, false},
      {"one value: no header", "t[1]: 5", F::KeyedHeader, false},
      {"one value: no inline array", "t[1]: 5", F::InlineArray, false},
      {"one unquoted value still shows", "t[1]: a", F::UnquotedString, true},
      {"keyed pipe marker", "t[1:|]{a}:\n  k: 1", F::DelimiterMarker, true},
      {"comma has no marker", "t[1]: a", F::DelimiterMarker, false},
      {"keyed header", "t[2]: a,b", F::KeyedHeader, true},
      {"keyed table header", "t[1]{a}:\n  1", F::KeyedHeader, true},
      {"header on a hyphen line", "[1]:\n  - t[2]: a,b", F::KeyedHeader, true},
      {"keyless header", "[1]: a", F::KeyedHeader, false},
      {"keyless item header", "[1]:\n  - [1]: a", F::KeyedHeader, false},
      {"item object", "[1]:\n  - a: 1", F::ListItemObject, true},
      {"bare hyphen", "[1]:\n  -", F::ListItemObject, true},
      {"item header field", "[1]:\n  - t[1]: a", F::ListItemObject, true},
      {"primitive item", "[1]:\n  - a", F::ListItemObject, false},
      {"array item", "[1]:\n  - [1]: a", F::ListItemObject, false},
      {"comment", "# c\na: 1", F::CommentLine, true},
      {"indented comment", "a:\n    # c\n  b: 1", F::CommentLine, true},
      {"no comment", "a: \"# c\"", F::CommentLine, false},
      {"trailing fraction zeros", "a: 1.5000", F::NonCanonicalNumber, true},
      {"whole fraction", "a: 1.0", F::NonCanonicalNumber, true},
      {"exponent in range", "a: 1E3", F::NonCanonicalNumber, true},
      {"lowercase exponent in range", "a: 1e3", F::NonCanonicalNumber, true},
      {"negative zero", "a: -0", F::NonCanonicalNumber, true},
      {"zero fraction", "a: 0.0", F::NonCanonicalNumber, true},
      {"seventeen digits", "a: 0.10000000000000001", F::NonCanonicalNumber, true},
      {"beyond double precision", "a: 9007199254740993", F::NonCanonicalNumber, true},
      {"exponent without sign", "a: 1e21", F::NonCanonicalNumber, true},
      {"exponent with leading zero", "a: 1e-07", F::NonCanonicalNumber, true},
      {"underflow", "a: 1e-400", F::NonCanonicalNumber, true},
      {"canonical numbers", "a: 1.5\nb: -3.14\nc: 0\nd: 42\ne: 0.000001\nf: 100000000000000000000",
       F::NonCanonicalNumber, false},
      {"canonical small exponent", "a: 1e-7", F::NonCanonicalNumber, false},
      {"canonical large exponent", "a: 1.5e+21", F::NonCanonicalNumber, false},
      {"plain small number", "a: 0.0000001", F::NonCanonicalNumber, false},
      {"large whole double", "a: 3000000000", F::NonCanonicalNumber, false},
      {"quoted non-canonical", "a: \"1.50\"", F::NonCanonicalNumber, false},
      {"cell", "[1]{a}:\n  1.50", F::NonCanonicalNumber, true},
  };
  // The documents in this table are all valid, so both modes must accept them and report the same
  // bit.
  for (const FeatureCase& c : cases) {
    for (bool strict : {true, false}) {
      StandardParser parser(options(strict));
      parser.parse_string(c.text);
      EXPECT_EQ(wrenfold::has_feature(parser.features(), c.bit), c.set) << c.name;
    }
  }
  StandardParser parser(options(true));
  // Here the whole set is compared, so an extra bit would fail as well. The comment, the keyed
  // header, the pipe marker, the two inline values and their missing quotes each add one bit.
  parser.parse_string("# c\na[2|]: x|y");
  EXPECT_EQ(parser.features(), F::CommentLine | F::KeyedHeader | F::DelimiterMarker |
                                   F::InlineArray | F::UnquotedString);
  // A failed parse keeps what it met; the next parse starts afresh.
  EXPECT_THROW(parser.parse_string("# c\na: x\nb"), ParseError);
  // The parse above failed on its third line. By then the comment and the unquoted x had been
  // seen, and their bits stay readable after the exception.
  EXPECT_EQ(parser.features(), F::CommentLine | F::UnquotedString);
  parser.parse_string("a: 1");
  // Nothing in "a: 1" sets a bit, so the bits of the failed parse must have been cleared at the
  // start of this one.
  EXPECT_EQ(parser.features(), F::None);
}

namespace {

// `levels` containers nested in the given form, inside the root.
std::string nested(int levels, const std::string& form) {
  // The three forms count differently. "keys" gives that many objects below the root object,
  // "items" gives that many arrays with the root array included, and "objects" adds an object and
  // an array for each step after the root. Another form name returns empty text, which parses as
  // an empty object.
  std::string text;
  if (form == "keys") {
    // Line i is indented by i levels, counted from zero, and the last key has nothing below it.
    // Two levels therefore read as {k={k={}}}, three containers deep.
    for (int i = 0; i < levels; ++i)
      text += std::string(static_cast<std::size_t>(2 * i), ' ') + "k:\n";
  } else if (form == "items") {
    text = "[1]:\n";
    // The loop starts at 1 because the root header already is the first array. For two levels the
    // text is "[1]:", "  - [1]:" and "    - x", an array inside an array.
    for (int i = 1; i < levels; ++i) {
      text += std::string(static_cast<std::size_t>(2 * i), ' ') + "- [1]:\n";
    }
    text += std::string(static_cast<std::size_t>(2 * levels), ' ') + "- x\n";
  } else if (form == "objects") {
    text = "[1]:\n";
    // Each array is the first field of an item object, so its items sit two levels below the
    // hyphen. The hyphens are thus indented by 2, 6, 10 spaces, which is 4 * i - 2. The last
    // header gets no item, so a short document of this form would fail on its count.
    for (int i = 1; i < levels; ++i) {
      text += std::string(static_cast<std::size_t>(4 * i - 2), ' ') + "- a[1]:\n";
    }
  }
  return text;
}

// This walks only the first child at each step, so it measures the depth of the documents built
// here and not the deepest branch of any tree. It loops instead of recursing, and its raw pointers
// stay valid because the caller's root owns the nodes during the call.
int depth_of(const std::shared_ptr<Node>& root) {
  int depth = 0;
  for (Node* n = root.get(); n != nullptr;) {
    if (n->type == NodeType::Array && !n->array_items.empty()) {
      ++depth;
      n = n->array_items[0].get();
    } else if (n->type == NodeType::Object && !n->object_entries.empty()) {
      ++depth;
      n = n->object_entries[0].second.get();
    } else {
      // An empty container at the end still adds a level, while a scalar does not: {k={}} has
      // depth 2 and {k=1} has depth 1.
      if (n->type == NodeType::Array || n->type == NodeType::Object) ++depth;
      break;
    }
  }
  return depth;
}

}  // namespace

TEST(StandardParser, DepthBound) {
  // The limit comes from Parser, so the tests on both sides of the boundary move with it if it
  // changes. The number includes the root container.
  const int limit = Parser::kMaxDepth;
  // One strict parser serves the whole test. Each parse after a failure also shows that the depth
  // count starts again from zero.
  StandardParser parser(options(true));
  // The root object and `levels` nested ones.
  EXPECT_EQ(depth_of(parser.parse_string(nested(limit - 1, "keys"))), limit);
  try {
    // One more key makes limit + 1 containers with the root, the smallest document of this form
    // that must fail.
    parser.parse_string(nested(limit, "keys"));
    ADD_FAILURE() << "keys: no error";
  } catch (const ParseError& e) {
    // what() returns a character pointer, so the STREQ form is needed to compare the text and not
    // two addresses.
    EXPECT_STREQ(e.what(), "Maximum nesting depth exceeded");
    // Key n is on line n and opens container n + 1. The container past the limit is therefore
    // opened on line number limit.
    EXPECT_EQ(e.line, static_cast<std::uint64_t>(limit));
  }
  // This form may go one step further than "keys", because its root array is already part of the
  // count.
  EXPECT_EQ(depth_of(parser.parse_string(nested(limit, "items"))), limit);
  try {
    parser.parse_string(nested(limit + 1, "items"));
    ADD_FAILURE() << "items: no error";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "Maximum nesting depth exceeded");
    // Array n is opened on line n, so the first one too many is on line limit + 1, one later than
    // for keys.
    EXPECT_EQ(e.line, static_cast<std::uint64_t>(limit + 1));
  }
  // Only the exception type is checked, since the exact line depends on how objects and arrays
  // share the count in this form.
  EXPECT_THROW(parser.parse_string(nested(3000, "objects")), ParseError);
  // Nested field groups on one line are bounded too.
  std::string fields;
  // The header becomes a{a{...b...}} with 5000 groups closed again, so the braces match and depth
  // is the only thing wrong with it.
  for (int i = 0; i < 5000; ++i) fields += "a{";
  fields += "b";
  for (int i = 0; i < 5000; ++i) fields += "}";
  try {
    parser.parse_string("t[1]{" + fields + "}:\n  1");
    ADD_FAILURE() << "fields: no error";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "Maximum nesting depth exceeded");
    EXPECT_EQ(e.line, 1u);
  }
  std::string shallow;
  // 900 groups must still be accepted. The tree has the root object, the array t, the row object
  // and 900 nested groups, which makes the 903 expected below; the innermost b is a scalar and
  // adds nothing.
  for (int i = 0; i < 900; ++i) shallow += "a{";
  shallow += "b";
  for (int i = 0; i < 900; ++i) shallow += "}";
  EXPECT_EQ(depth_of(parser.parse_string("t[1]{" + shallow + "}:\n  1")), 903);
}

TEST(StandardParser, FileLargerThanTheBufferParsesLikeMemory) {
  // Keys, headers and rows of every length land on every side of the 4 MiB
  // refills; anything held as a view past its line would be overwritten.
  std::string text;
  // The counter numbers the keys and, after the loop, equals the number of root entries, which is
  // checked against the parsed tree.
  int i = 0;
  // One and a half buffers of text guarantee a refill in the middle of the document and not only
  // at its end.
  while (text.size() < BufferedReader::kFileBufferSize * 3 / 2) {
    // The number makes each key unique, which strict decoding requires. The padding of 0 to 96
    // letters changes the line lengths, so lines do not fall at regular offsets from the buffer's
    // end.
    std::string key =
        "key" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'k');
    text += key + ":\n  inner" + std::to_string(i % 13) + ": " + std::to_string(i) + "\n";
    // Every sixteenth object also gets a list with a table and an inline array inside, so header
    // state has to survive a refill too. Its first item holds a field and a one-row table, its
    // second one value of 1 to 89 letters, never empty.
    if (i % 16 == 0) {
      text +=
          "  \"list " + std::to_string(i) + "\"[2]:\n    - a: 1\n      t[1]{x,y}:\n        1,2\n";
      text += "    - [1]: " + std::string(static_cast<std::size_t>(i % 89 + 1), 'v') + "\n";
    }
    ++i;
  }
  std::string path = temp_path("large");
  write_file(path, text);
  // Two parsers are used because the feature bits of both parses are compared at the end, and a
  // second parse on the same object would replace the first one's bits.
  StandardParser from_file(options(true));
  StandardParser from_memory(options(true));
  auto a = from_file.parse_file(path);
  auto b = from_memory.parse_string(text);
  // A null tree must stop the test here, since the next lines dereference it.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->object_entries.size(), static_cast<std::size_t>(i));
  // Comparing to a bool keeps a failure short; an EXPECT_EQ would print both trees, each several
  // megabytes of text.
  EXPECT_TRUE(show(a) == show(b));
  EXPECT_EQ(from_file.features(), from_memory.features());

  // A count error found after many refills still shows its header line.
  write_file(path, text + "last[3]:\n" + std::string(5000000, '#') + "\n  - 1\n");
  // The file now ends in a header that declares three items, a comment line of 5,000,000
  // characters and a single item. That comment is longer than the 4 MiB buffer, so the header's
  // bytes may be gone when the end of the file reveals the wrong count. The snippet and column
  // must have been kept apart from the buffer.
  try {
    from_file.parse_file(path);
    ADD_FAILURE() << "no error";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "Declared [3] but observed 1 items");
    EXPECT_EQ(e.snippet, "last[3]:");
    // In "last[3]:" the length is the sixth character.
    EXPECT_EQ(e.column, 6u);
    EXPECT_EQ(e.file, path);
  }
  std::remove(path.c_str());
}

TEST(StandardParser, FilesReadersAndValidation) {
  // The same parser is used for files, strings and readers, with failures in between, so a file
  // name or place left over from one call would show up in a later check.
  StandardParser parser(options(true));
  // This path must not be created by any test, as the checks below need the open to fail.
  std::string missing = temp_path("missing-does-not-exist");
  try {
    parser.parse_file(missing);
    ADD_FAILURE() << "no error";
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file: " + missing);
    EXPECT_EQ(e.file, missing);
    // Lines are numbered from 1, so 0 says that the error has no place in a text.
    EXPECT_EQ(e.line, 0u);
  }
  // Validation reports the failure in its result where parse_file throws, so a caller needs no try
  // block even when the file cannot be opened.
  ValidationResult gone = parser.validate_file(missing);
  EXPECT_FALSE(gone.valid);
  EXPECT_EQ(gone.file, missing);

  std::string path = temp_path("small");
  write_file(path, "a: 1\nb[2]: x\n");
  try {
    parser.parse_file(path);
    ADD_FAILURE() << "no error";
  } catch (const ParseError& e) {
    // The caret line has to allow for the label: "  Snippet: " takes 11 characters, and two more
    // skip "b[", so the caret stands under the 2. A change to the label's width has to move the
    // caret with it.
    EXPECT_EQ(e.formatted_message(), "Declared [2] but observed 1 values\n  File: " + path +
                                         "\n  Location: line 2, column 3\n  Snippet: b[2]: x\n             ^");
  }
  // The result carries the same message, place, snippet and file as the exception, but in separate
  // fields, so the message has no location text in it.
  ValidationResult bad = parser.validate_file(path);
  EXPECT_FALSE(bad.valid);
  EXPECT_EQ(bad.message, "Declared [2] but observed 1 values");
  EXPECT_EQ(bad.line, 2u);
  EXPECT_EQ(bad.column, 3u);
  EXPECT_EQ(bad.snippet, "b[2]: x");
  EXPECT_EQ(bad.file, path);
  // The path now holds different content, so a valid result shows that the file is read again and
  // nothing of the earlier failure is kept.
  write_file(path, "a: 1\n");
  EXPECT_TRUE(parser.validate_file(path).valid);
  std::remove(path.c_str());

  // Empty text is valid because it reads as an empty object, and a single word because it is a
  // root primitive.
  EXPECT_TRUE(parser.validate_string("").valid);
  EXPECT_TRUE(parser.validate_string("x").valid);
  ValidationResult v = parser.validate_string("a:\n  b: \"\\x\"");
  EXPECT_FALSE(v.valid);
  EXPECT_EQ(v.message, "Invalid escape sequence: \\x");
  EXPECT_EQ(v.line, 2u);
  // With two spaces of indentation, b is at column 3, the opening quote at 6 and the backslash at
  // 7. The snippet keeps the indentation, so the column can be counted in it directly.
  EXPECT_EQ(v.column, 7u);
  EXPECT_EQ(v.snippet, "  b: \"\\x\"");
  EXPECT_EQ(v.file, "");

  // A reader built elsewhere, already past a line of its own.
  std::string text = "preamble\na[2]: 1,2\n";
  // The reader is given a pointer and a length, and the text is declared before it, so the bytes
  // outlive the reader.
  BufferedReader reader(text.data(), text.size());
  std::string_view line;
  std::uint64_t number = 0;
  // This takes the first line away before the parser sees the reader. Left in place, "preamble"
  // would be a colonless line in front of a field, which strict decoding refuses.
  ASSERT_TRUE(reader.next_line(line, number));
  // The parser starts at the reader's current position and must not rewind to the beginning.
  EXPECT_EQ(show(parser.parse_reader(reader, "conn")), "{a=[1,2]}");
  // Construction is outside the try block, so it must not throw for a missing file; the failure is
  // expected only when the parser uses the reader.
  BufferedReader failed(missing, 16);
  try {
    parser.parse_reader(failed, "named");
    ADD_FAILURE() << "no error";
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file: " + missing);
    // The error's file is the name passed to parse_reader, while the message still holds the path
    // that could not be opened.
    EXPECT_EQ(e.file, "named");
  }
  // Column numbers count characters, not bytes.
  EXPECT_EQ(decode("\xC3\xA9t\xC3\xA9: 1\n\xC3\xA9t\xC3\xA9: 2"),
            "error: Duplicate key: \xC3\xA9t\xC3\xA9 @2:1");
  // An unquoted key with a non-ASCII letter does not match the header key pattern, so the brackets
  // join the key. As a header the line would have failed, with one value where two are declared.
  EXPECT_EQ(decode("\xC3\xA9[2]: x"), "{\xC3\xA9[2]='x'}");
  EXPECT_EQ(decode("a: \xC3\xA9 \"x"), "{a='\xC3\xA9 \"x'}");
  // The é is two bytes but one column, so the backslash is at column 10 although it is the
  // eleventh byte. The line also has two values for a declared one, and the escape error comes
  // first.
  EXPECT_EQ(decode("a[1]: \xC3\xA9,\"\\q\""), "error: Invalid escape sequence: \\q @1:10");
}

// Every prefix of a valid document parses or fails with a ParseError, in
// either mode, and validation agrees with the parse.
TEST(StandardParser, PrefixesNeverCrash) {
  // Each document must be valid as a whole in strict mode, because the last two checks decode it
  // without cutting. Together they mix tables, lists, keyed tables, quoted text, a multi-byte
  // character and CRLF, so the cuts fall inside many constructs.
  const std::vector<std::string> documents = {
      "users[2]{id,name,role}:\n  1,Ada,admin\n  2,\"Bob, Jr\",user\n",
      "# c\nitems[3]:\n  - 1\n  - a: 1\n    b[2|]: x|y\n  - u[1:]{x,y{z}}:\n      k: "
      "1,\"\\u00e9\"\n",
      "[2:]{age,city}:\n  alice: 30,Berlin\n  \"b\\\"ob\": 25,Oslo",
      "o:\n  p:\n    q: -1.5e+3\n  l: []\nm[0]:\nn: \"\xF0\x9F\x8E\x89\"\r\n",
      "[2]:\n  - [2\t]: a\tb\n  -\n    k: v\n",
  };
  for (const std::string& doc : documents) {
    // The range includes 0 and the full size, so the empty text and the whole document are tried
    // too. Cuts are made by byte and can fall inside a character, an escape or a header.
    for (std::size_t n = 0; n <= doc.size(); ++n) {
      std::string prefix = doc.substr(0, n);
      for (bool strict : {true, false}) {
        StandardParser parser(options(strict));
        bool parsed = true;
        // A ParseError is an accepted outcome for a prefix. Any other exception is not caught and
        // fails the test.
        try {
          EXPECT_NE(parser.parse_string(prefix), nullptr);
        } catch (const ParseError&) {
          parsed = false;
        }
        // Validation runs on the parser that has just parsed the same prefix, perhaps with a
        // failure, so this also shows that the parser can be used again. Disagreement would mean
        // that the two entry points follow different rules.
        EXPECT_EQ(parser.validate_string(prefix).valid, parsed) << n;
      }
    }
    EXPECT_NE(decode(doc), "") << doc;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the result begins with "error" and ignores the word elsewhere in the tree.
    EXPECT_EQ(decode(doc).rfind("error", 0), std::string::npos) << doc << decode(doc);
  }
}
