// The R-free parts of streaming: the row streamer's header search, rows,
// batches and findings; the stream writer's bytes, count patch and
// failures; the item streamer's two errors.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

#include "core/parse_error.h"
#include "streaming/item_streamer.h"
#include "streaming/row_streamer.h"
#include "streaming/stream_writer.h"

using namespace wrenfold;
using namespace std::string_literals;

using wrenfold_test::write_file;
using wrenfold_test::read_file;
using wrenfold_test::error_of;

namespace {

// Drives the row streamer, the stream writer and the item streamer through small temporary files
// and compares sizes, names, messages and bytes with exact expectations. Most row-streamer tests
// go through run(), which writes the text, finds the header, builds columns, pulls rows and hands
// over a batch at the size limit, then finishes and returns a StreamRun. Tests that look at the
// streamer's own table make the same calls by hand in the same order. Writer tests read the file
// back after close, since the row count in the header is patched then. A path depends on its tag
// alone, so tests that share a tag share a file.
std::string temp_path(const std::string& tag) {
  return testing::TempDir() + "wrenfold-stream-" + tag + ".toon";
}

// Batch sizes, in order, of a whole stream without R: rows are taken until
// a batch is full, as the boundary's stream_rows() does, and the findings are collected.
struct StreamRun {
  std::vector<std::uint64_t> batches;
  std::vector<std::vector<std::string>> names;  // the columns of each batch
  std::vector<std::string> warnings;
  // Empty when the stream reached its end. After a failure it holds the formatted message, and the
  // batches delivered before it stay in the struct.
  std::string error;
};

// Catches ParseError only; another exception leaves this function and the temporary file stays
// behind.
StreamRun run(const std::string& text, StreamOptions options = StreamOptions()) {
  StreamRun r;
  std::string path = temp_path("run");
  write_file(path, text);
  try {
    RowStreamer s(path, options);
    // A search without a result is a false return, turned here into the error a caller would see.
    // A key that is not found is thrown from inside the search instead.
    if (!s.find_tabular_header()) throw ParseError("No tabular array found", 0, 0, "", path);
    s.make_columns(true);
    // The row count and names are copied before make_columns(false), because that call starts the
    // next batch and its counts afresh.
    auto deliver = [&] {
      s.complete_batch();
      r.batches.push_back(s.table.batch_rows);
      std::vector<std::string> names;
      for (const ColBuilder& c : s.table.columns) names.push_back(c.name);
      r.names.push_back(names);
      s.make_columns(false);
    };
    // With 5 rows and a batch size of 2, batches leave after rows 2 and 4, and row 5 is left for
    // the check below the loop.
    while (s.next_row()) {
      if (s.table.batch_rows >= s.options.batch_size) deliver();
    }
    // Nothing is left when the row count is a multiple of the batch size, so no empty batch is
    // delivered.
    if (s.table.batch_rows > 0) deliver();
    // The declared count can be judged only when no row is left, so the warnings are read after
    // this call.
    s.finish();
    for (const Warning& w : s.table.warnings) r.warnings.push_back(w.code + ": " + w.message);
  } catch (const ParseError& e) {
    r.error = e.formatted_message();
  }
  std::remove(path.c_str());
  return r;
}

// For n = 1 this gives the header [1]{a,b}: and the row 1, "r1". The declared count matches the
// rows, so no count warning arises.
std::string rows_text(int n) {
  std::string text = "[" + std::to_string(n) + "]{a,b}:\n";
  for (int i = 1; i <= n; ++i) text += "  " + std::to_string(i) + ", \"r" + std::to_string(i) + "\"\n";
  return text;
}

}  // namespace

TEST(RowStreamer, Batches) {
  StreamOptions two;
  two.batch_size = 2;
  EXPECT_EQ(run(rows_text(5), two).batches, (std::vector<std::uint64_t>{2, 2, 1}));
  EXPECT_EQ(run(rows_text(25000)).batches, (std::vector<std::uint64_t>{10000, 10000, 5000}));
  // A size of zero still makes progress: one row already satisfies batch_rows >= 0, so each row
  // becomes its own batch.
  StreamOptions zero;
  zero.batch_size = 0;
  EXPECT_EQ(run(rows_text(3), zero).batches, (std::vector<std::uint64_t>{1, 1, 1}));
  // Without a declared count an empty table is silent; with [3] it warns, yet still delivers no
  // batch.
  EXPECT_TRUE(run("[]{a,b}:\n").batches.empty());
  StreamRun declared = run("[3]{a,b}:\n\n");
  EXPECT_TRUE(declared.batches.empty());
  EXPECT_EQ(declared.warnings, std::vector<std::string>{"n_mismatch: Declared [3] but observed 0 rows; using observed."});
}

// The fourth row has three fields and widens the table while the second batch is open. The first
// batch has already left with two columns, but the warning's min and max cover the whole stream.
TEST(RowStreamer, ExpansionMidStream) {
  StreamOptions two;
  two.batch_size = 2;
  StreamRun r = run("[4]{a,b}:\n 1,2\n 3,4\n 5,6\n 7,8,9\n", two);
  ASSERT_EQ(r.names.size(), 2u);
  EXPECT_EQ(r.names[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.names[1], (std::vector<std::string>{"a", "b", "V3"}));
  EXPECT_EQ(r.warnings, std::vector<std::string>{
                            "ragged_rows: Tabular rows had inconsistent field counts (min=2, max=3). Schema "
                            "expanded to 3 columns; missing values filled with NA."});
}

TEST(RowStreamer, HeaderSearch) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> key;
    std::string outcome;  // first batch's names, or the error without its file line
  };
  const std::vector<Case> cases = {
      {"invalid candidate skipped", "[x]{a}:\n[1]{p,q}:\n 1,2", std::nullopt, "p,q"},
      {"only invalid candidates", "[3]{ }:\n[x]{a}:\n", std::nullopt, "No tabular array found"},
      {"key then header", "k: 1\nusers:\n  [1]{id}:\n    1", "users", "id"},
      {"key with inline header", "users: [1]{id}:\n 1", "users", "id"},
      {"key with invalid inline header scans on", "users: [3]: 1,2,3\n[1]{z}:\n 1", "users", "z"},
      {"key not found", "a: 1", "users", "Key not found: users"},
  };
  for (const Case& c : cases) {
    StreamOptions options;
    options.key = c.key;
    StreamRun r = run(c.text, options);
    // A case that succeeds needs at least one row, because at(0) throws when no batch was
    // delivered.
    if (r.error.empty()) {
      std::string names;
      for (const std::string& n : r.names.at(0)) names += (names.empty() ? "" : ",") + n;
      EXPECT_EQ(names, c.outcome) << c.name;
    } else {
      EXPECT_EQ(r.error.substr(0, r.error.find('\n')), c.outcome) << c.name;
    }
  }
}

// The rejected [7]{}: must leave nothing behind: the accepted header has no count, so 0 is
// expected and not 7.
TEST(RowStreamer, InvalidCandidateKeepsTheCount) {
  std::string path = temp_path("candidate");
  write_file(path, "[7]{}:\n[]{a}:\n 1\n");
  RowStreamer s(path, StreamOptions());
  ASSERT_TRUE(s.find_tabular_header());
  EXPECT_EQ(s.table.declared_count, 0u);
  EXPECT_EQ(s.table.field_names, std::vector<std::string>{"a"});
  std::remove(path.c_str());
}

TEST(RowStreamer, RowsAndErrors) {
  StreamOptions error_rows;
  error_rows.ragged_rows = RaggedRows::Error;
  // One row per batch lets row 1 leave before row 2 fails, which shows that delivered rows survive
  // a later error.
  error_rows.batch_size = 1;
  StreamRun r = run("[3]{a,b}:\n 1,2\n 3\n 5,6", error_rows);
  EXPECT_EQ(r.batches, std::vector<std::uint64_t>{1});
  EXPECT_EQ(r.error.substr(0, r.error.find('\n')), "Row has 1 fields but expected 2");
  EXPECT_NE(r.error.find("Location: line 3"), std::string::npos);

  StreamOptions count_error;
  count_error.n_mismatch = CountMismatch::Error;
  count_error.batch_size = 1;
  r = run("[5]{a}:\n 1\n 2", count_error);
  // Every batch is delivered before the count check fails.
  EXPECT_EQ(r.batches, (std::vector<std::uint64_t>{1, 1}));
  EXPECT_EQ(r.error.substr(0, r.error.find('\n')), "Declared [5] but observed 2 rows");

  StreamOptions limit;
  // A limit of 0 forbids any widening: the second field would need one extra column.
  limit.max_extra_cols = 0;
  r = run("[]{a}:\n 1,2", limit);
  EXPECT_EQ(r.error.substr(0, r.error.find('\n')), "max_extra_cols exceeded");

  // Tabs are indentation, never an error; comments are cut with the
  // reader's rule.
  r = run("[2]{a,b}:\n\t1, \"5\\\" #2\" # note\n\t# c\n  2, x");
  // The '#' after the escaped quote is still inside the cell, while the later one starts a
  // comment. The comment line is no row, so two rows match the declared [2].
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.batches, std::vector<std::uint64_t>{2});
  EXPECT_TRUE(r.warnings.empty());

  // This text would earn two warnings, one for 2 rows against 5 and one for widths 1 and 3.
  StreamOptions quiet;
  quiet.collect_warnings = false;
  EXPECT_TRUE(run("[5]{a,b}:\n 1\n 2,3,4", quiet).warnings.empty());
}

TEST(RowStreamer, ColTypesShapeTheFirstBatchOnly) {
  std::string path = temp_path("types");
  write_file(path, "[4]{a,b}:\n 1,x\n 2,y\n 3,z\n 4,w\n");
  StreamOptions options;
  options.batch_size = 2;
  // The values 1 and 2 would become an integer column by themselves, so Double can only come from
  // this option.
  options.col_types = {{"a", ColType::Double}};
  RowStreamer s(path, options);
  ASSERT_TRUE(s.find_tabular_header());
  s.make_columns(true);
  ASSERT_TRUE(s.next_row());
  ASSERT_TRUE(s.next_row());
  EXPECT_EQ(s.table.columns[0].col_type, ColType::Double);
  // With false the requested types are not applied again, and column a goes back to the type its
  // values suggest.
  s.make_columns(false);
  ASSERT_TRUE(s.next_row());
  EXPECT_EQ(s.table.columns[0].col_type, ColType::Integer);
  // batch_rows starts again with the new columns, while row_count runs on over the stream.
  EXPECT_EQ(s.table.batch_rows, 1u);
  EXPECT_EQ(s.table.row_count, 3u);
  std::remove(path.c_str());
}

TEST(RowStreamer, MissingFile) {
  std::string path = temp_path("missing-file");
  // Removed first, so that a file left by an earlier run cannot make the constructor succeed.
  std::remove(path.c_str());
  EXPECT_EQ(error_of([&] { RowStreamer s(path, StreamOptions()); }),
            "Cannot open file: " + path + "\n  File: " + path);
}

// An integer column and a text column for the stream writer.
struct TwoColumns {
  std::vector<int> ints;
  std::vector<TextRef> texts;
  // These cells point into ints and texts of this object. It has to outlive their use, and a
  // copy's cells would still point into the object it was copied from.
  std::vector<ColumnCells> cells;
  // The text bytes are not copied either; the callers pass string literals, which live as long as
  // the program.
  TwoColumns(std::vector<int> i, std::vector<std::string_view> t) : ints(std::move(i)) {
    for (std::string_view v : t) texts.push_back(TextRef{v.data(), v.size()});
    ColumnCells a;
    a.kind = ColumnCells::Kind::Integer;
    a.length = ints.size();
    a.ints = ints.data();
    ColumnCells b;
    b.kind = ColumnCells::Kind::Text;
    b.length = texts.size();
    // The address is taken after the last push_back, since growth may move the elements.
    b.texts = texts.data();
    cells = {a, b};
  }
};

TEST(StreamWriter, ExactBytes) {
  std::string path = temp_path("writer");
  {
    StreamWriter w(path, {"a", "b"}, 2);
    w.write_header();
    TwoColumns batch({1, 2}, {"x", "y"});
    // The range is half open: 0, 1 writes the first row and 1, 2 the second.
    w.write_rows(batch.cells, 0, 1);
    w.write_rows(batch.cells, 1, 2);
    w.close();
    w.close();  // the second close writes nothing
  }
  EXPECT_EQ(read_file(path), "[000000000002]{a,b}:\n  1, \"x\"\n  2, \"y\"\n");

  // The destructor closes and patches; no batch at all leaves the file empty.
  {
    StreamWriter w(path, {}, 0);
    w.write_header();
    // A row without columns still counts and still ends its line, hence the count of 1 and the
    // blank line.
    w.write_rows({}, 0, 1);
  }
  EXPECT_EQ(read_file(path), "[000000000001]{}:\n\n");
  { StreamWriter w(path, {"a"}, 2); }
  // No header was written, so closing has no count to patch.
  EXPECT_EQ(read_file(path), "");
  // Field names that would not read back are quoted.
  {
    StreamWriter w(path, {"a,b", "c d", "", "x\ny"}, 2);
    w.write_header();
  }
  EXPECT_EQ(read_file(path), "[000000000000]{\"a,b\",c d,\"\",\"x\\ny\"}:\n");
  std::remove(path.c_str());
}

// The count has twelve digits with leading zeros, so the patched text is as long as the one it
// overwrites. 4294967296 is 2^32 and would come out as zero if cut to 32 bits.
TEST(StreamWriter, CountField) {
  EXPECT_EQ(StreamWriter::count_field(0), "000000000000");
  EXPECT_EQ(StreamWriter::count_field(999999999999ull), "999999999999");
  EXPECT_EQ(StreamWriter::count_field(4294967296ull), "004294967296");
}

TEST(StreamWriter, RefusesTheRowThatNeedsAThirteenthDigit) {
  std::string path = temp_path("count");
  StreamWriter w(path, {"a"}, 2);
  w.write_header();
  // Sets the counter near its limit without writing that many rows; the file ends up with one row
  // under a header that claims 999999999999.
  w.row_count = StreamWriter::kMaxRows - 1;
  TwoColumns batch({1, 2}, {"x", "y"});
  std::vector<ColumnCells> one = {batch.cells[0]};
  // The two rows are refused as a whole: the file read back holds only the row written next.
  EXPECT_THROW(w.write_rows(one, 0, 2), std::length_error);
  w.write_rows(one, 0, 1);
  EXPECT_THROW(w.write_rows(one, 1, 2), std::length_error);
  w.close();
  EXPECT_EQ(read_file(path), "[999999999999]{a}:\n  1\n");
  std::remove(path.c_str());
}

TEST(StreamWriter, Failures) {
  EXPECT_EQ(error_of([] { StreamWriter w("/no/such/dir/out.toon", {"a"}, 2); }),
            "Cannot open file for writing: /no/such/dir/out.toon\n  File: /no/such/dir/out.toon");
  std::ifstream probe("/dev/full");
  if (!probe.good()) GTEST_SKIP() << "no /dev/full";
  // This device opens normally but rejects written data, so the error comes from flushing and not
  // from the constructor.
  StreamWriter w("/dev/full", {"a"}, 2);
  w.write_header();
  // The failure surfaces at close at the latest, and the writer is closed.
  EXPECT_EQ(error_of([&] { w.close(); }).rfind("other: cannot write to /dev/full: ", 0), 0u);
  // The writer counts as closed even though close() threw, so a second close has nothing left to
  // report.
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(error_of([&] { w.close(); }), "");
}

TEST(ItemStreamer, AlwaysFails) {
  std::string path = temp_path("items");
  write_file(path, "[2]:\n  - 1\n  - 2\n");
  ItemStreamer items(path, StreamOptions());
  EXPECT_EQ(error_of([&] { items.stream(); }),
            "Item streaming not fully implemented in this version\n  File: " + path);
  std::remove(path.c_str());
  // The same object now reports the missing file, so the file is opened by stream() and before the
  // other error is raised.
  EXPECT_EQ(error_of([&] { items.stream(); }), "Cannot open file: " + path + "\n  File: " + path);
}
