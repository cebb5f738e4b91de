#pragma once
// The options record of the routines added after the first fourteen: R
// passes one named list, and each routine reads the fields it knows by name
// with a default, so that adding an option never changes a routine's
// arity. A field of the wrong shape is an ArgumentError naming it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boundary/r.h"

namespace wrenfold {

class OptionList {
 public:
  // `list` is a named list (NULL means every field takes its default).
  explicit OptionList(SEXP list);

  // The field, or R's NULL when absent.
  SEXP get(const char* name) const;
  bool flag(const char* name, bool fallback) const;
  int whole(const char* name, int fallback) const;
  double number(const char* name, double fallback) const;
  std::string text(const char* name, const std::string& fallback) const;
  std::optional<std::string> optional_text(const char* name) const;
  // Every element of a character field (none when absent).
  std::vector<std::string> texts(const char* name) const;

 private:
  SEXP list_;
  SEXP names_;
};

}  // namespace wrenfold
