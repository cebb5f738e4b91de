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
};

struct Document {
  std::shared_ptr<Node> root;
  std::vector<Warning> warnings;
  // The rules the document was read by: Native or Standard.
  Layout layout = Layout::Native;
};

struct Validation {
  ValidationResult result;
  Layout layout = Layout::Native;
};

class DocumentReader {
 public:
  explicit DocumentReader(const DocumentOptions& options) : options_(options) {}

  Document read_string(const char* data, std::size_t size);
  Document read_file(const std::string& path);
  Validation validate_string(const char* data, std::size_t size);
  Validation validate_file(const std::string& path);

 private:
  // The TOON 4.0 reading of an "auto" document, when it is one.
  template <typename Parse>
  bool try_standard(Parse&& parse, Document& out);

  DocumentOptions options_;
};

}  // namespace wrenfold
