#pragma once
// BufferedReader hands out the lines of a document with their 1-based
// numbers, from bytes in memory (never copied) or from a ByteSource (a file,
// compressed or not, or a connection) read in large chunks. A line is a view
// into the caller's bytes, the read buffer or partial_line, and dies at the
// next next_line() or fill_buffer(): copy what must outlive it. Only the
// line feed ends a line.
//
// Every line handed out is UTF-8 without NUL bytes, as R strings must be:
// in strict text mode (the default) a line that is not is a ParseError at
// its first bad byte; otherwise NUL bytes are dropped, each byte of an
// ill-formed sequence becomes U+FFFD and the repair is noted for the call's
// warning. Input is scanned for such bytes a word at a time, once; only
// lines that hold one are looked at again. A line longer than
// max_line_bytes() is a ParseError, so that no input grows a buffer without
// bound. The reader paces the work (see core/pace.h) at each refill and
// each megabyte of text in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/byte_source.h"

namespace wrenfold {

class BufferedReader {
 public:
  // The size every file reader of the module uses.
  static constexpr std::size_t kFileBufferSize = 4194304;

  // Memory mode over `size` bytes that must outlive the reader.
  BufferedReader(const char* data, std::size_t size);
  // File mode, through open_source(): a compressed file is decompressed,
  // whatever its name. Never throws for a file that cannot be opened (a
  // directory included): `failed` is set and error_message says why. A
  // codec left out of the build is a ParseError of the first read.
  BufferedReader(const std::string& path, std::size_t buffer_size);
  // Reads `source` in chunks of `buffer_size` bytes.
  BufferedReader(std::unique_ptr<ByteSource> source, std::size_t buffer_size);
  ~BufferedReader();
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  // The next line without its terminator (and, on the first line, without a
  // UTF-8 byte-order mark); false at the end of input. Throws ParseError when
  // reading the input fails part way (a damaged compressed stream included).
  bool next_line(std::string_view& line, std::uint64_t& number);
  // Refuse (true) or repair (false) NUL bytes and ill-formed UTF-8.
  void set_strict_text(bool strict) { strict_text_ = strict; }
  // True once the input has ended with a first line that holds carriage
  // returns and no line feed came at all: a file whose lines end in lone
  // CRs, which this reader does not split.
  bool lone_carriage_returns() const { return lone_cr_; }
  // Refills the file buffer; false when no unread byte is left.
  bool fill_buffer();
  // Drops one trailing carriage return.
  static void handle_crlf(std::string_view& line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }

  // About this many bytes are still to be handed out: exact for a plain
  // file read from its start, the bytes buffered and the compressed bytes
  // left for a compressed one. A cap on reservations, not a promise.
  std::uint64_t remaining_bytes() const;
  // The file or connection that messages name; empty in memory mode.
  const std::string& source_name() const { return path_; }

  bool failed() const { return failed_; }
  // Throws the ParseError of a file that could not be opened: its message,
  // and the path as the error's file.
  void check_open() const;
  const std::string& error_message() const { return error_message_; }
  std::uint64_t line_number() const { return line_number_; }

 private:
  bool next_memory_line(std::string_view& line);
  bool next_file_line(std::string_view& line);
  // Refuses or repairs a line that holds a NUL byte or ill-formed UTF-8.
  void check_text(std::string_view& line, std::uint64_t number);
  [[noreturn]] void too_long(std::uint64_t number) const;

  std::unique_ptr<ByteSource> source_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_ = 0;
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_end_ = 0;
  std::uint64_t line_number_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  std::string error_message_;
  const char* data_ = nullptr;
  std::size_t data_size_ = 0;
  std::size_t data_pos_ = 0;
  std::string partial_line_;
  bool memory_mode_ = false;
  bool strict_text_ = true;
  bool lone_cr_ = false;
  // Where the next NUL or high byte is at or after: in memory mode an
  // offset into data_, in file mode into buffer_ (npos: none up to the end).
  std::size_t next_special_ = 0;
  // Memory mode: the offset at which the work is paced next.
  std::size_t next_pace_ = 0;
  std::uint64_t max_line_ = 0;
  std::string repaired_;
  // Set by next_memory_line/next_file_line for the line they hand out.
  bool maybe_special_ = false;
  bool ended_without_lf_ = false;
};

}  // namespace wrenfold
