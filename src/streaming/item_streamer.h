#pragma once
// ItemStreamer is the streamer of list items, declared beside the row
// streamer and taking the same options. Streaming items is not provided:
// stream() checks that the file opens and then reports so.

#include <string>

#include "streaming/stream_options.h"

namespace wrenfold {

class ItemStreamer {
 public:
  ItemStreamer(const std::string& path, const StreamOptions& options);
  // Always throws ParseError: nothing is streamed.
  void stream();

  std::string path;
  StreamOptions options;
};

}  // namespace wrenfold
