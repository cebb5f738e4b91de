/*
 * Turns R arguments into C++ values and native text back into R strings. Readers check type and
 * length first, throwing a C++ exception on a bad shape, and only then enter unwind_protect for
 * the R call that may jump. Text comes out as a pointer into R's memory, which the string readers
 * copy and document_arg hands on as it is. On the way out, text is cut at its first NUL before its
 * length is checked.
 */
#include "boundary/args.h"

#include <climits>
#include <cstring>
#include <stdexcept>

#include "boundary/frame.h"
#include "boundary/unwind.h"

namespace wrenfold {

namespace {

[[noreturn]] void invalid_argument(const char* name) {
  throw ArgumentError(std::string("invalid '") + name + "' argument");
}

// A CHARSXP's bytes; STRING_ELT may materialise an ALTREP vector and so
// allocate, hence the helper.
const char* first_chars(SEXP x, const char* name) {
  // The type is tested first, and the length test keeps element 0 in range.
  if (TYPEOF(x) != STRSXP || Rf_xlength(x) < 1) invalid_argument(name);
  return unwind_protect([&] { return R_CHAR(STRING_ELT(x, 0)); });
}

}  // namespace

bool flag_arg(SEXP x) {
  return unwind_protect([&] { return Rf_asLogical(x) == TRUE; });
}

int int_arg(SEXP x) {
  return unwind_protect([&] { return Rf_asInteger(x); });
}

double real_arg(SEXP x) {
  return unwind_protect([&] { return Rf_asReal(x); });
}

std::string string_arg(SEXP x, const char* name) { return std::string(first_chars(x, name)); }

std::optional<std::string> optional_string_arg(SEXP x, const char* name) {
  // Tested before string_arg, which would throw for NULL.
  if (x == R_NilValue) return std::nullopt;
  return string_arg(x, name);
}

std::vector<std::string> strings_arg(SEXP x, const char* name) {
  // Only the type is checked: an empty character vector gives an empty result.
  if (TYPEOF(x) != STRSXP) invalid_argument(name);
  R_xlen_t n = Rf_xlength(x);
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (R_xlen_t i = 0; i < n; ++i) {
    // The lambda returns a bare pointer; the string is built after R has returned, so no jump can
    // skip its destructor.
    out.emplace_back(unwind_protect([&] { return R_CHAR(STRING_ELT(x, i)); }));
  }
  return out;
}

DocumentBytes document_arg(SEXP x, const char* name) {
  // A raw vector's size is its length, so NULs inside it are kept.
  if (TYPEOF(x) == RAWSXP) {
    const Rbyte* bytes = unwind_protect([&] { return RAW(x); });
    return DocumentBytes{reinterpret_cast<const char*>(bytes),
                         static_cast<std::size_t>(Rf_xlength(x))};
  }
  const char* text = first_chars(x, name);
  return DocumentBytes{text, std::strlen(text)};
}

void raise_warning_texts(const std::vector<const char*>& texts, SEXP keep) {
  unwind_protect([&] {
    PROTECT(keep);
    // The fixed format keeps a percent sign in a message from being read as a directive.
    for (const char* text : texts) Rf_warning("%s", text);
    UNPROTECT(1);
  });
}

void set_fixed_names(SEXP list, const char* const* names, int n) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
  for (int i = 0; i < n; ++i) SET_STRING_ELT(out, i, Rf_mkChar(names[i]));
  Rf_setAttrib(list, R_NamesSymbol, out);
  UNPROTECT(1);
}

std::size_t length_to_nul(const char* data, std::size_t size) {
  // For "ab\0cd" with size 5 this gives 2. An empty text skips memchr, as its pointer may be null.
  const void* nul = size == 0 ? nullptr : std::memchr(data, '\0', size);
  return nul == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(nul) - data);
}

SEXP utf8_charsxp(const char* data, std::size_t size) {
  size = length_to_nul(data, size);
  // An R error, not a throw, because this already runs inside the caller's unwind_protect.
  if (size > static_cast<std::size_t>(INT_MAX)) {
    Rf_error("%s", "a text of more than 2147483647 bytes cannot be held in an R string");
  }
  return Rf_mkCharLenCE(data, static_cast<int>(size), CE_UTF8);
}

SEXP make_text_result(const char* data, std::size_t size, bool toon_class) {
  size = length_to_nul(data, size);
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw std::length_error("text of " + std::to_string(size) +
                            " bytes is longer than an R string can hold");
  }
  return unwind_protect([&] {
    // Protected because making the string and the class allocates.
    SEXP result = PROTECT(Rf_allocVector(STRSXP, 1));
    SET_STRING_ELT(result, 0, Rf_mkCharLenCE(data, static_cast<int>(size), CE_UTF8));
    if (toon_class) Rf_setAttrib(result, R_ClassSymbol, Rf_mkString("toon"));
    UNPROTECT(1);
    return result;
  });
}

}  // namespace wrenfold
