#pragma once
// Coercion of .Call arguments into native values. Every R call goes through
// unwind_protect; shape errors (a zero-length or non-character vector where
// text is expected) throw ArgumentError naming the argument.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boundary/r.h"

namespace wrenfold {

// Only TRUE is true: FALSE, NA and values that do not coerce are false.
bool flag_arg(SEXP x);
// Rf_asInteger; NA arrives as NA_INTEGER and is passed on.
int int_arg(SEXP x);
// Rf_asReal, for limits.
double real_arg(SEXP x);

// The bytes of the first element of a character vector, not re-encoded; an
// NA element reads as "NA".
std::string string_arg(SEXP x, const char* name);
// NULL gives nothing; anything else as string_arg.
std::optional<std::string> optional_string_arg(SEXP x, const char* name);
// Every element of a character vector.
std::vector<std::string> strings_arg(SEXP x, const char* name);

// Document text handed over without a copy: a raw vector whole, otherwise the
// first element of a character vector up to its NUL. Valid while `x` lives.
struct DocumentBytes {
  const char* data;
  std::size_t size;
};
DocumentBytes document_arg(SEXP x, const char* name);

// Raises each message as one R warning, in order, with `keep` protected.
template <typename Warnings>
void raise_warnings(const Warnings& warnings, SEXP keep);

void raise_warning_texts(const std::vector<const char*>& texts, SEXP keep);

template <typename Warnings>
void raise_warnings(const Warnings& warnings, SEXP keep) {
  if (warnings.empty()) return;
  std::vector<const char*> texts;
  texts.reserve(warnings.size());
  for (const auto& w : warnings) texts.push_back(w.message.c_str());
  raise_warning_texts(texts, keep);
}

// A CHARSXP of `size` bytes at `data`, marked UTF-8 and cut at the first NUL
// (R strings end there). Calls R: use inside unwind_protect only; a text too
// long for R is an R error.
// Sets the names of `list` to `n` fixed ASCII names. Calls R: inside
// unwind_protect only.
void set_fixed_names(SEXP list, const char* const* names, int n);

// R strings end at their first NUL: the length of the part R keeps.
std::size_t length_to_nul(const char* data, std::size_t size);

SEXP utf8_charsxp(const char* data, std::size_t size);

// A length-one character vector holding `text` marked UTF-8 and cut at its
// first NUL; with `toon_class` it carries the class "toon". Unprotected.
SEXP make_text_result(const char* data, std::size_t size, bool toon_class);

}  // namespace wrenfold
