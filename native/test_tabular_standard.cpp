// The tabular engine on TOON 4.0 tables and on "auto" reads: each header
// form, delimiters, keyed tables, nested field groups, the row/key-value
// rule, cell typing, the strict errors with their places, the lenient
// readings, the choice between the two layouts (the restart included), and
// the row options (n_max, skip, column selection and requests).

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/buffered_reader.h"
#include "core/text.h"
#include "core/native_rows.h"
#include "tabular/tabular_parser.h"

using namespace wrenfold;

namespace {

std::string shown_double(double x) {
  if (x != x) return "NaN";
  char text[40];
  // to_chars writes no terminating NUL, so the string is built from the range that ends at ptr.
  // Forty characters are enough for a sign, 17 digits, a point and an exponent.
  auto end = std::to_chars(text, text + sizeof text, x).ptr;
  return std::string(text, end);
}

// The frame as text: "name:type=v1|v2 ..." (NA as NA), or "error: message
// @line:column" for a failed read.
std::string frame_of(const std::vector<ColBuilder>& columns) {
  std::string out;
  for (const ColBuilder& c : columns) {
    if (!out.empty()) out += ' ';
    // Indexed by the numeric value of ColType, so the order here must follow that enum. Values 0
    // and 1 share "lgl", which is also what a column without rows shows in the cases below.
    static const char* const types[] = {"lgl", "lgl", "int", "dbl", "chr"};
    out += c.name + ":" + types[static_cast<int>(c.col_type)] + "=";
    for (std::uint64_t i = 0; i < c.size; ++i) {
      if (i > 0) out += '|';
      // NA is asked first, so the value arrays are not read for a missing cell.
      if (c.is_na(i)) {
        out += "NA";
      } else if (c.col_type == ColType::Character) {
        // Text goes in unescaped, so a frame can be ambiguous: "a:chr=x|y" is two rows, or one row
        // holding "x|y" as in the comma-table case below. Pick cell texts with that in mind.
        out += std::string(c.text_at(i));
      } else if (c.col_type == ColType::Integer) {
        out += std::to_string(c.integer_values[i]);
      } else if (c.col_type == ColType::Double) {
        out += shown_double(c.double_values[i]);
      } else {
        out += c.logical_values[i] ? "T" : "F";
      }
    }
  }
  return out;
}

// What a read left behind, copied out so that it outlives the parser. After a failed read only
// frame is filled: warnings stays empty and layout keeps its default, Native, which then says
// nothing about the table.
struct Outcome {
  std::string frame;  // or the error
  std::vector<std::string> warnings;
  Layout layout = Layout::Native;
};

TabularParseOptions with_format(TableFormat format) {
  TabularParseOptions options;
  options.format = format;
  return options;
}

// Reads a whole text with a fresh parser, so no state passes from one case to the next. Parse
// errors and column request errors become text that a case can compare; another exception type
// would escape and fail the test.
Outcome read(const std::string& text, const TabularParseOptions& options) {
  Outcome out;
  TabularParser parser(options);
  try {
    parser.read_string(text.data(), text.size());
  } catch (const ParseError& e) {
    out.frame = "error: " + std::string(e.what()) +
                (e.line > 0 ? " @" + std::to_string(e.line) + ":" + std::to_string(e.column) : "");
    return out;
  } catch (const ColumnRequestError& e) {
    out.frame = "request: " + std::string(e.what());
    return out;
  }
  out.frame = frame_of(parser.columns);
  out.layout = parser.layout;
  for (const Warning& w : parser.warnings) out.warnings.push_back(w.code + ": " + w.message);
  return out;
}

// The same text streamed in batches of `batch` rows: each batch's frame.
std::vector<std::string> stream(const std::string& text, const TabularParseOptions& options,
                                std::uint64_t batch, Layout* layout = nullptr) {
  // Follows the parser's own call order: start, find_header, make_columns(true), next_row until it
  // returns false, then finish. The BufferedReader is built before the parser and so is destroyed
  // after it.
  std::vector<std::string> batches;
  BufferedReader reader(text.data(), text.size());
  TabularParser parser(options);
  parser.start(reader, "", true, batch);
  try {
    if (!parser.find_header()) return {"no table"};
    parser.make_columns(true);
    while (parser.next_row()) {
      if (parser.batch_rows >= batch) {
        // A batch's texts have to be restored before its cells are read, here and for the last
        // batch below.
        parser.restore_batch_texts();
        batches.push_back(frame_of(parser.columns));
        // Opens empty columns for the next batch. Types start afresh with it: the rows 1, 2, 05 in
        // batches of two give "v:int=1|2" and then "v:chr=05", where a whole read gives one chr
        // column.
        parser.make_columns(false);
      }
    }
    // The loop hands out full batches, so what remains is a shorter last one. With no rows left
    // nothing is added, and three rows in batches of two give two frames, not three.
    if (parser.batch_rows > 0) {
      parser.restore_batch_texts();
      batches.push_back(frame_of(parser.columns));
    }
    // finish comes after the last batch is stored, so an error it raises is listed behind the rows
    // already handed out, as a consumer of the stream would meet it.
    parser.finish();
  } catch (const ParseError& e) {
    // The place is left out here, unlike in read, so expected stream errors end without
    // "@line:column".
    batches.push_back("error: " + std::string(e.what()));
  }
  // Set after an error too, but not when no header was found, since that path returns earlier.
  if (layout != nullptr) *layout = parser.layout;
  return batches;
}

// One text and the frame or error it must give. The key comes last and defaults to none, so a case
// that reads the first table can leave it out.
struct Case {
  const char* name;
  std::string text;
  std::string frame;
  std::optional<std::string> key = std::nullopt;
};

// Runs the cases under shared options, with the key replaced by the case's own, so a key set in
// base has no effect. Warnings are not compared here; a test that cares about them calls read
// itself.
void check(const std::vector<Case>& cases, const TabularParseOptions& base) {
  for (const Case& c : cases) {
    TabularParseOptions options = base;
    options.key = c.key;
    EXPECT_EQ(read(c.text, options).frame, c.frame) << c.name;
  }
}

}  // namespace

// Without a key the first table met is read, and with one the table under that key at whatever
// depth. Two failures stay apart: a key that exists but holds no table gives "No tabular array
// found", one that does not exist gives "Key not found". Rows are placed relative to the header,
// so below "- users[2]{id}:" at two spaces they stand at six: the hyphen takes up a level of its
// own.
TEST(StandardTables, HeaderForms) {
  const std::vector<Case> cases = {
      {"root table", "[2]{id,name}:\n  1,Alice\n  2,Bob", "id:int=1|2 name:chr=Alice|Bob"},
      {"first table of the document", "a: 1\nusers[2]{id,name}:\n  1,Alice\n  2,Bob\nb: 2",
       "id:int=1|2 name:chr=Alice|Bob"},
      {"key under a nested key", "meta:\n  n: 2\ndata:\n  users[2]{id,name}:\n    1,Alice\n    2,Bob",
       "id:int=1|2 name:chr=Alice|Bob", "users"},
      {"the key's own table, not an earlier one",
       "other[1]{x}:\n  9\nusers[1]{id}:\n  1", "id:int=1", "users"},
      {"quoted key", "\"my users\"[1]{a}:\n  1", "a:int=1", "my users"},
      {"dotted key is one key", "data.rows[1]{a}:\n  1", "a:int=1", "data.rows"},
      {"quoted field names", "[1]{\"a,b\",\"c\\\"d\"}:\n  1,2", "a,b:int=1 c\"d:int=2"},
      {"header on a list item, rows two levels down",
       "items[1]:\n  - users[2]{id}:\n      1\n      2\n    other: x", "id:int=1|2", "users"},
      {"inline arrays are no tables", "tags[2]: a,b\nt[1]{a}:\n  1", "a:int=1"},
      {"a key holding no table", "users: 5\nt[1]{a}:\n  1", "error: No tabular array found", "users"},
      {"a key never met", "t[1]{a}:\n  1", "error: Key not found: users", "users"},
      {"zero rows", "t[0]{a,b}:\nnext: 1", "a:lgl= b:lgl="},
      {"comment lines are nothing", "# top\nt[2]{a}:\n  # between\n  1\n# here too\n  2", "a:int=1|2"},
  };
  check(cases, with_format(TableFormat::Standard));
}

// The delimiter named in the brackets also splits the field list and the rows. A keyed table puts
// its entry keys first, in a text column ".key" that becomes ".key.1" when a field already has
// that name. Groups are flattened with dots: geo{lat,lon} gives geo.lat and geo.lon, and a{b{c}}
// gives a.b.c, each leaf taking one cell in order.
TEST(StandardTables, DelimitersKeyedTablesAndNestedGroups) {
  const std::vector<Case> cases = {
      {"pipe", "t[2|]{a|b}:\n  1|x,y\n  2|z", "a:int=1|2 b:chr=x,y|z"},
      {"tab", "t[2\t]{a\tb}:\n  1\tx y\n  2\t\"q\"", "a:int=1|2 b:chr=x y|q"},
      {"comma only splits comma tables", "t[1]{a,b}:\n  x|y,z\tw", "a:chr=x|y b:chr=z\tw"},
      {"keyed", "users[2:]{age,city}:\n  alice: 30,Paris\n  \"bob smith\": 41,Rome",
       ".key:chr=alice|bob smith age:int=30|41 city:chr=Paris|Rome"},
      {"keyed at the root with pipes", "[2:|]{a}:\n  k1: 1\n  k2: 2", ".key:chr=k1|k2 a:int=1|2"},
      {"entry keys stay text", "t[2:]{a}:\n  1: x\n  2: y", ".key:chr=1|2 a:chr=x|y"},
      {"an entry row's colon is the first unquoted one", "t[1:]{a}:\n  \"k:1\": b:c", ".key:chr=k:1 a:chr=b:c"},
      {"the key column gives way to a field", "t[1:]{\".key\",b}:\n  k: 1,2", ".key.1:chr=k .key:int=1 b:int=2"},
      {"nested group", "[2]{id,geo{lat,lon}}:\n  1,1.5,2.5\n  2,3,4",
       "id:int=1|2 geo.lat:dbl=1.5|3 geo.lon:dbl=2.5|4"},
      {"nested groups in a keyed table", "p[1:]{a{b{c}},d}:\n  k: 1,2", ".key:chr=k a.b.c:int=1 d:int=2"},
      {"nested with pipes", "t[1|]{a{b|c}|d}:\n  1|2|3", "a.b:int=1 a.c:int=2 d:int=3"},
  };
  check(cases, with_format(TableFormat::Standard));
}

TEST(StandardTables, RowsEndAndCellsAreTyped) {
  // Column types follow from all cells together. 1, 2.50, x ends as text and shows 2.50, so the
  // spelling must outlast the number read from it. 2147483648 is one past the 32-bit range and
  // turns its column to double, while 1e999 overflows a double and turns it to text. Quoted "true"
  // and "12" are text from the start, and an empty cell is an empty string, not NA.
  const std::vector<Case> cases = {
      {"delimiter before colon is a row", "t[2]{a,b}:\n  1,x:y\n  2,\"q\"\nnext: 1", "a:int=1|2 b:chr=x:y|q"},
      {"colon before delimiter ends the rows", "x:\n  t[2]{a,b}:\n    1,2\n    k: v,w\n    3,4",
       "error: Declared [2] but observed 1 rows @2:5"},
      {"a key-value line at row depth ends the rows", "x:\n  t[1]{a,b}:\n    1,2\n    c: 3,4\n  d: 5",
       "a:int=1 b:int=2"},
      {"a line without colon or delimiter is a row", "t[2]{a}:\n  x y\n  z", "a:chr=x y|z"},
      {"a shallower line ends the rows", "x:\n  t[1]{a}:\n    1\ny: 2", "a:int=1"},
      {"numbers of the grammar", "[4]{v}:\n  1e3\n  -0\n  1.5000\n  -2E-2", "v:dbl=1000|0|1.5|-0.02"},
      {"not numbers", "[5]{v}:\n  05\n  .5\n  +5\n  nan\n  1.", "v:chr=05|.5|+5|nan|1."},
      {"a number then text keeps its spelling", "[3]{v}:\n  1\n  2.50\n  x", "v:chr=1|2.50|x"},
      {"past the double range is text", "[2]{v}:\n  1e999\n  2", "v:chr=1e999|2"},
      {"integers past R's range are doubles", "[2]{v}:\n  2147483648\n  -2147483647",
       "v:dbl=2147483648|-2147483647"},
      {"literals", "[3]{a}:\n  true\n  null\n  false", "a:lgl=T|NA|F"},
      {"quoted literals are text", "[2]{a}:\n  \"true\"\n  \"12\"", "a:chr=true|12"},
      {"escapes", "[3]{s}:\n  \"a\\tb\"\n  \"\\u00e9\\\\\"\n  \"q\\\"\"", "s:chr=a\tb|\xc3\xa9\\|q\""},
      {"spaces trimmed, not tabs", "[1]{a,b}:\n  x\t ,  y  ", "a:chr=x\t b:chr=y"},
      {"empty cells are empty strings", "[1]{a,b}:\n  ,", "a:chr= b:chr="},
      {"CRLF line ends", "[2]{a,b}:\r\n  1,x\r\n  2,y\r\n", "a:int=1|2 b:chr=x|y"},
  };
  check(cases, with_format(TableFormat::Standard));
}

// Each case pins the message and the place. A wrong count points at the number in the header,
// since it is known only once the rows end. A wrong number of values points at the row's first
// character, a bad escape at its backslash, an unterminated string at its opening quote, and a
// repeated field at the repeat: the second a of "[1]{a,b,a}" is column 9.
TEST(StandardTables, StrictErrorsHaveTheirPlaces) {
  // A blank line is an error only when another row follows it, yet the place is that of the blank
  // line: 3:1, not 4:3. A header without a key must be the whole document, so any line with
  // content after its rows is refused, and the message says array or, for a keyed table, object.
  const std::vector<Case> cases = {
      {"fewer rows", "[3]{a}:\n  1\n  2", "error: Declared [3] but observed 2 rows @1:2"},
      {"more rows", "t[1]{a}:\n  1\n  2", "error: Declared [1] but observed 2 rows @1:3"},
      {"fewer entries", "u[3:]{a}:\n  k: 1", "error: Declared [3] but observed 1 entries @1:3"},
      {"short row", "[2]{a,b}:\n  1,2\n  3", "error: Expected 2 values but found 1 @3:3"},
      {"long row", "[1]{a,b}:\n  1,2,3", "error: Expected 2 values but found 3 @2:3"},
      {"a bare entry key has no cells", "u[1:]{a}:\n  k:", "error: Expected 1 values but found 0 @2:5"},
      {"invalid escape", "[1]{a}:\n  \"x\\q\"", "error: Invalid escape sequence: \\q @2:5"},
      {"unterminated string", "[1]{a}:\n  \"x", "error: Unterminated string @2:3"},
      {"invalid escape in an entry key", "u[1:]{a}:\n  \"k\\x\": 1", "error: Invalid escape sequence: \\x @2:5"},
      {"leading zero length", "[03]{a}:\n  1", "error: Invalid array length @1:2"},
      {"missing length", "t[]{a}:\n  1", "error: Missing array length @1:3"},
      {"values after a table header", "u[2]{a,b}: 1,2", "error: Unexpected values after a tabular header @1:12"},
      {"delimiter mismatch", "t[1|]{a,b}:\n  1|2", "error: Header delimiter mismatch @1:8"},
      {"malformed keyed marker", "t[2|:]{a}:\n  k: 1", "error: Malformed keyed marker @1:5"},
      {"keyed header without fields", "t[1:]:\n  k: 1", "error: Keyed header requires a field list @1:6"},
      {"empty field list", "t[1]{}:\n  1", "error: Empty field list @1:5"},
      {"duplicate field", "[1]{a,b,a}:\n  1,2,3", "error: Duplicate field: a @1:9"},
      {"tab in indentation", "[1]{a}:\n\t1", "error: Tab characters not allowed in indentation @2:1"},
      {"indentation not a multiple", "[1]{a}:\n   1", "error: Indentation is not a multiple of 2 spaces @2:4"},
      {"blank line inside the rows", "[2]{a}:\n  1\n\n  2", "error: Blank line inside an array @3:1"},
      {"blank line of spaces inside the rows", "[2]{a}:\n  1\n    \n  2", "error: Blank line inside an array @3:1"},
      {"indentation jump", "[1]{a}:\n    1", "error: Indentation jumps more than one level @2:5"},
      {"over-indented row", "[2]{a}:\n  1\n    2", "error: Unexpected indentation @3:5"},
      {"entry row without colon", "u[1:]{a}:\n  k 1", "error: Missing colon after entry key @2:3"},
      {"duplicate entry key", "u[2:]{a}:\n  k: 1\n  \"k\": 2", "error: Duplicate key: k @3:3"},
      {"trailing content after a root table", "[1]{a}:\n  1\nx: 2", "error: Unexpected line after the root array @3:1"},
      {"a key-value line after a root table", "[1]{a}:\n  1\n  x: 2",
       "error: Unexpected line after the root array @3:3"},
      {"trailing content after a keyed root", "[1:]{a}:\n  k: 1\nx: 2", "error: Unexpected line after the root object @3:1"},
      {"keyless table below a key", "x:\n  [1]{a}:\n    1",
       "error: Tabular header without a key is only valid at the root @2:3"},
      {"keyless table as a list item", "x[1]:\n  - [1]{a}:\n      1",
       "error: Tabular header without a key is only valid at the root @2:5"},
      {"invalid UTF-8 in a row", "[1]{a}:\n  \xff", "error: Invalid UTF-8 @2:3"},
      {"invalid UTF-8 in a field name", "t[1]{a\xff}:\n  1", "error: Invalid UTF-8 @1:7"},
  };
  check(cases, with_format(TableFormat::Standard));
  // Blank lines before the first row and after the last are nothing.
  const std::vector<Case> fine = {
      {"blank before the first row", "t[1]{a}:\n\n  1", "a:int=1"},
      {"blank after the last row", "t[1]{a}:\n  1\n\nx: 1", "a:int=1"},
      {"other errors of the document are not the table's", "t[1]{a}:\n  1\nx:\n      y: 1\n  z", "a:int=1"},
  };
  check(fine, with_format(TableFormat::Standard));
}

// With strict off, most of the errors above turn into a reading of the same text. Short rows are
// filled with NA, and long rows add a column named after its position: V3 after a and b, and V3
// again in a keyed table with one field, since the key column counts. Three spaces at two per
// level round down to one level.
TEST(StandardTables, LenientReadings) {
  TabularParseOptions lax = with_format(TableFormat::Standard);
  lax.strict = false;
  // A repeated field keeps its first place but takes its last cell: fields a,b,a over 1,2,3 give
  // a=3, b=2. Repeated entry keys are different, as both rows stay.
  const std::vector<Case> cases = {
      {"short and long rows", "[2]{a,b}:\n  1\n  2,3,4", "a:int=1|2 b:int=NA|3 V3:int=NA|4"},
      {"a keyed table's extra column comes after the key", "t[1:]{a}:\n  k: 1,2", ".key:chr=k a:int=1 V3:int=2"},
      {"blank lines inside the rows", "[2]{a}:\n  1\n\n  2", "a:int=1|2"},
      {"a tab is one level", "[2]{a}:\n\t1\n\t2", "a:int=1|2"},
      {"indentation rounded down", "[2]{a}:\n   1\n  2", "a:int=1|2"},
      {"first row deeper: its depth is the rows'", "[2]{a}:\n    1\n    2", "a:int=1|2"},
      {"over-indented lines skipped", "[2]{a}:\n  1\n      x\n  2", "a:int=1|2"},
      {"entry rows without colon skipped", "u[1:]{a}:\n  k 1\n  k: 2", ".key:chr=k a:int=2"},
      {"lenient escapes", "[1]{a}:\n  \"x\\qy\"", "a:chr=x\\qy"},
      {"repeated fields: the last cell, the first place", "[1]{a,b,a}:\n  1,2,3", "a:int=3 b:int=2"},
      {"repeated nested fields", "[1]{g{x,x},y}:\n  1,2,3", "g.x:int=2 y:int=3"},
      {"a repeated name turned group", "[1]{a,b,a{c}}:\n  1,2,3", "a.c:int=3 b:int=2"},
      {"repeated entry keys stay rows", "u[2:]{a}:\n  k: 1\n  k: 2", ".key:chr=k|k a:int=1|2"},
      {"keyless table below a key is passed over", "x:\n  [1]{a}:\n    1\ny[1]{b}:\n  2", "b:int=2"},
      {"malformed headers are passed over", "t[03]{a}:\n  1\nu[1]{b}:\n  2", "b:int=2"},
      {"lines after a root table are not its rows", "[1]{a}:\n  1\nx: 2", "a:int=1"},
  };
  check(cases, lax);
  // Two rows against a declared three, one of them short, must give both warnings, the count
  // before the ragged rows. The frame is not checked here.
  Outcome counted = read("[3]{a,b}:\n  1,2\n  3", lax);
  EXPECT_EQ(counted.warnings,
            (std::vector<std::string>{"n_mismatch: Declared [3] but observed 2 rows; using observed.",
                                      "ragged_rows: Tabular rows had inconsistent field counts (min=1, max=2). "
                                      "missing values filled with NA."}));
  // These two settings raise errors even with strict off. The ragged one has its own wording, "Row
  // has 1 fields but expected 2", not the strict "Expected 2 values but found 1".
  lax.ragged_rows = RaggedRows::Error;
  EXPECT_EQ(read("[2]{a,b}:\n  1,2\n  3", lax).frame, "error: Row has 1 fields but expected 2 @3:3");
  // Put back first, so that the error below can come from the count alone.
  lax.ragged_rows = RaggedRows::ExpandWarn;
  lax.n_mismatch = CountMismatch::Error;
  EXPECT_EQ(read("t[3]{a}:\n  1", lax).frame, "error: Declared [3] but observed 1 rows @1:3");
  // Indentation in other steps than two.
  TabularParseOptions four = with_format(TableFormat::Standard);
  // The step applies to the header as well as to the rows: a table at four spaces has its rows at
  // eight. Two spaces, right under the default, are then half a level and fail at column 3.
  four.indent_size = 4;
  EXPECT_EQ(read("x:\n    t[1]{a}:\n        1\n    y: 2", four).frame, "a:int=1");
  EXPECT_EQ(read("t[1]{a}:\n  1", four).frame, "error: Indentation is not a multiple of 4 spaces @2:3");
}

// "auto" reads a table natively when the lines up to its first row show a
// form only the native writer produces, and by TOON 4.0's rules otherwise,
// TOON 4.0's errors included.
TEST(AutoTables, DecisionsPerTable) {
  // The layout serves twice: it is compared after a successful read, and it picks the named format
  // for the second read. Error cases must therefore give it too.
  struct AutoCase {
    const char* name;
    std::string text;
    Layout layout;
    std::string frame;
    std::optional<std::string> key = std::nullopt;
  };
  // Many texts hold cells such as 05 because the two layouts differ on them: the native one reads
  // the integer 5, TOON 4.0 keeps the text "05". A frame thus shows which rules were used. Quoted
  // cells after ", ", a zero-padded count or rows two levels deep settle on Native; "1, x" at one
  // level does not, since TOON 4.0 allows the space and the bare word too.
  const std::vector<AutoCase> cases = {
      {"the native writer's table", "[2]{a,b,c}:\n  1, \"x\", 0.10000000000000001\n  null, \"y, z\", 1.0000000000000001e+300",
       Layout::Native, "a:int=1|NA b:chr=x|y, z c:dbl=0.1|1e+300"},
      {"the stream writer's padded count", "[000000000002]{a}:\n  1\n  2", Layout::Native, "a:int=1|2"},
      {"rows two levels deep", "[2]{a,b}:\n    1, x\n    2, y", Layout::Native, "a:int=1|2 b:chr=x|y"},
      {"a header after a key's trailing space", "t: \n[2]{a,b}:\n    1, \"x\"\n    2, \"y\"", Layout::Native,
       "a:int=1|2 b:chr=x|y", "t"},
      {"names TOON 4.0 refuses, with a native row", "[1]{a,a}:\n  1, 2", Layout::Native, "a:int=1 a:int=2"},
      {"one column is TOON 4.0's too", "[3]{v}:\n  1\n  2.5\n  -inf", Layout::Standard, "v:chr=1|2.5|-inf"},
      {"whole doubles and exponents in one column", "[3]{v}:\n  3\n  1.0000000000000001e-05\n  -0",
       Layout::Standard, "v:dbl=3|1e-05|0"},
      {"a key prefix", "users[2]{id,name}:\n  1,Alice\n  2,Bob", Layout::Standard, "id:int=1|2 name:chr=Alice|Bob"},
      {"a delimiter marker", "[2|]{a|b}:\n  1|x\n  2|y", Layout::Standard, "a:int=1|2 b:chr=x|y"},
      {"a keyed marker", "[1:]{a}:\n  k: 1", Layout::Standard, ".key:chr=k a:int=1"},
      {"nested fields", "[1]{a{b}}:\n  1", Layout::Standard, "a.b:int=1"},
      {"tight rows", "[2]{a,b}:\n  1,x\n  2,y", Layout::Standard, "a:int=1|2 b:chr=x|y"},
      {"spaced rows of bare words", "[2]{a,b}:\n  1, x\n  2, y", Layout::Standard, "a:int=1|2 b:chr=x|y"},
      {"TOON 4.0's number grammar", "[3]{v}:\n  1\n  2\n  05", Layout::Standard, "v:chr=1|2|05"},
      {"TOON 4.0's count check", "[3]{v}:\n  1\n  2\n  05\n  6", Layout::Standard,
       "error: Declared [3] but observed 4 rows @1:2"},
      {"rows at an odd indentation", "[2]{a,b}:\n 1,x\n 2,y", Layout::Standard,
       "error: Indentation is not a multiple of 2 spaces @2:2"},
      {"rows at the header's indentation", "[2]{a,b}:\n1,05\n2,06", Layout::Standard,
       "error: Unexpected line after the root array @2:1"},
      {"a blank line between rows", "[2]{v}:\n  1\n\n  05", Layout::Standard, "error: Blank line inside an array @3:1"},
      {"a \"//\" line is a row", "[2]{v}:\n  1\n  // note\n  05", Layout::Standard,
       "error: Declared [2] but observed 3 rows @1:2"},
      {"a trailing comment", "[2]{a,b}:\n  1, \"x\" # note\n  05,y", Layout::Standard,
       "error: Unexpected characters after closing quote @2:9"},
      {"a ragged row", "[2]{a,b}:\n  1\n  05,y", Layout::Standard, "error: Expected 2 values but found 1 @2:3"},
      {"a keyless header below other lines", "title: x\n[2]{a,b}:\n  1,05\n  2,06", Layout::Standard,
       "error: Tabular header without a key is only valid at the root @2:1"},
      {"a keyless header under its key, without the writer's space", "users:\n  [2]{id,name}:\n    1,Ada\n    2,Bo",
       Layout::Standard, "error: No tabular array found", "users"},
      {"no count, no native row", "[]{a}:\n  1,x", Layout::Standard, "error: Missing array length @1:2"},
      {"no count: no writer writes it", "[]{a,b}:\n  1, \"x\"", Layout::Standard, "error: Missing array length @1:2"},
      {"the first table met is read", "x: 1\nusers[1]{id}:\n  1\n[1]{z}:\n  2", Layout::Standard, "id:int=1"},
      {"under a key, a TOON 4.0 table by that key", "users: 5\nx:\n  users[1]{b}:\n    2", Layout::Standard, "b:int=2",
       "users"},
      {"a keyless list-item table", "x[1]:\n  - [1]{a}:\n      1\n[1]{b}:\n  2", Layout::Standard,
       "error: Tabular header without a key is only valid at the root @2:5"},
  };
  for (const AutoCase& c : cases) {
    TabularParseOptions options = with_format(TableFormat::Auto);
    options.key = c.key;
    Outcome out = read(c.text, options);
    EXPECT_EQ(out.frame, c.frame) << c.name;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with "error". Layout is skipped then, because read leaves it at its default
    // after a failure.
    if (out.frame.rfind("error", 0) != 0) {
      EXPECT_EQ(out.layout, c.layout) << c.name;
    }
    // The same, errors included, as when the layout is named.
    TabularParseOptions named =
        with_format(c.layout == Layout::Native ? TableFormat::Native : TableFormat::Standard);
    // The key has to be carried over, or the keyed cases would look for the first table instead
    // and could fail with a different error.
    named.key = c.key;
    EXPECT_EQ(read(c.text, named).frame, c.frame) << c.name << " (named)";
  }
}

// The first row alone fixes the layout for the whole stream. In the first text the quoted cell
// makes it Native, so the 05 in the second batch is the integer 5. In the second text nothing
// shows the native form, and the same 05 stays text. The third has its 05 in the first batch,
// which is chr, while the next batch is int again.
TEST(AutoTables, StreamsDecideBeforeTheFirstRowIsStored) {
  TabularParseOptions options = with_format(TableFormat::Auto);
  Layout layout = Layout::Standard;
  EXPECT_EQ(stream("[3]{a,b}:\n  1, \"x\"\n  2, \"y\"\n  05, \"z\"", options, 2, &layout),
            (std::vector<std::string>{"a:int=1|2 b:chr=x|y", "a:int=5 b:chr=z"}));
  EXPECT_EQ(layout, Layout::Native);
  EXPECT_EQ(stream("[3]{v}:\n  1\n  2\n  05", options, 2, &layout),
            (std::vector<std::string>{"v:int=1|2", "v:chr=05"}));
  EXPECT_EQ(layout, Layout::Standard);
  EXPECT_EQ(stream("[3]{v,w}:\n  05,x\n  1,y\n  2,z", options, 2, &layout),
            (std::vector<std::string>{"v:chr=05|1 w:chr=x|y", "v:int=2 w:chr=z"}));
  EXPECT_EQ(layout, Layout::Standard);
  // A first row TOON 4.0 takes for a key-value line ends the table.
  EXPECT_EQ(stream("[1]{a,b}:\n  x: 1,2", options, 2, &layout),
            (std::vector<std::string>{"error: Unexpected line after the root array"}));
}

// A native row has exactly one comma and one space between cells, and each cell is spelled as the
// native writer spells it. For doubles that means 17 significant digits without trailing zeros:
// 0.1 is refused because it would be 0.10000000000000001, while 1.5 passes and 1.50 does not.
// Exponents have a sign and two digits, and begin at 1e+17 and below 0.0001, so 0.00001 is
// refused.
TEST(AutoTables, RowForms) {
  struct FormCase {
    const char* row;
    bool native;
  };
  // A single cell such as 1.5 or inf counts as native here, although "auto" reads a one-column
  // table by TOON 4.0's rules: that choice is not made by is_native_row.
  const std::vector<FormCase> cases = {
      {"1, \"x\", 0.10000000000000001", true}, {"null, true, false", true}, {"-2147483647, 1e+22", true},
      {"inf, -inf", true},                      {"1,2", false},             {"1,  2", false},
      {"1 , 2", false},                          {"x", false},               {"nan", false},
      {"007", false},                            {"0.1", false},             {"1e3", false},
      {"\"a\"b", false},                         {"\"x\" # c", false},       {"1, ", false},
      {"1.0000000000000001e-05", true},          {"1e-05", false},           {"0.30000000000000004", true},
      {"1.5", true},                             {"1.50", false},            {"100000000000000000", false},
      {"1e+17", true},                           {"1e17", false},            {"1.0000000000000000e+300", false},
      {"12345678901234567.5", false},           {"0.0001", true},           {"0.00001", false},
  };
  for (const FormCase& c : cases) {
    std::vector<std::string_view> fields;
    // The fields are views into the row, not copies, so the row must stay alive while they and the
    // cells made from them are used.
    split_row(c.row, ',', fields, true);
    std::vector<Primitive> cells;
    for (std::string_view field : fields) cells.push_back(classify_primitive(field));
    EXPECT_EQ(is_native_row(c.row, fields, cells), c.native) << c.row;
  }
}

namespace {

// The native writer's doubles are "%.17g": a token with fewer digits is one
// exactly when printing its value with 17 digits gives it back.
bool prints_back(std::string_view token, double value) {
  char text[40];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  return std::string_view(text, static_cast<std::size_t>(result.ptr - text)) == token;
}

// A small deterministic generator, so that a failure names its case.
struct Bits {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

}  // namespace

// Prints many doubles with 1 to 16 digits and requires is_native_cell to agree with prints_back on
// every token that reads as a double, in both directions: a wrong yes and a wrong no both fail.
TEST(AutoTables, ShortDoublesAreNativeExactlyWhenTheyPrintBack) {
  std::vector<double> values = {0.1, 0.5, 1.5, 16.07, 27.03, 0.3, 1e23, 1e22, 5e-324, 1e-5, 123456.789,
                                9007199254740993.0, 0.0001, 4.35, 2.675, 1e15 + 0.5};
  for (int e = -22; e <= 22; ++e) {
    const double p = std::pow(10.0, e);
    // The neighbours just below and above a power of ten lie where the digit count and the
    // exponent change, which is where a shortcut on the digits would slip.
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 3 * p, 7.5 * p});
  }
  Bits bits{0x9E3779B97F4A7C15ull};
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t raw = bits.next();
    double x;
    // Takes the random bits as a double, which spreads the values over the whole exponent range.
    // Infinities and NaNs come up as well and are dropped on the next line.
    std::memcpy(&x, &raw, sizeof x);
    if (std::isfinite(x)) values.push_back(x);
    // Ordinary decimals with up to three places, from 0 to 99999.999, which raw bit patterns would
    // hardly ever produce.
    values.push_back(static_cast<double>(raw % 100000000) / 1000.0);
    // The shift leaves 24 bits, which fit an int, so the exponent runs from -20 to 19 and the
    // factor from 0 to 999.
    values.push_back(static_cast<double>(raw % 1000) * std::pow(10.0, static_cast<int>(raw >> 40) % 40 - 20));
  }
  int checked = 0;
  for (double v : values) {
    for (double x : {v, -v}) {
      // Stops at 16 because at 17 digits the token is the writer's own form, where the answer is
      // plain.
      for (int precision = 1; precision <= 16; ++precision) {
        char text[40];
        auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::general, precision);
        const std::string_view token(text, static_cast<std::size_t>(result.ptr - text));
        const Primitive cell = classify_primitive(token);
        // A token without point or exponent, such as "3", may read as an integer, and the rule for
        // doubles does not apply to it.
        if (cell.kind != Primitive::Double) continue;
        // Compares with the value of the token, not with x: cut to few digits, the token usually
        // stands for another double. ASSERT stops at the first failure instead of printing
        // thousands.
        ASSERT_EQ(is_native_cell(token, cell), prints_back(token, cell.double_value)) << token;
        ++checked;
      }
    }
  }
  // Guards the test itself: if the classification changed and the skip above took nearly all
  // tokens, the loop would pass without having checked anything.
  EXPECT_GT(checked, 100000);
}

// read_native_row does in one pass what split_row, classify_primitive and is_native_row do in
// three. Random rows must get the same yes or no from both, and the same fields and cells after a
// yes, so a change to either side that the other does not follow shows up here.
TEST(AutoTables, NativeRowsReadInOnePassAsTheLongWay) {
  // Cells the writer writes, and near misses that must take the long way.
  const std::vector<std::string> pieces = {
      "1", "-7", "0", "2147483647", "2147483648", "null", "true", "false", "inf", "-inf", "nan", "1.5",
      "0.10000000000000001", "0.1", "1e+22", "1e22", "007", "\"x\"", "\"\"", "\"a, b\"", "\"q\\\"q\"", "\"\\\\\"",
      "\"#\"", "\"x\" # c", "\"a\"b", "x", "", " 1", "1 ", "# c", "\"open", "\"end\\", "1.50", "+1", "\t2",
      "infinity", ".5", "-", "-0", "00", "1e+400", "1e-400", "99999999999", "4294967296", "-2147483648",
      "1.0000000000000001e-05", "nan(x)", "null#", "1.5e", "1.5e+", "1.5x", "-1.5", "1,5", "2.5e-07", "12345.678"};
  // The first is the writer's own joint; the others break the form, or bring in a "#" or a tab.
  const std::vector<std::string> joints = {", ", ",", ",  ", " , ", ", # ", ",\t"};
  Bits bits{12345};
  // Kept across all rows on purpose: a call that fails to clear what the previous row left would
  // show up as extra fields or cells.
  std::vector<std::string_view> long_fields;
  std::vector<Primitive> long_cells;
  std::vector<std::string_view> fields;
  std::vector<Primitive> cells;
  int fast = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string row;
    const int n = 1 + static_cast<int>(bits.next() % 5);
    for (int j = 0; j < n; ++j) {
      // Three joints in four are the plain ", ", so that rows of several cells still have a fair
      // chance to be native; purely random joints would leave mostly refusals.
      if (j > 0) row += bits.next() % 4 == 0 ? joints[bits.next() % joints.size()] : ", ";
      row += pieces[bits.next() % pieces.size()];
    }
    // Some pieces begin or end with blanks, which would otherwise stand at the ends of the row.
    // The trimmed text is a view into row, which therefore has to live through the comparisons
    // below.
    const std::string_view text = trim(row);
    // The one-pass reader has no such switch, so for a native row it must match split_row under
    // both settings.
    for (bool cut : {true, false}) {
      split_row(text, ',', long_fields, cut);
      long_cells.clear();
      for (std::string_view field : long_fields) long_cells.push_back(classify_primitive(field));
      const bool native = is_native_row(text, long_fields, long_cells);
      const bool one_pass = read_native_row(text, fields, cells);
      ASSERT_EQ(one_pass, native) << row;
      // After a refusal what is left in fields and cells is not compared, so callers should not
      // use it either.
      if (!one_pass) continue;
      ++fast;
      ASSERT_EQ(fields, long_fields) << row;
      ASSERT_EQ(cells.size(), long_cells.size()) << row;
      for (std::size_t k = 0; k < cells.size(); ++k) {
        EXPECT_EQ(cells[k].kind, long_cells[k].kind) << row;
        // Compared for every kind, not just integers, so both ways must leave the same int_value
        // in cells that are null, text or double.
        EXPECT_EQ(cells[k].int_value, long_cells[k].int_value) << row;
        EXPECT_EQ(cells[k].text, long_cells[k].text) << row;
        if (cells[k].kind == Primitive::Double) {
          // Compared as text, which counts two NaNs as equal and tells -0 from 0; a plain == would
          // do the opposite in both cases.
          EXPECT_EQ(shown_double(cells[k].double_value), shown_double(long_cells[k].double_value)) << row;
        }
      }
    }
  }
  // Makes sure the comparison of fields and cells was reached often enough. A native row counts
  // twice, once per setting of cut.
  EXPECT_GT(fast, 1000);
}

// Skipping comes before the limit: skip 1 with n_max 1 gives the second row. UINT64_MAX stands for
// no limit. With n_max 2 the declared four rows are not held against the two read, and with n_max
// 0 the columns are still there, empty and lgl.
TEST(TableOptions, NmaxSkipAndSelection) {
  struct OptionCase {
    const char* name;
    TableFormat format;
    std::uint64_t n_max;
    std::uint64_t skip;
    std::optional<ColumnSelection> select;
    std::string frame;
  };
  const std::string native = "[4]{a,b,c}:\n  1, \"x\", 1.5\n  2, \"y\", 2.5\n  3, \"z\", 3.5\n  4, \"w\", 4.5";
  // Keyed, so that the key column takes position 1 and c position 4; position 5 is then the first
  // past the end. In the native text the same c is position 3.
  const std::string standard = "t[4:]{a,b,c}:\n  k1: 1,x,1.5\n  k2: 2,y,2.5\n  k3: 3,z,3.5\n  k4: 4,w,4.5";
  auto names = [](std::vector<std::string> n) { return ColumnSelection{true, std::move(n), {}}; };
  auto positions = [](std::vector<std::uint64_t> p) { return ColumnSelection{false, {}, std::move(p)}; };
  // Columns come out in the order asked for, and a repeated name counts once: c, a, c gives c then
  // a. All unknown names are gathered into one error, in the order given.
  const std::vector<OptionCase> cases = {
      {"n_max", TableFormat::Native, 2, 0, std::nullopt, "a:int=1|2 b:chr=x|y c:dbl=1.5|2.5"},
      {"skip", TableFormat::Native, UINT64_MAX, 3, std::nullopt, "a:int=4 b:chr=w c:dbl=4.5"},
      {"skip then n_max", TableFormat::Native, 1, 1, std::nullopt, "a:int=2 b:chr=y c:dbl=2.5"},
      {"n_max 0", TableFormat::Native, 0, 0, std::nullopt, "a:lgl= b:lgl= c:lgl="},
      {"select by name, in the order given", TableFormat::Native, UINT64_MAX, 2, names({"c", "a", "c"}),
       "c:dbl=3.5|4.5 a:int=3|4"},
      {"select by position", TableFormat::Native, 1, 0, positions({2}), "b:chr=x"},
      {"select the entry keys", TableFormat::Standard, 2, 1, names({".key", "b"}), ".key:chr=k2|k3 b:chr=y|z"},
      {"select by position counts the key column", TableFormat::Standard, 1, 0, positions({1, 4}),
       ".key:chr=k1 c:dbl=1.5"},
      {"unknown names", TableFormat::Native, UINT64_MAX, 0, names({"a", "zz", "yy"}),
       "request: `col_select` names columns the table does not have: \"zz\", \"yy\""},
      {"position past the columns", TableFormat::Standard, UINT64_MAX, 0, positions({5}),
       "request: `col_select` holds position 5 but the table has 4 columns"},
  };
  for (const OptionCase& c : cases) {
    TabularParseOptions options = with_format(c.format);
    options.n_max = c.n_max;
    options.skip = c.skip;
    options.col_select = c.select;
    EXPECT_EQ(read(c.format == TableFormat::Native ? native : standard, options).frame, c.frame) << c.name;
  }
}

TEST(TableOptions, NmaxReadsNoFurther) {
  // The line after the last row wanted is never read: a broken row there
  // raises nothing, and the declared count is not checked.
  for (TableFormat format : {TableFormat::Native, TableFormat::Standard, TableFormat::Auto}) {
    TabularParseOptions options = with_format(format);
    // The header declares nine rows and a mismatch is set to be an error, so a count check in
    // finish would throw and fail the test.
    options.n_max = 2;
    options.n_mismatch = CountMismatch::Error;
    std::string text = "[9]{a}:\n  1\n  2\n\t\"\\q\n";
    // Built by hand instead of through read, because the reader's line number is needed
    // afterwards.
    BufferedReader reader(text.data(), text.size());
    TabularParser parser(options);
    parser.start(reader, "", false, 0);
    ASSERT_TRUE(parser.find_header());
    parser.make_columns(true);
    while (parser.next_row()) {
    }
    parser.finish();
    EXPECT_EQ(parser.batch_rows, 2u);
    // The header and two rows make three lines. A 4 here would mean that the parser had looked
    // ahead to the broken line.
    EXPECT_EQ(reader.line_number(), 3u) << static_cast<int>(format);
  }
}

// Skipping leaves a row out of the result but not out of the checks: a short first row still fails
// at its own place, by the strict rule in TOON 4.0 and by the ragged_rows setting in the native
// layout.
TEST(TableOptions, SkippedRowsAreCheckedNotStored) {
  TabularParseOptions options = with_format(TableFormat::Standard);
  options.skip = 1;
  EXPECT_EQ(read("[2]{a,b}:\n  1\n  2,3", options).frame, "error: Expected 2 values but found 1 @2:3");
  // They count for the declared length.
  EXPECT_EQ(read("[2]{a}:\n  1\n  2", options).frame, "a:int=2");
  options.format = TableFormat::Native;
  options.ragged_rows = RaggedRows::Error;
  EXPECT_EQ(read("[2]{a,b}:\n  1\n  2,3", options).frame, "error: Row has 1 fields but expected 2 @2:3");
  // Skipped rows add no columns.
  options.ragged_rows = RaggedRows::ExpandWarn;
  EXPECT_EQ(read("[2]{a}:\n  1,2\n  3", options).frame, "a:int=3");
}

TEST(TableOptions, ColumnRequests) {
  TabularParseOptions options = with_format(TableFormat::Native);
  options.report_unknown_col_types = true;
  // A request for an unknown column warns and the read goes on, where an unknown name in
  // col_select is an error. Both names go into a single warning in order of first appearance, zz
  // once although it is asked for twice.
  options.col_types = {{"b", column_request("factor")}, {"zz", ColType::Integer}, {"c", column_request("skip")},
                       {"yy", ColType::Double}, {"zz", ColType::Double}};
  TabularParser parser(options);
  std::string text = "[2]{a,b,c}:\n  1, 2, 3\n  4, 5, 6";
  parser.read_string(text.data(), text.size());
  // Column c was skipped and is gone. The factor b shows as chr because the frame prints the
  // storage type; that it is a factor is held in col_class, checked next.
  EXPECT_EQ(frame_of(parser.columns), "a:int=1|4 b:chr=2|5");
  EXPECT_EQ(parser.columns[1].col_class, ColClass::Factor);
  ASSERT_EQ(parser.warnings.size(), 1u);
  EXPECT_EQ(parser.warnings[0].message, "`col_types` names columns the table does not have: \"zz\", \"yy\"");

  // By position, one per column of the table (the key column included).
  TabularParseOptions by_position = with_format(TableFormat::Standard);
  // The first entry belongs to the key column, so skip drops .key and the other two go to a and b.
  // The character request keeps 1 as text, and the Date column shows its text for the same reason
  // as the factor above.
  by_position.col_types_by_position = {column_request("skip"), column_request("character"), column_request("Date")};
  EXPECT_EQ(read("t[1:]{a,b}:\n  k: 1,2024-01-02", by_position).frame, "a:chr=1 b:chr=2024-01-02");
  // Two entries for three columns are refused outright, since by position there is no telling
  // which column was left out.
  by_position.col_types_by_position.pop_back();
  EXPECT_EQ(read("t[1:]{a,b}:\n  k: 1,2", by_position).frame,
            "request: `col_types` gives 2 column types but the table has 3 columns");
  // Requests by name come after those by position.
  by_position.col_types_by_position = {column_request("guess"), column_request("guess")};
  by_position.col_types = {{"a", column_request("double")}};
  EXPECT_EQ(read("t[1]{a,b}:\n  1,2", by_position).frame, "a:dbl=1 b:int=2");
}
