#pragma once
// BufferedReader hands out the lines of a document with their 1-based
// numbers, from bytes in memory (never copied) or from a ByteSource (a file,
// compressed or not, or a connection) read in large chunks. A line is a view
// into the caller's bytes, the read buffer or partial_line, and dies at the
// next next_line() or fill_buffer(): copy what must outlive it. Only the
// line feed ends a line.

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
};

}  // namespace wrenfold
