#pragma once
// StandardParser: the decoder of the public TOON format, version 4.0, into a
// tree of Node values (keys and strings unescaped). It reads each line once,
// front to back, with one line of look-ahead; the tree belongs to the
// caller, and the parser keeps the warnings and the features met by its last
// parse until the next one. Errors are thrown as ParseError.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/buffered_reader.h"
#include "core/parse_error.h"
#include "parser/node.h"
#include "parser/validation_result.h"

namespace wrenfold {

struct StandardOptions {
  // Every error condition of TOON 4.0 raises; without it the format's
  // lenient readings apply and each is recorded as a Warning.
  bool strict = true;
  // Spaces per indentation level; at least 1.
  int indent_size = 2;
  // Without it no Warning is recorded (the parse is otherwise the same).
  bool collect_warnings = true;
};

// Constructs met during a parse that the package's own, older layout never
// writes: evidence for telling the two layouts apart. They never change how
// a document parses.
enum class StandardFeatures : std::uint32_t {
  None = 0,
  UnquotedString = 1u << 0,      // an unquoted token decoding to a non-empty string
  InlineArray = 1u << 1,         // values after a header's colon
  EmptyArrayToken = 1u << 2,     // `key: []`, a root `[]` or `- []`
  KeyedTable = 1u << 3,          // a keyed header `[N:]{...}:`
  NestedFields = 1u << 4,        // a nested field group `{a{b}}`
  DelimiterMarker = 1u << 5,     // a tab or pipe in a header's brackets
  KeyedHeader = 1u << 6,         // a header with a key prefix: `tags[3]:`
  ListItemObject = 1u << 7,      // `- key: ...`, `- key[N]...:` or a bare `-`
  CommentLine = 1u << 8,         // a full-line `#` comment
  NonCanonicalNumber = 1u << 9,  // a number not spelled as a writer would
};

constexpr StandardFeatures operator|(StandardFeatures a, StandardFeatures b) {
  return static_cast<StandardFeatures>(static_cast<std::uint32_t>(a) |
                                       static_cast<std::uint32_t>(b));
}
constexpr StandardFeatures operator&(StandardFeatures a, StandardFeatures b) {
  return static_cast<StandardFeatures>(static_cast<std::uint32_t>(a) &
                                       static_cast<std::uint32_t>(b));
}
constexpr bool has_feature(StandardFeatures set, StandardFeatures bit) {
  return (set & bit) != StandardFeatures::None;
}

class StandardParser {
 public:
  // Throws std::invalid_argument for an indent_size below 1. Nesting is
  // bounded as in the general parser (Parser::kMaxDepth containers).
  explicit StandardParser(const StandardOptions& options);

  // Whole documents. An empty document (only blank and comment lines) is an
  // empty object.
  std::shared_ptr<Node> parse_string(const char* data, std::size_t size);
  std::shared_ptr<Node> parse_string(const std::string& text);
  std::shared_ptr<Node> parse_file(const std::string& path);
  // The document a reader hands out, from its next line on; `file` names it
  // in errors (empty for text in memory). A reader that failed to open
  // throws its message.
  std::shared_ptr<Node> parse_reader(BufferedReader& reader, const std::string& file);

  // As the parses above, with a malformed document reported in the result.
  ValidationResult validate_string(const std::string& text);
  ValidationResult validate_file(const std::string& path);

  // The constructs met by the last parse (also one that failed, up to the
  // failure).
  StandardFeatures features() const { return features_; }

  // The warnings of the last parse, in the order they arose.
  std::vector<Warning> warnings;

 private:
  template <typename Parse>
  ValidationResult validate(Parse&& parse);

  StandardOptions options_;
  StandardFeatures features_ = StandardFeatures::None;
};

}  // namespace wrenfold
