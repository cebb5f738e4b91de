#pragma once
// The frame every .Call routine runs in. The body does all C++ work and all R
// calls (through unwind_protect); run_routine holds only trivially
// destructible locals, so by the time it raises an R error or continues an R
// jump, every C++ object of the body has been destroyed.
//
// Errors reach R as classed conditions, so that callers can catch them
// apart: every one is a "wrenfold_error"; below it "wrenfold_parse_error"
// (with the fields line, column and file), "wrenfold_encode_error" (with
// `where`), "wrenfold_argument_error", "wrenfold_callback_error" (whose
// `parent` is the condition the callback raised) and "wrenfold_io_error" (a
// file or connection that could not be opened or written; with `file`).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "boundary/r.h"
#include "boundary/unwind.h"
#include "boundary/work_r.h"
#include "core/byte_sink.h"
#include "core/parse_error.h"

namespace wrenfold {

// An error a routine raises with its bare message, no prefix: its own checks
// ("Cannot open file for writing: ...").
class PlainError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An output that could not be opened or written, raised with its bare
// message: "Cannot open file for writing: <path>", "cannot write to <path>:
// No space left on device".
class BareIoError : public PlainError {
 public:
  using PlainError::PlainError;
};

// Bad R input found at the boundary (a zero-length path, a foreign handle).
class ArgumentError : public PlainError {
 public:
  using PlainError::PlainError;
};

// The user's callback failed; `parent` is its condition. The error adopts
// a value already kept with R_PreserveObject (copies share it) and releases
// it when the last copy goes, unless the routine frame took it first.
class CallbackError : public ParseError {
 public:
  CallbackError(const std::string& message, const std::string& file, SEXP preserved_parent);
  // Gives the preserved condition to the caller, who must release it.
  SEXP take_parent() const noexcept;

 private:
  struct Held {
    SEXP value;
    ~Held() {
      if (value != nullptr) R_ReleaseObject(value);
    }
  };
  std::shared_ptr<Held> parent_;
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
constexpr std::size_t kFileSize = 4096;

enum class ErrorClass { Plain, Parse, Encode, Argument, Callback, Io };

// What a caught exception leaves for the frame to raise: plain data only.
struct Raised {
  ErrorClass kind;
  char message[kMessageSize];
  char file[kFileSize];
  char where[kFileSize];
  std::uint64_t line;
  std::uint64_t column;
  SEXP parent;  // preserved; released once the condition holds it
};

void copy_message(char* buffer, std::size_t size, const char* prefix, const char* text);
void note_parse_error(Raised& raised, const ParseError& error, const ErrorStyle& style) noexcept;
// Raises the condition; never returns.
[[noreturn]] void raise_condition(Raised& raised);

}  // namespace detail

template <typename Body>
SEXP run_routine(const ErrorStyle& style, Body&& body) {
  detail::Raised raised;
  raised.kind = detail::ErrorClass::Plain;
  raised.message[0] = '\0';
  raised.file[0] = '\0';
  raised.where[0] = '\0';
  raised.line = 0;
  raised.column = 0;
  raised.parent = nullptr;
  enum { kDone, kUnwind, kError } outcome = kDone;
  SEXP result = R_NilValue;
  try {
    // Pacing, repairs and the line limit of this call; gone before R
    // takes over again.
    RoutineWork work;
    result = body();
    work.finish(result);
  } catch (const UnwindException&) {
    outcome = kUnwind;
  } catch (const ArgumentError& e) {
    raised.kind = detail::ErrorClass::Argument;
    detail::copy_message(raised.message, sizeof raised.message, "", e.what());
    outcome = kError;
  } catch (const BareIoError& e) {
    raised.kind = detail::ErrorClass::Io;
    detail::copy_message(raised.message, sizeof raised.message, "", e.what());
    outcome = kError;
  } catch (const PlainError& e) {
    detail::copy_message(raised.message, sizeof raised.message, "", e.what());
    outcome = kError;
  } catch (const ParseError& e) {
    detail::note_parse_error(raised, e, style);
    outcome = kError;
  } catch (const SinkError& e) {
    raised.kind = detail::ErrorClass::Io;
    detail::copy_message(raised.message, sizeof raised.message, style.prefix, e.what());
    outcome = kError;
  } catch (const std::exception& e) {
    detail::copy_message(raised.message, sizeof raised.message, style.prefix, e.what());
    outcome = kError;
  }
  if (outcome == kUnwind) R_ContinueUnwind(unwind_token());
  if (outcome == kError) detail::raise_condition(raised);
  return result;
}

}  // namespace wrenfold
