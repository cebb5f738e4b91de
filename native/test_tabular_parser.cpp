// The tabular reader without R: locating the array, rows, ragged rows, the
// count check and warnings, and the errors with their exact texts.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/buffered_reader.h"
#include "tabular/tabular_parser.h"

using namespace wrenfold;

namespace {

// Feeds small tables to TabularParser, mostly from memory, and checks names, row counts, cell
// texts, warnings and exact error texts. read() reduces a parse to a Read, holding either an error
// or the names, count and warnings; column() shows one column's cells as text; at_place() builds
// the expected text of an error that has a location. The larger tests loop over tables of cases
// through these helpers. Others keep the parser itself, to look at column types and reserved
// capacity, to use it twice, or to step through start, find_header, make_columns and next_row by
// hand.
struct Read {
  bool ok = false;
  std::string error;  // formatted message
  std::vector<std::string> names;
  std::uint64_t rows = 0;
  std::vector<std::string> warnings;
};

// Builds a new parser for each call, so no state passes between cases. Exceptions other than
// ParseError reach the test.
Read read(const std::string& text, TabularParseOptions options = TabularParseOptions()) {
  Read out;
  TabularParser parser(options);
  try {
    parser.read_string(text.data(), text.size());
    out.ok = true;
  } catch (const ParseError& e) {
    out.error = e.formatted_message();
    // Leaves names, rows and warnings at their defaults, so a failed read shows nothing of the
    // rows parsed before the error.
    return out;
  }
  out.names = parser.field_names;
  out.rows = parser.row_count;
  for (const Warning& w : parser.warnings) out.warnings.push_back(w.code + ": " + w.message);
  return out;
}

// Column j of a successful read as texts.
std::vector<std::string> column(const std::string& text, std::size_t j,
                                TabularParseOptions options = TabularParseOptions()) {
  TabularParser parser(options);
  // An error is not caught here, so the text must be one that parses.
  parser.read_string(text.data(), text.size());
  const ColBuilder& c = parser.columns.at(j);
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < c.size; ++i) {
    // Missing cells are asked for first, because a missing cell has no value worth printing in the
    // typed storage.
    if (c.is_na(i)) {
      out.push_back("NA");
    } else if (c.col_type == ColType::Character) {
      out.push_back(std::string(c.string_values.at(i)));
    } else if (c.col_type == ColType::Integer) {
      out.push_back(std::to_string(c.integer_values[i]));
    } else {
      // Other column types are not spelled out; a test that needs their values has to read them
      // from the column itself.
      out.push_back("?");
    }
  }
  return out;
}

// The formatted text of an error at a place in a line, caret and all.
std::string at_place(const std::string& message, std::uint64_t line, std::uint64_t column,
                     const std::string& snippet, std::uint64_t caret = 0) {
  // The snippet label takes 11 characters, so 10 plus the column puts the caret under the right
  // one: column 8 gives 18 spaces and points at the '[' of users: [3]:. A nonzero caret argument
  // replaces the column in this padding, for a snippet whose shown text is wider than the source.
  return message + "\n  Location: line " + std::to_string(line) + ", column " + std::to_string(column) +
         "\n  Snippet: " + snippet + "\n" + std::string(10 + (caret ? caret : column), ' ') + "^";
}

}  // namespace

// Checks where the search for a table starts and what stops it. A key sets the starting point:
// with users: 5 the search goes on to later lines, so a table further down is still found, and
// failing that the error says that no array was found and not that the key is missing.
TEST(TabularParser, FindsTheArray) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> key;
    std::string outcome;  // "names" or the error
  };
  // A bracket header that is not a usable table is an error here, while the row streamer passes
  // over such a line. The key a:b cannot match because an unquoted key ends at its first colon,
  // which makes the line's key a.
  const std::vector<Case> cases = {
      {"header on line 1", "[2]{id,name}:\n 1,a\n 2,b", std::nullopt, "id,name"},
      {"general form is not found", "users[2]{id,name}:\n 1,a", std::nullopt, "No tabular array found"},
      {"key then indented header", "users:\n  [2]{id,name}:\n    1,a\n    2,b", "users", "id,name"},
      {"key with inline header", "users: [2]{id,name}:\n 1,a\n 2,b", "users", "id,name"},
      {"other keys first", "a: 1\n# users: [1]{z}:\nusers:\n [2]{id,name}:\n 1,a\n 2,b", "users", "id,name"},
      {"key not found", "a: 1\nb:\n [1]{x}:\n 1", "users", "Key not found: users"},
      {"key with a value scans on", "users: 5\nx\n[2]{p,q}:\n 1,2\n 3,4", "users", "p,q"},
      {"key with a value and no array", "users: 5\nx: 2", "users", "No tabular array found"},
      {"inline array is not a header", "users: [3]: 1,2,3", "users",
       at_place("Invalid tabular header", 1, 8, "users: [3]: 1,2,3")},
      {"header without field", "[3]{ , }:\n 1", std::nullopt,
       at_place("Invalid tabular header", 1, 1, "[3]{ , }:")},
      {"quoted key", "a: 1\n\"my key\":\n  [1]{x}:\n    1", "my key", "x"},
      {"the table ends with its block", "a:\n  [1]{x}:\n    1\nb:\n  [1]{y}:\n    2", "a", "x"},
      {"key holding a colon never matches", "a:b: [1]{x}:\n 1", "a:b", "Key not found: a:b"},
  };
  for (const Case& c : cases) {
    TabularParseOptions options;
    options.key = c.key;
    Read r = read(c.text, options);
    // The outcome column has two readings: joined names after a success, the full error text
    // otherwise.
    if (r.ok) {
      std::string names;
      for (const std::string& n : r.names) names += (names.empty() ? "" : ",") + n;
      EXPECT_EQ(names, c.outcome) << c.name;
    } else {
      EXPECT_EQ(r.error, c.outcome) << c.name;
    }
  }
}

TEST(TabularParser, RowsWarningsAndErrors) {
  TabularParseOptions error_rows;
  error_rows.ragged_rows = RaggedRows::Error;
  TabularParseOptions error_count;
  error_count.n_mismatch = CountMismatch::Error;
  TabularParseOptions limit1;
  // One extra column over a header of three allows four fields. The row with five needs two extra
  // columns and fails.
  limit1.max_extra_cols = 1;
  TabularParseOptions limit0;
  limit0.max_extra_cols = 0;
  TabularParseOptions quiet;
  quiet.collect_warnings = false;
  // Without strict, a tab in the indentation is accepted instead of being an error.
  TabularParseOptions lax;
  lax.strict = false;
  // With comments off, a line such as # c is data, so it counts as a row.
  TabularParseOptions no_comments;
  no_comments.allow_comments = false;

  // For a case with an error the last three members are fillers; the loop does not compare them.
  struct Case {
    const char* name;
    std::string text;
    TabularParseOptions options;
    std::string error;
    std::uint64_t rows;
    std::vector<std::string> names;
    std::vector<std::string> warnings;
  };
  // The short and the long row give the same widths, 2 and 3. The texts differ only in the
  // sentence about the wider schema.
  const std::string ragged3 = "Tabular rows had inconsistent field counts (min=2, max=3).";
  // A declared 0 is treated like no count, so it is not checked against the rows. The ragged
  // warning compares the rows with each other and not with the header: a single row of four fields
  // under three names adds V4 without a warning, as min and max are both 4. In the tab cases the
  // snippet shows the tab as a backslash and a t, and even a blank line is refused for one.
  const std::vector<Case> cases = {
      {"plain", "[3]{a,b}:\n1,x\n2,y\n3,z", {}, "", 3, {"a", "b"}, {}},
      {"fewer rows", "[5]{a}:\n1\n2\n3", {}, "", 3, {"a"},
       {"n_mismatch: Declared [5] but observed 3 rows; using observed."}},
      {"fewer rows as error", "[5]{a}:\n1\n2\n3", error_count, at_place("Declared [5] but observed 3 rows", 1, 2, "[5]{a}:"), 0, {}, {}},
      {"zero declared", "[0]{a}:\n1\n2", {}, "", 2, {"a"}, {}},
      {"no count", "[]{a}:\n1\n2", {}, "", 2, {"a"}, {}},
      {"short row", "[2]{a,b,c}:\n1,2,3\n4,5", {}, "", 2, {"a", "b", "c"},
       {"ragged_rows: " + ragged3 + " missing values filled with NA."}},
      {"long row", "[2]{a,b}:\n1,2\n3,4,5", {}, "", 2, {"a", "b", "V3"},
       {"ragged_rows: " + ragged3 + " Schema expanded to 3 columns; missing values filled with NA."}},
      {"five fields over three", "[]{a,b,c}:\n1,2,3\n1,2,3,4,5", {}, "", 2, {"a", "b", "c", "V4", "V5"},
       {"ragged_rows: Tabular rows had inconsistent field counts (min=3, max=5). Schema expanded to 5 "
        "columns; missing values filled with NA."}},
      {"expansion over the limit", "[]{a,b,c}:\n1,2,3\n1,2,3,4,5", limit1,
       at_place("max_extra_cols exceeded", 3, 1, "1,2,3,4,5"), 0, {}, {}},
      {"limit reached is fine", "[]{a,b,c}:\n1,2,3,4", limit1, "", 1, {"a", "b", "c", "V4"}, {}},
      {"limit 0", "[]{a}:\n1,2", limit0, at_place("max_extra_cols exceeded", 2, 1, "1,2"), 0, {}, {}},
      {"short row as error", "[2]{a,b,c}:\n1,2,3\n4,5", error_rows,
       at_place("Row has 2 fields but expected 3", 3, 1, "4,5"), 0, {}, {}},
      {"long row as error", "[2]{a,b}:\n1,2,3", error_rows,
       at_place("Row has 3 fields but expected 2", 2, 1, "1,2,3"), 0, {}, {}},
      {"both warnings in order", "[5]{a,b}:\n1\n2,3", {}, "", 2, {"a", "b"},
       {"n_mismatch: Declared [5] but observed 2 rows; using observed.",
        "ragged_rows: Tabular rows had inconsistent field counts (min=1, max=2). missing values filled "
        "with NA."}},
      {"quiet", "[5]{a,b}:\n1\n2,3,4", quiet, "", 2, {"a", "b", "V3"}, {}},
      {"no rows", "[]{a,b}:\n", {}, "", 0, {"a", "b"}, {}},
      {"no rows but declared", "[2]{a}:", {}, "", 0, {"a"},
       {"n_mismatch: Declared [2] but observed 0 rows; using observed."}},
      {"tab in indentation", "[1]{a}:\n\t1", {}, at_place("Tab characters not allowed in indentation", 2, 1, "\\t1"),
       0, {}, {}},
      {"tab on a blank line", "[1]{a}:\n1\n \t\n", {},
       at_place("Tab characters not allowed in indentation", 3, 2, " \\t"), 0, {}, {}},
      {"tab without strict", "[1]{a}:\n\t1", lax, "", 1, {"a"}, {}},
      {"tab after the first byte is fine", "[1]{a,b}:\n 1,\tx", {}, "", 1, {"a", "b"}, {}},
      {"blank and comment lines", "[2]{a}:\n\n# c\n// d\n1\n\n2 # e", {}, "", 2, {"a"}, {}},
      {"comments as rows", "[2]{a}:\n# c\n1", no_comments, "", 2, {"a"}, {}},
      // A key line at the header's indentation belongs to the enclosing object.
      {"later keys end the table", "[1]{a,b}:\n 1,2\nother: 5", {}, "", 1, {"a", "b"}, {}},
      {"rows at the header's indentation", "[2]{a,b}:\n1,2\n3,4\n", {}, "", 2, {"a", "b"}, {}},
      {"a key-like first cell deeper than the header is a row", "[2]{t,v}:\n  12:30, 1\n  13:00, 2", {}, "", 2,
       {"t", "v"}, {}},
      {"rows end with the owning key's block", "k:\n[2]{a}:\n    1\n    2\nz: 3\n", {}, "", 2, {"a"}, {}},
      {"crlf", "[2]{a,b}:\r\n1,x\r\n2,y\r\n", {}, "", 2, {"a", "b"}, {}},
  };
  for (const Case& c : cases) {
    Read r = read(c.text, c.options);
    // Compared for successful cases too, where both sides are empty, so an unexpected error shows
    // its text.
    EXPECT_EQ(r.error, c.error) << c.name;
    if (!r.ok) continue;
    EXPECT_EQ(r.rows, c.rows) << c.name;
    EXPECT_EQ(r.names, c.names) << c.name;
    EXPECT_EQ(r.warnings, c.warnings) << c.name;
  }
}

TEST(TabularParser, CellsOfRows) {
  // A short row is filled at its end. The next check is the reverse: a column added by a later row
  // gets NA for the rows before it.
  EXPECT_EQ(column("[2]{a,b,c}:\n1,2,3\n4,5", 2), (std::vector<std::string>{"3", "NA"}));
  EXPECT_EQ(column("[2]{a,b}:\n1,2\n3,4,5", 2), (std::vector<std::string>{"NA", "5"}));
  EXPECT_EQ(column("[1]{a,b}:\n 1,x # note", 1), (std::vector<std::string>{"x"}));
  EXPECT_EQ(column("[1]{a,b}:\n 1,\"a # b\"", 1), (std::vector<std::string>{"a # b"}));
  // As the writer spells data.frame(x = '5" #2', y = 1L).
  EXPECT_EQ(column("[1]{x,y}:\n  \"5\\\" #2\", 1", 0), (std::vector<std::string>{"5\" #2"}));
  // The expected text is split in two literals because a hex escape would otherwise take the
  // following b as another digit.
  EXPECT_EQ(column("[1]{x}:\n  \"a\\u001bb\"", 0), (std::vector<std::string>{"a\x1b" "b"}));
  // A colon in a later cell does not end the table, since the text before the first comma is not a
  // key.
  EXPECT_EQ(column("[1]{a,b}:\n 1,other: 5", 1), (std::vector<std::string>{"other: 5"}));
  TabularParseOptions no_comments;
  no_comments.allow_comments = false;
  EXPECT_EQ(column("[1]{a,b}:\n 1,x # note", 1, no_comments), (std::vector<std::string>{"x # note"}));
}

TEST(TabularParser, ColTypesGoToTheFirstColumnOfTheirName) {
  TabularParseOptions options;
  // The name a is given twice and the later type wins. The name zz matches no column and is passed
  // over without an error.
  options.col_types = {{"a", ColType::Double}, {"b", ColType::Character}, {"zz", ColType::Integer},
                       {"a", ColType::Character}};
  TabularParser parser(options);
  // The header repeats b and the second row adds a fourth column, so one text covers both a
  // duplicate name and a column that did not exist when the types were assigned.
  std::string text = "[1]{a,b,b}:\n 1,2,3\n 4,5,6,7";
  parser.read_string(text.data(), text.size());
  EXPECT_EQ(parser.columns[0].col_type, ColType::Character);
  EXPECT_EQ(parser.columns[1].col_type, ColType::Character);
  EXPECT_EQ(parser.columns[2].col_type, ColType::Integer);
  EXPECT_EQ(parser.columns[3].col_type, ColType::Integer);  // V4 gets no type
  // The type is set before the rows are read, so the digit is kept as text and not converted from
  // a number.
  EXPECT_EQ(parser.columns[1].string_values.at(0), "2");
}

// The declared count is input and may be far from the truth, so it must not decide how much memory
// is taken. Here it claims about 10^14 rows and the table has one.
TEST(TabularParser, HugeDeclaredCountReservesLittle) {
  std::string text = "[99999999999999]{a}:\n 1";
  // Braces are needed: with parentheses this line would declare a function named parser.
  TabularParser parser{TabularParseOptions()};
  parser.read_string(text.data(), text.size());
  EXPECT_EQ(parser.row_count, 1u);
  EXPECT_EQ(parser.declared_count, 99999999999999u);
  EXPECT_LE(parser.columns[0].capacity, 16u);
  ASSERT_EQ(parser.warnings.size(), 1u);
  EXPECT_EQ(parser.warnings[0].message, "Declared [99999999999999] but observed 1 rows; using observed.");
  // The same for columns added by expansion.
  TabularParser wide{TabularParseOptions()};
  text = "[99999999999999]{a}:\n 1,2,3";
  wide.read_string(text.data(), text.size());
  // The third column does not come from the header, so its capacity is chosen on another path than
  // that of the first.
  EXPECT_LE(wide.columns[2].capacity, 16u);
}

TEST(TabularParser, MoreRowsThanRCanHoldIsAnError) {
  TabularParser parser{TabularParseOptions()};
  std::string text = "[]{a}:\n1\n";
  BufferedReader reader(text.data(), text.size());
  // The steps are called one by one, in the order they depend on each other, so that the counters
  // can be changed between building the columns and reading a row.
  parser.start(reader, "", false, 0);
  ASSERT_TRUE(parser.find_header());
  parser.make_columns(true);
  // Stand in for 2^31 - 1 rows already read; the next row must not wrap.
  parser.batch_rows = INT_MAX;
  parser.columns[0].set_null(0);
  // The column has to claim as many cells as the table has rows. Only the counters are raised;
  // that many values are not stored.
  parser.columns[0].size = INT_MAX;
  // The limit is reported as a length_error and not as a ParseError, so handlers for parse errors
  // do not catch it.
  EXPECT_THROW(parser.next_row(), std::length_error);
}

TEST(TabularParser, FilesCarryTheirPath) {
  std::string path = testing::TempDir() + "wrenfold-tabular-file.toon";
  {
    // The inner block ends the stream's life, which flushes and closes the file before the parser
    // opens it.
    std::ofstream out(path, std::ios::binary);
    out << "[3]{a}:\n1\n2\n";
  }
  TabularParseOptions options;
  options.n_mismatch = CountMismatch::Error;
  TabularParser parser(options);
  try {
    parser.read_file(path);
    FAIL() << "no error";
  } catch (const ParseError& e) {
    EXPECT_EQ(e.formatted_message(), "Declared [3] but observed 2 rows\n  File: " + path +
                                         "\n  Location: line 1, column 2\n  Snippet: [3]{a}:\n            ^");
  }
  // The tab error carries the file too.
  {
    std::ofstream out(path, std::ios::binary);
    out << "[1]{a}:\n\t1\n";
  }
  try {
    // The same parser is used again after a failed read, so the error must not leave it unusable.
    parser.read_file(path);
    FAIL() << "no error";
  } catch (const ParseError& e) {
    EXPECT_EQ(e.formatted_message(), "Tab characters not allowed in indentation\n  File: " + path +
                                         "\n  Location: line 2, column 1\n  Snippet: \\t1\n           ^");
  }
  std::remove(path.c_str());
  try {
    parser.read_file(path);
    FAIL() << "no error";
  } catch (const ParseError& e) {
    // The file could not be opened, so there is no line to point at and the location and snippet
    // are left out.
    EXPECT_EQ(e.formatted_message(), "Cannot open file: " + path + "\n  File: " + path);
  }
}

// The first text leaves a third column, a ragged warning and an added column count behind. The
// second read must start from nothing, or these would show up in a table that has one column and
// one row.
TEST(TabularParser, ParserIsReusable) {
  TabularParser parser{TabularParseOptions()};
  std::string one = "[2]{a,b}:\n1,2\n3,4,5";
  std::string two = "[1]{x}:\n7";
  parser.read_string(one.data(), one.size());
  parser.read_string(two.data(), two.size());
  EXPECT_EQ(parser.field_names, std::vector<std::string>{"x"});
  EXPECT_EQ(parser.row_count, 1u);
  EXPECT_TRUE(parser.warnings.empty());
  EXPECT_EQ(parser.extra_cols_added, 0u);
}

TEST(TabularParser, WideTablesReserveWithinOneBudget) {
  // A wide header or a long ragged row is cheap to write; what the columns
  // reserve before any data arrives must stay bounded over the whole table.
  const std::size_t n = 100000;
  std::string header = "[1000000]{";
  std::string row = " 1";
  for (std::size_t i = 0; i < n; ++i) {
    header += (i ? ",c" : "c") + std::to_string(i);
    // The row already starts with a first cell, so the loop adds the other n - 1 and the row has n
    // fields.
    if (i > 0) row += ",1";
  }
  // The two texts reach n columns in different ways: the first names them in the header and has
  // one short row, the second has one name and gets the rest by expansion.
  for (const std::string& text : {header + "}:\n 1\n", std::string("[9]{a}:\n") + row + "\n"}) {
    TabularParser parser{TabularParseOptions()};
    parser.read_string(text.data(), text.size());
    ASSERT_EQ(parser.columns.size(), n);
    std::uint64_t reserved = 0;
    for (const ColBuilder& c : parser.columns) reserved += c.capacity;
    // Allows 16 cells for each column and one more for each byte of text. Reserving the declared
    // 1000000 rows in each of 100000 columns would ask for 10^11 cells.
    EXPECT_LE(reserved, text.size() + 16 * n);
  }
}
