// The parser's small text operations: trimming, comments, indentation and the
// recognition of primitive values. All work on views of the current line;
// only decoded strings and new nodes allocate.

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "core/primitive.h"
#include "core/text.h"
#include "parser/parser.h"

namespace wrenfold {

// Always throws. The column comes from pointer distance, so `where` must be a view into `at.line`;
// a view of other storage, such as a decoded string, reports offset 0.
void Parser::error(const std::string& message, const LineInfo& at, std::string_view where) const {
  std::size_t offset = 0;
  // The end pointer counts as inside, so an empty view at the end of the line still gets its own
  // column.
  if (where.data() >= at.line.data() && where.data() <= at.line.data() + at.line.size()) {
    offset = static_cast<std::size_t>(where.data() - at.line.data());
  }
  throw error_at(message, at.line, at.line_number, offset, file_);
}

// Returns normally when not strict or when the escapes are malformed in some other way, so callers
// must still handle the failed decode themselves.
void Parser::refuse_unheld(std::string_view content, const LineInfo& at) const {
  // Other malformed strings stay text with their quotes; these would give
  // a string R cannot hold.
  if (options_.strict && escapes_unheld_character(content)) {
    error("String escapes a NUL or lone surrogate", at, content);
  }
}

std::string_view Parser::trim(std::string_view text) { return wrenfold::trim(text); }

std::string_view Parser::trim_trailing(std::string_view text) { return wrenfold::trim_trailing(text); }

bool Parser::is_comment_line(std::string_view text) { return is_comment_text(trim(text)); }

// Shortens the caller's view in place: `a: 1 # x` becomes `a: 1`, while a "#" inside double quotes
// stays. A marker at index 0 is not cut here; classify_line() tests for whole comment lines first.
void Parser::strip_trailing_comment(std::string_view& text) const {
  if (!options_.allow_comments) return;
  // Most lines hold neither byte: two vectorised searches settle them.
  if (text.find('#') == std::string_view::npos && text.find('/') == std::string_view::npos) return;
  // A comment needs white space before it: a#b and a//b are data.
  std::size_t at = find_unquoted(text, [&](std::size_t i) {
    char c = text[i];
    return i > 0 && is_white(text[i - 1]) &&
           (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/'));
  });
  if (at != std::string_view::npos) text = wrenfold::trim_trailing(text.substr(0, at));
}

// The result is also a byte offset: classify_line() cuts the line there, so a tab has to count as
// exactly one. In strict mode a tab after two spaces throws with offset 2, even if the line is
// otherwise blank.
std::uint64_t Parser::count_indent(std::string_view text, std::uint64_t number) const {
  std::uint64_t n = 0;
  for (char c : text) {
    if (c == ' ') {
      ++n;
    } else if (c == '\t') {
      if (options_.strict) {
        throw error_at("Tab characters not allowed in indentation (strict mode)", text, number,
                       static_cast<std::size_t>(n), file_);
      }
      ++n;
    } else {
      break;
    }
  }
  return n;
}

bool Parser::parse_null(std::string_view text) { return text == "null"; }

std::optional<bool> Parser::parse_bool(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::optional<std::int64_t> Parser::parse_integer(std::string_view text) {
  // The whole text, untrimmed: " 1" is not an integer here.
  if (text.empty() || is_white(text.front()) || is_white(text.back())) return std::nullopt;
  Primitive p = classify_primitive(text);
  if (p.kind != Primitive::Integer) return std::nullopt;
  return p.int_value;
}

// Integers are widened to double, so 5 gives 5.0. Strict mode turns NaN and infinities away, as
// parse_primitive() does.
std::optional<double> Parser::parse_number(std::string_view text) const {
  if (text.empty() || is_white(text.front()) || is_white(text.back())) return std::nullopt;
  Primitive p = classify_primitive(text);
  if (p.kind == Primitive::Integer) return static_cast<double>(p.int_value);
  if (p.kind != Primitive::Double) return std::nullopt;
  if (options_.strict && !std::isfinite(p.double_value)) return std::nullopt;
  return p.double_value;
}

// The length test keeps a lone quote from serving as both opening and closing one. An empty result
// covers both unquoted text and escapes that fail to decode; unlike parse_primitive(), this never
// throws for an unheld character.
std::optional<std::string> Parser::parse_quoted_string(std::string_view text) const {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  std::string_view content = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(content.size());
  if (!decode_escapes(content, out, options_.strict)) return std::nullopt;
  return out;
}

// A null pointer means no value was recognised, which differs from a Null node, the result for the
// word null. Empty text gives the null pointer in either mode.
std::shared_ptr<Node> Parser::parse_primitive(std::string_view text, const LineInfo& at) const {
  const Primitive p = classify_primitive(text);
  switch (p.kind) {
    case Primitive::Empty:
      return nullptr;
    case Primitive::Null:
      return Node::make_null();
    case Primitive::Bool:
      return Node::make_bool(p.int_value != 0);
    case Primitive::Quoted: {
      auto node = std::make_shared<Node>(NodeType::String);
      node->string_value.reserve(p.text.size());
      if (decode_escapes(p.text, node->string_value, options_.strict)) return node;
      refuse_unheld(p.text, at);
      // Reached only if refuse_unheld() did not throw: strict mode then returns no value,
      // otherwise the text is kept with its quotes.
      break;
    }
    case Primitive::Integer:
      return Node::make_int(p.int_value);
    case Primitive::Double:
      if (!options_.strict || std::isfinite(p.double_value)) return Node::make_double(p.double_value);
      break;
    case Primitive::Text:
    case Primitive::Decoded:
      break;
  }
  // Bare words, malformed quoted strings, NaN and infinities: text when not
  // strict, no value otherwise.
  if (options_.strict) return nullptr;
  return Node::make_string(trim(text));
}

// Builds no node: `out.text` views either `cell` or `decoded`, so both must outlive the use of the
// result. Cells of one row that are held together need separate `decoded` strings, since a later
// quoted cell overwrites the buffer.
RowCell Parser::row_cell(std::string_view cell, std::string& decoded, const LineInfo& at) const {
  // Keep in step with parse_primitive() and parse_table()'s fallback.
  const Primitive p = classify_primitive(cell);
  RowCell out;
  switch (p.kind) {
    case Primitive::Empty:
      // An empty cell is an empty-text String here, where parse_primitive() gives a null pointer.
      out.type = NodeType::String;
      out.text = cell;
      return out;
    case Primitive::Null:
      out.type = NodeType::Null;
      return out;
    case Primitive::Bool:
      out.type = NodeType::Bool;
      out.bool_value = p.int_value != 0;
      return out;
    case Primitive::Quoted:
      decoded.clear();
      decoded.reserve(p.text.size());
      if (decode_escapes(p.text, decoded, options_.strict)) {
        out.type = NodeType::String;
        out.text = decoded;
        return out;
      }
      refuse_unheld(p.text, at);
      break;
    case Primitive::Integer:
      out.type = NodeType::Int;
      out.int_value = p.int_value;
      return out;
    case Primitive::Double:
      if (!options_.strict || std::isfinite(p.double_value)) {
        out.type = NodeType::Double;
        out.double_value = p.double_value;
        return out;
      }
      break;
    case Primitive::Text:
    case Primitive::Decoded:
      break;
  }
  out.type = NodeType::String;
  // Strict mode keeps the cell's outer white space: " ab " stays four characters, and becomes "ab"
  // when not strict.
  out.text = options_.strict ? cell : trim(cell);
  return out;
}

}  // namespace wrenfold
