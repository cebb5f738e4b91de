// Line classification and array headers: every line is cut into its kind,
// indentation, key, value or header before anything is built from it.

#include "parser/array_header.h"
#include "parser/parser.h"
#include "core/text.h"

namespace wrenfold {

LineInfo Parser::classify_line(std::string_view line, std::uint64_t line_number) const {
  LineInfo info;
  info.line_number = line_number;
  info.line = line;
  info.indent = count_indent(line, line_number);
  info.content = line.substr(static_cast<std::size_t>(info.indent));
  if (info.content.empty()) {
    info.kind = LineKind::Blank;
    return info;
  }

  std::string_view text = info.content;
  if (options_.allow_comments) {
    if (is_comment_line(text)) {
      info.kind = LineKind::Comment;
      return info;
    }
    strip_trailing_comment(text);
    if (text.empty()) {
      info.kind = LineKind::Value;
      return info;
    }
  }

  // A list item or a header is recognised before any ":" is looked for.
  if (text.size() >= 2 && text[0] == '-' && text[1] == ' ') {
    info.kind = LineKind::ListItem;
    info.value = trim(text.substr(2));
    return info;
  }
  if (text[0] == '[') {
    info.header = parse_array_header(text);
    info.header.line_indent = info.indent;
    info.kind = info.header.is_tabular ? LineKind::TableHeader : LineKind::ArrayHeader;
    return info;
  }
  if (cut_key(text, info)) return info;
  info.kind = LineKind::Value;
  info.value = trim(text);
  return info;
}

bool Parser::cut_key(std::string_view text, LineInfo& info) {
  // The first ":" outside double quotes ends the key. Before the first
  // quote nothing is quoted, so a colon there needs no closer look.
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::size_t quote = text.find('"');
  if (quote != std::string_view::npos && quote < colon) {
    colon = find_unquoted(text, [&](std::size_t i) { return text[i] == ':'; });
    if (colon == std::string_view::npos) return false;
  }
  std::string_view key = trim(text.substr(0, colon));
  // Quotes around a key are dropped; its escapes are decoded when the key
  // is taken, so that a key the writer had to quote reads back the same.
  info.key_quoted = key.size() >= 2 && key.front() == '"' && key.back() == '"';
  if (info.key_quoted) key = key.substr(1, key.size() - 2);
  info.key = key;
  info.value = trim(text.substr(colon + 1));
  info.kind = info.value.empty() ? LineKind::KeyOnly : LineKind::KeyValue;
  return true;
}

TabularHeader Parser::parse_array_header(std::string_view text) {
  ArrayHeader read = read_array_header(text);
  TabularHeader header;
  header.declared_count = read.declared_count;
  header.is_tabular = read.is_tabular;
  header.unfinished = read.unfinished;
  header.fields = std::move(read.fields);
  return header;
}

}  // namespace wrenfold
