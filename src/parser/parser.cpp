// The document driver, values, header-less lists and objects. Nesting is
// decided by comparing indentation counts only: a line belongs to the value
// being read while it is indented more than that value's parent.

#include "parser/parser.h"

#include "core/text.h"
#include "parser/parser_levels.h"

#include <functional>
#include <utility>

namespace wrenfold {

namespace {

// "[0]:" exactly: how the writer spells an empty vector or list on its
// key's line or after a dash.
bool is_empty_count_header(std::string_view text) { return text == "[0]:"; }

inline bool is_key_line(LineKind kind) {
  return kind == LineKind::KeyValue || kind == LineKind::KeyOnly;
}

inline bool is_skipped(LineKind kind) {
  return kind == LineKind::Blank || kind == LineKind::Comment;
}

}  // namespace

// Last-wins bookkeeping for the keys of one object, over the scratch of its
// level. A repeated key leaves a tombstone (an empty value) at its old place
// and is appended again; the live entries are moved into the object once it
// is complete, so a key repeated many times costs no more than distinct keys
// do. Small objects are searched directly; from kIndexFrom entries on, an
// open-addressing index (entry + 1, 0 for free, at most half full) points at
// each key's live entry.
class Parser::KeyTable {
 public:
  static constexpr std::size_t kIndexFrom = 16;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  explicit KeyTable(ObjectScratch& scratch)
      : entries_(scratch.entries), seen_(scratch.seen), slots_(scratch.slots) {
    // A parse that failed may have left its last object here.
    entries_.clear();
    seen_.clear();
    slots_.clear();
  }

  // Also remembers where the key's slot is (or would go) for the next
  // append(), which must be for the same key.
  std::size_t find(std::string_view key) {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].second && entries_[i].first == key) return i;
      }
      return npos;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>()(key) & mask;; slot = (slot + 1) & mask) {
      const std::size_t held = slots_[slot];
      if (held == 0 || entries_[held - 1].first == key) {
        probe_ = slot;
        return held == 0 ? npos : held - 1;
      }
    }
  }

  // Turns entry `at` into a tombstone and returns how often its key has now
  // been seen, this time included.
  std::uint64_t retire(std::size_t at, std::string& key_out) {
    entries_[at].second.reset();
    key_out = std::move(entries_[at].first);
    ++tombstones_;
    return seen_[at] + 1;
  }

  void append(std::string key, std::shared_ptr<Node> value, std::uint64_t seen) {
    entries_.emplace_back(std::move(key), std::move(value));
    seen_.push_back(seen);
    if (!slots_.empty()) {
      slots_[probe_] = entries_.size();
      if (entries_.size() * 2 > slots_.size()) rebuild(slots_.size() * 2);
    } else if (entries_.size() >= kIndexFrom) {
      rebuild(64);
    }
  }

  std::uint64_t seen_count(std::string_view key) {
    std::size_t at = find(key);
    return at == npos ? 0 : seen_[at];
  }

  // The live entries, in order, into the object's own vector.
  void move_into(Node& object) {
    auto& out = object.object_entries;
    out.reserve(entries_.size() - tombstones_);
    for (auto& entry : entries_) {
      if (entry.second) out.push_back(std::move(entry));
    }
    entries_.clear();
  }

 private:
  void rebuild(std::size_t slot_count) {
    slots_.assign(slot_count, 0);
    const std::size_t mask = slot_count - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].second) continue;
      std::size_t slot = std::hash<std::string_view>()(entries_[i].first) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = i + 1;
    }
  }

  Entries& entries_;
  // How often the key of each entry has occurred so far.
  std::vector<std::uint64_t>& seen_;
  std::vector<std::size_t>& slots_;
  std::size_t probe_ = 0;
  std::size_t tombstones_ = 0;
};

Parser::DepthGuard::DepthGuard(Parser& parser, const LineInfo& line) : parser_(parser) {
  if (parser_.depth_ >= kMaxDepth) parser_.error("Maximum nesting depth exceeded", line, line.content);
  ++parser_.depth_;
}

Parser::Parser(const ParseOptions& options) : options_(options) {}

void Parser::start(const std::string& file) {
  warnings.clear();
  file_ = file;
  has_pending_ = false;
  depth_ = 0;
  objects_open_ = 0;
  arrays_open_ = 0;
}

std::shared_ptr<Node> Parser::parse_string(const char* data, std::size_t size) {
  start(std::string());
  BufferedReader reader(data, size);
  reader.set_strict_text(options_.strict);
  std::shared_ptr<Node> root = parse_value(reader, -1);
  reject_rest(reader);
  return root;
}

std::shared_ptr<Node> Parser::parse_string(const std::string& text) {
  return parse_string(text.data(), text.size());
}

std::shared_ptr<Node> Parser::parse_file(const std::string& path) {
  BufferedReader reader(path, BufferedReader::kFileBufferSize);
  return parse_reader(reader);
}

std::shared_ptr<Node> Parser::parse_reader(BufferedReader& reader) {
  start(reader.source_name());
  reader.check_open();
  reader.set_strict_text(options_.strict);
  std::shared_ptr<Node> root = parse_value(reader, -1);
  reject_rest(reader);
  return root;
}

void Parser::reject_rest(BufferedReader& reader) {
  LineInfo line;
  do {
    if (!next(reader, line)) return;
  } while (is_skipped(line.kind));
  // Every line that fits no value ends the values around it, up to the root,
  // so the first line left over is the first one that could not be placed.
  if (options_.strict) error("Unexpected line", line, line.content);
  const std::uint64_t number = line.line_number;
  has_pending_ = false;
  if (options_.collect_warnings) {
    warnings.push_back(Warning{"unexpected_line", "Unexpected line " + std::to_string(number) +
                                                      ": it and the lines after it were not read"});
  }
}

std::string Parser::key_of(const LineInfo& line) const {
  std::string key;
  if (line.key_quoted) {
    key.reserve(line.key.size());
    // Other malformed escapes stay in a key as written, but one that names
    // a character no R string holds is refused in strict mode.
    if (options_.strict && escapes_unheld_character(line.key)) {
      error("Key escapes a NUL or lone surrogate", line, line.key);
    }
    decode_escapes(line.key, key, false);
  } else {
    key.assign(line.key.data(), line.key.size());
  }
  return key;
}

bool Parser::next(BufferedReader& reader, LineInfo& info) {
  if (has_pending_) {
    has_pending_ = false;
    info = std::move(pending_);
    return true;
  }
  std::string_view line;
  std::uint64_t number = 0;
  if (!reader.next_line(line, number)) return false;
  info = classify_line(line, number);
  return true;
}

void Parser::push_back(LineInfo&& info) {
  pending_ = std::move(info);
  has_pending_ = true;
}

std::shared_ptr<Node> Parser::parse_value(BufferedReader& reader, std::int32_t parent_indent) {
  LineInfo line;
  do {
    if (!next(reader, line)) return nullptr;
  } while (is_skipped(line.kind));
  if (as_indent(line.indent) <= parent_indent) {
    push_back(std::move(line));
    return nullptr;
  }
  switch (line.kind) {
    case LineKind::Value: {
      std::shared_ptr<Node> value = parse_primitive(line.value, line);
      if (!value) error("Invalid value: " + std::string(line.value), line, line.value);
      return value;
    }
    case LineKind::ArrayHeader:
    case LineKind::TableHeader: {
      DepthGuard guard(*this, line);
      return parse_array(reader, parent_indent, line, line.header);
    }
    case LineKind::KeyValue:
    case LineKind::KeyOnly: {
      pending_ = std::move(line);
      return parse_object(reader, parent_indent);
    }
    case LineKind::ListItem:
      return parse_list(reader, line);
    default:
      return nullptr;
  }
}

std::shared_ptr<Node> Parser::parse_list(BufferedReader& reader, const LineInfo& first) {
  DepthGuard guard(*this, first);
  std::shared_ptr<Node> array = Node::make_array();
  ArrayItems items(*this, array);
  const std::uint64_t indent = first.indent;
  items.add(parse_item(reader, first));
  LineInfo line;
  while (next(reader, line)) {
    if (is_skipped(line.kind)) continue;
    if (line.kind != LineKind::ListItem || line.indent != indent) {
      push_back(std::move(line));
      break;
    }
    items.add(parse_item(reader, line));
  }
  items.finish();
  return array;
}

std::shared_ptr<Node> Parser::parse_item(BufferedReader& reader, const LineInfo& item) {
  if (!item.value.empty()) {
    // A header on the dash line opens an array whose items or rows follow.
    if (options_.strict && item.value[0] == '[') {
      TabularHeader header = parse_array_header(item.value);
      if (header.declared_count != 0 || header.is_tabular || is_empty_count_header(item.value)) {
        header.line_indent = item.indent;
        DepthGuard guard(*this, item);
        return parse_array(reader, as_indent(item.indent), item, header);
      }
    }
    // A key line on the dash line is an object's first key, even when the
    // key is quoted like a string ("a": 1): the colon outside quotes decides.
    LineInfo first = item;
    if (options_.strict && cut_key(item.value, first)) {
      pending_ = std::move(first);
      const std::int64_t key_column = item.value.data() - item.line.data();
      return parse_object(reader, as_indent(item.indent) - 1, key_column);
    }
    std::shared_ptr<Node> value = parse_primitive(item.value, item);
    if (value) return value;
    return Node::make_string(item.value);
  }
  // An empty item takes the value nested below its dash: the only way to put
  // an object or a nested array into a list.
  std::shared_ptr<Node> value = parse_value(reader, as_indent(item.indent));
  return value ? value : Node::make_null();
}

std::shared_ptr<Node> Parser::parse_object(BufferedReader& reader, std::int32_t parent_indent,
                                           std::int64_t alt_indent) {
  // The first key line waits in pending_.
  LineInfo line = std::move(pending_);
  DepthGuard guard(*this, line);
  std::shared_ptr<Node> object = Node::make_object();
  ObjectLevel level(*this);
  KeyTable keys(level.scratch());
  // Keys in the order they first repeated, for the warning.
  std::vector<std::string> repeated;
  std::uint64_t indent = line.indent;
  bool indent_fixed = alt_indent < 0;

  while (true) {
    // The key is a view into the current line, which dies at the next read
    // (and at a 4 MiB refill): own it before reading the value below it.
    std::string key = key_of(line);
    std::uint64_t seen = 1;
    std::size_t earlier = keys.find(key);
    if (earlier != KeyTable::npos) {
      if (!options_.allow_duplicate_keys) error("Duplicate key: " + key, line, line.key);
      seen = keys.retire(earlier, key);
      if (seen == 2 && options_.collect_warnings) repeated.push_back(key);
    }

    std::shared_ptr<Node> value =
        line.kind == LineKind::KeyValue ? parse_key_value(reader, line) : parse_key_block(reader, line);
    keys.append(std::move(key), std::move(value), seen);

    bool more = false;
    while (next(reader, line)) {
      if (is_skipped(line.kind)) continue;
      const bool at_alt = !indent_fixed && static_cast<std::int64_t>(line.indent) == alt_indent;
      if (as_indent(line.indent) > parent_indent && (line.indent == indent || at_alt) &&
          is_key_line(line.kind)) {
        if (at_alt) indent = line.indent;
        indent_fixed = true;
        more = true;
      } else {
        push_back(std::move(line));
      }
      break;
    }
    if (!more) break;
  }

  if (!repeated.empty()) {
    std::string message = "Duplicate keys found: ";
    for (std::size_t i = 0; i < repeated.size(); ++i) {
      if (i > 0) message += ", ";
      message += repeated[i];
      message += " (";
      message += std::to_string(keys.seen_count(repeated[i]));
      message += " times)";
    }
    warnings.push_back(Warning{"duplicate_key", std::move(message)});
  }
  keys.move_into(*object);
  return object;
}

std::shared_ptr<Node> Parser::parse_key_value(BufferedReader& reader, const LineInfo& line) {
  std::shared_ptr<Node> value = parse_primitive(line.value, line);
  if (value) return value;
  // Only in strict mode: a value that opens an array takes the following
  // lines as its items or rows; anything else is kept as written.
  if (line.value[0] == '[') {
    TabularHeader header = parse_array_header(line.value);
    if (header.declared_count != 0 || header.is_tabular || is_empty_count_header(line.value)) {
      header.line_indent = line.indent;
      DepthGuard inner(*this, line);
      return parse_array(reader, as_indent(line.indent), line, header);
    }
  }
  return Node::make_string(line.value);
}

std::shared_ptr<Node> Parser::parse_key_block(BufferedReader& reader, const LineInfo& line) {
  // The writer puts the count header of a vector, a list or a data frame
  // under a key at column 0, or at the key's own indentation: such a header
  // is the key's value, whatever its indentation.
  LineInfo next_line;
  bool have = false;
  while (next(reader, next_line)) {
    if (is_skipped(next_line.kind)) continue;
    have = true;
    break;
  }
  if (have) {
    const bool header = next_line.kind == LineKind::ArrayHeader || next_line.kind == LineKind::TableHeader;
    if (header && (next_line.indent == 0 || next_line.indent == line.indent)) {
      DepthGuard inner(*this, next_line);
      TabularHeader owned = std::move(next_line.header);
      owned.line_indent = line.indent;
      return parse_array(reader, as_indent(line.indent), next_line, owned);
    }
    push_back(std::move(next_line));
  }
  std::shared_ptr<Node> value = parse_value(reader, as_indent(line.indent));
  return value ? value : Node::make_null();
}

}  // namespace wrenfold
