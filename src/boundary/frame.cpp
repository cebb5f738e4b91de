/*
 * Carries a C++ exception over to R as a classed condition. note_parse_error runs while the
 * exception is still alive and copies its texts and position into the plain buffers of Raised.
 * raise_condition runs once the routine's C++ objects are gone, builds the condition list from
 * that data and hands it to stop(). A callback's own condition travels along as a bare SEXP and
 * ends up in the `parent` field.
 */
#include "boundary/frame.h"

namespace wrenfold {

CallbackError::CallbackError(const std::string& message, const std::string& file, SEXP preserved_parent)
    : ParseError(message, 0, 0, "", file), parent_(std::make_shared<Held>(Held{preserved_parent})) {}

// Empties the value shared by all copies of the exception, so a second call returns null. It can
// be const because only the shared Held changes.
SEXP CallbackError::take_parent() const noexcept {
  SEXP out = parent_->value;
  parent_->value = nullptr;
  return out;
}

namespace detail {

void copy_message(char* buffer, std::size_t size, const char* prefix, const char* text) {
  std::size_t used = 0;
  for (const char* part : {prefix, text}) {
    std::size_t length = std::strlen(part);
    // One byte is kept for the terminator, so `size` must be at least 1. With size 8, prefix "ab:
    // " and text "missing", 4 bytes go in, 3 remain, and the result is "ab: mis".
    std::size_t room = size - 1 - used;
    if (length > room) length = room;
    std::memcpy(buffer + used, part, length);
    used += length;
  }
  buffer[used] = '\0';
}

void note_parse_error(Raised& raised, const ParseError& error, const ErrorStyle& style) noexcept {
  const auto* encode = dynamic_cast<const EncodeError*>(&error);
  const auto* callback = dynamic_cast<const CallbackError*>(&error);
  const bool io = dynamic_cast<const IoError*>(&error) != nullptr;
  // The one catch for ParseError also receives its subclasses, so the dynamic type decides the
  // class here, and Parse is what remains.
  raised.kind = encode != nullptr     ? ErrorClass::Encode
                : callback != nullptr ? ErrorClass::Callback
                : io                  ? ErrorClass::Io
                                      : ErrorClass::Parse;
  raised.line = error.line;
  raised.column = error.column;
  copy_message(raised.file, sizeof raised.file, "", error.file.c_str());
  if (encode != nullptr) copy_message(raised.where, sizeof raised.where, "", encode->where().c_str());
  if (callback != nullptr) raised.parent = callback->take_parent();
  if (!style.parse_error_separately) {
    copy_message(raised.message, sizeof raised.message, style.prefix, error.what());
    return;
  }
  // Building the formatted text may run out of memory, and an exception leaving this noexcept
  // function would end the process. The fallback copies what() without allocating a string.
  try {
    copy_message(raised.message, sizeof raised.message, "", error.formatted_message().c_str());
  } catch (...) {
    copy_message(raised.message, sizeof raised.message, "", error.what());
  }
}

namespace {

SEXP scalar_position(std::uint64_t value) {
  // Zero stands for no position. Values beyond R's integer range become NA too: 2147483647 is
  // kept, 2147483648 is not.
  return Rf_ScalarInteger(value == 0 || value > 2147483647u ? NA_INTEGER : static_cast<int>(value));
}

SEXP scalar_text(const char* text) {
  // Protected because creating the string below allocates and may trigger a collection.
  SEXP out = PROTECT(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(out, 0, text[0] == '\0' ? NA_STRING : Rf_mkCharCE(text, CE_UTF8));
  UNPROTECT(1);
  return out;
}

}  // namespace

void raise_condition(Raised& raised) {
  // Plain C from here on: every C++ object of the routine is gone, so R may
  // jump out of any call below.
  if (raised.parent != nullptr) PROTECT(raised.parent);
  const char* subclass = nullptr;
  int nfields = 2;  // message, call
  // Each addition must match the fields filled in below: 5 in all for Parse, 4 for Callback, 3 for
  // Encode and Io, 2 otherwise. Too small a count would write past the end of both vectors.
  switch (raised.kind) {
    case ErrorClass::Parse: subclass = "wrenfold_parse_error"; nfields += 3; break;
    case ErrorClass::Encode: subclass = "wrenfold_encode_error"; nfields += 1; break;
    case ErrorClass::Argument: subclass = "wrenfold_argument_error"; break;
    case ErrorClass::Callback: subclass = "wrenfold_callback_error"; nfields += 2; break;
    case ErrorClass::Io: subclass = "wrenfold_io_error"; nfields += 1; break;
    case ErrorClass::Plain: break;
  }
  SEXP cond = PROTECT(Rf_allocVector(VECSXP, nfields));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, nfields));
  // The fresh vector goes straight into the protected list, so it needs no protection of its own
  // before the next allocation.
  SET_VECTOR_ELT(cond, 0, scalar_text(raised.message));
  SET_STRING_ELT(names, 0, Rf_mkChar("message"));
  SET_VECTOR_ELT(cond, 1, R_NilValue);
  SET_STRING_ELT(names, 1, Rf_mkChar("call"));
  int at = 2;
  if (raised.kind == ErrorClass::Parse || raised.kind == ErrorClass::Callback || raised.kind == ErrorClass::Io) {
    if (raised.kind == ErrorClass::Parse) {
      // The value is stored at `at` and the name at `at++`, which keeps both vectors in step; the
      // order of the two lines matters.
      SET_VECTOR_ELT(cond, at, scalar_position(raised.line));
      SET_STRING_ELT(names, at++, Rf_mkChar("line"));
      SET_VECTOR_ELT(cond, at, scalar_position(raised.column));
      SET_STRING_ELT(names, at++, Rf_mkChar("column"));
    }
    SET_VECTOR_ELT(cond, at, scalar_text(raised.file));
    SET_STRING_ELT(names, at++, Rf_mkChar("file"));
  }
  if (raised.kind == ErrorClass::Encode) {
    SET_VECTOR_ELT(cond, at, scalar_text(raised.where));
    SET_STRING_ELT(names, at++, Rf_mkChar("where"));
  }
  if (raised.kind == ErrorClass::Callback) {
    SET_VECTOR_ELT(cond, at, raised.parent == nullptr ? R_NilValue : raised.parent);
    SET_STRING_ELT(names, at++, Rf_mkChar("parent"));
  }
  Rf_setAttrib(cond, R_NamesSymbol, names);
  const int nclass = subclass == nullptr ? 3 : 4;
  SEXP klass = PROTECT(Rf_allocVector(STRSXP, nclass));
  int k = 0;
  // Most specific class first. "error" and "condition" at the end let an ordinary tryCatch(error =
  // ) catch it.
  if (subclass != nullptr) SET_STRING_ELT(klass, k++, Rf_mkChar(subclass));
  SET_STRING_ELT(klass, k++, Rf_mkChar("wrenfold_error"));
  SET_STRING_ELT(klass, k++, Rf_mkChar("error"));
  SET_STRING_ELT(klass, k++, Rf_mkChar("condition"));
  Rf_setAttrib(cond, R_ClassSymbol, klass);
  if (raised.parent != nullptr) R_ReleaseObject(raised.parent);  // the condition holds it now
  // Evaluated in the base environment, so a user's own function called stop is not picked up.
  SEXP call = PROTECT(Rf_lang2(Rf_install("stop"), cond));
  Rf_eval(call, R_BaseEnv);
  // stop() does not return.
  UNPROTECT(raised.parent != nullptr ? 5 : 4);
  // Keeps the promise of [[noreturn]]. The "%s" stops a percent sign in the message from being
  // read as a format.
  Rf_error("%s", raised.message);
}

}  // namespace detail
}  // namespace wrenfold
