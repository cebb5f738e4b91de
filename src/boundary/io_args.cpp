/*
 * Opens the right reader, source or sink for an R argument that is either a path string or a
 * connection, and asks R for its session's temporary directory.
 */
#include "boundary/io_args.h"

#include "boundary/args.h"
#include "boundary/connection.h"
#include "boundary/frame.h"
#include "boundary/unwind.h"

namespace wrenfold {

std::unique_ptr<BufferedReader> input_reader(SEXP x, const char* name) {
  if (!is_connection(x)) return std::make_unique<BufferedReader>(string_arg(x, name), BufferedReader::kFileBufferSize);
  return std::make_unique<BufferedReader>(open_decompressed(std::make_unique<ConnectionSource>(x)),
                                          BufferedReader::kFileBufferSize);
}

std::unique_ptr<ByteSource> input_source(SEXP x, const char* name) {
  if (!is_connection(x)) return open_source(string_arg(x, name));
  return open_decompressed(std::make_unique<ConnectionSource>(x));
}

Output open_output(SEXP x, const char* name) {
  const bool connection = is_connection(x);
  // string_arg() is called only for a path; a connection leaves this empty and is named by its
  // sink below.
  std::string path = connection ? std::string() : string_arg(x, name);
  try {
    if (!connection) return Output{open_sink(path), path, false};
    auto sink = std::make_unique<ConnectionSink>(x);
    // Read before the move: the braces below are evaluated left to right, so by the second member
    // `sink` would be empty.
    std::string description = sink->name();
    return Output{std::move(sink), std::move(description), true};
  } catch (const SinkError& e) {
    // Only an output that cannot be created gets here; its text stands alone.
    throw BareIoError(e.what());
  }
}

std::string session_temp_dir() {
  const char* dir = unwind_protect([] {
    // Evaluated in the base environment, so that a user's own tempdir() is not picked up.
    SEXP call = PROTECT(Rf_lang1(Rf_install("tempdir")));
    SEXP result = Rf_eval(call, R_BaseEnv);
    UNPROTECT(1);
    return R_CHAR(STRING_ELT(result, 0));
  });
  // NOPROTECT: copied before anything else allocates.
  return std::string(dir);
}

}  // namespace wrenfold
