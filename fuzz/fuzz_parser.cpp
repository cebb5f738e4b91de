// The general parser on arbitrary bytes. The first byte picks the options
// (strict, comments, duplicate keys); the rest is the document. A parse ends
// in a tree or a ParseError, and validation agrees with it.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "parser/parser.h"

using namespace wrenfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ParseOptions options;
  options.strict = (data[0] & 1) != 0;
  options.allow_comments = (data[0] & 2) != 0;
  options.allow_duplicate_keys = (data[0] & 4) != 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  std::size_t length = size - 1;

  Parser parser(options);
  bool parsed = false;
  bool has_root = false;
  try {
    std::shared_ptr<Node> root = parser.parse_string(text, length);
    parsed = true;
    has_root = root != nullptr;
  } catch (const ParseError&) {
  }
  ValidationResult result = parser.validate_string(std::string(text, length));
  if (result.valid != (parsed && has_root)) std::abort();
  if (!result.valid && result.message.empty()) std::abort();
  return 0;
}
