#pragma once
// ValidationResult: the answer of a validating parse. A malformed document is
// an invalid result, not an exception.

#include <cstdint>
#include <string>

namespace wrenfold {

struct ValidationResult {
  bool valid = false;
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string snippet;
  std::string file;

  static ValidationResult error(const std::string& message, std::uint64_t line,
                                std::uint64_t column, const std::string& snippet,
                                const std::string& file);
};

}  // namespace wrenfold
