// The line reader over arbitrary bytes and buffer sizes: file mode, whatever
// its buffer size, must hand out exactly the lines of memory mode. The file
// is read plain (decompression has a harness of its own).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/buffered_reader.h"
#include "core/byte_source.h"

using wrenfold::BufferedReader;

namespace {

std::vector<std::pair<std::string, std::uint64_t>> lines_of(BufferedReader& reader) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  std::string_view line;
  std::uint64_t number = 0;
  while (reader.next_line(line, number)) out.emplace_back(std::string(line), number);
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

  BufferedReader memory(bytes, length);
  auto expected = lines_of(memory);

  static const std::string path = scratch_path();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (length > 0 && std::fwrite(bytes, 1, length, out) != length) std::abort();
  std::fclose(out);

  BufferedReader file(std::make_unique<wrenfold::FileSource>(path), buffer_size);
  if (lines_of(file) != expected) std::abort();
  return 0;
}
