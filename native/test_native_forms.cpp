// The forms only the native writer produces, line by line, and the near
// misses that TOON 4.0 writes or refuses on its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/native_forms.h"

using wrenfold::NativeForm;
using wrenfold::NativeFormScanner;

namespace {

// One document given line by line, without newline characters. The test that expects None compares
// the form alone, not the line.
struct FormCase {
  const char* name;
  std::vector<std::string> lines;
  NativeForm form;
  std::uint64_t line;  // where it shows; 0 for none
};

// Feeds the lines, then the end; the form found and its line.
std::pair<NativeForm, std::uint64_t> scan(const std::vector<std::string>& lines, int indent = 2) {
  NativeFormScanner scanner(indent);
  std::uint64_t number = 0;
  bool found = false;
  for (const std::string& line : lines) {
    // line() returns true once a form is certain, and feeding stops there. The form may have shown
    // earlier: for "df: " followed by "[2]{a}:" the second line decides, but form_line() is 1.
    if (scanner.line(line, ++number)) {
      found = true;
      break;
    }
  }
  if (!found) scanner.finish();
  return {scanner.form(), scanner.form_line()};
}

}  // namespace

TEST(NativeForms, EachFormShowsWhereTheWriterPutsIt) {
  const std::vector<FormCase> cases = {
      {"count header after a key", {"tags: [2]:", "  - \"a\""}, NativeForm::CountHeaderValue, 1},
      {"empty frame after a key", {"df: [0]{}:"}, NativeForm::CountHeaderValue, 1},
      {"count header after a quoted key", {"\"a: [b\": [2]:", "  - 1"}, NativeForm::CountHeaderValue, 1},
      {"header at column 0 after a key", {"df: ", "[2]{a}:", "    1"}, NativeForm::LooseNesting, 1},
      {"header at the key's column", {"a: ", "  b: ", "  [2]:"}, NativeForm::LooseNesting, 2},
      {"empty named list", {"k: ", "n: 1"}, NativeForm::LooseNesting, 1},
      {"empty named list last", {"n: 1", "k: "}, NativeForm::LooseNesting, 2},
      {"blank lines skipped before the check", {"k: ", "", "n: 1"}, NativeForm::LooseNesting, 1},
      {"indent 4", {"a: ", "    b: 1.0"}, NativeForm::LooseNesting, 1},
      {"indent 3", {"a: ", "   b: 1.0"}, NativeForm::LooseNesting, 1},
      // Indentation of eight spaces and more, a tab after the first eight
      // or at the edge of a word of them.
      {"deep key, one space short", {"a: ", "  b: ", "    c: ", "      d: ", "        e: ", "         f: 1"},
       NativeForm::LooseNesting, 5},
      {"deep key, tab after eight spaces", {"a: ", "  b: ", "    c: ", "      d: ", "        e: ", "        \t  f: 1"},
       NativeForm::LooseNesting, 5},
      {"tab as the eighth byte", {"a: ", "       \tb: 1"}, NativeForm::LooseNesting, 1},
      {"padded count", {"[000000000042]{id,value}:"}, NativeForm::PaddedCount, 1},
      {"named list item", {"[1]:", "  -   a: 1.0", "  b: 2.0"}, NativeForm::SpacedItem, 2},
      {"gap after an item's items", {"[2]:", "  - [2]:", "  - 1", "  - 2", "", "  - [0]:"},
       NativeForm::GapAfterList, 5},
      {"gap after nested items", {"[2]:", "  - [1]:", "    - [2]:", "  - 1", "  - 2", "", "", "  - null"},
       NativeForm::GapAfterList, 6},
      {"gap after a frame item", {"[1]:", "  - [2]{a}:", "    1", "    2", ""}, NativeForm::GapAfterList, 5},
      {"empty item", {"[2]:", "  - ", "  - 1"}, NativeForm::EmptyItem, 2},
      {"rows two levels deep", {"[2]{a}:", "    1", "    2"}, NativeForm::DeepRootRows, 2},
      {"items three levels deep", {"[2]:", "      - 1"}, NativeForm::DeepRootRows, 2},
      {"table without fields", {"[0]{}:"}, NativeForm::EmptyFieldList, 1},
      {"native row", {"[2]{a,b}:", "  1, \"x\"", "  2, \"y\""}, NativeForm::NativeRow, 2},
      {"native row of doubles", {"[1]{a,b}:", "  0.10000000000000001, null"}, NativeForm::NativeRow, 2},
      {"comments and blanks before the header", {"# note", "", "[000000000001]{a}:"}, NativeForm::PaddedCount, 3},
  };
  for (const FormCase& c : cases) {
    const auto got = scan(c.lines);
    EXPECT_EQ(got.first, c.form) << c.name << ": " << wrenfold::native_form_name(got.first);
    EXPECT_EQ(got.second, c.line) << c.name;
  }
}

TEST(NativeForms, TOON40TextShowsNone) {
  // Several of these differ by one detail from a form in the test before. "a:" without the
  // trailing space may stand above a deeper jump, [03] is padded too little to be PaddedCount, and
  // "1, Ada" has the space after the comma but a bare word, where a quoted one makes a NativeRow.
  // A blank line between items that hold inline arrays is no GapAfterList.
  const std::vector<FormCase> cases = {
      {"nested object", {"user:", "  id: 1"}, NativeForm::None, 0},
      {"quoted key holding a colon and a bracket", {"\"a: [2]\":", "  id: 1"}, NativeForm::None, 0},
      {"nested ten levels with the space", {"a: ", "  b: ", "    c: ", "      d: ", "        e: ", "          f: ",
                                            "            g: 1"}, NativeForm::None, 0},
      {"trailing space, nested one level", {"user: ", "  id: 1"}, NativeForm::None, 0},
      {"empty object without the space", {"user:"}, NativeForm::None, 0},
      {"inline array", {"tags[3]: a,b,c"}, NativeForm::None, 0},
      {"value that merely starts with a bracket", {"k: [2]: x"}, NativeForm::None, 0},
      {"keyed table", {"users[2]{id,name}:", "  1,Ada", "  2,Bob"}, NativeForm::None, 0},
      {"root table, tight rows", {"[2]{id,name}:", "  1,Ada", "  2,Bob"}, NativeForm::None, 0},
      {"root table, spaced bare words", {"[2]{id,name}:", "  1, Ada"}, NativeForm::None, 0},
      {"root table of one column", {"[2]{id}:", "  1", "  2"}, NativeForm::None, 0},
      {"short count", {"[03]{a}:", "  1"}, NativeForm::None, 0},
      {"list item object", {"items[2]:", "  - id: 1", "    name: x", "  - id: 2"}, NativeForm::None, 0},
      {"bare hyphen", {"items[2]:", "  -", "  - id: 3"}, NativeForm::None, 0},
      {"arrays of arrays", {"pairs[2]:", "  - [2]: 1,2", "", "  - [2]: 3,4"}, NativeForm::None, 0},
      {"rows one level deep", {"[2]:", "  - 1", "  - 2"}, NativeForm::None, 0},
      {"misaligned rows are TOON 4.0's error", {"[2]:", "   - 1"}, NativeForm::None, 0},
      {"depth jump under a key", {"a:", "    b: 1"}, NativeForm::None, 0},
      {"keyless header after a key without the space", {"data:", "[2]{a}:", "  1"}, NativeForm::None, 0},
      {"comment lines", {"# a: ", "#", "x: 1"}, NativeForm::None, 0},
  };
  for (const FormCase& c : cases) {
    const auto got = scan(c.lines);
    EXPECT_EQ(got.first, c.form) << c.name << ": " << wrenfold::native_form_name(got.first);
  }
}

TEST(NativeForms, IndentSizeSetsOneLevel) {
  // With an indent of 4, four spaces are one level and pass, two are no whole level, and eight are
  // two levels, which for rows under a root header is DeepRootRows. With an indent of 2, four
  // spaces already are.
  EXPECT_EQ(scan({"a: ", "    b: 1"}, 4).first, NativeForm::None);
  EXPECT_EQ(scan({"a: ", "  b: 1"}, 4).first, NativeForm::LooseNesting);
  EXPECT_EQ(scan({"[2]{a}:", "    1"}, 4).first, NativeForm::None);
  EXPECT_EQ(scan({"[2]{a}:", "        1"}, 4).first, NativeForm::DeepRootRows);
}

TEST(NativeForms, BareCountHeaders) {
  // The count must be digits, a field list may follow and may be empty, and the colon must end the
  // text. A quoted field may hold a comma.
  for (const char* text : {"[0]:", "[12]:", "[2]{a,b}:", "[0]{}:", "[1]{\"a,b\"}:"}) {
    EXPECT_TRUE(wrenfold::is_bare_count_header(text)) << text;
  }
  // Each text breaks that pattern in one place: no count, no colon, text after the colon, letters
  // or a sign in the count, a key in front, or a stray character before the colon.
  for (const char* text : {"[]:", "[2]", "[2]: x", "[a]:", "[2]{a}", "x[2]:", "[2]x:", "[-1]:"}) {
    EXPECT_FALSE(wrenfold::is_bare_count_header(text)) << text;
  }
}
