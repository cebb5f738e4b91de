// TOON 4.0 lists of objects read by the tabular engine: the header search
// telling a list of objects from other lists, the decoder reading that one
// array from two lines already read, and ItemTable's columns (typed, list,
// missing fields), with the row options and `na`.

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/buffered_reader.h"
#include "parser/standard_parser.h"
#include "tabular/item_table.h"
#include "tabular/tabular_parser.h"

using namespace wrenfold;

namespace {

// Gives a node a short text that shows its kind as well as its value: the integer 2 becomes 2L,
// the double 2 stays 2, a quoted string gets one leading quote mark, and arrays and objects give
// just their size. A null pointer gives NULL and a null node gives null, so the two stay apart in
// the expected frames.
std::string value_of(const Node* node) {
  if (node == nullptr) return "NULL";
  switch (node->type) {
    case NodeType::Null: return "null";
    case NodeType::Bool: return node->bool_value ? "true" : "false";
    case NodeType::Int: return std::to_string(node->int_value) + "L";
    case NodeType::Double: {
      char text[40];
      // to_chars writes the shortest digits that read back as the same double and adds no
      // terminating zero, so the string is built up to the end pointer it returns.
      return std::string(text, std::to_chars(text, text + sizeof text, node->double_value).ptr);
    }
    case NodeType::String: return (node->quoted ? "'" : "") + node->string_value;
    case NodeType::Array: return "[" + std::to_string(node->array_items.size()) + "]";
    case NodeType::Object: return "{" + std::to_string(node->object_entries.size()) + "}";
  }
  return "?";
}

// The frame as text: "name:type=v1|v2" per column in frame order, list
// columns as "name:list=..." of their values.
std::string frame_of(ItemTable& table) {
  std::string out;
  // Indexed by the integer value of ColType, so the names must stand in the order of its
  // enumerators. The first two values both print as lgl.
  static const char* const types[] = {"lgl", "lgl", "int", "dbl", "chr"};
  for (std::size_t k : table.frame_order()) {
    const ItemTable::Column& c = table.columns[k];
    if (!out.empty()) out += ' ';
    if (c.nested) {
      out += c.name + ":list=";
      for (std::size_t i = 0; i < c.nodes.size(); ++i) out += (i ? "|" : "") + value_of(c.nodes[i].get());
      continue;
    }
    out += c.name + ":" + types[static_cast<int>(c.values.col_type)] + "=";
    for (std::uint64_t i = 0; i < c.values.size; ++i) {
      if (i > 0) out += '|';
      // Tested before the value is read, so a missing value prints <NA> and cannot be confused
      // with the text NA, which prints without the angle brackets.
      if (c.values.is_na(i)) {
        out += "<NA>";
      } else if (c.values.col_type == ColType::Character) {
        out += std::string(c.values.text_at(i));
      } else if (c.values.col_type == ColType::Integer) {
        out += std::to_string(c.values.integer_values[i]);
      } else if (c.values.col_type == ColType::Double) {
        char text[40];
        out += std::string(text, std::to_chars(text, text + sizeof text, c.values.double_values[i]).ptr);
      } else {
        out += c.values.logical_values[i] ? "T" : "F";
      }
    }
  }
  return out;
}

TabularParseOptions standard_options() {
  TabularParseOptions options;
  options.format = TableFormat::Standard;
  return options;
}

// Parses the text and turns each outcome into one string, so that a case needs a single
// comparison: the frame of the items, the word table when no list of objects was found, or the
// message of either exception behind its own prefix.
std::string read(const std::string& text, const TabularParseOptions& options = standard_options()) {
  TabularParser parser(options);
  try {
    parser.read_string(text.data(), text.size());
  } catch (const ParseError& e) {
    // A line of 0 means the error has no position, and then no suffix is added. This is why the
    // expected text for a failed search ends after its message.
    return "error: " + std::string(e.what()) +
           (e.line > 0 ? " @" + std::to_string(e.line) + ":" + std::to_string(e.column) : "");
  } catch (const ColumnRequestError& e) {
    return "request: " + std::string(e.what());
  }
  if (!parser.found_list_items() || parser.items == nullptr) return "table";
  return frame_of(*parser.items);
}

}  // namespace

TEST(ListItems, HeaderSearch) {
  struct Case {
    const char* name;
    std::string text;
    std::string frame;
    // Cases that leave this out search without a key and take the first array that qualifies.
    std::optional<std::string> key = std::nullopt;
  };
  // The first item tells what a list holds: in the third case t starts with a primitive and u with
  // an array, so the search goes on to v. A key changes what happens to other arrays. Without one,
  // empty arrays are passed over when a list of objects follows; asked for by key, an empty b
  // gives a frame without columns, and a list of primitives is an error.
  const std::vector<Case> cases = {
      {"root list", "[2]:\n  - a: 1\n  - a: 2", "a:int=1|2"},
      {"keyed list at depth", "meta:\n  users[1]:\n    - id: 7", "id:int=7"},
      {"lists of primitives and arrays are passed over",
       "t[1]:\n  - x\nu[1]:\n  - [2]: 1,2\nv[1]:\n  - b: y", "b:chr=y"},
      {"a bare hyphen is an object", "[2]:\n  -\n  - a: 1", "a:int=<NA>|1"},
      {"a header on the hyphen line", "[1]:\n  - t[1]: x\n    n: 2", "t:list=[1] n:int=2"},
      {"after a list item's hyphen", "- users[1]:\n    - id: 1", "id:int=1"},
      {"by key", "a[1]:\n  - x: 1\nb[1]:\n  - y: 2", "y:int=2", "b"},
      {"a table first wins", "t[1]{x}:\n  1\nl[1]:\n  - y: 2", "table"},
      {"the key of a list of primitives", "a[1]:\n  - x", "error: No tabular array found", "a"},
      {"an empty list is no list of objects", "a[0]:\nb[1]:\n  - y: 2", "y:int=2"},
      {"keyless below the root", "a: 1\n[1]:\n  - y: 2", "error: No tabular array found"},
      {"an empty document array", "[]", ""},
      {"an empty root list", "[0]:", ""},
      {"an empty list by key", "a: 1\nb: []", "", "b"},
      {"an empty counted list by key", "x:\n  b[0]:\ny: 1", "", "b"},
      {"empty arrays without a key are passed over", "a: []\nb[0]:\nc[1]:\n  - z: 1", "z:int=1"},
  };
  for (const Case& c : cases) {
    TabularParseOptions options = standard_options();
    options.key = c.key;
    EXPECT_EQ(read(c.text, options), c.frame) << c.name;
  }
  // The native rules read tables only; "auto" reads TOON 4.0's items, not
  // the native writer's (whose first key stands further from the hyphen).
  TabularParseOptions native;
  native.format = TableFormat::Native;
  EXPECT_EQ(read("[1]:\n  - a: 1", native), "error: No tabular array found");
  TabularParseOptions automatic;
  automatic.format = TableFormat::Auto;
  EXPECT_EQ(read("[1]:\n  - a: 1", automatic), "a:int=1");
  EXPECT_EQ(read("[1]:\n  -   a: 1", automatic), "error: No tabular array found");
}

TEST(ListItems, DecoderReadsOneArrayFromItsFirstLines) {
  // The last line holds an unterminated string, which would be an error if it were decoded, so the
  // test passes only if the decoder stops where the array ends.
  const std::string text = "x: 1\nl[2]:\n  - a: 1\n  - a: 2\n    b: [\ny: \"unterminated";
  BufferedReader reader(text.data(), text.size());
  std::string_view line;
  std::uint64_t number = 0;
  std::vector<std::string> lines;
  // Reads up to and including the first item, so lines[1] is the header and lines[2] the item.
  // Each line is copied because the next call reassigns the view.
  for (int i = 0; i < 3 && reader.next_line(line, number); ++i) lines.emplace_back(line);
  ListArrayLines start;
  start.header = lines[1];
  start.header_number = 2;
  start.first_item = lines[2];
  start.first_item_number = 3;
  StandardParser parser(StandardOptions{});
  std::shared_ptr<Node> array = parser.parse_list_array(reader, "", start);
  ASSERT_EQ(array->array_items.size(), 2u);
  EXPECT_EQ(value_of(array->array_items[1]->object_entries[1].second.get()), "[");
  // Strings written in quotes are marked so.
  EXPECT_TRUE(StandardParser(StandardOptions{}).parse_string("a: \"x\"\nb: x")->object_entries[0].second->quoted);
  EXPECT_FALSE(StandardParser(StandardOptions{}).parse_string("a: \"x\"\nb: x")->object_entries[1].second->quoted);
  // The line after the array was read as look-ahead and left alone.
  EXPECT_EQ(reader.line_number(), 6u);
  // Its errors carry the lines as numbered in the document.
  const std::string bad = "l[2]:\n  - a: 1\n  - a: \"x\\q\"";
  BufferedReader bad_reader(bad.data(), bad.size());
  for (int i = 0; i < 2; ++i) bad_reader.next_line(line, number);
  start.header = "l[2]:";
  start.header_number = 1;
  start.first_item = "  - a: 1";
  start.first_item_number = 2;
  try {
    parser.parse_list_array(bad_reader, "", start);
    ADD_FAILURE() << "no error";
  } catch (const ParseError& e) {
    EXPECT_EQ(e.line, 3u);
  }
}

TEST(ListItems, Columns) {
  struct Case {
    const char* name;
    std::string text;
    std::string frame;
  };
  // A column's type is settled over all items. 1 and 1.5 give doubles; a text among numbers gives
  // text, where 1.50 appears as 1.5; an array or object turns the column into a list whose earlier
  // values keep their kind, as 1L before w. In the case with nulls, b first appears in item 3 and
  // is filled with NA for items 1 and 2.
  const std::vector<Case> cases = {
      {"missing fields are NA", "[2]:\n  - a: 1\n  - b: x", "a:int=1|<NA> b:chr=<NA>|x"},
      {"numbers widen", "[2]:\n  - a: 1\n  - a: 1.5", "a:dbl=1|1.5"},
      {"text keeps numbers as TOON 4.0 writes them", "[3]:\n  - a: 1.50\n  - a: false\n  - a: z",
       "a:chr=1.5|false|z"},
      {"a list column keeps each value's kind", "[4]:\n  - a: true\n  - a: 2\n  - a: 2.5\n  - a[0]:",
       "a:list=true|2L|2.5|[0]"},
      {"texts before a list column keep theirs", "[3]:\n  - a: 1\n  - a: w\n  - a:\n      k: v",
       "a:list=1L|w|{1}"},
      {"nulls in a list column", "[3]:\n  - a: null\n  - a[1]: 1\n  - b: 1",
       "a:list=NULL|[1]|NULL b:int=<NA>|<NA>|1"},
      {"an item that is not an object", "[2]:\n  - a: 1\n  - 2",
       "error: Item 2 of the list array is not an object: a data frame needs objects (or a table)"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.frame) << c.name;
}

TEST(ListItems, RowOptionsAndNa) {
  // Item 1 has a bare NA and item 2 a quoted one, so that na can tell them apart. The field c
  // occurs in item 3 alone: n_max = 2 ends before it, while skip = 2 starts with it and never
  // meets b, so those frames lack a column.
  const std::string text = "[4]:\n  - a: 1\n    b: NA\n  - a: 2\n    b: \"NA\"\n  - a: 3\n    c: x\n  - a: 4";
  struct Case {
    const char* name;
    std::function<void(TabularParseOptions&)> set;
    std::string frame;
  };
  // Positions count from 1, so {3} is c among a, b, c. With the last member of ColumnSelection
  // true, the columns given are dropped instead: the name b and the position 1 together leave c.
  // With max_extra_cols = 0 the new field in item 3 is refused.
  const std::vector<Case> cases = {
      {"n_max", [](TabularParseOptions& o) { o.n_max = 2; }, "a:int=1|2 b:chr=NA|NA"},
      {"skip", [](TabularParseOptions& o) { o.skip = 2; }, "a:int=3|4 c:chr=x|<NA>"},
      {"na: bare texts only", [](TabularParseOptions& o) { o.na = NaTexts({"NA"}); },
       "a:int=1|2|3|4 b:chr=<NA>|NA|<NA>|<NA> c:chr=<NA>|<NA>|x|<NA>"},
      {"select by name, in order",
       [](TabularParseOptions& o) { o.col_select = ColumnSelection{true, {"c", "a"}, {}, false}; },
       "c:chr=<NA>|<NA>|x|<NA> a:int=1|2|3|4"},
      {"select by position", [](TabularParseOptions& o) { o.col_select = ColumnSelection{false, {}, {3}, false}; },
       "c:chr=<NA>|<NA>|x|<NA>"},
      {"leave out", [](TabularParseOptions& o) { o.col_select = ColumnSelection{true, {"b"}, {1}, true}; },
       "c:chr=<NA>|<NA>|x|<NA>"},
      {"unknown name", [](TabularParseOptions& o) { o.col_select = ColumnSelection{true, {"zz"}, {}, false}; },
       "request: `col_select` names columns the items do not have: \"zz\""},
      {"type by name", [](TabularParseOptions& o) { o.col_types = {{"a", ColumnRequest(ColType::Double)}}; },
       "a:dbl=1|2|3|4 b:chr=NA|NA|<NA>|<NA> c:chr=<NA>|<NA>|x|<NA>"},
      {"extra fields refused", [](TabularParseOptions& o) { o.max_extra_cols = 0; },
       "error: max_extra_cols exceeded: item 3 adds the field \"c\""},
  };
  for (const Case& c : cases) {
    TabularParseOptions options = standard_options();
    c.set(options);
    EXPECT_EQ(read(text, options), c.frame) << c.name;
  }
}
