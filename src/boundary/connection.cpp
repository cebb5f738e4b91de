#include "boundary/connection.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "boundary/unwind.h"
#include "core/parse_error.h"

namespace wrenfold {

namespace {

// The most bytes asked of R at once.
constexpr std::size_t kConnectionPiece = 4194304;
// Bytes gathered before they are handed to R.
constexpr std::size_t kSinkPiece = 1048576;

// Calls `fn` of the package namespace on `con` and the arguments that are
// not null. Calls R: inside unwind_protect only; the result is unprotected.
SEXP call_helper(SEXP ns, const char* fn, SEXP con, SEXP a = nullptr, SEXP b = nullptr) {
  SEXP call;
  if (a == nullptr) {
    call = PROTECT(Rf_lang2(Rf_install(fn), con));
  } else if (b == nullptr) {
    call = PROTECT(Rf_lang3(Rf_install(fn), con, a));
  } else {
    call = PROTECT(Rf_lang4(Rf_install(fn), con, a, b));
  }
  SEXP result = Rf_eval(call, ns);
  UNPROTECT(1);
  return result;
}

// The message a helper gave instead of raising an error, or null. The
// pointer is into R's memory: copy it before R allocates again.
const char* failure_of(SEXP result) {
  return TYPEOF(result) == STRSXP && Rf_xlength(result) > 0 ? R_CHAR(STRING_ELT(result, 0)) : nullptr;
}

}  // namespace

bool is_connection(SEXP x) { return Rf_inherits(x, "connection"); }

ConnectionFacts connection_facts(SEXP con) {
  ConnectionFacts facts{std::string(), false, false, R_NilValue};
  unwind_protect([&] {
    SEXP ns = R_FindNamespace(Rf_mkString("wrenfold"));
    SEXP info = PROTECT(call_helper(ns, "connection_info", con));
    // list(name = <string>, open = <flag>, binary = <flag>), made by the
    // package's own code.
    facts.name.assign(R_CHAR(STRING_ELT(VECTOR_ELT(info, 0), 0)));
    facts.open = Rf_asLogical(VECTOR_ELT(info, 1)) == TRUE;
    facts.binary = Rf_asLogical(VECTOR_ELT(info, 2)) == TRUE;
    facts.ns = ns;
    UNPROTECT(1);
  });
  return facts;
}

std::string open_connection(const ConnectionFacts& facts, SEXP con, const char* mode) {
  const char* failure = unwind_protect([&]() -> const char* {
    SEXP how = PROTECT(Rf_mkString(mode));
    SEXP result = call_helper(facts.ns, "connection_open", con, how);
    UNPROTECT(1);
    return failure_of(result);
  });
  // NOPROTECT: the message is copied before anything else allocates.
  return failure != nullptr ? std::string(failure) : std::string();
}

ConnectionSource::ConnectionSource(SEXP con, const ConnectionFacts& facts)
    : ByteSource(facts.name), con_(con), facts_(facts) {}

std::size_t ConnectionSource::read(char* into, std::size_t max) {
  if (max == 0) return 0;
  if (chunk_pos_ == chunk_size_ && (ended_ || !fetch(max))) return 0;
  const std::size_t given = std::min(max, chunk_size_ - chunk_pos_);
  std::memcpy(into, chunk_data_ + chunk_pos_, given);
  chunk_pos_ += given;
  return given;
}

bool ConnectionSource::fetch(std::size_t want) {
  if (!facts_.open) {
    const std::string failure = open_connection(facts_, con_, "rb");
    if (!failure.empty()) {
      throw ParseError("Cannot open connection '" + name() + "': " + failure, 0, 0, "", name());
    }
    facts_.open = true;
    facts_.binary = true;
  }
  const int size = static_cast<int>(std::min(want, kConnectionPiece));
  // Kept (preserved) until handed out: a text-mode read may give more than
  // was asked for.
  SEXP got = chunk_.keep_result([&] {
    SEXP n = PROTECT(Rf_ScalarInteger(size));
    SEXP result = call_helper(facts_.ns, "connection_read", con_, n, Rf_ScalarLogical(facts_.binary ? TRUE : FALSE));
    UNPROTECT(1);
    return result;
  });
  if (TYPEOF(got) == STRSXP) {
    const char* message = unwind_protect([&] { return R_CHAR(STRING_ELT(got, 0)); });
    throw ParseError("Error reading connection '" + name() + "': " + message, 0, 0, "", name());
  }
  if (TYPEOF(got) != RAWSXP) throw std::logic_error("ConnectionSource::fetch: connection_read gave no raw vector");
  chunk_data_ = unwind_protect([&] { return reinterpret_cast<const char*>(RAW(got)); });
  chunk_size_ = static_cast<std::size_t>(Rf_xlength(got));
  chunk_pos_ = 0;
  if (chunk_size_ == 0) ended_ = true;
  return !ended_;
}

ConnectionSink::ConnectionSink(SEXP con, const ConnectionFacts& facts)
    : ByteSink(facts.name), con_(con), facts_(facts) {
  if (facts_.open) return;
  const std::string failure = open_connection(facts_, con_, "wb");
  if (!failure.empty()) throw SinkError("Cannot open connection '" + name() + "' for writing: " + failure, true);
  facts_.open = true;
  facts_.binary = true;
}

void ConnectionSink::write(const char* data, std::size_t size) {
  pending_.append(data, size);
  if (pending_.size() < kSinkPiece) return;
  // Whole lines only: a text-mode connection may re-encode what it is given,
  // and a character cut in two would not survive that.
  const std::size_t last_lf = pending_.rfind('\n');
  if (last_lf != std::string::npos) send(last_lf + 1);
}

void ConnectionSink::flush() {
  if (!pending_.empty()) send(pending_.size());
  const char* failure = unwind_protect([&]() -> const char* {
    SEXP result = call_helper(facts_.ns, "connection_flush", con_);
    return failure_of(result);
  });
  // NOPROTECT: the message is copied before anything else allocates.
  if (failure != nullptr) throw SinkError("cannot write to connection '" + name() + "': " + failure, false);
}

void ConnectionSink::finish() { flush(); }

void ConnectionSink::send(std::size_t n) {
  if (n > static_cast<std::size_t>(R_XLEN_T_MAX)) throw std::length_error("ConnectionSink: piece too large");
  const char* failure = unwind_protect([&]() -> const char* {
    SEXP bytes = PROTECT(Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(n)));
    std::memcpy(RAW(bytes), pending_.data(), n);
    SEXP result = call_helper(facts_.ns, "connection_write", con_, bytes, Rf_ScalarLogical(facts_.binary ? TRUE : FALSE));
    UNPROTECT(1);
    return failure_of(result);
  });
  // NOPROTECT: the message is copied before anything else allocates.
  if (failure != nullptr) throw SinkError("cannot write to connection '" + name() + "': " + failure, false);
  pending_.erase(0, n);
}

}  // namespace wrenfold
