// The one row writer of every frame: cell texts per column kind, strict
// mode, short columns, and the field list of the header.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "encoder/row_writer.h"

using namespace wrenfold;
using namespace std::string_literals;

namespace {

// Folds both outcomes of write_rows into one string, so a single EXPECT_EQ can check either. On
// failure the partial text in the buffer is dropped and the cell recorded in bad is spelled out,
// as in "fails at column 0, row 0".
std::string rows_of(const std::vector<ColumnCells>& columns, std::size_t n, RowStyle style) {
  WriteBuffer out(64);
  NonFiniteCell bad{0, 0, 0.0};
  if (!RowWriter(style).write_rows(columns, 0, n, out, bad)) {
    return "fails at column " + std::to_string(bad.column) + ", row " + std::to_string(bad.row);
  }
  return std::string(out.view());
}

// The result only borrows v: reals points at its storage, so v must outlive the cells and must not
// grow while they are in use.
ColumnCells doubles(const std::vector<double>& v) {
  ColumnCells c;
  c.kind = ColumnCells::Kind::Double;
  c.length = v.size();
  c.reals = v.data();
  return c;
}

}  // namespace

TEST(RowWriter, DoubleCells) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* strict_text;  // strict: the text, or empty when it fails
    const char* lenient;      // not strict, infinities as null
    const char* streamed;     // not strict, infinities as text
  };
  const std::vector<Case> cases = {
      {1.0, "1", "1", "1"},
      {0.1, "0.10000000000000001", "0.10000000000000001", "0.10000000000000001"},
      {1e17, "1e+17", "1e+17", "1e+17"},
      {-0.0, "-0", "-0", "-0"},
      {5e-324, "4.9406564584124654e-324", "4.9406564584124654e-324", "4.9406564584124654e-324"},
      {inf, "", "null", "inf"},
      {-inf, "", "null", "-inf"},
      {std::nan(""), "", "null", "null"},
  };
  for (const Case& c : cases) {
    std::vector<double> v = {c.value};
    std::vector<ColumnCells> cols = {doubles(v)};
    RowStyle style;
    style.indent = 0;
    style.pretty = false;
    // The same style passes through three modes in turn. This first call relies on strict being on
    // by default, and infinity_as_text is later tested with strict already off, where NaN stays
    // null while infinities become text.
    std::string strict = rows_of(cols, 1, style);
    EXPECT_EQ(strict, *c.strict_text ? std::string(c.strict_text) : "fails at column 0, row 0") << c.lenient;
    style.strict = false;
    EXPECT_EQ(rows_of(cols, 1, style), c.lenient);
    style.infinity_as_text = true;
    EXPECT_EQ(rows_of(cols, 1, style), c.streamed);
  }
  EXPECT_STREQ(non_finite_message(std::nan("")), "NaN values not allowed in strict mode");
  EXPECT_STREQ(non_finite_message(-inf), "Inf/-Inf values not allowed in strict mode");
}

TEST(RowWriter, EveryKindShortColumnsAndRowsLeftWholeOnFailure) {
  // INT_MIN marks a missing value in logical, integer and factor columns alike, and comes out as
  // null.
  std::vector<int> logicals = {1, 0, INT_MIN};
  std::vector<int> ints = {-42, INT_MIN, 7};
  // Codes count from one: 2 picks "hi", while 3 lies past the two levels and gives null.
  std::vector<int> codes = {2, INT_MIN, 3};
  std::vector<TextRef> levels = {{"lo", 2}, {"hi", 2}};
  std::string odd = "t\tn\nr\rq\"b\\ \x01\x1b\xc3\xa9"s;
  // A null data pointer means missing text and gives null, while a non-null pointer with size 0
  // gives an empty quoted string.
  std::vector<TextRef> texts = {{odd.data(), odd.size()}, {nullptr, 0}, {"", 0}};
  std::vector<double> reals = {1.5};  // shorter than the others
  std::vector<ColumnCells> cols(6);
  cols[0].kind = ColumnCells::Kind::Logical;
  cols[0].length = 3;
  cols[0].ints = logicals.data();
  cols[1].kind = ColumnCells::Kind::Integer;
  cols[1].length = 3;
  cols[1].ints = ints.data();
  cols[2].kind = ColumnCells::Kind::Factor;
  cols[2].length = 3;
  cols[2].ints = codes.data();
  cols[2].levels = levels.data();
  cols[2].nlevels = levels.size();
  cols[3].kind = ColumnCells::Kind::Text;
  cols[3].length = 3;
  cols[3].texts = texts.data();
  cols[4] = doubles(reals);
  cols[5].kind = ColumnCells::Kind::Other;
  // The default style is strict, yet the nulls for missing cells and for the short column do not
  // fail it: strict mode rejects non-finite doubles, not absent cells.
  RowStyle style;
  EXPECT_EQ(rows_of(cols, 3, style),
            "  true, -42, \"hi\", \"t\\tn\\nr\\rq\\\"b\\\\ \\u0001\\u001b\xc3\xa9\", 1.5, null\n"
            "  false, null, null, null, null, null\n"
            "  null, 7, null, \"\", null, null\n"s);
  // A failing row leaves the rows before it and nothing of itself.
  std::vector<double> bad = {1, std::nan(""), 3};
  std::vector<ColumnCells> one = {doubles(bad)};
  WriteBuffer out(16);
  NonFiniteCell where{0, 0, 0.0};
  EXPECT_FALSE(RowWriter(style).write_rows(one, 0, 3, out, where));
  EXPECT_EQ(out.view(), "  1\n");
  EXPECT_EQ(where.row, 1u);
  // The scan takes a half-open row range: [0, 3) hits the NaN at row 1, as the writer did, while
  // [2, 3) holds just 3.0 and finds nothing.
  EXPECT_TRUE(RowWriter::find_non_finite(one, 0, 3, where));
  EXPECT_EQ(where.row, 1u);
  EXPECT_FALSE(RowWriter::find_non_finite(one, 2, 3, where));
}

TEST(RowWriter, FieldList) {
  struct Case {
    std::vector<std::string> names;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{"id", "name"}, "{id,name}"},
      {{}, "{}"},
      {{"a b", "x.y-z", "\xc3\xa9"}, "{a b,x.y-z,\xc3\xa9}"},
      {{"a,b"}, "{\"a,b\"}"},
      {{" pad", "pad "}, "{\" pad\",\"pad \"}"},
      {{"q\"", "b\\s", "{x}", "[1]", "k:v"}, "{\"q\\\"\",\"b\\\\s\",\"{x}\",\"[1]\",\"k:v\"}"},
      {{"l\nf", "\t"}, "{\"l\\nf\",\"\\t\"}"},
      {{""}, "{\"\"}"},
  };
  for (const Case& c : cases) {
    std::vector<TextRef> names;
    for (const std::string& n : c.names) names.push_back(TextRef{n.data(), n.size()});
    WriteBuffer out(16);
    append_field_list(out, names);
    EXPECT_EQ(out.view(), c.text);
  }
  WriteBuffer out(16);
  // A null name is written as a quoted empty name, unlike a text cell, where a null pointer gives
  // null.
  append_field_list(out, {TextRef{nullptr, 0}});
  EXPECT_EQ(out.view(), "{\"\"}");
}
