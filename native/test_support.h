#pragma once
// Helpers the native tests share: a compact picture of a value tree, files
// written and read back byte for byte, scratch directories, and the error a
// call ends with.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/parse_error.h"
#include "parser/node.h"

namespace wrenfold_test {

// 1 (Int), d2.5 (Double), 'x' (String), null, true, [a,b] (Array),
// {k=v,...} (Object), <none> (no root).
inline std::string show(const std::shared_ptr<wrenfold::Node>& node) {
  using wrenfold::NodeType;
  if (!node) return "<none>";
  switch (node->type) {
    case NodeType::Null:
      return "null";
    case NodeType::Bool:
      return node->bool_value ? "true" : "false";
    case NodeType::Int:
      return std::to_string(node->int_value);
    case NodeType::Double: {
      char text[64];
      std::snprintf(text, sizeof text, "d%.17g", node->double_value);
      return text;
    }
    case NodeType::String:
      return "'" + node->string_value + "'";
    case NodeType::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < node->array_items.size(); ++i) {
        if (i > 0) out += ",";
        out += show(node->array_items[i]);
      }
      return out + "]";
    }
    case NodeType::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < node->object_entries.size(); ++i) {
        if (i > 0) out += ",";
        out += node->object_entries[i].first + "=" + show(node->object_entries[i].second);
      }
      return out + "}";
    }
  }
  return "?";
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// An empty directory of its own under the test's temporary directory.
inline std::string temp_dir(const std::string& tag) {
  std::string dir = testing::TempDir() + "wrenfold-" + tag;
  std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return dir;
}

// The names in a directory, sorted, without "." and "..".
inline std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What R would show for the exception `fn` throws: a ParseError's formatted
// message, "other: " and the text of any other exception, "" for none.
inline std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const wrenfold::ParseError& e) {
    return e.formatted_message();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "";
}

}  // namespace wrenfold_test
