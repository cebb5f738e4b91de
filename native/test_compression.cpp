// Byte sources and sinks: each codec round-trips through its sink and
// source, in pieces of every size; several members read as one; cut or
// damaged streams fail naming the input and the codec; the codec of a file
// is found by its first bytes whatever its name; memory stays bounded on a
// large stream.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

#include "core/buffered_reader.h"
#include "core/byte_sink.h"
#include "core/byte_source.h"
#include "core/codec.h"
#include "core/compressing_sink.h"
#include "core/decompressing_source.h"
#include "core/parse_error.h"

using namespace wrenfold;
using namespace std::string_literals;

using wrenfold_test::error_of;
using wrenfold_test::temp_dir;
using wrenfold_test::files_in;
using wrenfold_test::write_file;
using wrenfold_test::read_file;

namespace {

// Codec::Plain is left out, as it has no signature and no stream to cut or damage. Loops over this
// list ask codec_built_in first, since a build may lack a codec and compressing_sink then throws.
const std::vector<Codec> kCodecs = {Codec::Gzip, Codec::Bzip2, Codec::Xz, Codec::Zstd};

// Collects what it is given into a string the test owns.
class StringSink : public ByteSink {
 public:
  // The string is borrowed, not owned: it must outlive the sink, and a test may read it only once
  // the sink has finished.
  explicit StringSink(std::string* out) : ByteSink("memory"), out_(out) {}
  void write(const char* data, std::size_t size) override { out_->append(data, size); }
  void flush() override {}
  void finish() override { ++finishes; }
  int finishes = 0;

 private:
  std::string* out_;
};

// Hands out at most `cap` bytes per read and records the largest request,
// as a pipe or a connection may.
class ChunkedSource : public ByteSource {
 public:
  // The base is initialised before the members, so inner->name() is read while inner still holds
  // the source; only then is it moved into inner_. Taking over the name lets errors name the
  // wrapped input.
  ChunkedSource(std::unique_ptr<ByteSource> inner, std::size_t cap, std::size_t* largest_request = nullptr)
      : ByteSource(inner->name()), inner_(std::move(inner)), cap_(cap), largest_(largest_request) {}
  std::size_t read(char* into, std::size_t max) override {
    // Recorded before the cap is applied, so the test sees what the caller asked for and not what
    // it was given.
    if (largest_ != nullptr) *largest_ = std::max(*largest_, max);
    // A short read does not mean the end here; callers must go on until a read gives 0. The cap
    // has to be at least 1, or nothing would ever be asked of the inner source.
    return inner_->read(into, std::min(max, cap_));
  }

 private:
  std::unique_ptr<ByteSource> inner_;
  std::size_t cap_;
  std::size_t* largest_;
};

// out is declared before sink, so the string that StringSink points to is destroyed after it.
std::string compress(Codec codec, const std::string& text, std::size_t piece = 4096) {
  std::string out;
  std::unique_ptr<ByteSink> sink = compressing_sink(codec, std::make_unique<StringSink>(&out));
  // Ten bytes in pieces of 4 are written as 4, 4 and 2. Empty text makes no write at all, so the
  // whole stream then comes from finish. A piece of 0 would never advance.
  for (std::size_t at = 0; at < text.size(); at += piece) {
    sink->write(text.data() + at, std::min(piece, text.size() - at));
  }
  // Codecs hold back output until they are told that the input has ended; without this call the
  // stream would lack its tail.
  sink->finish();
  return out;
}

// Everything a source hands out, asking for `ask` bytes at a time.
std::string drain(ByteSource& source, std::size_t ask) {
  std::string out;
  std::vector<char> piece(ask);
  for (;;) {
    // Any count from 1 to ask is accepted and only 0 ends the loop, so sources are free to return
    // less than was asked for.
    std::size_t got = source.read(piece.data(), ask);
    if (got == 0) break;
    EXPECT_LE(got, ask);
    out.append(piece.data(), got);
  }
  return out;
}

// The default cap of SIZE_MAX makes ChunkedSource pass requests through unchanged. The name
// matters to the failure tests, which look for it in the message.
std::string decompress(const std::string& bytes, std::size_t ask = 65536, std::size_t cap = SIZE_MAX,
                       const std::string& name = "memory") {
  auto raw = std::make_unique<ChunkedSource>(std::make_unique<MemorySource>(bytes, name), cap);
  // No codec is passed in: it has to be found from the first bytes, even when the cap lets them
  // arrive one at a time.
  std::unique_ptr<ByteSource> source = open_decompressed(std::move(raw));
  return drain(*source, ask);
}

// Some text of `n` lines of varied lengths, digits and words: compressible
// as real data is, not a single repeated byte.
std::string sample_text(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += "  " + std::to_string(i * 7919 % 100003) + ", \"row " + std::to_string(i) + "\", " +
            std::string(i % 13, 'x') + "\n";
  }
  return text;
}

// These endings have to be ones that codec_of_extension knows, because open_sink picks the codec
// from the path.
const char* extension(Codec codec) {
  switch (codec) {
    case Codec::Gzip: return "gz";
    case Codec::Bzip2: return "bz2";
    case Codec::Xz: return "xz";
    case Codec::Zstd: return "zst";
    default: return "toon";
  }
}

bool printable(const std::string& text) {
  // High bytes fail whether char is signed or not: as negative values they are below 0x20, as
  // positive ones they are not below 0x7f.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); });
}

}  // namespace

TEST(Codec, FoundByMagicBytes) {
  struct Case {
    const char* name;
    std::string head;
    Codec codec;
  };
  // The s suffix keeps NUL bytes that a conversion from a plain literal would stop at. The xz
  // literal is split because a hex escape would otherwise swallow the 7 after fd. For bzip2 the
  // letters BZh and a digit are not enough: a block or end-of-stream marker must follow, or a
  // document with the key BZh9 would be taken for compressed data.
  const std::vector<Case> cases = {
      {"gzip", "\x1f\x8b\x08\x00"s, Codec::Gzip},
      {"gzip with another method is not gzip", "\x1f\x8b\x07"s, Codec::Plain},
      {"gzip cut before the method", "\x1f\x8b"s, Codec::Plain},
      {"xz", "\xfd" "7zXZ\x00\x00"s, Codec::Xz},
      {"zstd frame", "\x28\xb5\x2f\xfd\x00"s, Codec::Zstd},
      {"zstd skippable frame", "\x5a\x2a\x4d\x18\x00"s, Codec::Zstd},
      {"bzip2 block", "BZh91AY&SY"s, Codec::Bzip2},
      {"bzip2 empty stream", "BZh1\x17\x72\x45\x38\x50\x90"s, Codec::Bzip2},
      {"a document that starts like bzip2", "BZh9: 1\nx: 2"s, Codec::Plain},
      {"bzip2 without a block size", "BZh01AY&SY"s, Codec::Plain},
      {"text", "a: 1\n"s, Codec::Plain},
      {"empty", ""s, Codec::Plain},
  };
  for (const Case& c : cases) EXPECT_EQ(codec_of_magic(c.head), c.codec) << c.name;
}

TEST(Codec, FoundByExtension) {
  struct Case {
    const char* path;
    Codec codec;
  };
  // Case is ignored, but the ending must follow a dot, so a file called just gz is plain. The long
  // forms gzip and zstd are not accepted as endings.
  const std::vector<Case> cases = {
      {"x.toon.gz", Codec::Gzip}, {"X.TOON.GZ", Codec::Gzip},   {"a/b.bz2", Codec::Bzip2},
      {"c.xz", Codec::Xz},        {"d.zst", Codec::Zstd},       {"e.toon", Codec::Plain},
      {"gz", Codec::Plain},       {"f.gzip", Codec::Plain},     {"g.zstd", Codec::Plain},
  };
  for (const Case& c : cases) EXPECT_EQ(codec_of_extension(c.path), c.codec) << c.path;
}

TEST(Codec, EachRoundTripsThroughItsSinkAndSource) {
  // The entry with NUL needs the s suffix to keep what follows that byte. The last text has 60000
  // lines of at least 15 bytes, far more than the 4096 written or the 65536 asked for at a time.
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"empty", ""},
      {"one line", "a: 1\n"},
      {"no final line feed", "[2]{a}:\n  1\n  2"},
      {"NUL and high bytes", "k: \"\x01\"\n\0\xff\xc3\xa9\n"s},
      {"several pieces of input and output", sample_text(60000)},
  };
  for (Codec codec : kCodecs) {
    // A codec that is not built in must fail when the sink is made, before any byte is written,
    // and with the message that names what is missing.
    if (!codec_built_in(codec)) {
      std::string out;
      EXPECT_EQ(error_of([&] { compressing_sink(codec, std::make_unique<StringSink>(&out)); }),
                "other: " + codec_missing_message(codec));
      continue;
    }
    for (const auto& [name, text] : texts) {
      const std::string packed = compress(codec, text);
      // Checked for the empty text too: reading depends on these bytes, so even a stream without
      // content must start with a full signature.
      EXPECT_EQ(codec_of_magic(packed.substr(0, kMagicSize)), codec) << codec_name(codec) << ": " << name;
      EXPECT_EQ(decompress(packed), text) << codec_name(codec) << ": " << name;
    }
  }
}

TEST(Codec, AnyPieceSizes) {
  // Compressed bytes handed out one at a time, text asked for in odd sizes:
  // every boundary falls everywhere.
  const std::string text = sample_text(3000);
  for (Codec codec : kCodecs) {
    if (!codec_built_in(codec)) continue;
    // One write per byte of text, so the compressor must not depend on the size of its input
    // pieces either.
    const std::string packed = compress(codec, text, 1);
    // The cap limits compressed bytes per read and ask limits text bytes per read, giving nine
    // pairs per codec. With a cap of 1 the signature itself arrives in pieces.
    for (std::size_t cap : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      for (std::size_t ask : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        EXPECT_EQ(decompress(packed, ask, cap), text) << codec_name(codec) << " cap " << cap << " ask " << ask;
      }
    }
  }
}

TEST(Codec, LineSplitAcrossDecompressedPieces) {
  // Lines straddle both the decompressor's pieces and the reader's buffer.
  const std::string text = "first\r\n" + std::string(70000, 'y') + "\nmid\r\n\nlast";
  const std::vector<std::string> expected = {"first", std::string(70000, 'y'), "mid", "", "last"};
  for (Codec codec : kCodecs) {
    if (!codec_built_in(codec)) continue;
    const std::string packed = compress(codec, text);
    for (std::size_t buffer : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
      auto raw = std::make_unique<ChunkedSource>(std::make_unique<MemorySource>(packed, "m"), 3);
      BufferedReader reader(open_decompressed(std::move(raw)), buffer);
      // Strings and not views: each line is copied at once, so the comparison does not rely on a
      // view staying valid after the next call of next_line.
      std::vector<std::string> lines;
      std::string_view line;
      std::uint64_t number = 0;
      while (reader.next_line(line, number)) lines.emplace_back(line);
      EXPECT_EQ(lines, expected) << codec_name(codec) << " buffer " << buffer;
    }
  }
}

TEST(Codec, ConcatenatedMembersReadAsOne) {
  // gzip members (as `cat a.gz b.gz` makes), bzip2 and xz streams, zstd
  // frames: one after the other, an empty one among them.
  for (Codec codec : kCodecs) {
    if (!codec_built_in(codec)) continue;
    // The empty member in the middle yields no text, and a source that returned 0 for it would end
    // the reading before b: 2.
    const std::string packed = compress(codec, "a: 1\n") + compress(codec, "") + compress(codec, "b: 2\n");
    EXPECT_EQ(decompress(packed), "a: 1\nb: 2\n") << codec_name(codec);
    // With one compressed byte per read, the end of a member and the signature of the next are
    // never seen together.
    EXPECT_EQ(decompress(packed, 2, 1), "a: 1\nb: 2\n") << codec_name(codec);
  }
}

TEST(Codec, TruncatedStreamsThrow) {
  const std::string text = sample_text(2000);
  for (Codec codec : kCodecs) {
    if (!codec_built_in(codec)) continue;
    const std::string packed = compress(codec, text);
    const std::string name = "cut." + std::string(codec_name(codec));
    // Every length from the bare signature to one byte short.
    for (std::size_t keep = kMagicSize; keep < packed.size(); keep += 1 + keep / 8) {
      std::string message = error_of([&] { decompress(packed.substr(0, keep), 4096, SIZE_MAX, name); });
      // An empty message means that nothing was thrown, so the cut stream passed for a whole one.
      ASSERT_FALSE(message.empty()) << codec_name(codec) << " cut to " << keep << " read as complete";
      EXPECT_NE(message.find(codec_name(codec)), std::string::npos) << message;
      EXPECT_NE(message.find("\n  File: " + name), std::string::npos) << message;
    }
    // The input is named twice, in the sentence itself and on the File line; both are part of the
    // expected text.
    EXPECT_EQ(error_of([&] { decompress(packed.substr(0, packed.size() - 1), 4096, SIZE_MAX, name); }),
              "Truncated " + std::string(codec_name(codec)) + " stream: " + name + "\n  File: " + name);
  }
}

TEST(Codec, CorruptStreamsThrowWithoutRawBytes) {
  const std::string text = sample_text(2000);
  for (Codec codec : kCodecs) {
    if (!codec_built_in(codec)) continue;
    const std::string packed = compress(codec, text);
    const std::string name = "bad." + std::string(codec_name(codec));
    // Damage in the data, and trailing bytes that are no member at all.
    std::vector<std::string> damaged;
    // The first two positions fall in the body, the third near the end. In gzip the last 8 bytes
    // are a checksum and a length, so size - 5 hits the last checksum byte: the text decodes well
    // and only the check can notice.
    for (std::size_t at : {packed.size() / 3, packed.size() / 2, packed.size() - 5}) {
      std::string copy = packed;
      // XOR with a value other than zero changes the byte whatever it was, so each copy really
      // differs.
      copy[at] = static_cast<char>(copy[at] ^ 0x5a);
      damaged.push_back(copy);
    }
    damaged.push_back(packed + "\x01\x02garbage\xff\n");
    for (const std::string& bytes : damaged) {
      std::string message = error_of([&] { decompress(bytes, 4096, SIZE_MAX, name); });
      ASSERT_FALSE(message.empty()) << codec_name(codec) << ": damage not noticed";
      // rfind with position 0 tests for a prefix. Three openings are allowed because a changed
      // byte can also make a decoder run out of input or see the end too early.
      EXPECT_TRUE(message.rfind("Corrupt " + std::string(codec_name(codec)) + " stream: " + name, 0) == 0 ||
                  message.rfind("Truncated " + std::string(codec_name(codec)), 0) == 0 ||
                  message.rfind("Trailing data after the end of the " + std::string(codec_name(codec)), 0) == 0)
          << message;
      // The message may quote the name of the input but none of its bytes, which could upset a
      // terminal or a log.
      EXPECT_TRUE(printable(message)) << message;
    }
    // Bytes after the last member are named for what they are.
    EXPECT_EQ(error_of([&] { decompress(packed + "\x01\x02garbage\xff\n", 4096, SIZE_MAX, name); }),
              "Trailing data after the end of the " + std::string(codec_name(codec)) + " stream: " + name +
                  "\n  File: " + name);
  }
}

TEST(Codec, FileFoundByContentWhateverItsName) {
  const std::string dir = temp_dir("codec-magic");
  const std::string text = "[2]{a,b}:\n  1, \"x\"\n  2, \"y\"\n";
  struct Case {
    std::string name;
    std::string bytes;
  };
  // Names that say another codec, or none: the bytes decide.
  std::vector<Case> cases = {{"plain.gz", text}, {"plain.toon", text}};
  const std::vector<std::pair<Codec, const char*>> misnamed = {
      {Codec::Gzip, "gzip-as.toon"}, {Codec::Bzip2, "bzip2-as.gz"}, {Codec::Xz, "xz-as.zst"}, {Codec::Zstd, "zstd-as.xz"}};
  for (const auto& [codec, name] : misnamed) {
    // A codec that is not built in is left out here, as there is no way to make its file.
    if (codec_built_in(codec)) cases.push_back({name, compress(codec, text)});
  }
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    write_file(path, c.bytes);
    // Each line of the text is longer than 7 bytes, so none fits the buffer whole.
    BufferedReader reader(path, 7);
    ASSERT_FALSE(reader.failed()) << c.name << ": " << reader.error_message();
    std::string lines;
    std::string_view line;
    std::uint64_t number = 0;
    while (reader.next_line(line, number)) lines.append(line).push_back('\n');
    EXPECT_EQ(lines, text) << c.name;
  }
}

TEST(Codec, DamagedFileFailsThroughTheLineReader) {
  // Never a shorter document: the reader throws, naming the file.
  if (!codec_built_in(Codec::Gzip)) GTEST_SKIP() << "no gzip";
  const std::string dir = temp_dir("codec-damaged");
  const std::string path = dir + "/rows.toon.gz";
  const std::string packed = compress(Codec::Gzip, sample_text(5000));
  // The signature survives the cut, so opening succeeds and the failure can show only while
  // reading.
  write_file(path, packed.substr(0, packed.size() / 2));
  BufferedReader reader(path, BufferedReader::kFileBufferSize);
  ASSERT_FALSE(reader.failed());
  std::string_view line;
  std::uint64_t number = 0;
  EXPECT_EQ(error_of([&] {
              while (reader.next_line(line, number)) {
              }
            }),
            "Truncated gzip stream: " + path + "\n  File: " + path);
}

TEST(Codec, FilesThatCannotBeOpened) {
  // The second path exists but is a directory. Some systems let a directory be opened for reading
  // and fail at the first read, so the source must refuse it at opening, with the same message.
  for (std::string path : {std::string("/no/such/dir/file.toon.gz"), testing::TempDir()}) {
    EXPECT_EQ(error_of([&] { open_source(path); }), "Cannot open file: " + path + "\n  File: " + path);
  }
  // Without xz the missing codec is reported and not the bad directory, so the codec is checked
  // before the file is opened.
  EXPECT_EQ(error_of([] { open_sink("/no/such/dir/out.toon.xz"); }),
            codec_built_in(Codec::Xz) ? "other: Cannot open file for writing: /no/such/dir/out.toon.xz"
                                      : "other: " + codec_missing_message(Codec::Xz));
  EXPECT_EQ(error_of([] { open_sink("/no/such/dir/out.toon"); }),
            "other: Cannot open file for writing: /no/such/dir/out.toon");
}

TEST(Sinks, CompressedFileIsReplacedWholeOrNotAtAll) {
  const std::string dir = temp_dir("codec-replace");
  for (Codec codec : kCodecs) {
    if (!codec_built_in(codec)) continue;
    const std::string path = dir + "/out.toon." + extension(codec);
    write_file(path, "old");
    {
      // Dropped part way: the old file stays and no temporary file is left.
      std::unique_ptr<ByteSink> sink = open_sink(path);
      // Neither write nor flush may touch the target: only finish puts the new content in place.
      sink->write("a: 1\n", 5);
      sink->flush();
    }
    EXPECT_EQ(read_file(path), "old") << path;
    EXPECT_EQ(files_in(dir).size(), 1u) << path;
    std::unique_ptr<ByteSink> sink = open_sink(path);
    sink->write("a: 1\n", 5);
    sink->finish();
    // Read while the sink is still alive, so finish itself must have replaced the file, not the
    // destructor.
    EXPECT_EQ(decompress(read_file(path)), "a: 1\n") << path;
    EXPECT_EQ(files_in(dir).size(), 1u) << path;
    // files_in counts the whole directory, so the file must go before the next codec expects to
    // find exactly one.
    std::remove(path.c_str());
  }
}

TEST(Sinks, FailuresAreThrown) {
  std::ifstream probe("/dev/full");
  if (!probe.good()) GTEST_SKIP() << "no /dev/full";
  FileSink sink("/dev/full");
  // This single byte is expected to be accepted without an error; the device refuses it when
  // finish writes it out, and finish must pass that on.
  sink.write("x", 1);
  EXPECT_EQ(error_of([&] { sink.finish(); }), "other: cannot write to /dev/full: No space left on device");
}

TEST(Codec, LargeStreamReadsInBoundedMemory) {
  // 256 MiB of text through the reader must not grow memory by anything like
  // its size: one buffer, one compressed piece and the codec's state.
  if (!codec_built_in(Codec::Zstd) && !codec_built_in(Codec::Gzip)) GTEST_SKIP() << "no codec";
  const Codec codec = codec_built_in(Codec::Zstd) ? Codec::Zstd : Codec::Gzip;
  const std::string dir = temp_dir("codec-large");
  // The file ends in .zst even when gzip is used. That does no harm, as compressing_sink is told
  // the codec and the reader goes by the bytes.
  const std::string path = dir + "/big.toon.zst";
  const std::string block = sample_text(20000);
  // The division rounds down and the + 1 makes up for it, so the total is above 268435456 bytes.
  const std::size_t repeats = (std::size_t{256} << 20) / block.size() + 1;
  {
    // The sink lives in a block of its own, so its codec state is gone before memory is measured.
    auto file = std::make_unique<FileSink>(path);
    std::unique_ptr<ByteSink> sink = compressing_sink(codec, std::move(file));
    for (std::size_t i = 0; i < repeats; ++i) sink->write(block.data(), block.size());
    sink->finish();
  }
  auto rss_peak_kib = [] {
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reads word by word until the VmHWM label, whose value is the peak resident size in KiB.
    // Where the file or the label is missing the result is -1, and the check at the end is left
    // out.
    while (status >> key) {
      long value = 0;
      if (key == "VmHWM:" && status >> value) return value;
    }
    return -1L;
  };
  // Resets the peak, so that it measures this read only.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long before = rss_peak_kib();

  std::size_t largest_request = 0;
  // With a cap of SIZE_MAX the wrapper only records the largest request. The counter is declared
  // first, as the source writes to it through a pointer.
  auto file = std::make_unique<ChunkedSource>(std::make_unique<FileSource>(path), SIZE_MAX, &largest_request);
  BufferedReader reader(open_decompressed(std::move(file)), BufferedReader::kFileBufferSize);
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::string_view line;
  std::uint64_t number = 0;
  while (reader.next_line(line, number)) {
    // The 1 stands for the line feed that next_line takes off. The sample has no CR and ends in a
    // line feed, so the sum must equal the bytes written.
    bytes += line.size() + 1;
    ++lines;
  }
  EXPECT_EQ(bytes, static_cast<std::uint64_t>(block.size()) * repeats);
  EXPECT_EQ(lines, static_cast<std::uint64_t>(20000) * repeats);
  // The compressed file is read a bounded piece at a time.
  EXPECT_LE(largest_request, kCompressedPieceSize);
  const long after = rss_peak_kib();
  if (before > 0 && after > 0) {
    // The limit is 48 MiB against more than 256 MiB of text, so holding the whole text would
    // exceed it by far.
    EXPECT_LT(after - before, 48 * 1024) << "peak grew by " << (after - before) << " KiB";
  }
  std::remove(path.c_str());
}
