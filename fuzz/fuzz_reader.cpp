// The line reader over arbitrary bytes and buffer sizes: file mode, whatever
// its buffer size, must hand out exactly the lines of memory mode, or fail
// at the same place (strict text), and every line it hands out is UTF-8
// without NUL bytes. The file is read plain (decompression has a harness of
// its own).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/buffered_reader.h"
#include "core/byte_source.h"
#include "core/parse_error.h"
#include "core/utf8.h"

using wrenfold::BufferedReader;

namespace {

struct Read {
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  std::string error;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  bool operator!=(const Read& o) const {
    return lines != o.lines || error != o.error || line != o.line || column != o.column;
  }
};

Read lines_of(BufferedReader& reader, bool strict) {
  Read out;
  reader.set_strict_text(strict);
  std::string_view line;
  std::uint64_t number = 0;
  try {
    while (reader.next_line(line, number)) {
      if (wrenfold::find_nul_or_invalid(line) != std::string_view::npos) std::abort();
      out.lines.emplace_back(std::string(line), number);
    }
  } catch (const wrenfold::ParseError& e) {
    out.error = e.what();
    out.line = e.line;
    out.column = e.column;
  }
  return out;
}

std::string scratch_path() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/wrenfold-fuzz-reader-" + std::to_string(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t buffer_size = 1 + data[0] % 64;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  std::size_t length = size - 1;

  const bool strict = (data[0] & 0x80) != 0;
  BufferedReader memory(bytes, length);
  const Read expected = lines_of(memory, strict);

  static const std::string path = scratch_path();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (length > 0 && std::fwrite(bytes, 1, length, out) != length) std::abort();
  std::fclose(out);

  BufferedReader file(std::make_unique<wrenfold::FileSource>(path), buffer_size);
  if (lines_of(file, strict) != expected) std::abort();
  return 0;
}
