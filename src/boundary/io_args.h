#pragma once
// Where readers read and writers write, as the R wrappers pass it in the
// routine's path argument: a path (a length-one character vector, "~"
// already expanded) or an open connection object. Paths keep the texts of
// their errors; connections are read and written through R.

#include <memory>
#include <string>

#include "boundary/r.h"
#include "core/buffered_reader.h"
#include "core/byte_sink.h"
#include "core/byte_source.h"

namespace wrenfold {

// A reader over a path (compressed or not: the first bytes tell) or a
// connection (decompressed too when its bytes are compressed). A path that
// cannot be opened gives a failed() reader, which each routine reports in its
// own words.
std::unique_ptr<BufferedReader> input_reader(SEXP x, const char* name);
// The bytes of a path (ParseError "Cannot open file: <path>" when it cannot
// be opened) or of a connection, decompressed as by input_reader.
std::unique_ptr<ByteSource> input_source(SEXP x, const char* name);

struct Output {
  std::unique_ptr<ByteSink> sink;
  std::string name;  // the path, or the connection's description
  bool connection;
};
// A path (plain, or compressed by its extension into a temporary file that
// replaces it at finish()) or a connection, opened for writing when it is
// not open. An output that cannot be created throws PlainError: "Cannot
// open file for writing: <path>", or the connection's own reason.
Output open_output(SEXP x, const char* name);

// R's temporary directory of this session.
std::string session_temp_dir();

}  // namespace wrenfold
