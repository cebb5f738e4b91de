// The quoted-string decoder on arbitrary text. What strict mode accepts, lax
// mode decodes the same way; decoding never grows the text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/parse_error.h"
#include "parser/parser.h"

using namespace wrenfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseOptions strict_options;
  ParseOptions lax_options;
  lax_options.strict = false;
  Parser strict(strict_options);
  Parser lax(lax_options);
  auto s = strict.parse_quoted_string(text);
  auto l = lax.parse_quoted_string(text);
  bool quoted = size >= 2 && text.front() == '"' && text.back() == '"';
  if (l.has_value() != quoted) std::abort();
  if (s && *s != *l) std::abort();
  if (l && l->size() > size - 2) std::abort();
  // The primitive reader never throws on one line of text, but for the
  // strict refusal of a string no R string can hold.
  try {
    (void)strict.parse_primitive(text);
  } catch (const ParseError& e) {
    if (std::string_view(e.what()) != "String escapes a NUL or lone surrogate") std::abort();
  }
  (void)lax.parse_primitive(text);
  return 0;
}
