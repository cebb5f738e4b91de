#include "parser/array_header.h"

#include "core/text.h"

namespace wrenfold {

namespace {

// A name as written: quoted names lose their quotes and have their escapes
// decoded, leniently (a header is not the place to refuse a name).
void add_field(std::string_view piece, std::vector<std::string>& fields) {
  piece = trim(piece);
  if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') {
    std::string name;
    decode_escapes(piece.substr(1, piece.size() - 2), name, false);
    fields.push_back(std::move(name));
  } else if (!piece.empty()) {
    fields.emplace_back(piece);
  }
}

}  // namespace

std::string unfinished_count_message(bool warning) {
  std::string text =
      "Table whose writer did not finish: its header count was never filled in, so rows may be missing";
  if (warning) text += "; the rows present are read.";
  return text;
}

ArrayHeader read_array_header(std::string_view text) {
  ArrayHeader header;
  if (text.size() < 2 || text[0] != '[') return header;

  std::size_t pos = 1;
  std::uint64_t count = 0;
  bool overflow = false;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    const std::uint64_t d = static_cast<std::uint64_t>(text[pos] - '0');
    if (count > (UINT64_MAX - d) / 10) overflow = true;
    if (!overflow) count = count * 10 + d;
    ++pos;
  }
  // A count too large for 64 bits is no declared count at all.
  if (pos > 1 && !overflow) {
    header.declared_count = count;
    header.has_count = true;
    header.unfinished = count == 0 && pos > 2;
  }
  if (pos + 1 >= text.size() || text[pos] != ']' || text[pos + 1] != '{') return header;
  header.is_tabular = true;

  // Names are cut at commas outside double quotes; a "}" inside quotes does
  // not close the list.
  const std::string_view list = text.substr(pos + 2);
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      if (c == '\\') ++i;
    } else if (c == ',') {
      add_field(list.substr(start, i - start), header.fields);
      start = i + 1;
    } else if (c == '}') {
      add_field(list.substr(start, i - start), header.fields);
      header.fields_closed = true;
      return header;
    }
  }
  // No closing brace: a tabular header without fields.
  header.fields.clear();
  return header;
}

}  // namespace wrenfold
