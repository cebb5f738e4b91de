#pragma once
// StreamWriter writes one tabular array to a file batch by batch. The row
// count is known only at the end, so the header carries a 12-digit
// placeholder that close() overwrites in place, on the same stream that was
// opened (read and write, truncating) at construction: reopening by path
// could patch another file after the working directory changed. Cells are
// formatted here, without R; reading the columns of a batch is the
// boundary's (boundary/stream_writer_r.h).

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/row_writer.h"
#include "encoder/write_buffer.h"


namespace wrenfold {

class StreamWriter {
 public:
  // The most rows the count field can hold.
  static constexpr std::uint64_t kMaxRows = 999999999999ull;

  // Creates or truncates `path`; throws ParseError when it cannot.
  StreamWriter(const std::string& path, const std::vector<std::string>& fields, int indent);
  // Closes the file if close() has not run, silently.
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  void write_header();
  // Rows [begin, end) of `columns`, one per field in field order, as the
  // one row writer of the package writes them (NA and NaN as null,
  // infinities as inf and -inf: there is no strict mode here). Refuses rows
  // the count field cannot hold; throws when writing fails.
  void write_rows(const std::vector<ColumnCells>& columns, std::size_t begin, std::size_t end);
  // Pushes what was written to the file; throws when the disk refused it.
  void flush();
  // Flushes, patches the count and closes; throws (after marking the writer
  // closed) when any of that fails. Runs once.
  void close();

  // The count as exactly 12 decimal digits, leading zeros included.
  static std::string count_field(std::uint64_t count);

  std::string path;
  std::vector<std::string> fields;
  int indent;
  std::FILE* out = nullptr;
  std::uint64_t row_count = 0;
  bool header_written = false;
  bool closed = false;

 private:
  [[noreturn]] void write_failed(int error) const;
  void write_buffer();

  WriteBuffer buffer_;
};

}  // namespace wrenfold
