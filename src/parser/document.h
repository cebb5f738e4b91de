#pragma once
// Reading a whole document under one of the two layouts the package knows:
// its own "native" layout and TOON 4.0 ("standard"). "auto" reads every
// document the native writer can produce as native, and a document that is
// valid TOON 4.0 and shows TOON 4.0 writing (something the native writer
// never writes) as standard; anything else, such as hand-written text, by
// the native rules. The tree and warnings belong to the caller.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/parse_error.h"
#include "parser/item_sink.h"
#include "parser/shape_survey.h"
#include "parser/node.h"
#include "parser/parse_options.h"
#include "parser/standard_parser.h"
#include "parser/validation_result.h"

namespace wrenfold {

enum class Layout : std::uint8_t { Auto, Native, Standard };

// "native" and "standard" by name; anything else is "auto".
Layout layout_from_name(std::string_view name);

// Whether a TOON 4.0 document shows something the native writer never
// writes: then it is no native writer's output.
bool shows_standard_writing(StandardFeatures features);

struct DocumentOptions {
  Layout layout = Layout::Auto;
  // The native rules' switches (strict, comments, duplicate keys, warnings).
  ParseOptions native;
  // TOON 4.0's: strict mode and indentSize.
  StandardOptions standard;
  // Every parse builds its whole tree and "auto" parses TOON 4.0 in full
  // before it decides: the plain way the results are defined by, kept for
  // the tests that hold the streamed readings to it.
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
  // TOON 4.0 to `standard_sink`: each layout's reading of R values differs.
  Document read_string(const char* data, std::size_t size, ItemSink* native_sink = nullptr,
                       ItemSink* standard_sink = nullptr);
  Document read_file(const std::string& path, ItemSink* native_sink = nullptr, ItemSink* standard_sink = nullptr);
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
  // Whether an "auto" document may be TOON 4.0: see the definition.
  bool standard_evident(const Input& input) const;
  Document read(const Input& input, ItemSink* native_sink, ItemSink* standard_sink);
  Validation validate(const Input& input);
  Counted count(const Input& input);

  DocumentOptions options_;
};

}  // namespace wrenfold
