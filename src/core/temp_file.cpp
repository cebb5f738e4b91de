#include "core/temp_file.h"

#include <cerrno>
#include <cstdint>

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#define WRENFOLD_GETCWD _getcwd
#define WRENFOLD_GETPID _getpid
#else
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

}  // namespace

std::string absolute_path(const std::string& path) {
  if (path.empty() || is_absolute(path)) return path;
  char directory[4096];
  if (WRENFOLD_GETCWD(directory, sizeof directory) == nullptr) return path;
  std::string out(directory);
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out.push_back('/');
  return out + path;
}

std::FILE* create_temp_file(const std::string& prefix, std::string& name) {
  // The process id and a counter make a clash unlikely; "x" makes it harmless.
  static std::uint64_t counter = 0;
  const unsigned long pid = static_cast<unsigned long>(WRENFOLD_GETPID());
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = prefix + "-" + std::to_string(pid) + "-" + std::to_string(++counter) + ".tmp";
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

}  // namespace wrenfold
