#include "parser/document.h"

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

Layout layout_from_name(std::string_view name) {
  if (name == "native") return Layout::Native;
  if (name == "standard") return Layout::Standard;
  return Layout::Auto;
}

bool shows_standard_writing(StandardFeatures features) {
  return (features & kStandardOnly) != StandardFeatures::None;
}

template <typename Parse>
bool DocumentReader::try_standard(Parse&& parse, Document& out) {
  // Only a document valid TOON 4.0 in strict mode can be one; its reading
  // is kept only when the document shows TOON 4.0 writing.
  StandardParser parser(strict_standard(options_.standard));
  try {
    std::shared_ptr<Node> root = parse(parser);
    if (!shows_standard_writing(parser.features())) return false;
    out.root = std::move(root);
    out.warnings = std::move(parser.warnings);
    out.layout = Layout::Standard;
    return true;
  } catch (const ParseError&) {
    return false;
  }
}

Document DocumentReader::read_string(const char* data, std::size_t size) {
  Document out;
  if (options_.layout == Layout::Standard) {
    StandardParser parser(options_.standard);
    out.root = parser.parse_string(data, size);
    out.warnings = std::move(parser.warnings);
    out.layout = Layout::Standard;
    return out;
  }
  if (options_.layout == Layout::Auto &&
      try_standard([&](StandardParser& p) { return p.parse_string(data, size); }, out)) {
    return out;
  }
  Parser parser(options_.native);
  out.root = parser.parse_string(data, size);
  out.warnings = std::move(parser.warnings);
  return out;
}

Document DocumentReader::read_file(const std::string& path) {
  Document out;
  if (options_.layout == Layout::Standard) {
    StandardParser parser(options_.standard);
    out.root = parser.parse_file(path);
    out.warnings = std::move(parser.warnings);
    out.layout = Layout::Standard;
    return out;
  }
  if (options_.layout == Layout::Auto &&
      try_standard([&](StandardParser& p) { return p.parse_file(path); }, out)) {
    return out;
  }
  Parser parser(options_.native);
  out.root = parser.parse_file(path);
  out.warnings = std::move(parser.warnings);
  return out;
}

Validation DocumentReader::validate_string(const char* data, std::size_t size) {
  Validation out;
  if (options_.layout == Layout::Standard) {
    StandardParser parser(options_.standard);
    out.result = parser.validate_string(std::string(data, size));
    out.layout = Layout::Standard;
    return out;
  }
  Document probe;
  if (options_.layout == Layout::Auto &&
      try_standard([&](StandardParser& p) { return p.parse_string(data, size); }, probe)) {
    out.result.valid = true;
    out.layout = Layout::Standard;
    return out;
  }
  Parser parser(options_.native);
  out.result = parser.validate_string(std::string(data, size));
  return out;
}

Validation DocumentReader::validate_file(const std::string& path) {
  Validation out;
  if (options_.layout == Layout::Standard) {
    StandardParser parser(options_.standard);
    out.result = parser.validate_file(path);
    out.layout = Layout::Standard;
    return out;
  }
  Document probe;
  if (options_.layout == Layout::Auto &&
      try_standard([&](StandardParser& p) { return p.parse_file(path); }, probe)) {
    out.result.valid = true;
    out.layout = Layout::Standard;
    return out;
  }
  Parser parser(options_.native);
  out.result = parser.validate_file(path);
  return out;
}

}  // namespace wrenfold
