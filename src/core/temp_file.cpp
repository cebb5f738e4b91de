#include "core/temp_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/byte_sink.h"

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#define WRENFOLD_GETCWD _getcwd
#define WRENFOLD_GETPID _getpid
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define WRENFOLD_GETCWD getcwd
#define WRENFOLD_GETPID getpid
#endif

namespace wrenfold {

namespace {

bool is_absolute(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  // A drive letter.
  return path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

// The longest name one directory entry may have on the usual file systems.
constexpr std::size_t kNameMax = 255;

// `prefix` cut so that its last component and `ending` fit in one entry.
std::string fit_name(const std::string& prefix, const std::string& ending) {
  const std::size_t slash = prefix.find_last_of("/\\");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t room = kNameMax > ending.size() ? kNameMax - ending.size() : 0;
  if (prefix.size() - start <= room) return prefix + ending;
  // Cut whole UTF-8 characters only.
  std::size_t end = start + room;
  while (end > start && (static_cast<unsigned char>(prefix[end]) & 0xC0) == 0x80) --end;
  return prefix.substr(0, end) + ending;
}

[[noreturn]] void cannot_open(const std::string& path) {
  throw SinkError("Cannot open file for writing: " + path, true);
}

#ifndef _WIN32
bool starts_with(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// The descriptor a name of the process's own descriptors stands for
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1.
int descriptor_of(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  std::string digits;
  for (const char* head : {"/dev/fd/", "/proc/self/fd/"}) {
    if (starts_with(path, head)) digits = path.substr(std::strlen(head));
  }
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits);
}

// Where a chain of symbolic links from `path` ends (the last name, which
// need not exist); whether it takes a link of /dev or /proc, which name
// what a descriptor is open on rather than a file to replace; and the
// descriptor, when a name on the way is one of the process's own.
std::string follow_links(const std::string& path, bool& special, int& descriptor) {
  std::string current = path;
  special = false;
  descriptor = descriptor_of(current);
  for (int hop = 0; hop < 40 && descriptor < 0; ++hop) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (starts_with(current, "/dev/") || starts_with(current, "/proc/")) special = true;
    char buffer[4096];
    const ssize_t n = readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return current;
    std::string next(buffer, static_cast<std::size_t>(n));
    if (!is_absolute(next)) {
      const std::size_t slash = current.find_last_of('/');
      next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
    }
    current = next;
    descriptor = descriptor_of(current);
  }
  return current;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
#endif

[[noreturn]] void write_error(const std::string& name, int error) {
  throw SinkError("cannot write to " + name + ": " + std::strerror(error != 0 ? error : EIO), false);
}

}  // namespace

std::string absolute_path(const std::string& path) {
  if (path.empty() || is_absolute(path)) return path;
  char directory[4096];
  if (WRENFOLD_GETCWD(directory, sizeof directory) == nullptr) return path;
  std::string out(directory);
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out.push_back('/');
  return out + path;
}

std::string system_temp_dir() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "/tmp";
}

std::FILE* create_temp_file(const std::string& prefix, std::string& name) {
  // The process id and a counter make a clash unlikely; "x" makes it harmless.
  static std::uint64_t counter = 0;
  const unsigned long pid = static_cast<unsigned long>(WRENFOLD_GETPID());
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = fit_name(prefix, kTempMarker + std::to_string(pid) + "-" + std::to_string(++counter) + ".tmp");
    errno = 0;
    std::FILE* file = std::fopen(name.c_str(), "w+bx");
    if (file != nullptr) return file;
    if (errno != EEXIST) break;
  }
  name.clear();
  return nullptr;
}

bool replace_file(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // rename() there refuses to replace an existing file.
  std::remove(to.c_str());
#endif
  return std::rename(from.c_str(), to.c_str()) == 0;
}

OutputFile::OutputFile(const std::string& path) {
#ifdef _WIN32
  target_ = absolute_path(path);
#else
  bool special = false;
  int descriptor = -1;
  target_ = follow_links(absolute_path(path), special, descriptor);
  if (descriptor >= 0) {
    // Written through the descriptor itself: reopened by name, a regular
    // file that stdout was sent to would be truncated and written from its
    // start, over what the process wrote before. What the process's own
    // buffers hold goes first.
    replacing_ = false;
    // (Every output stream: naming the standard ones is left to R.)
    std::fflush(nullptr);
    const int copy = dup(descriptor);
    if (copy < 0) cannot_open(path);
    file_ = fdopen(copy, "wb");
    if (file_ == nullptr) {
      close(copy);
      cannot_open(path);
    }
    return;
  }
  struct stat info;
  const bool exists = stat(target_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) cannot_open(path);
  if (special || (exists && !S_ISREG(info.st_mode))) {
    // Opened by the name given: a descriptor's link may not lead to a path.
    replacing_ = false;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) cannot_open(path);
    return;
  }
  if (exists) {
    // The process must be allowed to write the file it replaces, as it
    // would be to overwrite it: a read-only file stays read-only.
    const int probe = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) cannot_open(path);
    close(probe);
  }
#endif
  file_ = create_temp_file(target_, temp_);
  if (file_ == nullptr) cannot_open(path);
#ifndef _WIN32
  if (exists) {
    // Before any byte is written: the new file is never readable by anyone
    // the old one kept out. Where the group cannot be kept, its bits go.
    const int fd = fileno(file_);
    mode_t mode = info.st_mode & 0777;
    if (fchown(fd, info.st_uid, info.st_gid) != 0) {
      struct stat mine;
      if (fstat(fd, &mine) != 0 || mine.st_gid != info.st_gid) mode &= ~static_cast<mode_t>(0070);
    }
    if (fchmod(fd, mode) != 0) {
      abandon();
      cannot_open(path);
    }
  }
#endif
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() noexcept {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

std::string OutputFile::temp_prefix() const {
  if (replacing_) return target_;
  return system_temp_dir() + "/wrenfold-rows";
}

void OutputFile::commit(const std::string& name) {
  if (file_ == nullptr) throw std::logic_error("OutputFile::commit: the file is closed");
  std::FILE* closing = file_;
  file_ = nullptr;
  int error = 0;
  errno = 0;
  bool ok = std::fflush(closing) == 0 && !std::ferror(closing);
  if (!ok) error = errno;
#ifndef _WIN32
  // On the disk before it replaces anything: after a crash the old file or
  // the whole new one, never a file of the new name and no bytes.
  if (ok && replacing_ && fsync(fileno(closing)) != 0) {
    ok = false;
    error = errno;
  }
#endif
  errno = 0;
  if (std::fclose(closing) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    abandon();
    write_error(name, error);
  }
  if (!replacing_) return;
  errno = 0;
  if (!replace_file(temp_, target_)) {
    error = errno;
    abandon();
    write_error(name, error);
  }
  temp_.clear();
#ifndef _WIN32
  // The rename itself made durable; a directory that cannot be synced
  // still holds the file.
  const int dir = open(directory_of(target_).c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
#endif
}

}  // namespace wrenfold
