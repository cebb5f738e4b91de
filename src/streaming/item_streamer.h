#pragma once
// ItemStreamer is the streamer of list items, declared beside the row
// streamer and taking the same options. Streaming items is not provided:
// stream() checks that the file opens and then reports so.

#include <string>

#include "streaming/stream_options.h"
#include "tabular/sexp_fwd.h"

namespace wrenfold {

class ItemStreamer {
 public:
  ItemStreamer(const std::string& path, const StreamOptions& options);
  // Always throws ParseError; the callback is never called.
  void stream(SEXPREC* callback);

  std::string path;
  StreamOptions options;
};

}  // namespace wrenfold
