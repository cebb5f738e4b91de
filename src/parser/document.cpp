#include "parser/document.h"

#include "core/buffered_reader.h"
#include "parser/parser.h"
#include "parser/shape_survey.h"

namespace wrenfold {

namespace {

// Thrown into a TOON 4.0 parse, from its own line reading, when a line shows
// a native form: the parse is abandoned where it stands.
struct NativeFormMet {};

class FormWatch : public LineObserver {
 public:
  explicit FormWatch(int indent_size) : scanner(indent_size) {}
  void line(std::string_view text, std::uint64_t number) override {
    if (scanner.line(text, number)) throw NativeFormMet{};
  }
  NativeFormScanner scanner;
};

const std::string kNoFile;

}  // namespace

// A document in memory or a file, read the same way by either parser.
struct DocumentReader::Input {
  const char* data = nullptr;
  std::size_t size = 0;
  const std::string* path = nullptr;

  std::unique_ptr<BufferedReader> open() const {
    if (path != nullptr) return std::make_unique<BufferedReader>(*path, BufferedReader::kFileBufferSize);
    return std::make_unique<BufferedReader>(data, size);
  }
  const std::string& file() const { return path != nullptr ? *path : kNoFile; }
  std::shared_ptr<Node> parse(Parser& parser) const {
    return path != nullptr ? parser.parse_file(*path) : parser.parse_string(data, size);
  }
  std::shared_ptr<Node> parse(StandardParser& parser) const {
    return path != nullptr ? parser.parse_file(*path) : parser.parse_string(data, size);
  }
  ValidationResult validate(Parser& parser) const {
    return path != nullptr ? parser.validate_file(*path) : parser.validate_string(std::string(data, size));
  }
  ValidationResult validate(StandardParser& parser) const {
    return path != nullptr ? parser.validate_file(*path) : parser.validate_string(std::string(data, size));
  }
};

Layout layout_from_name(std::string_view name) {
  if (name == "native") return Layout::Native;
  if (name == "standard") return Layout::Standard;
  return Layout::Auto;
}

template <typename Attempt>
Layout DocumentReader::decide(const Input& input, Attempt&& attempt) {
  // One pass in the usual case: the TOON 4.0 parse reads every line once and
  // the scanner looks at each as it goes by. A native form ends the parse on
  // the spot, so a native document is read twice only up to its first form
  // (nearly always among its first lines). A document that breaks TOON 4.0
  // is native only if a native form shows further on; otherwise its TOON
  // 4.0 error stands.
  std::unique_ptr<BufferedReader> reader = input.open();
  FormWatch watch(options_.standard.indent_size);
  try {
    attempt(*reader, watch);
  } catch (const NativeFormMet&) {
    return Layout::Native;
  } catch (const ParseError&) {
    std::string_view line;
    std::uint64_t number = 0;
    bool native = false;
    try {
      while (!native && reader->next_line(line, number)) native = watch.scanner.line(line, number);
      native = native || watch.scanner.finish();
    } catch (const ParseError&) {
      // The input fails further on too: the first error is the answer.
    }
    if (native) return Layout::Native;
    throw;
  }
  return watch.scanner.finish() ? Layout::Native : Layout::Standard;
}

std::shared_ptr<Node> DocumentReader::standard_root(const Input& input, StandardParser& parser) {
  if (options_.layout == Layout::Standard) return input.parse(parser);
  std::shared_ptr<Node> root;
  const Layout chosen = decide(input, [&](BufferedReader& reader, LineObserver& watch) {
    parser.set_line_observer(&watch);
    root = parser.parse_reader(reader, input.file());
  });
  if (chosen == Layout::Native) root.reset();
  return root;
}

Document DocumentReader::read(const Input& input, ItemSink* native_sink, ItemSink* standard_sink) {
  Document out;
  if (options_.layout != Layout::Native) {
    StandardParser parser(options_.standard);
    parser.set_item_sink(unless_whole(standard_sink));
    out.root = standard_root(input, parser);
    if (out.root) {
      out.warnings = std::move(parser.warnings);
      out.layout = Layout::Standard;
      return out;
    }
  }
  Parser parser(options_.native);
  parser.set_item_sink(unless_whole(native_sink));
  out.root = input.parse(parser);
  out.warnings = std::move(parser.warnings);
  out.layout = Layout::Native;
  return out;
}

Document DocumentReader::read_string(const char* data, std::size_t size, ItemSink* native_sink,
                                     ItemSink* standard_sink) {
  Input input;
  input.data = data;
  input.size = size;
  return read(input, native_sink, standard_sink);
}

Document DocumentReader::read_file(const std::string& path, ItemSink* native_sink, ItemSink* standard_sink) {
  Input input;
  input.path = &path;
  return read(input, native_sink, standard_sink);
}

Counted DocumentReader::count(const Input& input) {
  // Each parse gets a counter of its own: one that failed or was given up
  // part way has counted what it will not keep.
  Counted out;
  if (options_.layout != Layout::Native) {
    StructureCounter counter;
    StandardParser parser(options_.standard);
    parser.set_item_sink(unless_whole(&counter));
    std::shared_ptr<Node> root = standard_root(input, parser);
    if (root) {
      out.counts = counter.finish(root);
      out.layout = Layout::Standard;
      return out;
    }
  }
  StructureCounter counter;
  Parser parser(options_.native);
  parser.set_item_sink(unless_whole(&counter));
  out.counts = counter.finish(input.parse(parser));
  out.layout = Layout::Native;
  return out;
}

Counted DocumentReader::count_string(const char* data, std::size_t size) {
  Input input;
  input.data = data;
  input.size = size;
  return count(input);
}

Counted DocumentReader::count_file(const std::string& path) {
  Input input;
  input.path = &path;
  return count(input);
}

Validation DocumentReader::validate(const Input& input) {
  // No tree: the validating parses keep nothing of what they read.
  Validation out;
  DiscardItems discard;
  if (options_.layout == Layout::Standard) {
    StandardParser parser(options_.standard);
    parser.set_item_sink(unless_whole(&discard));
    out.result = input.validate(parser);
    out.layout = Layout::Standard;
    return out;
  }
  if (options_.layout == Layout::Auto) {
    // The answer from_toon() would give under the same options: the TOON
    // 4.0 error of a document that shows no native form is its answer.
    StandardParser parser(options_.standard);
    parser.set_item_sink(unless_whole(&discard));
    Layout chosen = Layout::Standard;
    try {
      chosen = decide(input, [&](BufferedReader& reader, LineObserver& watch) {
        parser.set_line_observer(&watch);
        parser.parse_reader(reader, input.file());
      });
    } catch (const ParseError& e) {
      out.result = ValidationResult::error(e.what(), e.line, e.column, e.snippet, e.file);
      out.layout = Layout::Standard;
      return out;
    }
    if (chosen == Layout::Standard) {
      out.result.valid = true;
      out.layout = Layout::Standard;
      return out;
    }
  }
  Parser parser(options_.native);
  parser.set_item_sink(unless_whole(&discard));
  out.result = input.validate(parser);
  out.layout = Layout::Native;
  return out;
}

Validation DocumentReader::validate_string(const char* data, std::size_t size) {
  Input input;
  input.data = data;
  input.size = size;
  return validate(input);
}

Validation DocumentReader::validate_file(const std::string& path) {
  Input input;
  input.path = &path;
  return validate(input);
}

}  // namespace wrenfold
