// Line splitting of the reader, in memory and through files small and large.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

#include "core/buffered_reader.h"
#include "core/pace.h"
#include "core/parse_error.h"

using wrenfold::BufferedReader;

using wrenfold_test::write_file;

namespace {

// Checks how BufferedReader cuts text into numbered lines, giving the same result from memory as
// from files read through buffers of many sizes. all_lines drains a reader into Line values, and
// split_cases feeds one table of inputs to both the memory test and the file test. read_all adds
// the strict switch and turns a ParseError into plain values that can be compared. Pacing, repair
// notes and the line limit are not passed to the reader; they reach it through a WorkScope that is
// set up first and still alive while it reads.
struct Line {
  std::string text;
  std::uint64_t number;
  bool operator==(const Line& o) const { return text == o.text && number == o.number; }
};

// Lets gtest print a Line when a comparison fails. PrintToString quotes and escapes the text, so a
// stray CR stays visible: Line{"a\r", 1} prints as 1:"a\r".
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << l.number << ":" << testing::PrintToString(l.text);
}

// Copies each view into a string, since a string_view owns nothing and must not be relied on after
// the next call. If next_line throws, the lines gathered so far are lost with the local vector.
std::vector<Line> all_lines(BufferedReader& reader) {
  std::vector<Line> out;
  std::string_view line;
  std::uint64_t number = 0;
  while (reader.next_line(line, number)) out.push_back(Line{std::string(line), number});
  return out;
}

// The suffix is the address of the parameter, a stack slot, so two calls with one tag may give the
// same path. Different tags keep the tests' files apart, and callers remove a file once they are
// done with it.
std::string temp_path(const char* tag) {
  return testing::TempDir() + "wrenfold-reader-" + tag + "-" +
         std::to_string(reinterpret_cast<std::uintptr_t>(&tag));
}

struct SplitCase {
  const char* name;
  std::string input;
  std::vector<Line> lines;
};

std::vector<SplitCase> split_cases() {
  using namespace std::string_literals;
  // A CR goes only when it stands right before the LF or ends the input, and only one goes:
  // "a\r\r\n" leaves "a\r". The NUL case needs the s suffix, because a plain literal converted to
  // a string would end at the NUL after "a".
  return {
      {"no final LF", "a\nb", {{"a", 1}, {"b", 2}}},
      {"final LF adds no empty line", "a\nb\n", {{"a", 1}, {"b", 2}}},
      {"CRLF", "a\r\nb\r\n", {{"a", 1}, {"b", 2}}},
      {"CR as the last byte", "a\nb\r", {{"a", 1}, {"b", 2}}},
      {"blank line counts", "a\n\nb", {{"a", 1}, {"", 2}, {"b", 3}}},
      {"lone CR stays", "a\rb\n", {{"a\rb", 1}}},
      {"single LF", "\n", {{"", 1}}},
      {"empty input", "", {}},
      {"NUL dropped (not strict)", "a\0b\nc"s, {{"ab", 1}, {"c", 2}}},
      {"only one CR dropped", "a\r\r\n", {{"a\r", 1}}},
  };
}

}  // namespace

TEST(BufferedReader, SplitsMemory) {
  for (const SplitCase& c : split_cases()) {
    BufferedReader reader(c.input.data(), c.input.size());
    // One case holds a NUL byte, which strict text refuses with an error instead of dropping it.
    reader.set_strict_text(false);
    EXPECT_EQ(all_lines(reader), c.lines) << c.name;
  }
}

TEST(BufferedReader, SplitsFilesThroughTinyBuffers) {
  // Every buffer size from 1 up makes lines straddle refills in every place.
  for (const SplitCase& c : split_cases()) {
    std::string path = temp_path("split");
    write_file(path, c.input);
    // The longest input, the CRLF one, has 6 bytes, so sizes 7 and 8 also cover a buffer larger
    // than the whole file.
    for (std::size_t size = 1; size <= 8; ++size) {
      BufferedReader reader(path, size);
      ASSERT_FALSE(reader.failed());
      reader.set_strict_text(false);
      EXPECT_EQ(all_lines(reader), c.lines) << c.name << " with buffer " << size;
    }
    std::remove(path.c_str());
  }
}

TEST(BufferedReader, LongLineThroughDefaultBuffer) {
  std::string big(10 * 1000 * 1000, 'x');
  // One odd byte in a uniform run makes a shifted piece show up in the comparison; a lost or
  // repeated piece changes the length.
  big[12345] = 'y';
  std::string path = temp_path("long");
  write_file(path, "first\n" + big + "\nlast\n");
  BufferedReader reader(path, BufferedReader::kFileBufferSize);
  std::vector<Line> lines = all_lines(reader);
  // ASSERT stops the test here, so that the indexing below cannot run past a shorter vector.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].text, big);
  EXPECT_EQ(lines[1].number, 2u);
  EXPECT_EQ(lines[2], (Line{"last", 3}));
  std::remove(path.c_str());
}

TEST(BufferedReader, CrLfSplitAcrossRefill) {
  // The CR is the last byte of the first fill and the LF the first of the next.
  std::string head(BufferedReader::kFileBufferSize - 1, 'a');
  std::string path = temp_path("crlf-edge");
  write_file(path, head + "\r\nb");
  BufferedReader reader(path, BufferedReader::kFileBufferSize);
  std::vector<Line> lines = all_lines(reader);
  ASSERT_EQ(lines.size(), 2u);
  // Had the reader settled the CR's fate before seeing the next fill, this line would end in "\r".
  EXPECT_EQ(lines[0].text, head);
  EXPECT_EQ(lines[1], (Line{"b", 2}));
  std::remove(path.c_str());
}

TEST(BufferedReader, MissingFileAndDirectoryFail) {
  // The directory is the less obvious case: on Linux fopen can open one for reading and only the
  // read fails, yet the message must be that of a missing file.
  for (std::string path : {std::string("/no/such/dir/file.toon"), testing::TempDir()}) {
    BufferedReader reader(path, BufferedReader::kFileBufferSize);
    EXPECT_TRUE(reader.failed()) << path;
    EXPECT_EQ(reader.error_message(), "Cannot open file: " + path);
    std::string_view line;
    std::uint64_t number = 0;
    // A failed reader just reports no lines, as an empty input does, so only failed() tells the
    // two apart.
    EXPECT_FALSE(reader.next_line(line, number));
  }
}

TEST(BufferedReader, ZeroBufferYieldsNothing) {
  std::string path = temp_path("zero");
  write_file(path, "a\nb\n");
  // With no room for even one byte the read must end at once, neither looping nor handing out part
  // of a line.
  BufferedReader reader(path, 0);
  EXPECT_TRUE(all_lines(reader).empty());
  std::remove(path.c_str());
}

namespace {

// Reads `input` whole in memory (buffer 0) or from a file through a buffer
// of `buffer` bytes, strict or not; the lines, or the error's text.
struct Outcome {
  // Stays empty when an error is caught, because all_lines throws before its result is assigned.
  std::vector<Line> lines;
  std::string error;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// Only ParseError becomes part of the outcome; another exception, unless derived from it, passes
// through to the caller.
Outcome read_all(const std::string& input, std::size_t buffer, bool strict) {
  Outcome out;
  std::string path;
  std::unique_ptr<BufferedReader> reader;
  // Zero is the mark for memory mode here and is not passed on to the file constructor, where it
  // would yield no lines.
  if (buffer == 0) {
    reader = std::make_unique<BufferedReader>(input.data(), input.size());
  } else {
    path = temp_path("text");
    write_file(path, input);
    reader = std::make_unique<BufferedReader>(path, buffer);
  }
  reader->set_strict_text(strict);
  try {
    out.lines = all_lines(*reader);
  } catch (const wrenfold::ParseError& e) {
    out.error = e.what();
    out.line = e.line;
    out.column = e.column;
  }
  if (!path.empty()) std::remove(path.c_str());
  return out;
}

// Counts the reader's pauses and can throw at a chosen one. The count is raised before the test,
// so stop_after = 2 lets the first call return and throws in the second; -1 is never reached by
// counting up from 1.
struct CountingPacer : wrenfold::Pacer {
  int calls = 0;
  int stop_after = -1;
  void between_pieces() override {
    if (++calls == stop_after) throw std::runtime_error("stopped");
  }
};

}  // namespace

TEST(BufferedReader, RefusesOrRepairsTextThatRStringsCannotHold) {
  using namespace std::string_literals;
  // A null error means strict text accepts the input. Line and column count from 1 and point at
  // the first refused byte: in "k: a\0b" the NUL is column 5.
  struct Case {
    const char* name;
    std::string input;
    const char* error;
    std::uint64_t line, column;
    std::vector<Line> repaired;
  };
  // Repair drops a NUL but puts one U+FFFD (EF BF BD) in place of each bad byte, not of each bad
  // sequence: the encoded surrogate has three bytes and gives three. A leading BOM is removed in
  // both modes.
  const std::vector<Case> cases = {
      {"NUL byte", "a\nk: a\0b\n"s, "NUL byte", 2, 5, {{"a", 1}, {"k: ab", 2}}},
      {"latin1 byte", "name: caf\xe9\n", "Invalid UTF-8", 1, 10, {{"name: caf\xEF\xBF\xBD", 1}}},
      {"truncated sequence at the end", "x\ny: \xe2\x82", "Invalid UTF-8", 2, 4, {{"x", 1}, {"y: \xEF\xBF\xBD\xEF\xBF\xBD", 2}}},
      {"encoded surrogate", "s: \xed\xa0\xbd\n", "Invalid UTF-8", 1, 4,
       {{"s: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 1}}},
      {"NUL before a bad byte", "\0\xff"s, "NUL byte", 1, 1, {{"\xEF\xBF\xBD", 1}}},
      {"valid UTF-8 and a BOM pass", "\xEF\xBB\xBFk: caf\xc3\xa9 \xe2\x82\xac\n", nullptr, 0, 0,
       {{"k: caf\xc3\xa9 \xe2\x82\xac", 1}}},
  };
  for (const Case& c : cases) {
    // Size 1 splits every multi-byte sequence between refills, while 4096 holds each input whole;
    // the outcome may not depend on which.
    for (std::size_t buffer : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      Outcome strict = read_all(c.input, buffer, true);
      if (c.error == nullptr) {
        EXPECT_EQ(strict.lines, c.repaired) << c.name << " buffer " << buffer;
      } else {
        EXPECT_NE(strict.error.find(c.error), std::string::npos) << c.name << " buffer " << buffer << ": " << strict.error;
        EXPECT_EQ(strict.line, c.line) << c.name << " buffer " << buffer;
        EXPECT_EQ(strict.column, c.column) << c.name << " buffer " << buffer;
      }
      Outcome loose = read_all(c.input, buffer, false);
      EXPECT_EQ(loose.error, "") << c.name << " buffer " << buffer;
      EXPECT_EQ(loose.lines, c.repaired) << c.name << " buffer " << buffer;
    }
  }
}

TEST(BufferedReader, NotesTheFirstLineOfEachRepair) {
  using namespace std::string_literals;
  wrenfold::TextRepairs repairs;
  wrenfold::WorkScope scope(nullptr, &repairs, wrenfold::kDefaultMaxLineBytes);
  const std::string input = "ok\nb\xff\nc\0\nd\0\xfe\n"s;
  BufferedReader reader(input.data(), input.size());
  reader.set_strict_text(false);
  all_lines(reader);
  EXPECT_EQ(repairs.utf8_line, 2u);
  EXPECT_EQ(repairs.nul_line, 3u);
}

TEST(BufferedReader, LinesPastTheLimitAreErrorsBeforeTheyAreHeld) {
  const std::string input = "short\n" + std::string(100, 'x') + "\nlast\n";
  wrenfold::WorkScope scope(nullptr, nullptr, 64);
  // The second line has 100 bytes against a limit of 64. Through 7 bytes it is gathered over many
  // refills, while 4096 takes in the whole input at once, so the limit has to hold on both paths.
  for (std::size_t buffer : {std::size_t{0}, std::size_t{7}, std::size_t{4096}}) {
    Outcome got = read_all(input, buffer, true);
    EXPECT_NE(got.error.find("Line 2 is longer than 64 bytes"), std::string::npos) << buffer << ": " << got.error;
    EXPECT_NE(got.error.find("wrenfold.max_line_bytes"), std::string::npos) << buffer;
    EXPECT_EQ(got.line, 2u) << buffer;
  }
  // A line of exactly the limit is read.
  wrenfold::WorkScope wider(nullptr, nullptr, 100);
  // The inner scope's limit of 100 applies although the scope of 64 is still alive. The LF does
  // not count towards it, or this line would be 101 bytes long.
  EXPECT_EQ(read_all(input, 7, true).lines.size(), 3u);
}

TEST(BufferedReader, PacesTheWorkAndStopsWhenThePacerThrows) {
  std::string input;
  for (int i = 0; i < 400000; ++i) input += "row " + std::to_string(i) + "\n";  // about 4.5 MB
  for (std::size_t buffer : {std::size_t{0}, std::size_t{65536}}) {
    CountingPacer pacer;
    wrenfold::WorkScope scope(&pacer, nullptr, wrenfold::kDefaultMaxLineBytes);
    EXPECT_EQ(read_all(input, buffer, true).lines.size(), 400000u);
    // A lower bound leaves the exact piece size free, while still asking for a pause about once
    // per megabyte.
    EXPECT_GE(pacer.calls, 4) << buffer;
    CountingPacer stopping;
    stopping.stop_after = 2;
    // Nested inside the first scope, so from here on the stopping pacer is the one called.
    wrenfold::WorkScope inner(&stopping, nullptr, wrenfold::kDefaultMaxLineBytes);
    BufferedReader reader(input.data(), input.size());
    // The pacer's exception has to come out of next_line, since that is how long work gets
    // interrupted.
    EXPECT_THROW(all_lines(reader), std::runtime_error) << buffer;
  }
}

TEST(BufferedReader, TellsInputWithLoneCarriageReturns) {
  const std::string lone = "[2]{a}:\r  1\r  2\r";
  BufferedReader reader(lone.data(), lone.size());
  // The lines are not needed, but the reader must have gone through the input before it is asked
  // about its CRs.
  all_lines(reader);
  EXPECT_TRUE(reader.lone_carriage_returns());
  const std::string crlf = "[2]{a}:\r\n  1\r\n";
  BufferedReader other(crlf.data(), crlf.size());
  all_lines(other);
  EXPECT_FALSE(other.lone_carriage_returns());
}

TEST(ParseError, FormattedMessage) {
  using wrenfold::ParseError;
  // Zero numbers and empty strings mean "not known", and their parts are left out of the message.
  EXPECT_EQ(ParseError("bare", 0, 0, "", "").formatted_message(), "bare");
  EXPECT_EQ(ParseError("m", 3, 0, "", "f.toon").formatted_message(),
            "m\n  File: f.toon\n  Location: line 3");
  EXPECT_EQ(ParseError("m", 3, 7, "x", "").formatted_message(),
            "m\n  Location: line 3, column 7\n  Snippet: x");
  // A column without a line is not shown.
  EXPECT_EQ(ParseError("m", 0, 7, "", "").formatted_message(), "m");
}
