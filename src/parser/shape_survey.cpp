#include "parser/shape_survey.h"

#include <string_view>

#include "core/text.h"

namespace wrenfold {

void count_structure(const std::shared_ptr<Node>& node, std::uint64_t& arrays,
                     std::uint64_t& objects, bool& has_tabular, std::uint64_t& rows) {
  // A counter that was given no items walks the whole tree.
  const StructureCounts counts = StructureCounter().finish(node);
  arrays += counts.arrays;
  objects += counts.objects;
  if (counts.has_tabular) {
    has_tabular = true;
    rows = counts.rows;
  }
}

void StructureCounter::open(const std::shared_ptr<Node>& array) {
  array_ = array;
  inner_ = StructureCounts();
  items_ = 0;
  all_objects_ = true;
}

void StructureCounter::item(std::shared_ptr<Node> item) {
  ++items_;
  if (!item || item->type != NodeType::Object) all_objects_ = false;
  // Later arrays of objects replace earlier ones, as in document order.
  count_structure(item, inner_.arrays, inner_.objects, inner_.has_tabular, inner_.rows);
}

void StructureCounter::rows(std::uint64_t count, std::uint64_t objects_each) {
  items_ += count;
  inner_.objects += count * objects_each;
}

void StructureCounter::close() {
  StructureCounts counts = inner_;
  ++counts.arrays;
  // The array itself comes before its items: an array of objects among
  // them is the later one, and wins.
  if (!inner_.has_tabular && all_objects_ && items_ > 0) {
    counts.has_tabular = true;
    counts.rows = items_;
  }
  done_[array_.get()] = counts;
  keep_.push_back(std::move(array_));
  array_.reset();
}

void StructureCounter::walk(const Node* node, StructureCounts& counts) const {
  if (node == nullptr) return;
  if (node->type == NodeType::Array) {
    auto counted = done_.find(node);
    if (counted != done_.end()) {
      const StructureCounts& c = counted->second;
      counts.arrays += c.arrays;
      counts.objects += c.objects;
      if (c.has_tabular) {
        counts.has_tabular = true;
        counts.rows = c.rows;
      }
      return;
    }
    ++counts.arrays;
    const auto& items = node->array_items;
    bool all_objects = !items.empty();
    for (const auto& item : items) {
      if (item->type != NodeType::Object) {
        all_objects = false;
        break;
      }
    }
    if (all_objects) {
      counts.has_tabular = true;
      counts.rows = items.size();
    }
    for (const auto& item : items) walk(item.get(), counts);
  } else if (node->type == NodeType::Object) {
    ++counts.objects;
    for (const auto& entry : node->object_entries) walk(entry.second.get(), counts);
  }
}

StructureCounts StructureCounter::finish(const std::shared_ptr<Node>& root) const {
  StructureCounts counts;
  walk(root.get(), counts);
  return counts;
}

namespace {

bool is_blank_byte(char c) { return c == ' ' || c == '\t'; }

// The text before the first colon without its trailing white space, added
// when not empty; with `standard_keys`, the key as TOON 4.0 reads it.
void add_key(std::string_view text, std::vector<std::string>& keys, bool standard_keys) {
  if (!standard_keys) {
    std::string_view key = trim_trailing(text.substr(0, text.find(':')));
    if (!key.empty()) keys.emplace_back(key);
    return;
  }
  // A header's key ends at its bracket, outside quotes, before the colon.
  const std::size_t end = find_unquoted(text, [&](std::size_t i) { return text[i] == ':' || text[i] == '['; });
  std::string_view raw = trim(text.substr(0, end));
  if (raw.empty()) return;
  std::string key;
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    decode_escapes(raw.substr(1, raw.size() - 2), key, false);
  } else {
    key.assign(raw.data(), raw.size());
  }
  keys.push_back(std::move(key));
}

}  // namespace

namespace {

// What one line of the preview adds to the shape and the first keys.
void look_at(std::string_view line, PeekResult& out, bool standard_keys) {
  const bool was_object = out.shape == PeekShape::Object;
  if (out.shape == PeekShape::Unknown) {
    std::size_t first = 0;
    while (first < line.size() && is_blank_byte(line[first])) ++first;
    if (first == line.size()) return;
    char c = line[first];
    if (c == '[') {
      // A keyed table at the root is an object of entries.
      const bool keyed = standard_keys && line.find(":]") != std::string_view::npos;
      out.shape = keyed ? PeekShape::Object
                  : line.find('{') != std::string_view::npos ? PeekShape::TabularArray
                                                              : PeekShape::Array;
    } else if (c == '-') {
      out.shape = PeekShape::Array;
    } else if (c != '#' && c != '/' && line.find(':') != std::string_view::npos) {
      out.shape = PeekShape::Object;
      add_key(line.substr(first), out.first_keys, standard_keys);
    }
  }
  if (was_object && out.first_keys.size() <= 4) {
    // Only unindented key lines add keys; blank and nested lines do not.
    if (line.empty() || is_blank_byte(line[0]) || line.find(':') == std::string_view::npos) return;
    add_key(line, out.first_keys, standard_keys);
  }
}

}  // namespace

PeekResult peek_lines(BufferedReader& reader, int limit, PeekKeys keys, int indent_size) {
  PeekResult out;
  // A preview shows what it can: bad bytes are repaired, with the warning.
  reader.set_strict_text(false);
  std::string_view line;
  std::uint64_t number = 0;
  // "auto" reads keys as TOON 4.0 writes them unless a line read shows a
  // form only the native writer produces.
  NativeFormScanner forms(indent_size);
  bool native = keys == PeekKeys::Native;
  // NA arrives as the most negative int, so it too gives no preview.
  while (reader.next_line(line, number)) {
    if (limit <= 0 || out.preview.size() >= static_cast<std::size_t>(limit)) break;
    out.preview.emplace_back(line);
    if (keys == PeekKeys::Auto && !native) native = forms.line(line, number);
    look_at(line, out, keys != PeekKeys::Native);
  }
  if (keys == PeekKeys::Auto && (native || forms.finish())) {
    out.shape = PeekShape::Unknown;
    out.first_keys.clear();
    for (const std::string& seen : out.preview) look_at(seen, out, false);
  }
  return out;
}

const char* peek_shape_name(PeekShape shape) {
  switch (shape) {
    case PeekShape::Object: return "object";
    case PeekShape::Array: return "array";
    case PeekShape::TabularArray: return "tabular_array";
    case PeekShape::Unknown: break;
  }
  return "unknown";
}

}  // namespace wrenfold
