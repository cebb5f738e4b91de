#include "boundary/frame.h"

namespace wrenfold {
namespace detail {

void copy_message(char* buffer, const char* prefix, const char* text) {
  std::size_t used = 0;
  for (const char* part : {prefix, text}) {
    std::size_t length = std::strlen(part);
    std::size_t room = kMessageSize - 1 - used;
    if (length > room) length = room;
    std::memcpy(buffer + used, part, length);
    used += length;
  }
  buffer[used] = '\0';
}

void copy_formatted(char* buffer, const ParseError& error) noexcept {
  try {
    copy_message(buffer, "", error.formatted_message().c_str());
  } catch (...) {
    copy_message(buffer, "", error.what());
  }
}

}  // namespace detail
}  // namespace wrenfold
