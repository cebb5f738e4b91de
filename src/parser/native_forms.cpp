#include "parser/native_forms.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/native_rows.h"
#include "core/text.h"

namespace wrenfold {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The stream writer's header: twelve digits, the first a padding zero.
bool is_padded_count(std::string_view text) {
  if (text.size() < 15 || text[0] != '[' || text[13] != ']' || text[14] != '{' || text[1] != '0') {
    return false;
  }
  for (std::size_t i = 1; i < 13; ++i) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}

}  // namespace

const char* native_form_name(NativeForm form) {
  switch (form) {
    case NativeForm::None:
      return "none";
    case NativeForm::CountHeaderValue:
      return "a count header after a key";
    case NativeForm::LooseNesting:
      return "a key ending in \": \" without its value one level below";
    case NativeForm::PaddedCount:
      return "a zero-padded count";
    case NativeForm::SpacedItem:
      return "a list item with its key indented after \"- \"";
    case NativeForm::GapAfterList:
      return "a blank line after a list item's items";
    case NativeForm::EmptyItem:
      return "a list item \"- \" with nothing after it";
    case NativeForm::DeepRootRows:
      return "rows indented more than one level below the header";
    case NativeForm::EmptyFieldList:
      return "a table without fields";
    case NativeForm::NativeRow:
      return "a table row as the native writer writes it";
  }
  return "none";
}

bool is_bare_count_header(std::string_view text) {
  if (text.size() < 4 || text[0] != '[' || text.back() != ':') return false;
  std::size_t i = 1;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i == 1 || i >= text.size() || text[i] != ']') return false;
  ++i;
  if (i == text.size() - 1) return true;
  // A field list: everything up to the closing brace before the colon.
  return text[i] == '{' && text[text.size() - 2] == '}';
}

NativeFormScanner::NativeFormScanner(int indent_size)
    : indent_size_(indent_size < 1 ? 1 : static_cast<std::size_t>(indent_size)) {}

bool NativeFormScanner::found(NativeForm form, std::uint64_t number) {
  form_ = form;
  form_line_ = number;
  return true;
}

bool NativeFormScanner::line(std::string_view text, std::uint64_t number) {
  if (form_ != NativeForm::None) return true;
  // Every line of a document comes here: its indentation is counted eight
  // spaces at a time, and byte by byte only from the first other byte.
  std::size_t at = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (at + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t other = word ^ 0x2020202020202020ull;
    if (other != 0) {
      at += static_cast<std::size_t>(__builtin_ctzll(other)) / 8;
      break;
    }
    at += 8;
  }
#endif
  bool tab = false;
  for (; at < text.size() && (text[at] == ' ' || text[at] == '\t'); ++at) {
    if (text[at] == '\t') tab = true;
  }
  const std::size_t indent = at;
  const std::string_view content = text.substr(at);
  if (content.empty()) {
    if (gap_watch_) return found(NativeForm::GapAfterList, number);
    return false;
  }
  // TOON 4.0 comment lines are not there for structure; the native writer
  // writes none.
  if (content[0] == '#' && !tab) return false;

  if (key_pending_) {
    key_pending_ = false;
    if (tab || indent != key_indent_ + indent_size_) return found(NativeForm::LooseNesting, key_line_);
  }
  if (root_header_pending_) {
    root_header_pending_ = false;
    if (!tab && indent >= 2 * indent_size_ && indent % indent_size_ == 0) {
      return found(NativeForm::DeepRootRows, number);
    }
    if (root_table_ && !tab && indent == indent_size_) {
      std::vector<std::string_view> fields;
      std::vector<Primitive> cells;
      // A row of one cell has no joint to tell the layouts by: it is also
      // how TOON 4.0 writes a one-column table.
      if (read_native_row(trim(content), fields, cells) && fields.size() >= 2) {
        return found(NativeForm::NativeRow, number);
      }
    }
  }
  if (gap_watch_ && indent < gap_indent_) gap_watch_ = false;

  const bool first = !seen_content_;
  seen_content_ = true;
  if (first && at == 0 && content[0] == '[') {
    if (is_padded_count(content)) return found(NativeForm::PaddedCount, number);
    if (content == "[0]{}:") return found(NativeForm::EmptyFieldList, number);
    if (is_bare_count_header(content)) {
      root_header_pending_ = true;
      root_table_ = content[content.size() - 2] == '}';
    }
    return false;
  }

  if (content[0] == '-' && (content.size() == 1 || content[1] == ' ')) {
    if (content == "- ") return found(NativeForm::EmptyItem, number);
    std::string_view rest = content.substr(1);
    if (rest.size() >= 2 && rest[0] == ' ' && rest[1] == ' ') {
      rest = trim(rest);
      if (!rest.empty() && find_unquoted(rest, [&](std::size_t i) { return rest[i] == ':'; }) !=
                               std::string_view::npos) {
        return found(NativeForm::SpacedItem, number);
      }
      return false;
    }
    if (content.size() > 2 && is_bare_count_header(content.substr(2))) {
      // Nested ones keep the outermost open: its items end with the gap.
      gap_indent_ = gap_watch_ ? std::min(gap_indent_, indent) : indent;
      gap_watch_ = true;
    }
    return false;
  }

  // Both key forms end the line in a colon or a colon and a space: any other
  // line (a table row, most of a big file) is passed by its last bytes.
  const bool ends_in_colon = content.back() == ':' || (content.size() >= 2 && content.back() == ' ' &&
                                                       content[content.size() - 2] == ':');
  if (content[0] == '[' || !ends_in_colon) return false;
  // A line ending in the colon itself is a form only with a count header
  // after a key's colon and space ("tags: [2]:"); most such lines open a
  // nested object or array and are passed without a quote-aware search.
  if (content.back() == ':' && content.find(": [") == std::string_view::npos) return false;
  const std::size_t colon = find_unquoted(content, [&](std::size_t i) { return content[i] == ':'; });
  if (colon == std::string_view::npos) return false;
  const std::string_view value = content.substr(colon + 1);
  if (value == " ") {
    key_pending_ = true;
    key_indent_ = indent;
    key_line_ = number;
  } else if (value.size() > 1 && value[0] == ' ' && is_bare_count_header(value.substr(1))) {
    return found(NativeForm::CountHeaderValue, number);
  }
  return false;
}

bool NativeFormScanner::finish() {
  if (form_ != NativeForm::None) return true;
  if (key_pending_) return found(NativeForm::LooseNesting, key_line_);
  return false;
}

}  // namespace wrenfold
