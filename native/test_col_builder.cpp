// Cell inference, promotion and storage of the column builder.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/primitive.h"
#include "core/text.h"
#include "tabular/col_builder.h"

using namespace wrenfold;

namespace {

// The column as texts, "NA" for NA rows, so that cases compare in one line.
std::vector<std::string> values(const ColBuilder& c) {
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < c.size; ++i) {
    // Asked before the type, because the value slot of an NA row says nothing, and an untyped
    // column has no values at all. A "?" in a result would mean a row that is neither NA nor
    // typed.
    if (c.is_na(i)) {
      out.push_back("NA");
      continue;
    }
    switch (c.col_type) {
      case ColType::Unset: out.push_back("?"); break;
      case ColType::Logical: out.push_back(c.logical_values[i] ? "TRUE" : "FALSE"); break;
      // The L suffix, as in R, keeps integer 1 apart from double 1 in the expected lists.
      case ColType::Integer: out.push_back(std::to_string(c.integer_values[i]) + "L"); break;
      case ColType::Double: {
        char b[64];
        // 17 significant digits tell any two different doubles apart, while short ones such as 2.5
        // still print short.
        std::snprintf(b, sizeof b, "%.17g", c.double_values[i]);
        out.push_back(b);
        break;
      }
      // The quotes make an empty text visible and keep the text 'NA' apart from a missing row.
      case ColType::Character: out.push_back("'" + std::string(c.text_at(i)) + "'"); break;
    }
  }
  return out;
}

// As the tabular reader fills a column: cells stored before the column
// became character get their texts back from the input, as written.
ColBuilder column_of(const std::vector<std::string>& cells, std::uint64_t capacity = 1000) {
  ColBuilder c("x", capacity);
  // Rows go in ascending order, as set() demands.
  for (std::size_t i = 0; i < cells.size(); ++i) c.set(i, cells[i]);
  if (c.text_from() > 0) {
    StringValues head;
    // Rows before text_from() were stored as values, so their spelling has to come from the cells:
    // for {"007", "x"} row 0 gets "007" back, not "7". NA rows push an empty view to keep the
    // positions aligned. Trimming is enough, since a quoted cell makes the column character at
    // once and is never among these rows.
    for (std::uint64_t i = 0; i < c.text_from(); ++i) head.push(c.is_na(i) ? std::string_view() : trim(cells[i]));
    c.set_head_texts(std::move(head));
  }
  return c;
}

}  // namespace

TEST(Primitive, Classification) {
  struct Case {
    const char* text;
    Primitive::Kind kind;
  };
  // Words are case-sensitive, so "NULL" and "TRUE" are text. Integers run from -2147483647 to
  // 2147483647; -2147483648 becomes a double because R uses that bit pattern for NA. Leading zeros
  // do not count towards the size, so "00000000000012" is still an integer. A number too large for
  // a double, such as "1e500", stays text, as does one with a plus sign.
  const std::vector<Case> cases = {
      {"null", Primitive::Null},       {" null ", Primitive::Null},     {"NULL", Primitive::Text},
      {"NA", Primitive::Text},         {"", Primitive::Empty},     {"   ", Primitive::Empty},
      {"true", Primitive::Bool},       {"false", Primitive::Bool},      {"TRUE", Primitive::Text},
      {"\"42\"", Primitive::Quoted},   {"\"\"", Primitive::Quoted},     {"\"", Primitive::Text},
      {"\"abc", Primitive::Text},      {"42", Primitive::Integer},      {"007", Primitive::Integer},
      {"-0", Primitive::Integer},      {"2147483647", Primitive::Integer},
      {"-2147483647", Primitive::Integer},
      {"2147483648", Primitive::Double}, {"-2147483648", Primitive::Double},
      {"00000000000012", Primitive::Integer},
      {"99999999999999999999999", Primitive::Double},
      {"1.5", Primitive::Double},      {"1.", Primitive::Double},       {".5", Primitive::Double},
      {"-.5", Primitive::Double},      {"1e5", Primitive::Double},      {"1E-5", Primitive::Double},
      {"inf", Primitive::Double},      {"-Infinity", Primitive::Double}, {"NaN", Primitive::Double},
      {"nan(x_1)", Primitive::Double}, {"1e500", Primitive::Text},      {"+5", Primitive::Text},
      {"-", Primitive::Text},          {".", Primitive::Text},          {"1_000", Primitive::Text},
      {"12abc", Primitive::Text},      {"0x10", Primitive::Text},       {"1e", Primitive::Text},
      {"infinit", Primitive::Text},    {"1,5", Primitive::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_primitive(c.text).kind, c.kind) << "'" << c.text << "'";
  EXPECT_EQ(classify_primitive("007").int_value, 7);
  EXPECT_EQ(classify_primitive("-2147483647").int_value, -2147483647);
  // As a double the value is still exact; only the kind changes.
  EXPECT_EQ(classify_primitive("-2147483648").double_value, -2147483648.0);
  EXPECT_EQ(classify_primitive(" 12 ").int_value, 12);
}

TEST(ColBuilder, InferenceAndPromotion) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    ColType type;
    std::vector<std::string> want;
  };
  // Types only widen, from logical to integer to double to character, and a narrower cell arriving
  // later is converted: after "1.5", "false" is stored as 0. Once the column is character each row
  // shows its cell as written, so "true" stays 'true' rather than 1, and " 1.50 " loses only its
  // blanks. An empty cell is text, not NA, and turns a number column into character.
  const std::vector<Case> cases = {
      {"all null", {"null", "null"}, ColType::Unset, {"NA", "NA"}},
      {"integers", {"1", "2"}, ColType::Integer, {"1L", "2L"}},
      {"integer then double", {"1", "2.5"}, ColType::Double, {"1", "2.5"}},
      {"bool then integer", {"true", "1"}, ColType::Integer, {"1L", "1L"}},
      {"integer then bool", {"1", "true"}, ColType::Integer, {"1L", "1L"}},
      {"bool then double", {"true", "1.5"}, ColType::Double, {"1", "1.5"}},
      {"double then bool", {"1.5", "false"}, ColType::Double, {"1.5", "0"}},
      {"double then text keeps its text", {"1.5", "abc"}, ColType::Character, {"'1.5'", "'abc'"}},
      {"text then double keeps text", {"abc", "1.5"}, ColType::Character, {"'abc'", "'1.5'"}},
      {"integer then empty", {"7", ""}, ColType::Character, {"'7'", "''"}},
      {"leading zeros kept when promoted", {"007", "x"}, ColType::Character, {"'007'", "'x'"}},
      {"leading zeros kept after", {"x", "007"}, ColType::Character, {"'x'", "'007'"}},
      {"bools kept when promoted", {"true", "false", "x"}, ColType::Character, {"'true'", "'false'", "'x'"}},
      {"bool into text", {"x", "true"}, ColType::Character, {"'x'", "'true'"}},
      {"null stays NA through promotions", {"null", "1", "null", "2.5", "z"}, ColType::Character,
       {"NA", "'1'", "NA", "'2.5'", "'z'"}},
      {"quoted number is text", {"\"42\"", "1"}, ColType::Character, {"'42'", "'1'"}},
      {"quoted escapes", {"\"a\\tb\"", "\"a\\qb\""}, ColType::Character, {"'a\tb'", "'a\\qb'"}},
      {"negative integer kept", {"-12", "x"}, ColType::Character, {"'-12'", "'x'"}},
      {"special doubles", {"inf", "-Infinity", "1"}, ColType::Double, {"inf", "-inf", "1"}},
      {"exponent kept", {"1e20", "x"}, ColType::Character, {"'1e20'", "'x'"}},
      {"blanks around trimmed", {" 1.50 ", "x"}, ColType::Character, {"'1.50'", "'x'"}},
      {"nan kept", {"nan", "x"}, ColType::Character, {"'nan'", "'x'"}},
      {"nulls then bool", {"null", "true"}, ColType::Logical, {"NA", "TRUE"}},
      {"nulls then double", {"null", "1.5"}, ColType::Double, {"NA", "1.5"}},
      {"nulls then text", {"null", "a"}, ColType::Character, {"NA", "'a'"}},
  };
  for (const Case& c : cases) {
    ColBuilder col = column_of(c.cells);
    EXPECT_EQ(col.col_type, c.type) << c.name;
    EXPECT_EQ(values(col), c.want) << c.name;
  }
}

TEST(ColBuilder, PromotedTextsWhateverTheLocale) {
  // Nothing is re-spelled, so a comma locale cannot leak into the text.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the query returned.
  std::string saved = old ? old : "C";
  for (const char* loc : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    // If none of these locales is installed, the loop ends without a change and the test runs in
    // the current one.
    if (std::setlocale(LC_NUMERIC, loc) != nullptr) break;
  }
  ColBuilder col = column_of({"2.5", "x"});
  // The locale belongs to the whole process, so it is put back before anything else runs.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(values(col), (std::vector<std::string>{"'2.5'", "'x'"}));
}

TEST(ColBuilder, ForceType) {
  ColBuilder a("a", 10);
  // The type is set before the first cell, so "1" is stored as a double and shown without the L.
  a.force_type(ColType::Double);
  a.set(0, "1");
  a.set(1, "true");
  EXPECT_EQ(a.col_type, ColType::Double);
  EXPECT_EQ(values(a), (std::vector<std::string>{"1", "1"}));

  ColBuilder b("b", 10);
  // With character from the start the builder keeps each text itself, so no head texts are needed
  // and "007" keeps its zeros.
  b.force_type(ColType::Character);
  b.set(0, "007");
  b.set(1, "1.5");
  EXPECT_EQ(values(b), (std::vector<std::string>{"'007'", "'1.5'"}));

  // Two starting types for one column apply in turn: the last one wins.
  ColBuilder c("c", 10);
  c.force_type(ColType::Double);
  // Going down from double to integer is possible here because no cell has been stored yet.
  c.force_type(ColType::Integer);
  c.set(0, "3");
  EXPECT_EQ(c.col_type, ColType::Integer);

  // A starting type is a floor, not a cap.
  ColBuilder d("d", 10);
  d.force_type(ColType::Logical);
  d.set(0, "2.5");
  EXPECT_EQ(d.col_type, ColType::Double);
}

TEST(ColBuilder, SkippedRowsAreNa) {
  ColBuilder c("c", 4);
  // Setting row 2 first leaves rows 0 and 1 as NA; set_null(4) then skips row 3 as well and goes
  // one past the capacity of 4, so it also has to grow the column.
  c.set(2, "5");
  c.set_null(4);
  EXPECT_EQ(values(c), (std::vector<std::string>{"NA", "NA", "5L", "NA", "NA"}));
  // The column already has 5 rows, and a row that was passed over cannot be filled in afterwards.
  EXPECT_THROW(c.set(1, "1"), std::logic_error);
}

TEST(ColBuilder, CapacityDoublesAndHugeRequestsAreCapped) {
  // A declared count is cut to what the bytes left can fill.
  EXPECT_EQ(ColBuilder::initial_capacity(99999999999999ull, 1, 100), 100u);
  // At 4 bytes a row, 100 bytes hold at most 25 rows, whatever count was declared.
  EXPECT_EQ(ColBuilder::initial_capacity(99999999999999ull, 4, 100), 25u);
  // 3 bytes hold no full row of 4, and the result is then the minimum of 16 rather than 0.
  EXPECT_EQ(ColBuilder::initial_capacity(99999999999999ull, 4, 3), 16u);
  // 2^30 bytes have room for far more than 1000 rows of 8, so the declared count stands.
  EXPECT_EQ(ColBuilder::initial_capacity(1000, 8, 1u << 30), 1000u);

  ColBuilder c("c", 2);
  c.set(0, "1");
  // This fills the capacity of 2; the next row doubles it to 4.
  c.set(1, "2");
  c.set(2, "3");
  EXPECT_EQ(c.capacity, 4u);
  // Doubling zero would stay at zero, so growth from an empty capacity has to start at 1.
  ColBuilder zero("z", 0);
  zero.set(0, "1");
  EXPECT_EQ(zero.capacity, 1u);
  // Many rows across the 64-row flag words, with NA at word edges.
  ColBuilder many("m", 1);
  for (std::uint64_t i = 0; i < 1000; ++i) {
    // NA falls on rows 0, 63, 126, 189 and so on: the first and the last place of the first word,
    // then one place earlier in each following word. Starting from a capacity of 1, the flags must
    // also survive every doubling up to 1024.
    if (i % 63 == 0) {
      many.set_null(i);
    } else {
      many.set(i, std::to_string(i));
    }
  }
  for (std::uint64_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(many.is_na(i), i % 63 == 0) << i;
    // The number stored under an NA row is not part of the contract, so it is not compared.
    if (i % 63 != 0) {
      EXPECT_EQ(many.integer_values[i], static_cast<std::int32_t>(i));
    }
  }
}

TEST(ColBuilder, TypeNames) {
  EXPECT_EQ(col_type_from_name("logical"), ColType::Logical);
  EXPECT_EQ(col_type_from_name("integer"), ColType::Integer);
  EXPECT_EQ(col_type_from_name("double"), ColType::Double);
  // Names match exactly, case included, and any other name means character instead of an error;
  // "numeric" is not taken as double.
  for (const char* other : {"character", "Integer", "numeric", "", "DOUBLE"}) {
    EXPECT_EQ(col_type_from_name(other), ColType::Character) << other;
  }
}

namespace {

// Blocks in malloc'd memory, counted by kind, as the R layer's store hands
// out R vectors: a column's values must end in one block of its own type,
// as long as its capacity, and no block may outlive the column.
class CountingStore final : public VectorStore {
 public:
  struct Block {
    VectorKind kind;
    std::size_t n;
    void* data;
  };
  // The handle is the Block itself, which lets the test cast it back and look at the kind and
  // length that were asked for.
  void* allocate(VectorKind kind, std::size_t n, void*& handle) override {
    // Room for a double per element is enough for logicals and integers too, so one size serves
    // these kinds. At least one element is requested because calloc(0) may return null.
    Block* block = new Block{kind, n, std::calloc(n == 0 ? 1 : n, sizeof(double))};
    ++made;
    ++live;
    handle = block;
    return block->data;
  }
  // Takes only handles made by allocate, each once, since it frees both the data and the Block.
  void release(void* handle) noexcept override {
    Block* block = static_cast<Block*>(handle);
    std::free(block->data);
    delete block;
    --live;
  }
  // Counts every block ever handed out and never goes down, unlike live, which counts those not
  // yet released.
  int made = 0;
  int live = 0;
};

}  // namespace

TEST(ColBuilder, StoreBlocksHaveTheColumnsType) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    ColType type;
    VectorKind kind;
    // Only the last rows are compared, which spares the cases with 40 leading nulls from listing
    // them.
    std::vector<std::string> want_tail;
  };
  // 40 rows and the cells after them stay below the capacity of 64, so the block length checked
  // later is not changed by growth.
  const std::vector<std::string> nulls(40, "null");
  auto after_nulls = [&](std::vector<std::string> cells) {
    std::vector<std::string> all = nulls;
    all.insert(all.end(), cells.begin(), cells.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"a bool first", {"true", "null", "false"}, ColType::Logical, VectorKind::Logical, {"TRUE", "NA", "FALSE"}},
      {"nulls then a bool", after_nulls({"true"}), ColType::Logical, VectorKind::Logical, {"NA", "TRUE"}},
      {"nulls then an integer", after_nulls({"7"}), ColType::Integer, VectorKind::Integer, {"NA", "7L"}},
      {"nulls then a double", after_nulls({"0.5"}), ColType::Double, VectorKind::Double, {"NA", "0.5"}},
      {"a bool then an integer", {"true", "2"}, ColType::Integer, VectorKind::Integer, {"1L", "2L"}},
      {"an integer then a double", {"1", "null", "2.5"}, ColType::Double, VectorKind::Double, {"NA", "2.5"}},
  };
  for (const Case& c : cases) {
    // Declared outside the inner block because the store must outlive the column, which releases
    // its blocks when destroyed.
    CountingStore store;
    {
      ColBuilder column("x", 64, &store);
      // An untyped column takes no block before its first value.
      EXPECT_EQ(store.made, 0) << c.name;
      for (std::size_t i = 0; i < c.cells.size(); ++i) column.set(i, c.cells[i]);
      EXPECT_EQ(column.col_type, c.type) << c.name;
      std::vector<std::string> got = values(column);
      // Drops all but the tail: 41 rows with a tail of 2 lose the first 39 and keep the last NA
      // and the value.
      got.erase(got.begin(), got.end() - static_cast<std::ptrdiff_t>(c.want_tail.size()));
      EXPECT_EQ(got, c.want_tail) << c.name;
      // A change of type must release the block of the old type, so even a promoted column holds
      // just one.
      EXPECT_EQ(store.live, 1) << c.name;
      // Each type has its own value vector, so the handle is taken from the one that matches the
      // final type.
      const void* handle = c.type == ColType::Logical   ? column.logical_values.handle()
                           : c.type == ColType::Integer ? column.integer_values.handle()
                                                        : column.double_values.handle();
      // Stops before the null handle would be dereferenced below.
      ASSERT_NE(handle, nullptr) << c.name;
      const auto* block = static_cast<const CountingStore::Block*>(handle);
      EXPECT_EQ(block->kind, c.kind) << c.name;
      EXPECT_EQ(block->n, 64u) << c.name;
    }
    EXPECT_EQ(store.live, 0) << c.name;
  }
  // A column of NA rows only grows its own block and keeps no other.
  CountingStore store;
  {
    ColBuilder column("x", 64, &store);
    // 3000 rows outgrow the starting 64 several times; doubling reaches 4096, and each outgrown
    // block must be given back.
    for (std::size_t i = 0; i < 3000; ++i) column.set(i, "null");
    EXPECT_EQ(store.live, 1);
    EXPECT_EQ(column.col_type, ColType::Unset);
    EXPECT_TRUE(column.is_na(2999));
  }
  EXPECT_EQ(store.live, 0);
}
