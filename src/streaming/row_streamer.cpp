/*
 * Sets up batch reading from a path or a byte source; the reader is checked before the table
 * starts on it.
 */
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

// `path` is declared before `reader`, so the name is read while `source` still holds its object.
RowStreamer::RowStreamer(std::unique_ptr<ByteSource> source, const StreamOptions& options_)
    : path(source != nullptr ? source->name() : std::string()),
      options(options_),
      reader(std::move(source), BufferedReader::kFileBufferSize),
      table(static_cast<const TabularParseOptions&>(options_)) {
  reader.check_open();
  table.start(reader, path, true, options.batch_size);
}

}  // namespace wrenfold
