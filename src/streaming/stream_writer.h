#pragma once
// StreamWriter writes one tabular array batch by batch. The row count is
// known only at the end, so the header line is written last in effect, by
// one of two means:
// - in place: a plain file whose header has one length for every count is
//   opened (read and write, truncating) at construction, the header written
//   with a count of 0 and overwritten by close() on the same stream:
//   reopening by path could patch another file after the working directory
//   changed;
// - assembled: for a compressed file, a connection, or a header whose
//   length changes with the count, the rows wait in a temporary plain file
//   and close() writes the header and then the rows to the real sink. A
//   file is assembled under a temporary name and renamed into place, so
//   that a failure never leaves a half-written file under the final name.
// The header text comes from a function the writer is given. Rows are
// written by the package's one row writer, without R; reading the columns of
// a batch is the boundary's (boundary/stream_writer_r.h).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_sink.h"
#include "core/temp_file.h"
#include "encoder/row_writer.h"
#include "encoder/write_buffer.h"

namespace wrenfold {

// The header line, its line feed included, of an array of `count` rows with
// the columns `fields`.
using HeaderText = std::function<std::string(std::uint64_t count, const std::vector<std::string>& fields)>;

// "[000000000042]{a,b}:\n": the count in 12 digits, so that the line has
// one length whatever the count; field names quoted as the row writer's
// header quotes them.
std::string padded_count_header(std::uint64_t count, const std::vector<std::string>& fields);

// The TOON 4.0 header "[42]{a,b}:" (the delimiter's mark in the brackets
// when it is not a comma), without a line feed: TOON 4.0 rows each begin
// with theirs. Its length changes with the count, so the output is
// assembled.
HeaderText standard_count_header(char delimiter);

class StreamWriter {
 public:
  // The most rows the count field can hold.
  static constexpr std::uint64_t kMaxRows = 999999999999ull;

  // A file at `path`, put in place by close() and not before (see
  // OutputFile: links followed, permissions kept, devices written
  // straight): in place in its temporary file when the name is plain, the
  // target a regular file (or none yet) and `header` gives one length for 0
  // and kMaxRows rows; assembled otherwise, compressed by the name's
  // extension (.gz, .bz2, .xz, .zst) with the rows waiting beside it. Throws
  // IoError when the file cannot be created.
  StreamWriter(const std::string& path, const std::vector<std::string>& fields, int indent,
               HeaderText header = padded_count_header);
  // Assembled into `sink` (a connection); the rows wait in a temporary file
  // whose name starts with `temp_prefix`. Throws IoError when that file
  // cannot be created.
  StreamWriter(std::unique_ptr<ByteSink> sink, const std::string& temp_prefix,
               const std::vector<std::string>& fields, int indent, HeaderText header = padded_count_header);
  // Closes (assembling, when assembled) if close() has not run, silently.
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // Marks the header as due: written now in place, at close assembled.
  void write_header();
  // Flushes and writes the final header (in place) or assembles the output;
  // throws (after marking the writer closed and removing every temporary
  // file) when any of that fails. Runs once.
  void close();
  // Ends the writer without writing anything more: nothing reaches the
  // file or the sink and the temporary files go. For a writer that was
  // never closed (a file must not look complete when it is not) or whose
  // sink may not be touched any more (a connection when R collects it).
  void discard();

  // Rows [begin, end) of `columns`, one per field in field order, as the
  // one row writer of the package writes them in `row_style` (natively, NA
  // and NaN as null, infinities as inf and -inf: there is no strict mode
  // here). Refuses rows
  // the count field cannot hold; throws when writing fails.
  void write_rows(const std::vector<ColumnCells>& columns, std::size_t begin, std::size_t end);
  // The count as exactly 12 decimal digits, leading zeros included.
  static std::string count_field(std::uint64_t count);

  std::string path;  // the file or connection named in messages
  std::vector<std::string> fields;
  int indent;
  HeaderText header;
  // How rows are written: the native rows by default, with `indent`; set
  // `standard` and `delimiter` (with standard_count_header) before the
  // first batch for TOON 4.0.
  RowStyle row_style;
  // Made at the first batch, in `row_style`, and kept: what it remembers of
  // earlier rows (the texts of recent dates) serves every batch.
  std::optional<RowWriter> row_writer;
  std::FILE* out = nullptr;  // the file in place, or the rows waiting
  std::unique_ptr<OutputFile> file;  // in place only: the file being written
  std::unique_ptr<ByteSink> sink;  // assembled only: where close() writes
  std::string rows_path;  // assembled only: the temporary file of the rows
  bool in_place = true;
  std::uint64_t row_count = 0;
  bool header_written = false;
  bool closed = false;
  // A batch failed part way: what was written is discarded, and close()
  // says so instead of putting a file in place.
  bool failed = false;

  // Discards everything after a batch failed part way (see `failed`).
  void fail() noexcept;

  // Pushes what was written to the file; throws when the disk refused it.
  void flush();

 private:
  void open_rows(const std::string& temp_prefix);
  void close_in_place();
  void assemble();
  // Closes and removes the rows file, if any, whatever state it is in.
  void drop_rows();
  [[noreturn]] void write_failed(int error) const;
  void write_buffer();

  WriteBuffer buffer_{1u << 16};
};

}  // namespace wrenfold
