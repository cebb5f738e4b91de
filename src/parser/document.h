#pragma once
// Reading a whole document under one of the two layouts the package knows:
// its own "native" layout and TOON 4.0 ("standard"). "auto" reads a document
// that shows a form only the native writer produces (NativeFormScanner) by
// the native rules, and every other document as TOON 4.0, whose errors it
// raises: it never falls back to the native rules because a document broke
// TOON 4.0's. The tree and warnings belong to the caller.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/parse_error.h"
#include "parser/item_sink.h"
#include "parser/native_forms.h"
#include "parser/shape_survey.h"
#include "parser/node.h"
#include "parser/parse_options.h"
#include "parser/standard_parser.h"
#include "parser/validation_result.h"

namespace wrenfold {

class StandardParser;

enum class Layout : std::uint8_t { Auto, Native, Standard };

// "native" and "standard" by name; anything else is "auto".
Layout layout_from_name(std::string_view name);

struct DocumentOptions {
  Layout layout = Layout::Auto;
  // The native rules' switches (strict, comments, duplicate keys, warnings).
  ParseOptions native;
  // TOON 4.0's: strict mode and indentSize.
  StandardOptions standard;
  // Every parse builds its whole tree: the plain way the results are
  // defined by, kept for the tests that hold the streamed readings to it.
  bool whole_tree = false;
};

struct Document {
  std::shared_ptr<Node> root;
  std::vector<Warning> warnings;
  // The rules the document was read by: Native or Standard.
  Layout layout = Layout::Native;
};

struct Counted {
  StructureCounts counts;
  Layout layout = Layout::Native;
};

struct Validation {
  ValidationResult result;
  Layout layout = Layout::Native;
};

class DocumentReader {
 public:
  explicit DocumentReader(const DocumentOptions& options) : options_(options) {}

  // A document read by the native rules hands the items of its outermost
  // arrays to `native_sink` when one is given (see ItemSink), one read by
  // TOON 4.0 to `standard_sink`. Under "auto" a TOON 4.0 reading may be
  // given up part way for a native one: what `standard_sink` took then
  // belongs to no result, and the result's layout says which sink holds it.
  Document read_string(const char* data, std::size_t size, ItemSink* native_sink = nullptr,
                       ItemSink* standard_sink = nullptr);
  Document read_file(const std::string& path, ItemSink* native_sink = nullptr,
                     ItemSink* standard_sink = nullptr);
  // Neither builds the whole tree: each reads the document through the
  // parser's buffer and keeps at most one item of an outermost array.
  Validation validate_string(const char* data, std::size_t size);
  Validation validate_file(const std::string& path);
  // The counts count_structure gives over the document's tree.
  Counted count_string(const char* data, std::size_t size);
  Counted count_file(const std::string& path);

 private:
  struct Input;
  ItemSink* unless_whole(ItemSink* sink) const { return options_.whole_tree ? nullptr : sink; }
  // The layout "auto" reads `input` by, from a TOON 4.0 pass (`attempt`)
  // whose lines a NativeFormScanner watches: see the definition.
  template <typename Attempt>
  Layout decide(const Input& input, Attempt&& attempt);
  // The TOON 4.0 tree `parser` reads from `input`: under "standard" always,
  // under "auto" unless a native form shows (null then).
  std::shared_ptr<Node> standard_root(const Input& input, StandardParser& parser);
  Document read(const Input& input, ItemSink* native_sink, ItemSink* standard_sink);

  Validation validate(const Input& input);
  Counted count(const Input& input);

  DocumentOptions options_;
};

}  // namespace wrenfold
