#pragma once
// StandardParser: the decoder of the public TOON format, version 4.0, into a
// tree of Node values (keys and strings unescaped). It reads each line once,
// front to back, with one line of look-ahead; the tree belongs to the
// caller, and the parser keeps the warnings and the features met by its last
// parse until the next one. Errors are thrown as ParseError.
//
// Readings where TOON 4.0 leaves the choice to the decoder:
// - Numbers: a whole number in -2147483647..2147483647 is Int ("-0" too, as
//   0); any other number is a correctly rounded Double (-0.0 reads as 0, an
//   underflow as 0); one past the largest double is a String holding the
//   token as written, so nothing is lost.
// - A repeated key is an error under strict decoding; otherwise the last
//   value wins and the key keeps the place of its first occurrence. Repeated
//   field names of a table header behave the same in every row.
// - A line of only spaces and tabs is blank. Without strict decoding a tab in
//   the indentation counts as one level and depth is rounded down.
// - A bare "-" item opens an object: empty, or holding the fields one level
//   below it.
// - Without strict decoding, lines that belong to no scope (too deep, no
//   colon where a key belongs, not a list item in a list, after a complete
//   root array) are skipped, missing cells read as null and extra ones are
//   dropped, malformed headers read as key-value lines, and broken quoted
//   tokens are read leniently; each such reading leaves a Warning.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/buffered_reader.h"
#include "core/parse_error.h"
#include "parser/item_sink.h"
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
// a document parses. A bit is set when the decoder reads the construct as
// such (a malformed header read as a key-value line sets none of the header
// bits).
enum class StandardFeatures : std::uint32_t {
  None = 0,
  // An unquoted, non-empty token that decodes to a string: a field value, a
  // root primitive, a list item, an inline element, a row or entry cell.
  // Not keys, not empty cells, not a number kept as text for its size.
  UnquotedString = 1u << 0,
  // Values after a header's colon, `tags[2]: a,b` or `- [2]: a,b`.
  InlineArray = 1u << 1,
  // `key: []`, a root `[]` or `- []` (the legacy `[0]:` is not one).
  EmptyArrayToken = 1u << 2,
  // A keyed header `[N:]{...}:`, with or without a key.
  KeyedTable = 1u << 3,
  // A field list with a nested group, `{a,b{c}}`.
  NestedFields = 1u << 4,
  // A tab or pipe in a header's brackets.
  DelimiterMarker = 1u << 5,
  // A header with a key prefix, `users[2]{...}:` or `tags[3]:`, on its own
  // line or after a list marker.
  KeyedHeader = 1u << 6,
  // A list item that is an object: `- key: ...`, `- key[N]...:` or a bare
  // `-`.
  ListItemObject = 1u << 7,
  // A full-line `#` comment.
  CommentLine = 1u << 8,
  // A number token spelled otherwise than a writer following TOON 4.0
  // would: `1.5000`, `1.0`, `1E3`, `-0`, `0.10000000000000001`, `1e21`.
  NonCanonicalNumber = 1u << 9,
  // A number token the package's native writer never writes: neither a
  // plain integer nor the 17-digit "%.17g" text (with or without ".0") of
  // its value, such as `0.1`, `1.50` or `1E3`.
  NonNativeNumber = 1u << 10,
  // A table row whose cells are joined by the bare delimiter, `1,Alice`:
  // the native writer puts a space after every comma of a row.
  TightRow = 1u << 11,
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

// Sees every line of a document as the parse reads it, blank and comment
// lines included, before anything of it is used; it may throw to end the
// parse there.
class LineObserver {
 public:
  virtual ~LineObserver() = default;
  virtual void line(std::string_view text, std::uint64_t number) = 0;
};

// The two lines a caller has read before handing one list array of a
// document to the decoder: the array's header line (`key[N]:`, `- key[N]:`
// or a root `[N]:`) and the line of its first item. The views must stay
// valid for the whole parse.
struct ListArrayLines {
  std::string_view header;
  std::uint64_t header_number = 0;
  // The header stands after a list item's hyphen.
  bool after_hyphen = false;
  std::string_view first_item;
  std::uint64_t first_item_number = 0;
};

// Thrown by a parse told to stop at a construct (stop_at()) when it meets
// one: the parse is abandoned, neither valid nor invalid.
struct StandardFeatureMet {};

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

  // One list array of a larger document, from `lines` and then the reader's
  // next lines, to the end of its items; what follows belongs to other
  // values and is not checked (at most one line of it is read). Its items go
  // to the item sink when there is one, as the items of an outermost array.
  // Nesting is counted from the array.
  std::shared_ptr<Node> parse_list_array(BufferedReader& reader, const std::string& file,
                                         const ListArrayLines& lines);

  // As the parses above, with a malformed document reported in the result.
  ValidationResult validate_string(const std::string& text);
  ValidationResult validate_file(const std::string& path);

  // The constructs met by the last parse (also one that failed, up to the
  // failure).
  StandardFeatures features() const { return features_; }

  // Hands the items of the outermost arrays to `sink` (not owned), as the
  // general parser does; null builds every array whole.
  void set_item_sink(ItemSink* sink) { sink_ = sink; }
  // A parse that meets any of `features` throws StandardFeatureMet there.
  void stop_at(StandardFeatures features) { stop_at_ = features; }
  // Shows every line read to `observer` (not owned); null for none.
  void set_line_observer(LineObserver* observer) { observer_ = observer; }

  // The warnings of the last parse, in the order they arose.
  std::vector<Warning> warnings;

 private:
  template <typename Parse>
  ValidationResult validate(Parse&& parse);

  StandardOptions options_;
  StandardFeatures features_ = StandardFeatures::None;
  StandardFeatures stop_at_ = StandardFeatures::None;
  ItemSink* sink_ = nullptr;
  LineObserver* observer_ = nullptr;
};

}  // namespace wrenfold
