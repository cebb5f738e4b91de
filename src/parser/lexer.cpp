// The parser's small text operations: trimming, comments, indentation and the
// recognition of primitive values. All work on views of the current line;
// only decoded strings and new nodes allocate.

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "parser/parser.h"
#include "core/text.h"

namespace wrenfold {

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

// "inf", "infinity", "nan" and "nan(" letters, digits, underscores ")", in
// any case, after an optional minus.
bool is_special_number(std::string_view text) {
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity") ||
      equals_ignoring_case(text, "nan")) {
    return true;
  }
  if (text.size() < 5 || !equals_ignoring_case(text.substr(0, 4), "nan(") || text.back() != ')') {
    return false;
  }
  for (char c : text.substr(4, text.size() - 5)) {
    bool ok = is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Digits with at most one ".", at least one digit, then an optional exponent.
bool is_decimal_number(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (is_digit(c)) {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}

}  // namespace

void Parser::error(const std::string& message, std::uint64_t line, std::uint64_t column) const {
  throw ParseError(message, line, column, "", file_);
}

std::string_view Parser::trim(std::string_view text) { return wrenfold::trim(text); }

std::string_view Parser::trim_trailing(std::string_view text) { return wrenfold::trim_trailing(text); }

bool Parser::is_comment_line(std::string_view text) { return is_comment_text(trim(text)); }

void Parser::strip_trailing_comment(std::string_view& text) const {
  if (!options_.allow_comments) return;
  // A comment needs white space before it: a#b and a//b are data.
  std::size_t at = find_unquoted(text, [&](std::size_t i) {
    char c = text[i];
    return i > 0 && is_white(text[i - 1]) &&
           (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/'));
  });
  if (at != std::string_view::npos) text = wrenfold::trim_trailing(text.substr(0, at));
}

std::uint64_t Parser::count_indent(std::string_view text) const {
  std::uint64_t n = 0;
  for (char c : text) {
    if (c == ' ') {
      ++n;
    } else if (c == '\t') {
      if (options_.strict) error("Tab characters not allowed in indentation (strict mode)", 0, 0);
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
  std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (start == text.size()) return std::nullopt;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  // -2147483648 is left to the doubles: R reserves that integer for NA.
  if (value < -2147483647 || value > 2147483647) return std::nullopt;
  return value;
}

std::optional<double> Parser::parse_number(std::string_view text) const {
  std::string_view body = (!text.empty() && text[0] == '-') ? text.substr(1) : text;
  if (!is_decimal_number(body) && !is_special_number(body)) return std::nullopt;
  double value = 0.0;
  const char* end = text.data() + text.size();
  // from_chars is locale-free and correctly rounded; it reports both
  // overflow and underflow to zero as out of range.
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  if (options_.strict && !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::string> Parser::parse_quoted_string(std::string_view text) const {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  std::string_view content = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(content.size());
  if (!decode_escapes(content, out, options_.strict)) return std::nullopt;
  return out;
}

std::shared_ptr<Node> Parser::parse_primitive(std::string_view text) const {
  std::string_view t = trim(text);
  if (t.empty()) return nullptr;
  // Cheap exact forms first.
  if (parse_null(t)) return Node::make_null();
  if (std::optional<bool> b = parse_bool(t)) return Node::make_bool(*b);
  if (t[0] == '"') {
    if (std::optional<std::string> s = parse_quoted_string(t)) {
      auto node = std::make_shared<Node>(NodeType::String);
      node->string_value = std::move(*s);
      return node;
    }
    if (options_.strict) return nullptr;
    return Node::make_string(t);
  }
  if (std::optional<std::int64_t> i = parse_integer(t)) return Node::make_int(*i);
  if (std::optional<double> d = parse_number(t)) return Node::make_double(*d);
  if (options_.strict) return nullptr;
  return Node::make_string(t);
}

}  // namespace wrenfold
