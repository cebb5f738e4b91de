#include "parser/document.h"

#include "parser/shape_survey.h"
#include "parser/parser.h"

namespace wrenfold {

namespace {

// The TOON 4.0 forms the native writer never produces. Objects as list items
// are not among them (the native writer writes named lists so), nor number
// spellings it shares, nor `key[1]: v`, which is also a key with brackets.
constexpr StandardFeatures kStandardOnly =
    StandardFeatures::UnquotedString | StandardFeatures::InlineArray | StandardFeatures::EmptyArrayToken |
    StandardFeatures::KeyedTable | StandardFeatures::NestedFields | StandardFeatures::DelimiterMarker |
    StandardFeatures::KeyedHeader | StandardFeatures::CommentLine | StandardFeatures::NonNativeNumber |
    StandardFeatures::TightRow;

StandardOptions strict_standard(const StandardOptions& options) {
  StandardOptions strict = options;
  strict.strict = true;
  return strict;
}

}  // namespace

// A document in memory or a file, parsed the same way by either parser.
struct DocumentReader::Input {
  const char* data = nullptr;
  std::size_t size = 0;
  const std::string* path = nullptr;

  std::shared_ptr<Node> parse(Parser& parser) const {
    return path != nullptr ? parser.parse_file(*path) : parser.parse_string(data, size);
  }
  std::shared_ptr<Node> parse(StandardParser& parser) const {
    return path != nullptr ? parser.parse_file(*path) : parser.parse_string(data, size);
  }
};

Layout layout_from_name(std::string_view name) {
  if (name == "native") return Layout::Native;
  if (name == "standard") return Layout::Standard;
  return Layout::Auto;
}

bool shows_standard_writing(StandardFeatures features) {
  return (features & kStandardOnly) != StandardFeatures::None;
}

bool DocumentReader::standard_evident(const Input& input) const {
  // "Auto" keeps a TOON 4.0 reading only for a document valid TOON 4.0 in
  // strict mode that shows TOON 4.0 writing somewhere. A strict parse that
  // builds nothing finds the first such sign, or the failure or end that
  // rules it out, without reading the rest; only a document with the sign
  // is then parsed in full, and the full parse still decides validity.
  StandardParser scan(strict_standard(options_.standard));
  if (options_.whole_tree) {
    try {
      input.parse(scan);
    } catch (const ParseError&) {
      return false;
    }
    return shows_standard_writing(scan.features());
  }
  scan.stop_at(kStandardOnly);
  DiscardItems discard;
  scan.set_item_sink(&discard);
  try {
    input.parse(scan);
  } catch (const StandardFeatureMet&) {
    return true;
  } catch (const ParseError&) {
    return false;
  }
  return false;
}

Document DocumentReader::read(const Input& input, ItemSink* native_sink, ItemSink* standard_sink) {
  Document out;
  if (options_.layout == Layout::Standard) {
    StandardParser parser(options_.standard);
    parser.set_item_sink(unless_whole(standard_sink));
    out.root = input.parse(parser);
    out.warnings = std::move(parser.warnings);
    out.layout = Layout::Standard;
    return out;
  }
  if (options_.layout == Layout::Auto && standard_evident(input)) {
    StandardParser parser(strict_standard(options_.standard));
    parser.set_item_sink(unless_whole(standard_sink));
    try {
      out.root = input.parse(parser);
      out.warnings = std::move(parser.warnings);
      out.layout = Layout::Standard;
      return out;
    } catch (const ParseError&) {
      // Invalid after its first sign of TOON 4.0 writing: native after all.
    }
  }
  Parser parser(options_.native);
  parser.set_item_sink(unless_whole(native_sink));
  out.root = input.parse(parser);
  out.warnings = std::move(parser.warnings);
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
  // Each parse gets a counter of its own: one that failed part way has
  // counted what it will not keep.
  Counted out;
  if (options_.layout == Layout::Standard) {
    StructureCounter counter;
    StandardParser parser(options_.standard);
    parser.set_item_sink(unless_whole(&counter));
    out.counts = counter.finish(input.parse(parser));
    out.layout = Layout::Standard;
    return out;
  }
  if (options_.layout == Layout::Auto && standard_evident(input)) {
    StructureCounter counter;
    StandardParser parser(strict_standard(options_.standard));
    parser.set_item_sink(unless_whole(&counter));
    try {
      out.counts = counter.finish(input.parse(parser));
      out.layout = Layout::Standard;
      return out;
    } catch (const ParseError&) {
    }
  }
  StructureCounter counter;
  Parser parser(options_.native);
  parser.set_item_sink(unless_whole(&counter));
  out.counts = counter.finish(input.parse(parser));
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
    out.result = input.path != nullptr ? parser.validate_file(*input.path)
                                       : parser.validate_string(std::string(input.data, input.size));
    out.layout = Layout::Standard;
    return out;
  }
  if (options_.layout == Layout::Auto && standard_evident(input)) {
    StandardParser parser(strict_standard(options_.standard));
    parser.set_item_sink(unless_whole(&discard));
    bool valid = true;
    try {
      input.parse(parser);
    } catch (const ParseError&) {
      valid = false;
    }
    if (valid) {
      out.result.valid = true;
      out.layout = Layout::Standard;
      return out;
    }
  }
  Parser parser(options_.native);
  parser.set_item_sink(unless_whole(&discard));
  out.result = input.path != nullptr ? parser.validate_file(*input.path)
                                     : parser.validate_string(std::string(input.data, input.size));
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
