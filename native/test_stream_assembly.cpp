// The stream writer's assembled output: compressed files and sinks get the
// same text as a plain file patched in place; the header comes from the
// function the writer is given; a failure at any stage leaves no file under
// the final name and no temporary file behind.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

#include "core/byte_sink.h"
#include "core/byte_source.h"
#include "core/codec.h"
#include "core/parse_error.h"
#include "streaming/stream_writer.h"

using namespace wrenfold;

using wrenfold_test::temp_dir;
using wrenfold_test::files_in;
using wrenfold_test::write_file;
using wrenfold_test::read_file;
using wrenfold_test::error_of;

namespace {

// The writer is never told the codec: it gets only a path with this extension. `codec` serves to
// ask whether support is built in and to form the expected message.
struct Target {
  Codec codec;
  const char* extension;
};
const std::vector<Target> kTargets = {
    {Codec::Gzip, ".gz"}, {Codec::Bzip2, ".bz2"}, {Codec::Xz, ".xz"}, {Codec::Zstd, ".zst"}};

// Takes bytes into a string the test owns, or throws once `limit` would be
// passed, as a full disk or a closed connection does.
class StringSink : public ByteSink {
 public:
  // The string is borrowed and must outlive the writer that owns this sink, because a writer
  // closed by its destructor still writes to it. The tests declare the string first for that
  // reason.
  StringSink(std::string* out, std::size_t limit = SIZE_MAX) : ByteSink("sink"), out_(out), limit_(limit) {}
  void write(const char* data, std::size_t size) override {
    // The check comes before the append, so a refused piece adds nothing: with a limit of 1000 and
    // 990 bytes held, a piece of 20 is refused whole.
    if (out_->size() + size > limit_) throw SinkError("cannot write to sink: it is full", false);
    out_->append(data, size);
  }
  void flush() override {}
  // The mark shows in the output itself that finish was called, how often, and that no bytes
  // followed it. It is not counted against the limit.
  void finish() override { out_->append("<finished>"); }

 private:
  std::string* out_;
  std::size_t limit_;
};

// The text of a file, decompressed as the readers would.
std::string text_of(const std::string& path) {
  std::unique_ptr<ByteSource> source = open_source(path);
  std::string out;
  char piece[4096];
  while (std::size_t got = source->read(piece, sizeof piece)) out.append(piece, got);
  return out;
}

// F_OK asks only whether the name exists, not whether the file can be read.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Rows `first`..`first + n - 1` as one batch, the way write_batch does.
void write_rows(StreamWriter& w, int first, int n) {
  w.write_header();
  std::vector<int> ids;
  std::vector<std::string> texts;
  for (int i = first; i < first + n; ++i) {
    ids.push_back(i);
    texts.push_back("row " + std::to_string(i));
  }
  // The refs are built only once `texts` is complete. Growing that vector can move its strings,
  // and a short string may keep its characters inside itself, so refs taken earlier could dangle.
  std::vector<TextRef> refs;
  for (const std::string& t : texts) refs.push_back(TextRef{t.data(), t.size()});
  // The columns hold bare pointers into `ids` and `refs`, which stay alive until after the flush.
  // There are two columns whatever fields the writer was given, so a test with one field name
  // still gets two cells a row.
  std::vector<ColumnCells> columns(2);
  columns[0].kind = ColumnCells::Kind::Integer;
  columns[0].length = ids.size();
  columns[0].ints = ids.data();
  columns[1].kind = ColumnCells::Kind::Text;
  columns[1].length = refs.size();
  columns[1].texts = refs.data();
  w.write_rows(columns, 0, ids.size());
  w.flush();
}

// The length follows the digits of the count: 9 rows give "[9]" and 10 give "[10]", one byte more,
// which would shift every row after it.
std::string unpadded_header(std::uint64_t count, const std::vector<std::string>& fields) {
  std::string text = "[" + std::to_string(count) + "]{";
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i > 0 ? "," : "") + fields[i];
  return text + "}:\n";
}

}  // namespace

TEST(StreamAssembly, CompressedFilesHoldWhatAPlainFileHolds) {
  const std::string dir = temp_dir("assembly-same");
  const std::string plain = dir + "/plain.toon";
  {
    // The inner scope matters: the writer's destructor closes the file, and only then is the text
    // complete enough to be read as the expected value.
    StreamWriter w(plain, {"id", "name"}, 2);
    EXPECT_TRUE(w.in_place);
    write_rows(w, 1, 3);
    write_rows(w, 4, 50000);
  }
  const std::string expected = read_file(plain);
  // The count is the sum of both batches, 3 + 50000, padded to 12 digits. That makes this header
  // 25 bytes long whatever the count, so it can be overwritten in place.
  ASSERT_EQ(expected.substr(0, 25), "[000000050003]{id,name}:\n");
  for (const Target& t : kTargets) {
    const std::string path = dir + "/rows.toon" + t.extension;
    if (!codec_built_in(t.codec)) {
      // Without the codec, the constructor itself must throw, before any row is accepted.
      EXPECT_EQ(error_of([&] { StreamWriter w(path, {"id", "name"}, 2); }),
                codec_missing_message(t.codec) + "\n  File: " + path);
      continue;
    }
    StreamWriter w(path, {"id", "name"}, 2);
    EXPECT_FALSE(w.in_place) << path;
    write_rows(w, 1, 3);
    write_rows(w, 4, 50000);
    // Until close, only temporary files exist.
    EXPECT_FALSE(exists(path)) << path;
    // Closing by hand lets the file be read while the writer is still in scope. Its destructor
    // runs after the file is removed below and must not bring it back, which the listing after the
    // loop confirms.
    w.close();
    EXPECT_EQ(text_of(path), expected) << path;
    std::remove(path.c_str());
  }
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"plain.toon"});
}

TEST(StreamAssembly, NoBatchGivesAnEmptyStream) {
  const std::string dir = temp_dir("assembly-empty");
  for (const Target& t : kTargets) {
    if (!codec_built_in(t.codec)) continue;
    const std::string path = dir + "/none.toon" + t.extension;
    { StreamWriter w(path, {"a"}, 2); }
    EXPECT_TRUE(exists(path)) << path;
    // No batch means write_header was never called, so even the header is absent, though the
    // compressed file itself exists.
    EXPECT_EQ(text_of(path), "") << path;
  }
}

TEST(StreamAssembly, TheHeaderComesFromTheGivenFunction) {
  const std::string dir = temp_dir("assembly-header");
  // A header whose length changes with the count cannot be patched in
  // place, even in a plain file: it is assembled.
  const std::string path = dir + "/unpadded.toon";
  {
    // The third argument is the indent: 0 here puts rows at the line's start, while the 1 given to
    // the sink's writer below puts one space before the 7.
    StreamWriter w(path, {"id", "name"}, 0, unpadded_header);
    EXPECT_FALSE(w.in_place);
    write_rows(w, 1, 2);
  }
  EXPECT_EQ(read_file(path), "[2]{id,name}:\n1, \"row 1\"\n2, \"row 2\"\n");
  std::string out;
  {
    StreamWriter w(std::make_unique<StringSink>(&out), dir + "/rows", {"x"}, 1, unpadded_header);
    write_rows(w, 7, 1);
  }
  // The header comes first although its count is known only after the last row, and finish follows
  // the rows when the writer goes out of scope.
  EXPECT_EQ(out, "[1]{x}:\n 7, \"row 7\"\n<finished>");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"unpadded.toon"});
}

TEST(StreamAssembly, AFailingSinkLeavesNoTemporaryFile) {
  const std::string dir = temp_dir("assembly-sink-fails");
  std::string out;
  StreamWriter w(std::make_unique<StringSink>(&out, 1000), dir + "/rows", {"id", "name"}, 2);
  // These 500 rows far exceed the sink's 1000 bytes, yet nothing fails here: they wait in the file
  // at rows_path, and the sink's limit is met only in close.
  write_rows(w, 1, 500);
  const std::string rows = w.rows_path;
  EXPECT_TRUE(exists(rows));
  EXPECT_EQ(error_of([&] { w.close(); }), "other: cannot write to sink: it is full");
  EXPECT_TRUE(w.closed);
  EXPECT_FALSE(exists(rows));
  EXPECT_TRUE(files_in(dir).empty());
  // An empty result means nothing was thrown: closing again after a failed close does nothing.
  EXPECT_EQ(error_of([&] { w.close(); }), "");
}

TEST(StreamAssembly, AFailureMidwayLeavesTheFinalNameAlone) {
  // The file size limit makes the disk "full" part way through the rows.
  if (!codec_built_in(Codec::Gzip)) GTEST_SKIP() << "no gzip";
  const std::string dir = temp_dir("assembly-disk-fails");
  const std::string path = dir + "/out.toon.gz";
  write_file(path, "keep me");
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ ends the process. With it ignored, a write past the limit fails with an
  // error the writer can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  // Only the soft limit is lowered, because an unprivileged process may raise that again up to the
  // hard limit.
  limit.rlim_cur = 65536;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string message;
  {
    StreamWriter w(path, {"id", "name"}, 2);
    // Either call may be the one that hits the limit, so both run under the same catch.
    message = error_of([&] {
      write_rows(w, 1, 100000);
      w.close();
    });
  }
  // The limit and the handler belong to the whole process, so they are put back before the checks,
  // and after the writer's destructor has run.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  // Only the start of the message is compared, since the rest gives the reason for the failure.
  EXPECT_EQ(message.rfind("other: cannot write to " + path + ": ", 0), 0u) << message;
  EXPECT_EQ(read_file(path), "keep me");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"out.toon.gz"});
}

TEST(StreamAssembly, DiscardWritesNothing) {
  const std::string dir = temp_dir("assembly-discard");
  std::string out;
  {
    StreamWriter w(std::make_unique<StringSink>(&out), dir + "/rows", {"a"}, 2);
    write_rows(w, 1, 10);
    // The destructor still runs after this, and it must neither send the rows nor call finish,
    // which would leave its mark in `out`.
    w.discard();
    EXPECT_TRUE(w.closed);
  }
  EXPECT_EQ(out, "");
  if (codec_built_in(Codec::Xz)) {
    const std::string path = dir + "/kept.toon.xz";
    write_file(path, "old");
    {
      StreamWriter w(path, {"a"}, 2);
      write_rows(w, 1, 10);
      w.discard();
    }
    EXPECT_EQ(read_file(path), "old");
    // With the old file removed, the listing below is empty only if neither writer left a
    // temporary file.
    std::remove(path.c_str());
  }
  EXPECT_TRUE(files_in(dir).empty());
}

TEST(StreamAssembly, TheFileLandsWhereItWasNamedWhateverTheWorkingDirectory) {
  if (!codec_built_in(Codec::Gzip)) GTEST_SKIP() << "no gzip";
  const std::string one = temp_dir("assembly-cwd-one");
  const std::string two = temp_dir("assembly-cwd-two");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(one.c_str()), 0);
  {
    StreamWriter w("out.toon.gz", {"a"}, 2);
    write_rows(w, 1, 2);
    // The directory changes while the writer is open, so the closing done by its destructor runs
    // in `two`. The relative name must still mean the directory that was current at construction.
    ASSERT_EQ(chdir(two.c_str()), 0);
  }
  // The working directory is shared by all tests in the process, so it is restored before the
  // checks.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(files_in(two).empty());
  EXPECT_EQ(files_in(one), std::vector<std::string>{"out.toon.gz"});
  EXPECT_EQ(text_of(one + "/out.toon.gz").substr(0, 19), "[000000000002]{a}:\n");
}
