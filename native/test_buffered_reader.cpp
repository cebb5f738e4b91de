// Line splitting of the reader, in memory and through files small and large.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

#include "core/buffered_reader.h"
#include "core/parse_error.h"

using wrenfold::BufferedReader;

using wrenfold_test::write_file;

namespace {

struct Line {
  std::string text;
  std::uint64_t number;
  bool operator==(const Line& o) const { return text == o.text && number == o.number; }
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << l.number << ":" << testing::PrintToString(l.text);
}

std::vector<Line> all_lines(BufferedReader& reader) {
  std::vector<Line> out;
  std::string_view line;
  std::uint64_t number = 0;
  while (reader.next_line(line, number)) out.push_back(Line{std::string(line), number});
  return out;
}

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
  return {
      {"no final LF", "a\nb", {{"a", 1}, {"b", 2}}},
      {"final LF adds no empty line", "a\nb\n", {{"a", 1}, {"b", 2}}},
      {"CRLF", "a\r\nb\r\n", {{"a", 1}, {"b", 2}}},
      {"CR as the last byte", "a\nb\r", {{"a", 1}, {"b", 2}}},
      {"blank line counts", "a\n\nb", {{"a", 1}, {"", 2}, {"b", 3}}},
      {"lone CR stays", "a\rb\n", {{"a\rb", 1}}},
      {"single LF", "\n", {{"", 1}}},
      {"empty input", "", {}},
      {"NUL passes through", "a\0b\nc"s, {{"a\0b"s, 1}, {"c", 2}}},
      {"only one CR dropped", "a\r\r\n", {{"a\r", 1}}},
  };
}

}  // namespace

TEST(BufferedReader, SplitsMemory) {
  for (const SplitCase& c : split_cases()) {
    BufferedReader reader(c.input.data(), c.input.size());
    EXPECT_EQ(all_lines(reader), c.lines) << c.name;
  }
}

TEST(BufferedReader, SplitsFilesThroughTinyBuffers) {
  // Every buffer size from 1 up makes lines straddle refills in every place.
  for (const SplitCase& c : split_cases()) {
    std::string path = temp_path("split");
    write_file(path, c.input);
    for (std::size_t size = 1; size <= 8; ++size) {
      BufferedReader reader(path, size);
      ASSERT_FALSE(reader.failed());
      EXPECT_EQ(all_lines(reader), c.lines) << c.name << " with buffer " << size;
    }
    std::remove(path.c_str());
  }
}

TEST(BufferedReader, LongLineThroughDefaultBuffer) {
  std::string big(10 * 1000 * 1000, 'x');
  big[12345] = 'y';
  std::string path = temp_path("long");
  write_file(path, "first\n" + big + "\nlast\n");
  BufferedReader reader(path, BufferedReader::kFileBufferSize);
  std::vector<Line> lines = all_lines(reader);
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
  EXPECT_EQ(lines[0].text, head);
  EXPECT_EQ(lines[1], (Line{"b", 2}));
  std::remove(path.c_str());
}

TEST(BufferedReader, MissingFileAndDirectoryFail) {
  for (std::string path : {std::string("/no/such/dir/file.toon"), testing::TempDir()}) {
    BufferedReader reader(path, BufferedReader::kFileBufferSize);
    EXPECT_TRUE(reader.failed()) << path;
    EXPECT_EQ(reader.error_message(), "Cannot open file: " + path);
    std::string_view line;
    std::uint64_t number = 0;
    EXPECT_FALSE(reader.next_line(line, number));
  }
}

TEST(BufferedReader, ZeroBufferYieldsNothing) {
  std::string path = temp_path("zero");
  write_file(path, "a\nb\n");
  BufferedReader reader(path, 0);
  EXPECT_TRUE(all_lines(reader).empty());
  std::remove(path.c_str());
}

TEST(ParseError, FormattedMessage) {
  using wrenfold::ParseError;
  EXPECT_EQ(ParseError("bare", 0, 0, "", "").formatted_message(), "bare");
  EXPECT_EQ(ParseError("m", 3, 0, "", "f.toon").formatted_message(),
            "m\n  File: f.toon\n  Location: line 3");
  EXPECT_EQ(ParseError("m", 3, 7, "x", "").formatted_message(),
            "m\n  Location: line 3, column 7\n  Snippet: x");
  // A column without a line is not shown.
  EXPECT_EQ(ParseError("m", 0, 7, "", "").formatted_message(), "m");
}
