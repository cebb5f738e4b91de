#include "streaming/row_streamer.h"

namespace wrenfold {

RowStreamer::RowStreamer(const std::string& path_, const StreamOptions& options_)
    : path(path_),
      options(options_),
      reader(path_, BufferedReader::kFileBufferSize),
      table(static_cast<const TabularParseOptions&>(options_)) {
  reader.check_open();
  table.start(reader, path, true, options.batch_size);
}

}  // namespace wrenfold
