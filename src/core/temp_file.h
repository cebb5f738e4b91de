#pragma once
// Temporary files that sit beside the file they become, so that renaming
// one into place never crosses a file system, and absolute names for them,
// so that a change of working directory between two calls cannot move
// where they go.
//
// Every temporary file of the package is named `<prefix>.wrenfold-<pid>-<n>.tmp`
// (kTempMarker, then the process id and a counter): one left behind by a
// process that was killed can be told by its name.

#include <cstdio>
#include <string>

namespace wrenfold {

// What every temporary file's name holds after its prefix.
inline constexpr const char* kTempMarker = ".wrenfold-";

// `path` made absolute against the working directory of now; unchanged when
// it is absolute already or the directory cannot be read.
std::string absolute_path(const std::string& path);

// The directory for temporary files of no particular place: TMPDIR, or /tmp.
std::string system_temp_dir();

// Creates a new file named `prefix`, kTempMarker, the process id, a counter
// and ".tmp", opened for reading and writing in binary mode; never opens a
// file that exists. Sets `name` and returns the stream, or nullptr (errno
// set) when it cannot.
std::FILE* create_temp_file(const std::string& prefix, std::string& name);

// Renames `from` onto `to`, replacing any file there. False on failure.
bool replace_file(const std::string& from, const std::string& to);

// The file a writer writes for a path, opened at construction.
// - A path that is, or leads through symbolic links to, a regular file or
//   nothing yet is written under a temporary name beside the file the links
//   end at; commit() flushes it to the disk and renames it onto that file,
//   so the old file stays whole until the new one is. The new file keeps
//   the old one's permission bits (and owner, where the process may give
//   it); a new file gets those of the umask.
// - Anything else (a device such as /dev/null, a FIFO, a terminal) is
//   written straight; /dev/stdout, /dev/stderr, /dev/fd/N and
//   /proc/self/fd/N through the process's own descriptor, so that what is
//   written follows what the process wrote there before.
// Dropped before commit(), it closes and removes its temporary file:
// whatever unwinds the writer, the target stays as it was.
class OutputFile {
 public:
  // A temporary file may be read back and rewritten (the in-place count
  // patch). Throws SinkError (opening) "Cannot open file for writing:
  // <path>" for a directory, a file the process may not write, or a
  // temporary file that cannot be made.
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() const { return file_; }
  // False when the target is written straight.
  bool replacing() const { return replacing_; }
  // The temporary file (empty when written straight).
  const std::string& temp_name() const { return temp_; }
  // Where another temporary file of this output goes: beside the target,
  // or in the system's temporary directory for a target written straight.
  std::string temp_prefix() const;
  // Flushes, syncs to disk, closes and puts the file in place; throws
  // SinkError "cannot write to <name>: <reason>". The file is closed (and
  // the temporary removed) whether it succeeds or not.
  void commit(const std::string& name);
  // Closes and removes the temporary file, silently.
  void abandon() noexcept;

 private:
  std::FILE* file_ = nullptr;
  std::string target_;  // the file the links end at
  std::string temp_;
  bool replacing_ = true;
};

}  // namespace wrenfold
