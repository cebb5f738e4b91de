#pragma once
// Temporary files that sit beside the file they become, so that renaming
// one into place never crosses a file system, and absolute names for them,
// so that a change of working directory between two calls cannot move
// where they go.

#include <cstdio>
#include <string>

namespace wrenfold {

// `path` made absolute against the working directory of now; unchanged when
// it is absolute already or the directory cannot be read.
std::string absolute_path(const std::string& path);

// Creates a new file named `prefix` followed by a unique ending, opened for
// reading and writing in binary mode; never opens a file that exists. Sets
// `name` and returns the stream, or nullptr (errno set) when it cannot.
std::FILE* create_temp_file(const std::string& prefix, std::string& name);

// Renames `from` onto `to`, replacing any file there. False on failure.
bool replace_file(const std::string& from, const std::string& to);

}  // namespace wrenfold
