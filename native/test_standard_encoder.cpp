// The TOON 4.0 writer: canonical numbers, quoting of values and keys under
// each delimiter, every encoder rule on small trees, the exact bytes of the
// format's own examples, and the depth bound.

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/parse_error.h"
#include "encoder/standard_encoder.h"
#include "encoder/standard_format.h"

using wrenfold::Node;
using wrenfold::NodeType;
using wrenfold::ParseError;
using wrenfold::StandardEncodeOptions;
using wrenfold::WriteBuffer;

namespace {

using NodePtr = std::shared_ptr<Node>;

NodePtr S(std::string_view s) { return Node::make_string(s); }
NodePtr I(std::int64_t v) { return Node::make_int(v); }
NodePtr D(double v) { return Node::make_double(v); }
NodePtr B(bool v) { return Node::make_bool(v); }
NodePtr Null() { return Node::make_null(); }

// Children are shared, not cloned: the array holds the same nodes as the caller, so a later change
// to one of them shows up in the next encode. A null pointer is accepted and stored as it is.
NodePtr A(std::initializer_list<NodePtr> items) {
  NodePtr a = Node::make_array();
  for (const NodePtr& item : items) a->array_items.push_back(item);
  return a;
}

// Entries are appended in call order with no check for duplicates. Tests need both properties: key
// order decides the header of a table, and a repeated key such as {"a", 1}, {"a", 2} must be able
// to reach the encoder.
NodePtr O(std::initializer_list<std::pair<std::string, NodePtr>> entries) {
  NodePtr o = Node::make_object();
  for (const auto& entry : entries) o->object_entries.emplace_back(entry.first, entry.second);
  return o;
}

// The root is dereferenced here, so it must not be null, although pointers further down the tree
// may be.
std::string encode(const NodePtr& root, char delimiter = ',', int indent = 2) {
  StandardEncodeOptions options;
  options.delimiter = delimiter;
  options.indent = indent;
  return wrenfold::encode_standard(*root, options);
}

std::string number(double x) {
  WriteBuffer out(64);
  wrenfold::append_canonical_number(out, x);
  return std::string(out.view());
}

std::string value(std::string_view s, char delimiter) {
  WriteBuffer out(64);
  wrenfold::append_standard_string(out, s, delimiter);
  return std::string(out.view());
}

// Takes no delimiter, unlike value above: a key with a comma or a pipe is quoted whichever
// delimiter is in force, so one expected form serves them all.
std::string key(std::string_view s) {
  WriteBuffer out(64);
  wrenfold::append_standard_key(out, s);
  return std::string(out.view());
}

// The delimiter mark inside a header's brackets. Comma is the default and leaves no mark, so three
// items give [3] with commas and [3|] with pipes.
std::string symbol(char delimiter) { return delimiter == ',' ? "" : std::string(1, delimiter); }

std::string delimiter_name(char delimiter) {
  return delimiter == ',' ? "comma" : delimiter == '\t' ? "tab" : "pipe";
}

struct EncodeCase {
  const char* name;
  NodePtr tree;
  std::string text;
};

// Uses EXPECT rather than ASSERT, so one wrong case does not hide the ones after it; the name is
// printed to tell them apart.
void check_cases(const std::vector<EncodeCase>& cases, char delimiter = ',', int indent = 2) {
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(encode(c.tree, delimiter, indent), c.text) << c.name;
  }
}

}  // namespace

TEST(StandardFormat, CanonicalNumbers) {
  const double denormal = std::numeric_limits<double>::denorm_min();
  // Magnitudes from 1e-6 up to but not including 1e21 are written without an exponent, and the
  // nextafter cases sit just across or just inside those bounds. 2^69 is below 1e21, so its 16
  // shortest digits are padded to 21 places; 2^70 is above it and gets an exponent. Negative zero
  // loses its sign. 9007199254740993.0 is not representable and is already 9007199254740992 when
  // it reaches the writer.
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.0, "-1"},
      {100.0, "100"},
      {0.1, "0.1"},
      {5.1, "5.1"},
      {-1.5, "-1.5"},
      {1234.5, "1234.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.0 / 3.0, "0.6666666666666666"},
      {1e6, "1000000"},
      {1e-6, "0.000001"},
      {-1e-6, "-0.000001"},
      {1.234e-6, "0.000001234"},
      {std::nextafter(1e-6, 0.0), "9.999999999999997e-7"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-10, "1.5e-10"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      // The shortest digits, padded with zeros: not the double's exact
      // integer value (999999999999999868928), which is no shorter.
      {std::nextafter(1e21, 0.0), "999999999999999900000"},
      {std::ldexp(1.0, 69), "590295810358705700000"},
      {std::ldexp(1.0, 70), "1.1805916207174113e+21"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.5e300, "1.5e+300"},
      {9007199254740992.0, "9007199254740992"},
      {9007199254740993.0, "9007199254740992"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {-DBL_MAX, "-1.7976931348623157e+308"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {denormal, "5e-324"},
      {-denormal, "-5e-324"},
      {denormal * 3, "1.5e-323"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(number(x), want) << want;
}

TEST(StandardFormat, NumbersReadBackExactly) {
  // Every finite double, whatever its bits: the text parses back to the same
  // value and keeps the canonical shape (no exponent in range, no '+' or
  // leading zero in an exponent, no trailing fraction zeros).
  std::mt19937_64 random(20240315);
  // The seed is fixed, so a failure can be repeated. Random bits spread the binary exponent evenly
  // over its whole range, so only about 4 percent of the values fall where no exponent is used;
  // the high count gives that form thousands of samples too.
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    double x;
    // Copying the bytes reinterprets the bits as a double without the undefined behaviour of a
    // pointer cast.
    std::memcpy(&x, &bits, sizeof x);
    // NaN and infinities are written as null, which cannot be parsed back as a number.
    if (!std::isfinite(x)) continue;
    char text[wrenfold::kCanonicalNumberSize];
    std::size_t size = wrenfold::canonical_number_text(x, text);
    // The returned size alone bounds the text; nothing here relies on a terminating zero.
    std::string_view s(text, size);
    double back = 0;
    auto [end, ec] = std::from_chars(text, text + size, back);
    // from_chars stops quietly at the first character it cannot use, so checking end as well
    // proves that the whole text is one number and not just its beginning.
    ASSERT_TRUE(ec == std::errc{} && end == text + size) << s;
    ASSERT_EQ(back, x == 0 ? 0.0 : x) << s;
    double magnitude = std::fabs(x);
    bool in_range = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    // This must come before the shape checks below: once it holds, an out-of-range value is known
    // to contain an 'e', and the positions computed from it are valid.
    ASSERT_EQ(s.find('e') == std::string_view::npos, in_range) << s;
    std::size_t point = s.find('.');
    // Trailing zeros matter only in the fraction, which ends at the 'e' if there is one. For
    // 1.5e-10 the 'e' is at index 3, so the character checked is the 5 at index 2, not the final 0
    // of the exponent.
    std::size_t mantissa_end = in_range ? s.size() : s.find('e');
    if (point != std::string_view::npos) {
      ASSERT_NE(s[mantissa_end - 1], '0') << s;
    }
    if (!in_range) {
      // Adding 2 steps over the 'e' and the sign after it to the first exponent digit: in 1e-7
      // that is index 3, the 7.
      ASSERT_NE(s[s.find('e') + 2], '0') << s;
    }
  }
}

TEST(StandardFormat, Integers) {
  // The extremes need every digit: a double holds integers exactly only up to 2^53, so a detour
  // through one would change the maximum. The minimum has no positive counterpart in 64 bits, so
  // it cannot simply be negated before printing.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},
      {-7, "-7"},
      {2147483647, "2147483647"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [x, want] : cases) {
    WriteBuffer out(32);
    wrenfold::append_integer(out, x);
    EXPECT_EQ(std::string(out.view()), want);
  }
}

TEST(StandardFormat, ValueQuoting) {
  struct Case {
    const char* name;
    std::string text;
    bool quoted;  // whatever the delimiter
  };
  // Text is quoted when bare text could be read as something else. Only the exact lower-case words
  // count, so True stays bare. Number-like means digits with an optional sign, and a fraction or
  // exponent only with digits of its own: 05 and +1 are quoted, 1. and .5 are not. A hyphen or
  // number sign matters just at the front. The NUL case passes its length because a plain literal
  // would end at the zero byte.
  const std::vector<Case> cases = {
      {"plain word", "hello", false},
      {"inner spaces", "hello world", false},
      {"empty", "", true},
      {"leading space", " a", true},
      {"trailing space", "a ", true},
      {"leading tab", "\ta", true},
      {"trailing tab", "a\t", true},
      {"true", "true", true},
      {"false", "false", true},
      {"null", "null", true},
      {"True is text", "True", false},
      {"nullx is text", "nullx", false},
      {"integer", "42", true},
      {"negative decimal", "-3.14", true},
      {"leading zero", "05", true},
      {"leading plus", "+1", true},
      {"exponent", "1e-6", true},
      {"upper exponent", "1E+5", true},
      {"plus decimal exponent", "+2.5e10", true},
      {"point without fraction", "1.", false},
      {"fraction without integer", ".5", false},
      {"exponent without digits", "1e", false},
      {"two points", "1.2.3", false},
      {"hex", "0x10", false},
      {"digits then letters", "123abc", false},
      {"Infinity", "Infinity", false},
      {"NaN", "NaN", false},
      {"colon", "a:b", true},
      {"double quote", "say \"hi\"", true},
      {"backslash", "C:\\dir", true},
      {"open bracket", "a[", true},
      {"close bracket", "]", true},
      {"open brace", "{", true},
      {"close brace", "a}", true},
      {"line feed", "a\nb", true},
      {"carriage return", "a\rb", true},
      {"inner tab", "a\tb", true},
      {"NUL", std::string("a\0b", 3), true},
      {"unit separator", "a\x1f", true},
      {"DEL is not a control", "a\x7f", false},
      {"hyphen", "-", true},
      {"leading hyphen", "-x", true},
      {"inner hyphen", "a-b", false},
      {"number sign", "#", true},
      {"leading number sign", "#tag", true},
      {"inner number sign", "a#b", false},
      {"unicode", "héllo 世界 👋", false},
      {"emoji", "🎉", false},
  };
  // No text in the table holds a comma or a pipe, and the ones with a tab need quotes anyway
  // because tab is a control character. That is why a single flag fits all three delimiters; a new
  // case with a comma or pipe belongs in the list below instead.
  for (char delimiter : {',', '\t', '|'}) {
    for (const Case& c : cases) {
      EXPECT_EQ(wrenfold::standard_value_needs_quotes(c.text, delimiter), c.quoted)
          << c.name << " / " << delimiter_name(delimiter);
    }
  }
  // The delimiter forces quotes only where it governs.
  const std::vector<std::pair<std::string, std::string>> by_delimiter = {
      {"a,b", ","}, {"a|b", "|"}, {"a;b", ""}, {"a\tb", ",\t|"}};
  // The second string of each pair is the set of delimiters under which the text needs quotes.
  // "a|b" is quoted under the pipe alone, "a;b" with its empty set under none, and "a\tb" under
  // all three.
  for (const auto& [text, quoting] : by_delimiter) {
    for (char delimiter : {',', '\t', '|'}) {
      bool want = quoting.find(delimiter) != std::string::npos;
      EXPECT_EQ(wrenfold::standard_value_needs_quotes(text, delimiter), want)
          << text << " / " << delimiter_name(delimiter);
    }
  }
}

TEST(StandardFormat, Escapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"a\nb", "\"a\\nb\""},
      {"a\rb", "\"a\\rb\""},
      {"a\tb", "\"a\\tb\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"\x01", "\"\\u0001\""},
      {"\x08", "\"\\u0008\""},
      {"\x0c", "\"\\u000c\""},
      {"\x1b[0m", "\"\\u001b[0m\""},
      {"\x1f", "\"\\u001f\""},
      {" é👋 ", "\" é👋 \""},
      {"/", "/"},
      {"a\x7f", "a\x7f"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(value(text, ','), want) << want;
}

TEST(StandardFormat, KeyQuoting) {
  // Keys follow a stricter rule than values: a bare key starts with an ASCII letter or underscore
  // and goes on with letters, digits, underscores or dots. So "a b", "my-key" and "ä" need quotes
  // as keys, although a value with an inner space, an inner hyphen or an accented letter does not.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a", "a"},
      {"_", "_"},
      {"_private", "_private"},
      {"user.name", "user.name"},
      {"a1_B.2", "a1_B.2"},
      {"Z", "Z"},
      {"", "\"\""},
      {"1a", "\"1a\""},
      {"123", "\"123\""},
      {".a", "\".a\""},
      {"my-key", "\"my-key\""},
      {"a b", "\"a b\""},
      {"a:b", "\"a:b\""},
      {"a,b", "\"a,b\""},
      {"a|b", "\"a|b\""},
      {"a[0]", "\"a[0]\""},
      {"{x}", "\"{x}\""},
      {"#", "\"#\""},
      {"-", "\"-\""},
      {"ä", "\"ä\""},
      {"say \"x\"", "\"say \\\"x\\\"\""},
      {"a\tb", "\"a\\tb\""},
      {"line\nbreak", "\"line\\nbreak\""},
      {"__proto__", "__proto__"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(key(text), want) << want;
}

TEST(StandardEncoder, RootForms) {
  // An empty root object gives empty text, while an empty root array gives []. The same empty
  // array as a list item is written [0]: instead, as the list case shows. The last two cases
  // differ in the number of entries: two uniform objects fold into a keyed table, a single one
  // nests.
  check_cases({
      {"string", S("hello"), "hello"},
      {"quoted string", S("true"), "\"true\""},
      {"string with comma", S("a,b"), "\"a,b\""},
      {"integer", I(42), "42"},
      {"double", D(5.1), "5.1"},
      {"whole double", D(3.0), "3"},
      {"NaN", D(std::nan("")), "null"},
      {"true", B(true), "true"},
      {"false", B(false), "false"},
      {"null", Null(), "null"},
      {"empty object", O({}), ""},
      {"empty array", A({}), "[]"},
      {"primitive array", A({I(1), S("x"), Null(), B(true)}), "[4]: 1,x,null,true"},
      {"table", A({O({{"id", I(1)}}), O({{"id", I(2)}})}), "[2]{id}:\n  1\n  2"},
      {"list", A({I(1), A({})}), "[2]:\n  - 1\n  - [0]:"},
      {"keyed object", O({{"a", O({{"x", I(1)}})}, {"b", O({{"x", I(2)}})}}),
       "[2:]{x}:\n  a: 1\n  b: 2"},
      {"single-entry object nests", O({{"a", O({{"x", I(1)}})}}), "a:\n  x: 1"},
  });
}

TEST(StandardEncoder, Objects) {
  // Each case named "nests" or "nest" breaks one condition for folding an object into a keyed
  // table: at least two entries, every entry a non-empty object, the same keys in each, and no
  // arrays among the columns. With x in both entries and plain numbers as values, the same shape
  // would become m[2:]{x}: with one line per entry.
  check_cases({
      {"primitive fields", O({{"id", I(123)}, {"name", S("Ada")}, {"active", B(true)}}),
       "id: 123\nname: Ada\nactive: true"},
      {"nested object", O({{"user", O({{"id", I(123)}, {"name", S("Ada")}})}}),
       "user:\n  id: 123\n  name: Ada"},
      {"empty nested object", O({{"a", O({})}, {"b", I(1)}}), "a:\nb: 1"},
      {"deep nesting", O({{"a", O({{"b", O({{"c", O({{"d", I(1)}})}})}})}}),
       "a:\n  b:\n    c:\n      d: 1"},
      {"key order kept", O({{"z", I(1)}, {"a", I(2)}, {"m", I(3)}}), "z: 1\na: 2\nm: 3"},
      {"dotted key", O({{"user.name", S("x")}}), "user.name: x"},
      {"quoted keys", O({{"my key", I(1)}, {"", I(2)}, {"1", I(3)}}),
       "\"my key\": 1\n\"\": 2\n\"1\": 3"},
      {"null field", O({{"a", Null()}}), "a: null"},
      {"empty string field", O({{"name", S("")}}), "name: \"\""},
      {"prototype keys are keys", O({{"__proto__", I(1)}, {"constructor", I(2)}}),
       "__proto__: 1\nconstructor: 2"},
      {"one entry of objects nests",
       O({{"users", O({{"alice", O({{"age", I(30)}})}})}}), "users:\n  alice:\n    age: 30"},
      {"entries with a primitive nest", O({{"m", O({{"a", O({{"x", I(1)}})}, {"b", I(2)}})}}),
       "m:\n  a:\n    x: 1\n  b: 2"},
      {"entries with an empty object nest", O({{"m", O({{"a", O({{"x", I(1)}})}, {"b", O({})}})}}),
       "m:\n  a:\n    x: 1\n  b:"},
      {"entries with other key sets nest",
       O({{"m", O({{"a", O({{"x", I(1)}})}, {"b", O({{"y", I(2)}})}})}}),
       "m:\n  a:\n    x: 1\n  b:\n    y: 2"},
      {"entries with an array column nest",
       O({{"m", O({{"a", O({{"x", A({I(1)})}})}, {"b", O({{"x", A({I(2)})}})}})}}),
       "m:\n  a:\n    x[1]: 1\n  b:\n    x[1]: 2"},
  });
}

TEST(StandardEncoder, PrimitiveArrays) {
  // An array with nothing but primitives goes on one line after its count. The string "1" keeps
  // its quotes so that it reads back as text and not as the number 1. An empty field array is []
  // without a count or a colon.
  check_cases({
      {"strings", O({{"tags", A({S("admin"), S("ops"), S("dev")})}}), "tags[3]: admin,ops,dev"},
      {"numbers", O({{"n", A({I(1), D(2.5), D(-0.0), D(1e-7)})}}), "n[4]: 1,2.5,0,1e-7"},
      {"empty field array", O({{"tags", A({})}}), "tags: []"},
      {"mixed primitives", O({{"m", A({S("x"), I(1), B(false), Null()})}}), "m[4]: x,1,false,null"},
      {"quoted cells", O({{"v", A({S("a,b"), S(""), S("1"), S(" x")})}}),
       "v[4]: \"a,b\",\"\",\"1\",\" x\""},
      {"unicode", O({{"tags", A({S("🎉"), S("🎊"), S("🎈")})}}), "tags[3]: 🎉,🎊,🎈"},
      {"quoted key", O({{"my-key", A({I(1), I(2), I(3)})}}), "\"my-key\"[3]: 1,2,3"},
  });
}

TEST(StandardEncoder, ArraysOfArrays) {
  // An inner array carries its own count after the dash, and an empty one is written [0]: there,
  // not [] as in a field. An inner array of uniform objects stays a list even though the same
  // array in a field would become a table, since a table header appears only at the root or after
  // a key.
  check_cases({
      {"pairs", O({{"pairs", A({A({I(1), I(2)}), A({I(3), I(4)})})}}),
       "pairs[2]:\n  - [2]: 1,2\n  - [2]: 3,4"},
      {"empty inner", O({{"a", A({A({}), A({I(1)})})}}), "a[2]:\n  - [0]:\n  - [1]: 1"},
      {"inner with objects",
       O({{"a", A({A({O({{"x", I(1)}}), O({{"x", I(2)}})})})}}),
       "a[1]:\n  - [2]:\n    - x: 1\n    - x: 2"},
      {"three levels", A({A({A({I(1)}), A({})})}),
       "[1]:\n  - [2]:\n    - [1]: 1\n    - [0]:"},
      {"root", A({A({I(1), I(2)}), A({S("a")})}), "[2]:\n  - [2]: 1,2\n  - [1]: a"},
  });
}

TEST(StandardEncoder, Tables) {
  // A table needs every element to be a non-empty object with the key set of the first, and each
  // column to be primitive throughout or a non-empty object with matching keys throughout. One row
  // is enough, unlike the keyed form. The first row fixes the column order, so a second row {b: 4,
  // a: 3} is written 3,4. Nested objects add groups to the header and flatten into the cells.
  // Anything else, including a repeated key or a column mixing null with objects, falls back to a
  // list.
  check_cases({
      {"items", O({{"items", A({O({{"sku", S("A1")}, {"qty", I(2)}, {"price", D(9.99)}}),
                                O({{"sku", S("B2")}, {"qty", I(1)}, {"price", D(14.5)}})})}}),
       "items[2]{sku,qty,price}:\n  A1,2,9.99\n  B2,1,14.5"},
      {"rows in other key orders", A({O({{"a", I(1)}, {"b", I(2)}}), O({{"b", I(4)}, {"a", I(3)}})}),
       "[2]{a,b}:\n  1,2\n  3,4"},
      {"one row", O({{"t", A({O({{"a", Null()}})})}}), "t[1]{a}:\n  null"},
      {"nulls are primitives", A({O({{"a", Null()}}), O({{"a", I(1)}})}), "[2]{a}:\n  null\n  1"},
      {"quoted cells", A({O({{"a", S("x,y")}, {"b", S("-")}}), O({{"a", S("")}, {"b", S("true")}})}),
       "[2]{a,b}:\n  \"x,y\",\"-\"\n  \"\",\"true\""},
      {"quoted field names", O({{"x-items", A({O({{"id", I(1)}, {"my name", S("Ada")}})})}}),
       "\"x-items\"[1]{id,\"my name\"}:\n  1,Ada"},
      {"nested field groups",
       O({{"orders",
           A({O({{"id", I(1)}, {"customer", O({{"name", S("Ada")}, {"country", S("DK")}})}, {"total", I(99)}}),
              O({{"id", I(2)}, {"customer", O({{"name", S("Bob")}, {"country", S("UK")}})},
                 {"total", I(149)}})})}}),
       "orders[2]{id,customer{name,country},total}:\n  1,Ada,DK,99\n  2,Bob,UK,149"},
      {"nested groups in other orders",
       A({O({{"c", O({{"x", I(1)}, {"y", I(2)}})}}), O({{"c", O({{"y", I(4)}, {"x", I(3)}})}})}),
       "[2]{c{x,y}}:\n  1,2\n  3,4"},
      {"two levels of groups", A({O({{"a", O({{"b", O({{"c", I(1)}})}, {"d", I(2)}})}, {"e", I(3)}})}),
       "[1]{a{b{c},d},e}:\n  1,2,3"},
      {"missing key", A({O({{"a", I(1)}, {"b", I(2)}}), O({{"a", I(3)}})}),
       "[2]:\n  - a: 1\n    b: 2\n  - a: 3"},
      {"extra key", A({O({{"a", I(1)}}), O({{"a", I(3)}, {"b", I(4)}})}),
       "[2]:\n  - a: 1\n  - a: 3\n    b: 4"},
      {"same size, other keys", A({O({{"a", I(1)}}), O({{"b", I(2)}})}), "[2]:\n  - a: 1\n  - b: 2"},
      {"repeated key", A({O({{"a", I(1)}, {"a", I(2)}}), O({{"a", I(3)}, {"a", I(4)}})}),
       "[2]:\n  - a: 1\n    a: 2\n  - a: 3\n    a: 4"},
      {"null beside objects", A({O({{"c", Null()}}), O({{"c", O({{"x", I(1)}})}})}),
       "[2]:\n  - c: null\n  - c:\n      x: 1"},
      {"array column", A({O({{"a", I(1)}, {"t", A({I(1)})}}), O({{"a", I(2)}, {"t", A({})}})}),
       "[2]:\n  - a: 1\n    t[1]: 1\n  - a: 2\n    t: []"},
      {"empty object column", A({O({{"c", O({})}}), O({{"c", O({})}})}), "[2]:\n  - c:\n  - c:"},
      {"nested groups with other key sets",
       A({O({{"c", O({{"x", I(1)}})}}), O({{"c", O({{"y", I(2)}})}})}),
       "[2]:\n  - c:\n      x: 1\n  - c:\n      y: 2"},
      {"empty object element", A({O({{"a", I(1)}}), O({})}), "[2]:\n  - a: 1\n  -"},
      {"primitive element", A({O({{"a", I(1)}}), I(2)}), "[2]:\n  - a: 1\n  - 2"},
      {"deep rows", O({{"root", O({{"level1", O({{"level2", O({{"level3", O({{"items",
           A({O({{"id", I(1)}, {"val", S("a")}}), O({{"id", I(2)}, {"val", S("b")}})})}})}})}})}})}}),
       "root:\n  level1:\n    level2:\n      level3:\n        items[2]{id,val}:\n          1,a\n          2,b"},
  });
}

TEST(StandardEncoder, WideTablesLookKeysUp) {
  // More keys than a linear scan handles, in reversed order in the second row.
  NodePtr first = Node::make_object();
  NodePtr second = Node::make_object();
  std::string header = "[2]{";
  std::string row1 = "\n  ";
  std::string row2 = "\n  ";
  const int k = 40;
  for (int j = 0; j < k; ++j) {
    first->object_entries.emplace_back("k" + std::to_string(j), I(j));
    // The second row runs backwards: for j = 0 it adds k39 with value 139, for j = 39 it adds k0
    // with 100. Under the header of the first row, column j must therefore show 100 + j, which is
    // what row2 collects. Matching cells by position instead of by key would fail here.
    second->object_entries.emplace_back("k" + std::to_string(k - 1 - j), I(100 + k - 1 - j));
    header += (j ? "," : "") + std::string("k") + std::to_string(j);
    row1 += (j ? "," : "") + std::to_string(j);
    row2 += (j ? "," : "") + std::to_string(100 + j);
  }
  EXPECT_EQ(encode(A({first, second})), header + "}:" + row1 + row2);
  // The same with one key repeated and one missing: no table.
  second->object_entries[0].first = "k0";
  // Entry 0 was k39, so the row now has k0 twice and k39 not at all while its size is still 40:
  // comparing sizes would not notice. Searching backwards from position 0 can match only at the
  // start, which makes this a prefix test.
  EXPECT_EQ(encode(A({first, second})).rfind("[2]:\n  - k0: 0", 0), 0u);
}

TEST(StandardEncoder, KeyedTables) {
  // The colon after the count marks a keyed table, and each line starts with the entry's key,
  // quoted by the key rule while its cells follow the value rule. Columns come from the first
  // entry, so bob's city and age are put back in order. The form applies to the root and to
  // fields, not to array elements: there the object nests, or becomes groups such as a{v},b{v} if
  // the array itself is a table.
  check_cases({
      {"users", O({{"users", O({{"alice", O({{"age", I(30)}, {"city", S("Berlin")}})},
                                {"bob", O({{"age", I(25)}, {"city", S("Oslo")}})}})}}),
       "users[2:]{age,city}:\n  alice: 30,Berlin\n  bob: 25,Oslo"},
      {"root", O({{"alice", O({{"age", I(30)}, {"city", S("Berlin")}})},
                  {"bob", O({{"city", S("Oslo")}, {"age", I(25)}})}}),
       "[2:]{age,city}:\n  alice: 30,Berlin\n  bob: 25,Oslo"},
      {"quoted entry keys and cells",
       O({{"m", O({{"a b", O({{"v", S("x:y")}})}, {"", O({{"v", S("1.5")}})}})}}),
       "m[2:]{v}:\n  \"a b\": \"x:y\"\n  \"\": \"1.5\""},
      {"nested groups", O({{"a", O({{"p", O({{"q", I(1)}})}, {"r", I(2)}})},
                           {"b", O({{"p", O({{"q", I(3)}})}, {"r", I(4)}})}}),
       "[2:]{p{q},r}:\n  a: 1,2\n  b: 3,4"},
      {"inside a field", O({{"x", I(1)}, {"m", O({{"a", O({{"v", I(1)}})}, {"b", O({{"v", I(2)}})}})},
                            {"y", I(2)}}),
       "x: 1\nm[2:]{v}:\n  a: 1\n  b: 2\ny: 2"},
      {"array element is not keyed", A({O({{"a", O({{"v", I(1)}})}, {"b", O({{"v", I(2)}})}}), I(1)}),
       "[2]:\n  - a:\n      v: 1\n    b:\n      v: 2\n  - 1"},
      {"table of keyed-looking rows",
       A({O({{"a", O({{"v", I(1)}})}, {"b", O({{"v", I(2)}})}})}), "[1]{a{v},b{v}}:\n  1,2"},
  });
}

TEST(StandardEncoder, ListItems) {
  // The first field of an object shares the line of the dash, and the later fields stand one level
  // deeper than the dash. Whatever belongs to the first field goes one level deeper again: with
  // indent 2 the dash is at column 2, c at 4, and the b inside a at 6. Without that extra level,
  // the rows of a table in first place would line up with the fields after it. An empty object is
  // a bare dash.
  check_cases({
      {"mixed", O({{"items", A({I(1), O({{"a", I(1)}}), S("text")})}}),
       "items[3]:\n  - 1\n  - a: 1\n  - text"},
      {"objects with other keys",
       O({{"items", A({O({{"id", I(1)}, {"name", S("First")}}),
                       O({{"id", I(2)}, {"name", S("Second")}, {"extra", B(true)}})})}}),
       "items[2]:\n  - id: 1\n    name: First\n  - id: 2\n    name: Second\n    extra: true"},
      {"table as first field",
       O({{"items", A({O({{"users", A({O({{"id", I(1)}, {"name", S("Ada")}}),
                                       O({{"id", I(2)}, {"name", S("Bob")}})})},
                          {"status", S("active")}})})}}),
       "items[1]:\n  - users[2]{id,name}:\n      1,Ada\n      2,Bob\n    status: active"},
      {"keyed table as first field",
       A({O({{"m", O({{"a", O({{"v", I(1)}})}, {"b", O({{"v", I(2)}})}})}, {"z", I(0)}}), I(5)}),
       "[2]:\n  - m[2:]{v}:\n      a: 1\n      b: 2\n    z: 0\n  - 5"},
      {"nested object as first field",
       A({O({{"a", O({{"b", I(1)}})}, {"c", I(2)}}), I(0)}),
       "[2]:\n  - a:\n      b: 1\n    c: 2\n  - 0"},
      {"empty object as first field", A({O({{"a", O({})}, {"c", I(2)}}), I(0)}),
       "[2]:\n  - a:\n    c: 2\n  - 0"},
      {"list as first field", A({O({{"a", A({I(1), A({I(2)})})}, {"c", I(2)}}), I(0)}),
       "[2]:\n  - a[2]:\n      - 1\n      - [1]: 2\n    c: 2\n  - 0"},
      {"inline array as first field", A({O({{"a", A({I(1), I(2)})}, {"c", A({})}}), I(0)}),
       "[2]:\n  - a[2]: 1,2\n    c: []\n  - 0"},
      {"table later in the object",
       A({O({{"c", I(2)}, {"t", A({O({{"x", I(1)}})})}}), I(0)}),
       "[2]:\n  - c: 2\n    t[1]{x}:\n      1\n  - 0"},
      {"quoted primitive items", A({S("- x"), S(""), S("#"), S("a b"), A({O({})})}),
       "[5]:\n  - \"- x\"\n  - \"\"\n  - \"#\"\n  - a b\n  - [1]:\n    -"},
      {"uniform objects in a list item array",
       A({A({O({{"a", I(1)}}), O({{"a", I(2)}})}), I(0)}),
       "[2]:\n  - [2]:\n    - a: 1\n    - a: 2\n  - 0"},
      {"quoted keys", O({{"x-items", A({O({{"id", I(1)}}), O({{"id", I(2)}, {"label", S("archived")}})})}}),
       "\"x-items\"[2]:\n  - id: 1\n  - id: 2\n    label: archived"},
  });
}

TEST(StandardEncoder, AppendixExamples) {
  // The format's own examples, byte for byte.
  check_cases({
      {"objects", O({{"id", I(123)}, {"name", S("Ada")}, {"active", B(true)}}),
       "id: 123\nname: Ada\nactive: true"},
      {"nested objects", O({{"user", O({{"id", I(123)}, {"name", S("Ada")}})}}),
       "user:\n  id: 123\n  name: Ada"},
      {"primitive arrays", O({{"tags", A({S("admin"), S("ops"), S("dev")})}}),
       "tags[3]: admin,ops,dev"},
      {"arrays of arrays", O({{"pairs", A({A({I(1), I(2)}), A({I(3), I(4)})})}}),
       "pairs[2]:\n  - [2]: 1,2\n  - [2]: 3,4"},
      {"tabular arrays",
       O({{"items", A({O({{"sku", S("A1")}, {"qty", I(2)}, {"price", D(9.99)}}),
                       O({{"sku", S("B2")}, {"qty", I(1)}, {"price", D(14.5)}})})}}),
       "items[2]{sku,qty,price}:\n  A1,2,9.99\n  B2,1,14.5"},
      {"nested field groups",
       O({{"orders",
           A({O({{"id", I(1)}, {"customer", O({{"name", S("Ada")}, {"country", S("DK")}})}, {"total", I(99)}}),
              O({{"id", I(2)}, {"customer", O({{"name", S("Bob")}, {"country", S("UK")}})},
                 {"total", I(149)}})})}}),
       "orders[2]{id,customer{name,country},total}:\n  1,Ada,DK,99\n  2,Bob,UK,149"},
      {"keyed objects",
       O({{"users", O({{"alice", O({{"age", I(30)}, {"city", S("Berlin")}})},
                       {"bob", O({{"age", I(25)}, {"city", S("Oslo")}})}})}}),
       "users[2:]{age,city}:\n  alice: 30,Berlin\n  bob: 25,Oslo"},
      {"keyed root",
       O({{"alice", O({{"age", I(30)}, {"city", S("Berlin")}})}, {"bob", O({{"age", I(25)}, {"city", S("Oslo")}})}}),
       "[2:]{age,city}:\n  alice: 30,Berlin\n  bob: 25,Oslo"},
      {"mixed arrays", O({{"items", A({I(1), O({{"a", I(1)}}), S("text")})}}),
       "items[3]:\n  - 1\n  - a: 1\n  - text"},
      {"objects as list items",
       O({{"items", A({O({{"id", I(1)}, {"name", S("First")}}),
                       O({{"id", I(2)}, {"name", S("Second")}, {"extra", B(true)}})})}}),
       "items[2]:\n  - id: 1\n    name: First\n  - id: 2\n    name: Second\n    extra: true"},
      {"nested tabular inside a list item",
       O({{"items", A({O({{"users", A({O({{"id", I(1)}, {"name", S("Ada")}}),
                                       O({{"id", I(2)}, {"name", S("Bob")}})})},
                          {"status", S("active")}})})}}),
       "items[1]:\n  - users[2]{id,name}:\n      1,Ada\n      2,Bob\n    status: active"},
      {"quoted colons",
       O({{"links", A({O({{"id", I(1)}, {"url", S("http://a:b")}}),
                       O({{"id", I(2)}, {"url", S("https://example.com?q=a:b")}})})}}),
       "links[2]{id,url}:\n  1,\"http://a:b\"\n  2,\"https://example.com?q=a:b\""},
      {"empty string", O({{"name", S("")}}), "name: \"\""},
      {"empty array", O({{"tags", A({})}}), "tags: []"},
      {"quoted look-alikes", O({{"version", S("123")}, {"enabled", S("true")}}),
       "version: \"123\"\nenabled: \"true\""},
      {"deep rows", O({{"root", O({{"level1", O({{"level2", O({{"level3", O({{"items",
           A({O({{"id", I(1)}, {"val", S("a")}}), O({{"id", I(2)}, {"val", S("b")}})})}})}})}})}})}}),
       "root:\n  level1:\n    level2:\n      level3:\n        items[2]{id,val}:\n          1,a\n          2,b"},
      {"unicode", O({{"message", S("Hello 世界 👋")}, {"tags", A({S("🎉"), S("🎊"), S("🎈")})}}),
       "message: Hello 世界 👋\ntags[3]: 🎉,🎊,🎈"},
      {"big numbers", O({{"bignum", I(9007199254740992)}, {"decimal", D(1.0 / 3.0)}}),
       "bignum: 9007199254740992\ndecimal: 0.3333333333333333"},
      {"quoted key inline", O({{"my-key", A({I(1), I(2), I(3)})}}), "\"my-key\"[3]: 1,2,3"},
      {"quoted key table",
       O({{"x-items", A({O({{"id", I(1)}, {"name", S("Ada")}}), O({{"id", I(2)}, {"name", S("Bob")}})})}}),
       "\"x-items\"[2]{id,name}:\n  1,Ada\n  2,Bob"},
      {"quoted key list",
       O({{"x-items", A({O({{"id", I(1)}}), O({{"id", I(2)}, {"label", S("archived")}})})}}),
       "\"x-items\"[2]:\n  - id: 1\n  - id: 2\n    label: archived"},
  });
  // Delimiter variations.
  check_cases({{"tab table",
                O({{"items", A({O({{"sku", S("A1")}, {"name", S("Widget")}, {"qty", I(2)}, {"price", D(9.99)}}),
                                O({{"sku", S("B2")}, {"name", S("Gadget")}, {"qty", I(1)}, {"price", D(14.5)}})})}}),
                "items[2\t]{sku\tname\tqty\tprice}:\n  A1\tWidget\t2\t9.99\n  B2\tGadget\t1\t14.5"}},
              '\t');
  // The delimiter is announced inside the brackets, ahead of the first cell, and the tab case
  // above shows it separating the header's field names as well.
  check_cases({{"pipe inline", O({{"tags", A({S("reading"), S("gaming"), S("coding")})}}),
                "tags[3|]: reading|gaming|coding"}},
              '|');
}

TEST(StandardEncoder, Delimiters) {
  // One tree puts text with a comma and text with a pipe in each kind of place, so the three
  // expectations below differ just in delimiter marks, separators and quotes.
  NodePtr tree = O({{"f", S("a,b|c")},
                    {"inline", A({S("a,b"), S("c|d"), S("e f")})},
                    {"table", A({O({{"x", S("a,b")}, {"y", S("c|d")}})})},
                    {"keyed", O({{"k1", O({{"v", S("a,b")}})}, {"k2", O({{"v", S("c|d")}})}})},
                    {"list", A({S("a,b"), A({S("c|d")}), O({{"g", S("a,b")}, {"h", A({})}})})},
                    {"empty", A({A({})})}});
  // Under the comma a pipe is ordinary text, so "c|d" stays bare everywhere and the headers carry
  // no mark.
  EXPECT_EQ(encode(tree, ','),
            "f: \"a,b|c\"\n"
            "inline[3]: \"a,b\",c|d,e f\n"
            "table[1]{x,y}:\n  \"a,b\",c|d\n"
            "keyed[2:]{v}:\n  k1: \"a,b\"\n  k2: c|d\n"
            "list[3]:\n  - \"a,b\"\n  - [1]: c|d\n  - g: \"a,b\"\n    h: []\n"
            "empty[1]:\n  - [0]:");
  // The quotes swap sides: "a,b" is now bare and "c|d" quoted. This reaches single field values
  // too, as g shows, while f holds both characters and stays quoted. In a keyed header the mark
  // follows the colon, [2:|], and an empty array has it as a list item, [0|]:, but not as a field,
  // [].
  EXPECT_EQ(encode(tree, '|'),
            "f: \"a,b|c\"\n"
            "inline[3|]: a,b|\"c|d\"|e f\n"
            "table[1|]{x|y}:\n  a,b|\"c|d\"\n"
            "keyed[2:|]{v}:\n  k1: a,b\n  k2: \"c|d\"\n"
            "list[3|]:\n  - a,b\n  - [1|]: \"c|d\"\n  - g: a,b\n    h: []\n"
            "empty[1|]:\n  - [0|]:");
  // None of the strings contains a tab, so no quotes are left at all.
  EXPECT_EQ(encode(tree, '\t'),
            "f: a,b|c\n"
            "inline[3\t]: a,b\tc|d\te f\n"
            "table[1\t]{x\ty}:\n  a,b\tc|d\n"
            "keyed[2:\t]{v}:\n  k1: a,b\n  k2: c|d\n"
            "list[3\t]:\n  - a,b\n  - [1\t]: c|d\n  - g: a,b\n    h: []\n"
            "empty[1\t]:\n  - [0\t]:");
}

TEST(StandardEncoder, HostileStringsInEveryPlace) {
  // Each string in a field value, an inline array, a table cell, a keyed
  // entry cell, a list item and a key, under each delimiter: quoted exactly
  // when the rules say, escaped the same way everywhere.
  const std::vector<std::string> strings = {
      "",     " ",   "a b",  " lead", "trail ", "true", "null", "false", "42",  "-1.5e3", "05",
      "+1",   "1.",  "-",    "-x",    "#",      "#x",   "a#",   "a:b",   "\"",  "\\",     "[",
      "]",    "{",   "}",    "a,b",   "a|b",    "a\tb", "\n",   "\r\n",  "\x01", "\x1f",  "é",
      "👋",   "x-y", "'q'",  "a;b",   "~",      "=",    "NaN",  "1e5",   "1E-5"};
  for (char d : {',', '\t', '|'}) {
    // These differ for the comma: sym is then empty, because the header leaves it out, while ds is
    // still the comma that separates the cells.
    const std::string sym = symbol(d);
    const std::string ds(1, d);
    for (const std::string& s : strings) {
      // The form is computed once, and each place below must embed exactly these bytes. A place
      // with quoting or escaping of its own would show up as a mismatch.
      const std::string form = value(s, d);
      const bool quoted = form.size() != s.size() || form != s;
      const std::string label = "'" + s + "' / " + delimiter_name(d);
      // Ties the predicate to the writer: it must report quotes exactly when the written form
      // differs from the input.
      EXPECT_EQ(quoted, wrenfold::standard_value_needs_quotes(s, d)) << label;
      EXPECT_EQ(encode(O({{"k", S(s)}}), d), "k: " + form) << label;
      // The second item puts a separator right after the form, so a missing quote around a
      // delimiter would change the line.
      EXPECT_EQ(encode(O({{"k", A({S(s), S("z")})}}), d), "k[2" + sym + "]: " + form + ds + "z") << label;
      EXPECT_EQ(encode(A({O({{"a", S(s)}, {"b", I(1)}})}), d),
                "[1" + sym + "]{a" + ds + "b}:\n  " + form + ds + "1")
          << label;
      // The second entry q is needed because an object with a single entry would nest instead of
      // taking the keyed form.
      EXPECT_EQ(encode(O({{"r", O({{"v", S(s)}})}, {"q", O({{"v", I(1)}})}}), d),
                "[2:" + sym + "]{v}:\n  r: " + form + "\n  q: 1")
          << label;
      // The inner array keeps this from being an inline array, so the string is written after a
      // dash.
      EXPECT_EQ(encode(A({S(s), A({I(1)})}), d), "[2" + sym + "]:\n  - " + form + "\n  - [1" + sym + "]: 1")
          << label;
      // Keys are compared with key(s) and not with the form, since their quoting rule is another
      // one and does not change with d.
      EXPECT_EQ(encode(O({{s, I(1)}}), d), key(s) + ": 1") << label;
      EXPECT_EQ(encode(A({O({{s, I(1)}})}), d), "[1" + sym + "]{" + key(s) + "}:\n  1") << label;
    }
  }
}

TEST(StandardEncoder, Indent) {
  NodePtr tree = O({{"a", O({{"b", I(1)}})}, {"t", A({O({{"x", I(1)}})})}, {"l", A({O({{"p", O({{"q", I(1)}})}})})}});
  // The array l holds one object with a nested object, which is uniform by itself, so it becomes a
  // table with a group and not a list.
  EXPECT_EQ(encode(tree, ',', 4), "a:\n    b: 1\nt[1]{x}:\n    1\nl[1]{p{q}}:\n    1");
  NodePtr list = A({O({{"a", O({{"b", I(1)}})}, {"c", I(2)}}), I(3)});
  // Depth is counted in whole indent steps, not aligned to the text after the dash. With a step of
  // 1 the dash is at column 1, c at 2 and b at 3; with a step of 3 they are at 3, 6 and 9. Only a
  // step of 2 makes c line up with the a beside the dash.
  EXPECT_EQ(encode(list, ',', 1), "[2]:\n - a:\n   b: 1\n  c: 2\n - 3");
  EXPECT_EQ(encode(list, ',', 3), "[2]:\n   - a:\n         b: 1\n      c: 2\n   - 3");
}

TEST(StandardEncoder, NoTrailingSpacesOrNewline) {
  // Collects the places where nothing follows a colon or a dash: an empty object as a field, as a
  // list item and as the last line. There a separator space written too early would be left
  // hanging at the end of the line.
  NodePtr tree = O({{"a", O({})}, {"b", A({})}, {"c", A({O({}), A({}), S("")})}, {"d", O({{"e", O({})}})}});
  std::string text = encode(tree);
  EXPECT_EQ(text, "a:\nb: []\nc[3]:\n  -\n  - [0]:\n  - \"\"\nd:\n  e:");
  EXPECT_EQ(text.find(" \n"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
}

TEST(StandardEncoder, BadOptions) {
  StandardEncodeOptions options;
  // The root is a plain integer that needs neither indentation nor a delimiter, so the error must
  // come from checking the options themselves and not from using them.
  options.indent = 0;
  EXPECT_THROW(wrenfold::encode_standard(*I(1), options), std::invalid_argument);
  // Indent is made valid again so that the delimiter alone can cause the second error.
  options.indent = 2;
  options.delimiter = ';';
  EXPECT_THROW(wrenfold::encode_standard(*I(1), options), std::invalid_argument);
}

TEST(StandardEncoder, DepthBound) {
  // Builds exactly the given number of arrays: the innermost [1] counts as the first, so the loop
  // adds levels - 1 more.
  auto nested_arrays = [](int levels) {
    NodePtr root = A({I(1)});
    for (int i = 1; i < levels; ++i) root = A({root});
    return root;
  };
  auto nested_objects = [](int levels) {
    // Each object has a single entry, so none of them folds into a keyed table and every level
    // really nests.
    NodePtr root = O({{"k", I(1)}});
    for (int i = 1; i < levels; ++i) root = O({{"k", root}});
    return root;
  };
  // Rows whose nested groups go that deep.
  auto nested_groups = [](int levels) {
    // Starts at 2 because the array around the row counts as a level. For levels = 3 the loop runs
    // once and gives {k: {k: 1}} in an array, three containers in all. These groups nest in the
    // table header and not in lines of output, so the bound has to hold there as well.
    NodePtr row = O({{"k", I(1)}});
    for (int i = 2; i < levels; ++i) row = O({{"k", row}});
    return A({row});
  };
  // Unary plus turns each captureless lambda into a plain function pointer. The lambdas have three
  // distinct types, and without it the braced list would have no common type to loop over.
  for (auto make : {+nested_arrays, +nested_objects, +nested_groups}) {
    EXPECT_NO_THROW(encode(make(wrenfold::kStandardMaxDepth)));
    try {
      // The maximum itself must pass and two levels more must fail; the depth in between is not
      // asserted.
      encode(make(wrenfold::kStandardMaxDepth + 2));
      // Reached only when encode returns normally. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const ParseError& e) {
      EXPECT_STREQ(e.what(), "Maximum nesting depth exceeded");
    }
  }
}

TEST(StandardEncoder, LargeTable) {
  // Many rows share one header; a row in another key order still lines up.
  NodePtr rows = Node::make_array();
  std::string want = "[1000]{id,name,score}:";
  for (int i = 0; i < 1000; ++i) {
    // Rows 3, 10, 17 and so on put score first. Row 0 is not among them, so the header keeps the
    // order id, name, score and the odd rows have to be matched by key.
    if (i % 7 == 3) {
      rows->array_items.push_back(O({{"score", D(i / 4.0)}, {"id", I(i)}, {"name", S("n" + std::to_string(i))}}));
    } else {
      rows->array_items.push_back(O({{"id", I(i)}, {"name", S("n" + std::to_string(i))}, {"score", D(i / 4.0)}}));
    }
    // Quarters are exact in binary, so the scores have short texts; row 3 is expected as
    // 3,n3,0.75.
    want += "\n  " + std::to_string(i) + ",n" + std::to_string(i) + "," + number(i / 4.0);
  }
  EXPECT_EQ(encode(rows), want);
}

TEST(StandardEncoder, MissingChildrenAreNull) {
  // A tree built by hand may hold empty pointers or a type number beyond
  // the known ones: both are written as null, in any place.
  NodePtr odd = std::make_shared<Node>(static_cast<NodeType>(42));
  // Empty pointers and unknown types count as primitives when the form is chosen, not just when
  // they are written: b stays an inline array and t stays a table.
  NodePtr tree = O({{"a", nullptr}, {"b", A({nullptr, odd})}, {"t", A({O({{"x", nullptr}}), O({{"x", odd}})})}});
  EXPECT_EQ(encode(tree), "a: null\nb[2]: null,null\nt[2]{x}:\n  null\n  null");
  // The unknown type is tried as the root too; an empty pointer cannot be, because the helper
  // dereferences it.
  EXPECT_EQ(encode(odd), "null");
}
