// The TOON 4.0 decoder's document level: the root form, reporting, and the
// public entry points of StandardParser.

#include "parser/standard_decoder.h"

#include <stdexcept>
#include <utility>

#include "core/utf8.h"
#include "parser/parser.h"
#include "parser/standard_token.h"

namespace wrenfold {

namespace {

// Each kind of warning is listed this many times; the rest are counted.
constexpr std::uint64_t kWarningsPerCode = 10;

}  // namespace

StandardDecoder::Nesting::Nesting(StandardDecoder& decoder, const StandardLine& line,
                                  std::size_t offset)
    : decoder_(decoder) {
  if (decoder_.depth_ >= Parser::kMaxDepth)
    decoder_.fail("Maximum nesting depth exceeded", line, offset);
  ++decoder_.depth_;
}

StandardDecoder::StandardDecoder(BufferedReader& reader, const StandardOptions& options,
                                 const std::string& file, std::vector<Warning>& warnings,
                                 StandardFeatures& features, StandardFeatures stop_at,
                                 ItemSink* sink, LineObserver* observer)
    : reader_(reader),
      strict_(options.strict),
      indent_size_(static_cast<std::size_t>(options.indent_size)),
      collect_warnings_(options.collect_warnings),
      file_(file),
      warnings_(warnings),
      features_(features),
      stop_at_(stop_at),
      sink_(sink),
      observer_(observer) {
  reader_.set_strict_text(strict_);
}

void StandardDecoder::fail(const std::string& message, const StandardLine& line,
                           std::size_t offset) const {
  throw error_at(message, line.text, line.number, offset, file_);
}

void StandardDecoder::warn(const char* code, std::string message) {
  if (!collect_warnings_) return;
  for (auto& entry : warning_counts_) {
    if (entry.first == code) {
      if (++entry.second <= kWarningsPerCode)
        warnings_.push_back(Warning{code, std::move(message)});
      return;
    }
  }
  warning_counts_.emplace_back(code, 1);
  warnings_.push_back(Warning{code, std::move(message)});
}

void StandardDecoder::finish_warnings() {
  if (!collect_warnings_) return;
  if (blank_ignored_ > 0) {
    std::string message =
        blank_ignored_ == 1 ? std::string("Blank line inside an array ignored")
                            : std::to_string(blank_ignored_) + " blank lines inside arrays ignored";
    message += " (first at line " + std::to_string(first_blank_ignored_) + ")";
    warnings_.push_back(Warning{"blank_line", std::move(message)});
  }
  for (const auto& entry : warning_counts_) {
    if (entry.second > kWarningsPerCode) {
      warnings_.push_back(Warning{entry.first, std::to_string(entry.second - kWarningsPerCode) +
                                                   " more warnings of this kind not listed"});
    }
  }
}

int StandardDecoder::levels_left(int enclosing) const {
  // A table's rows sit two containers below the line holding its header
  // (the array and the row object); nested field groups go below those.
  int left = Parser::kMaxDepth - depth_ - enclosing - 2;
  return left > 0 ? left : 0;
}

std::shared_ptr<Node> StandardDecoder::decode() {
  std::shared_ptr<Node> root;
  const StandardLine* first = peek();
  if (first == nullptr) {
    root = Node::make_object();
  } else {
    StandardLine line = *first;
    std::size_t depth = 0;
    if (line.depth > 0) {
      // The root's content is at depth 0; without strict decoding a document
      // indented as a whole is read from its first line's depth.
      if (strict_) fail("Unexpected indentation", line, content_offset(line));
      warn("indentation", "The document starts indented (line " + std::to_string(line.number) +
                              "); read from that depth");
      depth = line.depth;
    }
    root = root_value(line, depth);
  }
  finish_warnings();
  return root;
}

std::shared_ptr<Node> StandardDecoder::decode_list_array(const ListArrayLines& lines) {
  if (strict_) {
    for (const auto& [text, number] : {std::pair(lines.header, lines.header_number),
                                       std::pair(lines.first_item, lines.first_item_number)}) {
      const std::size_t bad = find_invalid_utf8(text);
      if (bad != std::string_view::npos) throw error_at("Invalid UTF-8", text, number, bad, file_);
    }
  }
  StandardLine header_line;
  place_line(lines.header, lines.header_number, header_line);
  std::string_view text = header_line.content;
  // A header after a hyphen is the first field of an object that stands one
  // level below the hyphen.
  std::size_t depth = header_line.depth;
  if (lines.after_hyphen) {
    text = trim_spaces(text.substr(1));
    ++depth;
  }
  Classified cls;
  classify(header_line, text, cls);
  const StandardHeader& header = cls.header;
  if (cls.scan != HeaderScan::Header || header.keyed || header.has_fields || !header.inline_values.empty()) {
    throw std::logic_error("StandardDecoder::decode_list_array: not the header of a list array");
  }
  // The first item is the look-ahead line, as if just read.
  place_line(lines.first_item, lines.first_item_number, line_);
  has_line_ = true;
  std::shared_ptr<Node> array = header_value(cls.header, header_line, text, depth + 1);
  finish_warnings();
  return array;
}

void StandardDecoder::finish_root(const char* what) {
  const StandardLine* next = peek();
  if (next == nullptr) return;
  // The root form spans the whole document: nothing may follow a root array,
  // a root [] or a keyed root object.
  if (strict_) {
    fail(std::string("Unexpected line after the root ") + what, *next, content_offset(*next));
  }
  warn("trailing_content", "Lines from line " + std::to_string(next->number) +
                               " on follow the root " + what + " and were ignored");
}

std::shared_ptr<Node> StandardDecoder::root_value(const StandardLine& line, std::size_t depth) {
  std::string_view content = line.content;
  if (content == "[]") {
    consume();
    mark(StandardFeatures::EmptyArrayToken);
    finish_root("array");
    return Node::make_array();
  }
  Classified cls;
  classify(line, content, cls);
  if (cls.scan == HeaderScan::Header && !cls.header.has_key) {
    consume();
    bool keyed = cls.header.keyed;
    std::shared_ptr<Node> root = header_value(cls.header, line, content, depth + 1);
    finish_root(keyed ? "object" : "array");
    return root;
  }
  std::shared_ptr<Node> root = Node::make_object();
  Nesting nesting(*this, line, content_offset(line));
  KeyIndex keys(root->object_entries);
  if (cls.scan != HeaderScan::Header && find_unquoted(content, ':') == std::string_view::npos) {
    // A scalar line: the root primitive when it is the document's only line.
    // Its text is kept for the error, since the look-ahead replaces it.
    std::shared_ptr<Node> value = token_value(content, line);
    std::string text(line.text);
    std::size_t offset = content_offset(line);
    consume();
    if (peek() == nullptr) return value;
    if (strict_) throw error_at("Missing colon after key", text, line.number, offset, file_);
    warn("skipped_line", "Line " + std::to_string(line.number) + " skipped: no colon after a key");
  }
  fields(*root, keys, depth);
  // Only a document read from an indented first line can leave lines here.
  finish_root("object");
  return root;
}

template <typename Parse>
ValidationResult StandardParser::validate(Parse&& parse) {
  try {
    parse();
  } catch (const ParseError& e) {
    return ValidationResult::error(e.what(), e.line, e.column, e.snippet, e.file);
  }
  ValidationResult valid;
  valid.valid = true;
  return valid;
}

StandardParser::StandardParser(const StandardOptions& options) : options_(options) {
  if (options_.indent_size < 1) throw std::invalid_argument("indent_size must be at least 1");
}

std::shared_ptr<Node> StandardParser::parse_reader(BufferedReader& reader,
                                                   const std::string& file) {
  warnings.clear();
  features_ = StandardFeatures::None;
  if (reader.failed()) throw ParseError(reader.error_message(), 0, 0, "", file);
  StandardDecoder decoder(reader, options_, file, warnings, features_, stop_at_, sink_, observer_);
  return decoder.decode();
}

std::shared_ptr<Node> StandardParser::parse_list_array(BufferedReader& reader, const std::string& file,
                                                       const ListArrayLines& lines) {
  warnings.clear();
  features_ = StandardFeatures::None;
  StandardDecoder decoder(reader, options_, file, warnings, features_, stop_at_, sink_);
  return decoder.decode_list_array(lines);
}

std::shared_ptr<Node> StandardParser::parse_string(const char* data, std::size_t size) {
  BufferedReader reader(data, size);
  return parse_reader(reader, std::string());
}

std::shared_ptr<Node> StandardParser::parse_string(const std::string& text) {
  return parse_string(text.data(), text.size());
}

std::shared_ptr<Node> StandardParser::parse_file(const std::string& path) {
  BufferedReader reader(path, BufferedReader::kFileBufferSize);
  return parse_reader(reader, path);
}

ValidationResult StandardParser::validate_string(const std::string& text) {
  return validate([&] { return parse_string(text); });
}

ValidationResult StandardParser::validate_file(const std::string& path) {
  return validate([&] { return parse_file(path); });
}

}  // namespace wrenfold
