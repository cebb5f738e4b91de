// Decompression over arbitrary bytes: whatever they are, reading them ends
// or fails with a ParseError, never a crash or a read past an end; and the
// bytes compressed by a sink come back unchanged from its source.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/buffered_reader.h"
#include "core/byte_sink.h"
#include "core/byte_source.h"
#include "core/codec.h"
#include "core/compressing_sink.h"
#include "core/decompressing_source.h"
#include "core/parse_error.h"

using namespace wrenfold;

namespace {

class StringSink : public ByteSink {
 public:
  explicit StringSink(std::string* out) : ByteSink("fuzz"), out_(out) {}
  void write(const char* data, std::size_t size) override { out_->append(data, size); }
  void flush() override {}
  void finish() override {}

 private:
  std::string* out_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  try {
    auto source = open_decompressed(std::make_unique<MemorySource>(bytes, "fuzz"));
    BufferedReader reader(std::move(source), 1 + data[0] % 61);
    std::string_view line;
    std::uint64_t number = 0;
    while (reader.next_line(line, number)) {
    }
  } catch (const ParseError&) {
  }

  static const Codec codecs[] = {Codec::Gzip, Codec::Bzip2, Codec::Xz, Codec::Zstd};
  const Codec codec = codecs[data[0] % 4];
  if (!codec_built_in(codec)) return 0;
  std::string packed;
  {
    auto sink = compressing_sink(codec, std::make_unique<StringSink>(&packed));
    sink->write(bytes.data(), bytes.size());
    sink->finish();
  }
  auto source = decompressing_source(codec, std::make_unique<MemorySource>(packed, "fuzz"));
  std::string back;
  char piece[97];
  while (std::size_t got = source->read(piece, sizeof piece)) back.append(piece, got);
  if (back != bytes) std::abort();
  return 0;
}
