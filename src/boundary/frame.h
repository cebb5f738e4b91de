#pragma once
// The frame every .Call routine runs in. The body does all C++ work and all R
// calls (through unwind_protect); run_routine holds only trivially
// destructible locals, so by the time it raises an R error or continues an R
// jump, every C++ object of the body has been destroyed.

#include <cstddef>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "boundary/r.h"
#include "boundary/unwind.h"
#include "core/parse_error.h"

namespace wrenfold {

// An error a routine raises with its bare message, no prefix: its own checks
// ("Cannot open file for writing: ...").
class PlainError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bad R input found at the boundary (a zero-length path, a foreign handle).
class ArgumentError : public PlainError {
 public:
  using PlainError::PlainError;
};

// How a routine reports exceptions: ParseError by its formatted message (when
// caught separately), anything else as `prefix` followed by what().
struct ErrorStyle {
  const char* prefix;
  bool parse_error_separately;
};

namespace detail {
// R truncates longer messages itself.
constexpr std::size_t kMessageSize = 8192;
void copy_message(char* buffer, const char* prefix, const char* text);
// The formatted message, or the bare one should building it fail.
void copy_formatted(char* buffer, const ParseError& error) noexcept;
}  // namespace detail

template <typename Body>
SEXP run_routine(const ErrorStyle& style, Body&& body) {
  char message[detail::kMessageSize];
  enum { kDone, kUnwind, kError } outcome = kDone;
  SEXP result = R_NilValue;
  try {
    result = body();
  } catch (const UnwindException&) {
    outcome = kUnwind;
  } catch (const PlainError& e) {
    detail::copy_message(message, "", e.what());
    outcome = kError;
  } catch (const ParseError& e) {
    if (style.parse_error_separately) {
      detail::copy_formatted(message, e);
    } else {
      detail::copy_message(message, style.prefix, e.what());
    }
    outcome = kError;
  } catch (const std::exception& e) {
    detail::copy_message(message, style.prefix, e.what());
    outcome = kError;
  }
  if (outcome == kUnwind) R_ContinueUnwind(unwind_token());
  if (outcome == kError) Rf_error("%s", message);
  return result;
}

}  // namespace wrenfold
