#pragma once
// R connections as a ByteSource and a ByteSink. Every byte goes through R
// (readBin and writeBin for binary connections; readLines and cat, a bounded
// number of lines at a time, for text-mode ones such as stdin() and
// stdout()), by small functions of the package's namespace that turn R's
// errors into messages. Each call runs inside unwind_protect, so an
// interrupt unwinds through the C++ frames before R takes over.
//
// A connection that is not open is opened in binary mode when first needed:
// a source at its first read (so that validation reports a failure as its
// answer), a sink at once (after the routine's own checks, so that an
// encoding error leaves a file behind a closed connection untouched). Nothing
// here closes a connection: the R wrappers close the ones that were not open
// before the call. The connection object must outlive the source or sink;
// nothing here protects it.

#include <cstddef>
#include <string>

#include "boundary/preserved.h"
#include "boundary/r.h"
#include "core/byte_sink.h"
#include "core/byte_source.h"

namespace wrenfold {

// Whether `x` is an R connection object.
bool is_connection(SEXP x);

// What the package's R side reports of a connection.
struct ConnectionFacts {
  std::string name;  // its description: a path, a URL, "stdin"...
  bool open;
  bool binary;       // opened in binary mode
  SEXP ns;           // the package namespace (never collected while loaded)
};
ConnectionFacts connection_facts(SEXP con);
// Opens `con` in `mode`; R's reason when it cannot, else the empty string.
std::string open_connection(const ConnectionFacts& facts, SEXP con, const char* mode);

class ConnectionSource : public ByteSource {
 public:
  explicit ConnectionSource(SEXP con) : ConnectionSource(con, connection_facts(con)) {}
  // Throws ParseError "Error reading connection '<name>': <R's message>".
  std::size_t read(char* into, std::size_t max) override;

 private:
  ConnectionSource(SEXP con, const ConnectionFacts& facts);
  // The next piece from R, kept until handed out; false at the end.
  bool fetch(std::size_t want);

  SEXP con_;
  ConnectionFacts facts_;
  Preserved chunk_;
  const char* chunk_data_ = nullptr;
  std::size_t chunk_size_ = 0;
  std::size_t chunk_pos_ = 0;
  bool ended_ = false;
};

class ConnectionSink : public ByteSink {
 public:
  explicit ConnectionSink(SEXP con) : ConnectionSink(con, connection_facts(con)) {}
  // Each throws SinkError "cannot write to connection '<name>': <R's message>".
  void write(const char* data, std::size_t size) override;
  void flush() override;
  void finish() override;

 private:
  ConnectionSink(SEXP con, const ConnectionFacts& facts);
  // Hands the first `n` pending bytes to R.
  void send(std::size_t n);

  SEXP con_;
  ConnectionFacts facts_;
  std::string pending_;
};

}  // namespace wrenfold
