// OutputFile: a file is written under a temporary name beside its target
// and renamed into place by commit(); abandoned, the target stays as it was.
// Links are followed, permission bits kept, devices written straight.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

#include "core/byte_sink.h"
#include "core/temp_file.h"
#include "encoder/row_writer.h"
#include "streaming/stream_writer.h"

using namespace wrenfold;
using wrenfold_test::error_of;
using wrenfold_test::files_in;
using wrenfold_test::read_file;
using wrenfold_test::temp_dir;
using wrenfold_test::write_file;

namespace {

unsigned mode_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// The bytes go to the stdio stream and may wait in its buffer until commit(). A failed ASSERT here
// leaves this helper, not the test that called it.
void write_text(OutputFile& file, const std::string& text) {
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.stream()), text.size());
}

}  // namespace

TEST(OutputFile, CommitReplacesAbandonKeeps) {
  const std::string dir = temp_dir("output-commit");
  const std::string path = dir + "/out.toon";
  write_file(path, "old");
  {
    // The block ends without commit(), so it is the destructor that abandons the file and removes
    // the temporary one.
    OutputFile file(path);
    EXPECT_TRUE(file.replacing());
    // Named after the target, in its directory.
    EXPECT_EQ(file.temp_name().rfind(path + kTempMarker, 0), 0u) << file.temp_name();
    write_text(file, "half");
    EXPECT_EQ(read_file(path), "old");
  }
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"out.toon"});
  OutputFile file(path);
  write_text(file, "new");
  file.commit(path);
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"out.toon"});
}

TEST(OutputFile, ModesAreKeptAndNeverWidened) {
  const std::string dir = temp_dir("output-mode");
  // The umask decides the mode of a new file, 0666 less 022 giving 0644 below. It belongs to the
  // whole process, so it is put back at the end.
  const mode_t old_mask = umask(022);
  for (unsigned mode : {0600u, 0640u, 0444u, 0755u}) {
    const std::string path = dir + "/m.toon";
    write_file(path, "old");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    // Asks the system instead of looking at the mode: 0444 stops an ordinary user, but root may
    // still write and takes the other branch. Both must leave the mode unchanged.
    if (access(path.c_str(), W_OK) != 0) {
      // Refused as a plain overwrite would be.
      EXPECT_EQ(error_of([&] { OutputFile file(path); }), "other: Cannot open file for writing: " + path);
      EXPECT_EQ(read_file(path), "old");
    } else {
      OutputFile file(path);
      write_text(file, "new");
      file.commit(path);
    }
    EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
    std::remove(path.c_str());
  }
  // A new file: the umask's default.
  OutputFile file(dir + "/new.toon");
  file.commit(dir + "/new.toon");
  EXPECT_EQ(mode_of(dir + "/new.toon"), 0644u);
  umask(old_mask);
}

TEST(OutputFile, LinksAreFollowedAndKept) {
  const std::string dir = temp_dir("output-link");
  write_file(dir + "/real.toon", "old");
  // The target is relative and resolves against the link's directory, so the temporary file must
  // appear beside real.toon. A rename onto link.toon would replace the link itself.
  ASSERT_EQ(symlink("real.toon", (dir + "/link.toon").c_str()), 0);
  OutputFile file(dir + "/link.toon");
  EXPECT_EQ(file.temp_name().rfind(dir + "/real.toon" + kTempMarker, 0), 0u) << file.temp_name();
  write_text(file, "new");
  file.commit(dir + "/link.toon");
  // readlink adds no terminating zero; the zeroed buffer and the size less one leave one in place.
  char target[64] = {0};
  ASSERT_GT(readlink((dir + "/link.toon").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real.toon");
  EXPECT_EQ(read_file(dir + "/real.toon"), "new");
}

TEST(OutputFile, DevicesAndDirectories) {
  {
    OutputFile file("/dev/null");
    EXPECT_FALSE(file.replacing());
    EXPECT_TRUE(file.temp_name().empty());
    write_text(file, "gone");
    file.commit("/dev/null");
  }
  struct stat info;
  ASSERT_EQ(stat("/dev/null", &info), 0);
  // Still a character device: a rename onto the name would have left a regular file.
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  // Writes to /dev/full fail for lack of space, but the single byte stays in the stream's buffer,
  // so the error must come out of commit(). Systems without the device skip this part.
  if (access("/dev/full", W_OK) == 0) {
    OutputFile file("/dev/full");
    write_text(file, "x");
    EXPECT_EQ(error_of([&] { file.commit("/dev/full"); }), "other: cannot write to /dev/full: No space left on device");
  }
  const std::string dir = temp_dir("output-dir");
  EXPECT_EQ(error_of([&] { OutputFile file(dir); }), "other: Cannot open file for writing: " + dir);
  EXPECT_EQ(error_of([&] { OutputFile file(dir + "/no/such.toon"); }),
            "other: Cannot open file for writing: " + dir + "/no/such.toon");
}

TEST(OutputFile, TheNativeStreamWriterWritesNothingUnderTheNameUntilClose) {
  const std::string dir = temp_dir("output-stream");
  const std::string path = dir + "/s.toon";
  write_file(path, "old");
  {
    StreamWriter w(path, {"a"}, 2);
    EXPECT_TRUE(w.in_place);
    w.write_header();
    // The header has been written, but not under the target's name, so the old text is still
    // there; discard() then drops the temporary file.
    EXPECT_EQ(read_file(path), "old");
    w.discard();
  }
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"s.toon"});
}

TEST(RowWriter, RsNaIsNotNaN) {
  double na;
  // All exponent bits are set and the fraction is not zero, so this is a NaN, with 1954 (0x7A2) in
  // its low word. The other values show that neither another NaN nor the plain number 1954 is
  // enough.
  const unsigned long long bits = 0x7FF00000000007A2ull;
  std::memcpy(&na, &bits, sizeof na);
  EXPECT_TRUE(is_na_real(na));
  EXPECT_FALSE(is_na_real(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(is_na_real(1954.0));
  EXPECT_FALSE(is_na_real(std::numeric_limits<double>::infinity()));
}
