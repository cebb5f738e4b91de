#include "streaming/item_streamer.h"

#include "core/buffered_reader.h"
#include "core/parse_error.h"

namespace wrenfold {

ItemStreamer::ItemStreamer(const std::string& path_, const StreamOptions& options_)
    : path(path_), options(options_) {}

void ItemStreamer::stream() {
  // The reader is closed as the error leaves.
  BufferedReader reader(path, BufferedReader::kFileBufferSize);
  reader.check_open();
  throw ParseError("Item streaming not fully implemented in this version", 0, 0, "", path);
}

}  // namespace wrenfold
